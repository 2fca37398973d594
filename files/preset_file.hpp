// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string_view>

#include "settings.hpp"

namespace tessvane {

/// The settings held by a preset's JSON text: the top level must be an object with the members
/// "template", "seed", "layers", "scale", "angular_strength" and "color_count" (others are
/// ignored). Each value is stored as the file holds it: a string as its text, anything else as its
/// JSON text (so a number keeps its notation and a list or true fails later, when read). The
/// optional members "colors" (a list of "#rrggbb") and "shares" (a list of positive numbers) are
/// read when present and checked at once, as are the members images add, "layer_weights" (a list of
/// positive numbers) and "drawing_size" (a whole number). Throws PresetError naming `source` and the fault; never
/// returns partial settings.
PatternSettings parse_preset(std::string_view json_text, std::string_view source);

/// Reads and parses a preset file, read as load_settings_file reads one; throws FileError when it
/// cannot be read or is larger than MAX_PRESET_FILE_BYTES, PresetError when it holds no usable
/// preset.
PatternSettings load_preset_file(const std::filesystem::path& path);

/// Writes `values` in the preset text form, atomically (see write_file_atomically).
void save_preset_file(const std::filesystem::path& path, const SettingValues& values);

}  // namespace tessvane
