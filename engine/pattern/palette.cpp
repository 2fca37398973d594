// SPDX-License-Identifier: GPL-3.0-or-later
#include "palette.hpp"

#include <algorithm>
#include <cstdio>

namespace tessvane {

namespace {

// Draws a palette of band colours from a seeded generator, lays a user's own colours over it, and
// turns colours into "#rrggbb" text and back. palette_in_use builds on generate_palette, which
// reseeds the generator and then asks next_color for one colour per index, so the order and number
// of draws within a rule decide every colour after it. Colour parts are worked out as 64-bit
// integers and narrowed to a byte last; the narrowing keeps the low 8 bits, so each rule must stay
// within 0 to 255. The two hex functions use no generator.
std::uint8_t channel(std::int64_t value) { return static_cast<std::uint8_t>(value); }

/// trunc(value * factor); all products here are positive, so the cast truncates toward zero.
std::int64_t scaled(std::int64_t value, double factor) {
    return static_cast<std::int64_t>(static_cast<double>(value) * factor);
}

/// A blue-led colour: blue drawn, green a fraction of blue, red a fraction of green.
Color blue_led(GeneralGenerator& g, std::int64_t blue_min, std::int64_t blue_max, double f_min,
               double f_max, double g_min, double g_max) {
    const std::int64_t blue = g.integer_between(blue_min, blue_max);
    const double f = g.uniform(f_min, f_max);
    const double h = g.uniform(g_min, g_max);
    // Red is scaled from green after green was truncated: blue 100 with fractions 0.75 and 0.5
    // gives green 75 and red 37.
    const std::int64_t green = scaled(blue, f);
    const std::int64_t red = scaled(green, h);
    return {channel(red), channel(green), channel(blue)};
}

// Only the Zebra and Dazzle rules read `index`; the others vary from band to band through their
// draws alone.
Color next_color(std::string_view name, std::int64_t index, GeneralGenerator& g) {
    if (name == "Ocean") {
        return blue_led(g, 80, 130, 0.7, 0.85, 0.5, 0.65);
    }
    if (name == "Woodland") {
        const std::int64_t red = g.integer_between(50, 90);
        const std::int64_t green = g.integer_between(70, 120);
        const std::int64_t blue = g.integer_between(40, 70);
        return {channel(red), channel(green), channel(blue)};
    }
    if (name == "Desert") {
        // Red is the scaled-up part here and reaches at most 209 (190 * 1.1), so it still fits a
        // byte.
        const std::int64_t green = g.integer_between(150, 190);
        const double f = g.uniform(1.02, 1.1);
        const double h = g.uniform(0.55, 0.75);
        return {channel(scaled(green, f)), channel(green), channel(scaled(green, h))};
    }
    if (name == "Mountain") {
        const auto v = channel(g.integer_between(90, 160));
        return {v, v, v};
    }
    if (name == "Zebra") {
        // Takes no draw, so the seed has no effect: even bands are light and odd ones dark.
        const std::uint8_t v = index % 2 == 0 ? 220 : 25;
        return {v, v, v};
    }
    if (name == "Dazzle") {
        std::array<std::uint8_t, 4> greys{25, 90, 160, 220};
        // The greys start in the same order and are shuffled again for each colour, so two bands
        // can get the same grey.
        g.shuffle(std::span<std::uint8_t>(greys));
        const std::uint8_t v = greys[static_cast<std::size_t>(index % 4)];
        return {v, v, v};
    }
    if (name == "Ocean & Sky") {
        return blue_led(g, 140, 190, 0.75, 0.9, 0.6, 0.8);
    }
    const std::int64_t red = g.integer_between(60, 150);
    const std::int64_t green = g.integer_between(60, 150);
    const std::int64_t blue = g.integer_between(60, 150);
    return {channel(red), channel(green), channel(blue)};
}

}  // namespace

Palette generate_palette(std::string_view template_name, std::int64_t color_count,
                         std::uint32_t seed, GeneralGenerator& generator) {
    generator.seed(seed);
    Palette palette;
    // A negative count cast to size_t would ask reserve for an enormous block; the loop below
    // simply does not run for it.
    if (color_count > 0) {
        palette.reserve(static_cast<std::size_t>(color_count));
    }
    for (std::int64_t i = 0; i < color_count; ++i) {
        palette.push_back(next_color(template_name, i, generator));
    }
    return palette;
}

Palette palette_in_use(std::string_view template_name, std::int64_t color_count, std::uint32_t seed,
                       std::span<const Color> own_colors, GeneralGenerator& generator) {
    Palette palette = generate_palette(template_name, color_count, seed, generator);
    // Bounded by both lists: five own colours over a palette of three replace three entries.
    const std::size_t own = std::min(own_colors.size(), palette.size());
    std::copy_n(own_colors.begin(), own, palette.begin());
    return palette;
}

std::string hex_color(Color color) {
    // Room for '#', six digits and the terminating zero.
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "#%02x%02x%02x", color.red, color.green, color.blue);
    return text.data();
}

std::optional<Color> parse_hex_color(std::string_view text) {
    // The length test comes first, so that text[0] here and text[1] to text[6] below exist.
    if (text.size() != 7 || text[0] != '#') {
        return std::nullopt;
    }
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    std::array<std::uint8_t, 3> channels{};
    for (std::size_t k = 0; k < 3; ++k) {
        // Channel k has its digits at 1 + 2k and 2 + 2k; "1a" gives 1 * 16 + 10 = 26.
        const int high = digit(text[1 + 2 * k]);
        const int low = digit(text[2 + 2 * k]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        channels[k] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return Color{channels[0], channels[1], channels[2]};
}

}  // namespace tessvane
