// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>

#include "settings.hpp"

namespace tessvane {

/// The largest preset file that is read. A preset's six members take a few hundred bytes; the
/// bound leaves room for presets of several megabytes (a template of a million characters, other
/// members) while a file of hundreds of megabytes is refused before it is read.
inline constexpr std::uintmax_t MAX_PRESET_FILE_BYTES = std::uintmax_t{16} << 20;

/// The largest SVG file that is read for its settings: its paths follow the edges of the colour
/// bands, far fewer points than the largest image has pixels.
inline constexpr std::uintmax_t MAX_SVG_FILE_BYTES = std::uintmax_t{256} << 20;

/// What a settings file held.
enum class SettingsFileKind { preset, image };

/// Settings loaded from a file, and the kind of file they came from.
struct LoadedSettings {
    PatternSettings settings;
    SettingsFileKind kind = SettingsFileKind::preset;
};

/// The settings in a file, however it comes (the Load Preset dialog, a drop, `--preset`): a PNG
/// image this program wrote when the file starts with the PNG signature (read as
/// png_preset_text reads it, whatever its size), a PDF it wrote when the file starts with "%PDF-"
/// (see pdf_preset), an SVG it wrote when the file starts with XML markup (see looks_like_xml),
/// else a preset's JSON text. Reads only a regular file, and nothing
/// larger than MAX_SVG_FILE_BYTES for an SVG or a PDF or MAX_PRESET_FILE_BYTES for a preset (see
/// InputFile). Throws FileError when the file cannot be read or is too large, PresetError when it
/// holds no usable settings: the message names the reason, and for a JPEG, GIF, WebP, TIFF, BMP
/// what it is and what to load instead. Never returns partial settings.
LoadedSettings load_settings_file(const std::filesystem::path& path);

}  // namespace tessvane
