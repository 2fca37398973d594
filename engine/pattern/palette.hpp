// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "color.hpp"
#include "general_generator.hpp"

namespace tessvane {

/// One colour per colour band, in band order.
using Palette = std::vector<Color>;

/// The template names offered in the window, in menu order. "Ocean" is the default.
inline constexpr std::array<std::string_view, 7> TERRAIN_TYPES = {
    "Ocean", "Woodland", "Desert", "Mountain", "Zebra", "Dazzle", "Ocean & Sky"};

/// Reseeds `generator` with `seed` and draws `color_count` colours by the rule of `template_name`
/// (compared exactly; any other name gets random mid-tone colours). A count below 1 gives an empty
/// palette. Leaves `generator` in the state its draws reach; the first c colours do not depend on
/// the count.
Palette generate_palette(std::string_view template_name, std::int64_t color_count,
                         std::uint32_t seed, GeneralGenerator& generator);

/// The palette a render paints with: the template's palette, drawn exactly as generate_palette
/// draws it (same reseeding, same draws, same generator state afterwards), with entry i replaced by
/// own_colors[i] where that exists. Own colours beyond the count are ignored.
Palette palette_in_use(std::string_view template_name, std::int64_t color_count, std::uint32_t seed,
                       std::span<const Color> own_colors, GeneralGenerator& generator);

/// "#rrggbb" in lowercase hexadecimal.
std::string hex_color(Color color);

/// The colour written as "#rrggbb" (either case of hex digits); nothing for any other text.
std::optional<Color> parse_hex_color(std::string_view text);

}  // namespace tessvane
