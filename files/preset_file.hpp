// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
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

/// Settings read from an image of `image_size` pixels a side: when they name their layer weights
/// but no drawing size, the image was drawn at its own size (image_preset_text leaves it out then),
/// which becomes their drawing size, so that they draw the same pattern at any size. Settings
/// without layer weights are left as they are, so that an image written before images kept them
/// loads as it always did.
void complete_image_drawing(PatternSettings& settings, std::size_t image_size);

/// Reads and parses a preset file, read as load_settings_file reads one; throws FileError when it
/// cannot be read or is larger than MAX_PRESET_FILE_BYTES, PresetError when it holds no usable
/// preset.
PatternSettings load_preset_file(const std::filesystem::path& path);

/// Writes `values` in the preset text form, atomically (see write_file_atomically).
void save_preset_file(const std::filesystem::path& path, const SettingValues& values);

}  // namespace tessvane
