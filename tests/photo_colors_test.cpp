// SPDX-License-Identifier: GPL-3.0-or-later
#include "photo_colors.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>

namespace tessvane {
namespace {

/// `pixels` pixels: colours[i] for shares[i] of them, each channel moved by up to +-`noise`
/// (evenly, so that the mean stays the colour), in shuffled order.
std::vector<std::uint8_t> synthetic_photo(const std::vector<Color>& colors,
                                          const std::vector<std::size_t>& counts, int noise) {
    std::vector<Color> pixels;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        for (std::size_t p = 0; p < counts[i]; ++p) {
            // With `noise` 4 the offsets run from -4 to 4 over every 9 pixels and sum to zero, so
            // a count that is a multiple of 9 keeps the mean on the colour.
            const int offset = noise == 0 ? 0 : static_cast<int>(p % (2 * noise + 1)) - noise;
            const auto moved = [&](std::uint8_t channel) {
                // The cast wraps round, so each channel must lie at least `noise` away from 0 and
                // 255, or a dark pixel would turn bright.
                return static_cast<std::uint8_t>(channel + offset);
            };
            pixels.push_back({moved(colors[i].red), moved(colors[i].green), moved(colors[i].blue)});
        }
    }
    std::mt19937 random(3);
    std::shuffle(pixels.begin(), pixels.end(), random);
    std::vector<std::uint8_t> rgb;
    for (const Color pixel : pixels) {
        rgb.insert(rgb.end(), {pixel.red, pixel.green, pixel.blue});
    }
    return rgb;
}

TEST(DominantColors, recover_known_colours_and_shares_darkest_first) {
    const Color bark{74, 58, 41};
    const Color moss{85, 107, 47};
    const Color sand{196, 180, 140};
    // Counts that are whole periods of the noise, so each cluster's mean is its colour exactly.
    const std::vector<std::uint8_t> rgb =
        synthetic_photo({sand, bark, moss}, {9 * 1000, 9 * 600, 9 * 400}, 4);
    // The colours go in as sand, bark, moss and must come out by darkness. Of 18000 pixels bark
    // has 5400, moss 3600 and sand 9000, hence shares of 0.3, 0.2 and 0.5.
    const PhotoColors found = dominant_colors(rgb, 3);
    EXPECT_EQ(found.colors, (std::vector<Color>{bark, moss, sand}));
    ASSERT_EQ(found.shares.size(), 3U);
    EXPECT_DOUBLE_EQ(found.shares[0], 0.3);
    EXPECT_DOUBLE_EQ(found.shares[1], 0.2);
    EXPECT_DOUBLE_EQ(found.shares[2], 0.5);
}

TEST(DominantColors, depend_on_the_pixels_not_their_order) {
    std::vector<std::uint8_t> rgb;
    std::mt19937 random(11);
    for (int p = 0; p < 20000; ++p) {
        // A smooth spread of colours, so that where the clusters divide is not obvious.
        const auto v = static_cast<std::uint8_t>(random() % 256);
        rgb.insert(rgb.end(), {v, static_cast<std::uint8_t>(255 - v / 2),
                               static_cast<std::uint8_t>(random() % 64)});
    }
    const PhotoColors first = dominant_colors(rgb, 4);
    // Grouping the bytes in threes makes the reversal move whole pixels; reversing the bytes
    // themselves would swap red with blue and so change the colours.
    std::vector<std::array<std::uint8_t, 3>> pixels(rgb.size() / 3);
    std::memcpy(pixels.data(), rgb.data(), rgb.size());
    std::reverse(pixels.begin(), pixels.end());
    std::memcpy(rgb.data(), pixels.data(), rgb.size());
    // The comparison is exact, shares included, so not even rounding may depend on the order of
    // the pixels.
    EXPECT_EQ(dominant_colors(rgb, 4), first);
    ASSERT_EQ(first.colors.size(), 4U);
    double sum = 0.0;
    for (const double share : first.shares) {
        EXPECT_GT(share, 0.0);
        sum += share;
    }
    EXPECT_NEAR(sum, 1.0, 1e-12);
}

TEST(DominantColors, give_no_more_colours_than_the_picture_has) {
    const std::vector<std::uint8_t> two =
        synthetic_photo({{250, 250, 250}, {5, 5, 5}}, {30, 10}, 0);
    // Four colours are asked for but two exist, so two come back, with shares 10/40 and 30/40.
    const PhotoColors found = dominant_colors(two, 4);
    EXPECT_EQ(found.colors, (std::vector<Color>{{5, 5, 5}, {250, 250, 250}}));
    EXPECT_EQ(found.shares, (std::vector<double>{0.25, 0.75}));
    // Asking for no colours, or giving no pixels, yields an empty result and not an error.
    EXPECT_EQ(dominant_colors(two, 0), PhotoColors{});
    EXPECT_EQ(dominant_colors({}, 3), PhotoColors{});
}

}  // namespace
}  // namespace tessvane
