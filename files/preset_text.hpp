// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "settings.hpp"

namespace tessvane {

/// `text` as a JSON string literal in pure ASCII: the usual escapes for '"', '\\', and \b \f \n
/// \r \t, every other character outside ' '..'~' as \u00XX or \uXXXX (lowercase hex), characters
/// above U+FFFF as a surrogate pair. Throws FileError when `text` is not valid UTF-8.
std::string json_string_literal(std::string_view text);

/// The preset text form: "{", then one member a line indented by four spaces in the order
/// template, seed, layers, scale, angular_strength, color_count, then, only when set, colors (a
/// list of "#rrggbb" on one line), shares (a list of reals on one line), seamless (true), cells
/// (an integer) and min_feature (a real), then "}" with no final line break. Integers in plain
/// decimal; reals by format_real (shortest round trip, ".0" on whole
/// values).
std::string preset_text(const SettingValues& values);

/// The preset text of settings that differ only in their seed, formed once: a run of many seeds
/// writes its reals as text once, not once a seed.
class SeededPresetText {
public:
    /// Forms all but the seed; throws as preset_text does.
    explicit SeededPresetText(const SettingValues& values);

    /// The preset text of the values with `seed` in place of theirs.
    std::string with_seed(std::int64_t seed) const;

private:
    std::string before_seed_;
    std::string after_seed_;
};

/// The settings an image carries: preset_text, then what fixes its drawing, so that the image's
/// pixels can be drawn again whatever the general generator's state: "drawing_size" (an integer)
/// when `drawing_size` differs from `image_size`, and "layer_weights" (a list of reals, the
/// weights the drawing used). The values' own layer weights and drawing size are not read.
std::string image_preset_text(const SettingValues& values, std::span<const double> layer_weights,
                              std::size_t drawing_size, std::size_t image_size);

}  // namespace tessvane
