// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "png_writer.hpp"
#include "renderer.hpp"

namespace tessvane {

/// The lowercase extensions (without the dot) that `write_image` can write, sorted: "png" alone
/// when the Qt parts cannot be had (see qt_parts.hpp).
std::vector<std::string> writable_image_extensions();

/// The format `path`'s extension selects (lowercase, without the dot). Throws ImageFormatError,
/// naming the file and the supported formats, when the extension is missing or names no writable
/// format; MissingPartError when it names no PNG and the Qt parts cannot be had. Needs no Qt
/// parts for a PNG name.
std::string image_format_for(const std::filesystem::path& path);

/// The PNG text chunk that names the program that wrote an image.
inline constexpr std::string_view SOFTWARE_KEY = "Software";
/// The PNG text chunk that holds the preset text of the settings that made an image.
inline constexpr std::string_view PRESET_KEY = "Tessvane Preset";

/// What an image file records besides its pixels.
struct ImageNotes {
    /// The preset text of the settings that made the image (see preset_text). PNG files keep it
    /// in a PRESET_KEY text chunk; other formats have no place for it.
    std::optional<std::string> preset;
    /// The print resolution, stored where the format has room for it (pHYs for PNG).
    std::optional<int> dots_per_inch;
};

/// The resolutions `ImageNotes::dots_per_inch` may hold.
inline constexpr int MIN_DOTS_PER_INCH = 1;
inline constexpr int MAX_DOTS_PER_INCH = 100000;

/// Throws std::invalid_argument for a resolution outside MIN/MAX_DOTS_PER_INCH.
void check_image_notes(const ImageNotes& notes);

/// A resolution in dots per metre, the unit image files store it in, rounded.
int dots_per_metre(int dots_per_inch);

/// Writes `image` to `path` in the format its extension selects (case-insensitive); PNG is 8-bit
/// RGB without alpha (indexed colour for a PaintedImage with colours), with a SOFTWARE_KEY text chunk "Tessvane <version>" and the notes. Throws
/// ImageFormatError before anything is created when the extension names no writable format (or
/// is missing), std::invalid_argument for a resolution outside MIN/MAX_DOTS_PER_INCH, FileError
/// when writing fails, MissingPartError for another format than PNG without the Qt parts. The write
/// is atomic: a failure leaves any previous file at `path` untouched and no temporary file behind.
void write_image(const std::filesystem::path& path, const Image& image,
                 const ImageNotes& notes = {});

/// A square image whose rows are painted on demand, so that writing it as PNG never holds all its
/// pixels at once (see encode_png).
struct PaintedImage {
    std::size_t size = 0;
    RowPainter paint;
    /// When not empty, the image holds these colours alone (and black): `paint_indices` gives
    /// each pixel's index, colors.size() for black, and PNG is written with indexed colour.
    Palette colors;
    IndexPainter paint_indices;
};

/// As write_image for an Image. Formats other than PNG are painted whole first.
void write_image(const std::filesystem::path& path, const PaintedImage& image,
                 const ImageNotes& notes = {});
/// The same on `context`'s workers.
void write_image(RenderContext& context, const std::filesystem::path& path,
                 const PaintedImage& image, const ImageNotes& notes = {});

/// The bytes that write_image writes, without writing them: the file's content can be made on
/// any thread and written later. Throws as write_image does, but never FileError for the write.
std::string encode_image(const std::filesystem::path& path, const PaintedImage& image,
                         const ImageNotes& notes = {});
/// The same on `context`'s workers.
std::string encode_image(RenderContext& context, const std::filesystem::path& path,
                         const PaintedImage& image, const ImageNotes& notes = {});

/// The most colours an image is written with indexed colour; more are written as RGB.
inline constexpr std::size_t MAX_INDEXED_COLORS = 255;

/// The image of a banded field, its rows painted as they are asked for (see paint_rows), with the
/// field's palette as its colours when it has at most MAX_INDEXED_COLORS (else none, so that it
/// is written as RGB). Refers to `banded`, which must outlive it.
PaintedImage painted_image(const BandedField& banded);

/// The eight bytes every PNG file starts with.
inline constexpr std::string_view PNG_SIGNATURE = "\x89PNG\r\n\x1a\n";

/// The settings stored in the PNG file `png` that this program wrote (its PRESET_KEY chunk, see
/// png_preset_text), the file named `source` in messages. Throws FileError when the bytes cannot
/// be read as a PNG, PresetError when it carries no settings or they are not a valid preset.
PatternSettings image_preset(std::string_view png, std::string_view source);

}  // namespace tessvane
