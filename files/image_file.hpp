// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "renderer.hpp"

namespace tessvane {

/// The lowercase extensions (without the dot) that `write_image` can write, sorted.
std::vector<std::string> writable_image_extensions();

/// The format `path`'s extension selects (lowercase, without the dot). Throws ImageFormatError,
/// naming the file and the supported formats, when the extension is missing or names no writable
/// format.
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

/// Writes `image` to `path` in the format its extension selects (case-insensitive); PNG is 8-bit
/// RGB without alpha, with a SOFTWARE_KEY text chunk "Tessvane <version>" and the notes. Throws
/// ImageFormatError before anything is created when the extension names no writable format (or
/// is missing), std::invalid_argument for a resolution outside MIN/MAX_DOTS_PER_INCH, FileError
/// when writing fails. The write is atomic: a failure leaves any previous file at `path` untouched
/// and no temporary file behind.
void write_image(const std::filesystem::path& path, const Image& image,
                 const ImageNotes& notes = {});

/// True when the file at `path` starts with the PNG signature. False for a file that cannot be
/// read, too.
bool is_png_file(const std::filesystem::path& path);

/// The settings stored in a PNG that this program wrote (its PRESET_KEY chunk). Throws FileError
/// when the file cannot be read as a PNG, PresetError when it carries no settings or they are not
/// a valid preset.
PatternSettings load_image_preset(const std::filesystem::path& path);

/// The settings in a preset file, or in a PNG or SVG this program wrote, told apart by their
/// content (the PNG signature; XML markup). Throws as load_preset_file, load_image_preset or
/// load_svg_preset.
PatternSettings load_settings_file(const std::filesystem::path& path);

}  // namespace tessvane
