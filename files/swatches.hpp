// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "color.hpp"

namespace tessvane {

/// One colour of a palette as a swatch file holds it.
struct Swatch {
    std::string name;
    Color color;
    /// The colour's part of the pattern, 0 to 1, when known.
    std::optional<double> share;
};

/// A pattern's colours as swatches: colour i named "<title> band <i + 1>" ("Woodland 4242 band
/// 1"), with shares[i] as its share where there is one.
std::vector<Swatch> band_swatches(std::string_view title, std::span<const Color> colors,
                                  std::span<const double> shares);

/// The largest swatch file that is read: a few thousand colours take well under a megabyte.
inline constexpr std::uintmax_t MAX_SWATCH_FILE_BYTES = std::uintmax_t{4} << 20;

/// True when `path`'s extension is .gpl or .ase (in any case).
bool is_swatch_name(const std::filesystem::path& path);

/// A GIMP palette: the "GIMP Palette" header, "Name: TITLE", then one line "R G B<tab>NAME" a
/// swatch, each after a comment line giving its share as a percentage when known. Throws
/// FileError when a name or the title holds a line break or is not valid UTF-8.
std::string gimp_palette(std::string_view title, std::span<const Swatch> swatches);

/// An Adobe Swatch Exchange file (version 1.0): one global RGB colour entry a swatch, named in
/// UTF-16. Throws FileError when a name is not valid UTF-8 or longer than the format holds.
std::string adobe_swatch_exchange(std::span<const Swatch> swatches);

/// The bytes write_swatch_file writes, without writing them. Throws as write_swatch_file does,
/// but never for the write.
std::string encode_swatch_file(const std::filesystem::path& path, std::string_view title,
                               std::span<const Swatch> swatches);

/// Writes the swatches as a GIMP palette or an ASE file, as `path`'s extension says, atomically.
/// Throws FileError for another extension or when writing fails, and as the encoders.
void write_swatch_file(const std::filesystem::path& path, std::string_view title,
                       std::span<const Swatch> swatches);

/// The colours of a swatch file's bytes, in order: a GIMP palette (text starting "GIMP Palette")
/// or an ASE file (starting "ASEF"; RGB, greyscale and CMYK entries, groups looked into, Lab
/// refused), the file named `source` in messages. Throws FileError naming the place and the
/// fault when the bytes are neither, malformed, or hold no colour.
std::vector<Color> parse_swatches(std::string_view bytes, std::string_view source);

/// parse_swatches on a file's content, read as InputFile does up to MAX_SWATCH_FILE_BYTES.
std::vector<Color> load_swatch_file(const std::filesystem::path& path);

}  // namespace tessvane
