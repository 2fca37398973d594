// SPDX-License-Identifier: GPL-3.0-or-later
#include "color_difference.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tessvane {
namespace {

struct ReferencePair {
    Lab first;
    Lab second;
    double delta_e;
};

// Published CIEDE2000 test pairs (Sharma, Wu and Dalal, 2005), given to four decimals: the
// pairs that catch a mean hue taken the long way round, a hue difference across 0/360 degrees,
// a neutral colour without a hue, and the corrections near blue and near black.
const std::vector<ReferencePair> REFERENCE_PAIRS = {
    {{50.0, 2.6772, -79.7751}, {50.0, 0.0, -82.7485}, 2.0425},
    {{50.0, -1.3802, -84.2814}, {50.0, 0.0, -82.7485}, 1.0000},
    {{50.0, 0.0, 0.0}, {50.0, -1.0, 2.0}, 2.3669},
    {{50.0, 2.49, -0.001}, {50.0, -2.49, 0.0009}, 7.1792},
    {{50.0, 2.49, -0.001}, {50.0, -2.49, 0.0011}, 7.2195},
    {{50.0, -0.001, 2.49}, {50.0, 0.0009, -2.49}, 4.8045},
    {{50.0, 2.5, 0.0}, {73.0, 25.0, -18.0}, 27.1492},
    {{50.0, 2.5, 0.0}, {56.0, -27.0, -3.0}, 31.9030},
    {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
    {{22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 2.0373},
    {{90.9257, -0.5406, -0.9208}, {88.6381, -0.8985, -0.7239}, 1.5381},
    {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
};

TEST(color_difference, matches_the_published_pairs_either_way_round) {
    for (const ReferencePair& pair : REFERENCE_PAIRS) {
        SCOPED_TRACE(testing::Message() << pair.first.l << " " << pair.first.a << " "
                                        << pair.first.b << " to " << pair.second.l << " "
                                        << pair.second.a << " " << pair.second.b);
        // Four decimals given: within half of the last one.
        EXPECT_NEAR(delta_e_2000(pair.first, pair.second), pair.delta_e, 5e-5);
        EXPECT_NEAR(delta_e_2000(pair.second, pair.first), pair.delta_e, 5e-5);
    }
    EXPECT_EQ(delta_e_2000({41.0, 12.0, -7.0}, {41.0, 12.0, -7.0}), 0.0);
}

TEST(color_difference, srgb_colours_take_their_lab_values) {
    struct Case {
        Color color;
        Lab lab;
    };
    // sRGB white and primaries, and a mid grey, under D65.
    const Case cases[] = {{{255, 255, 255}, {100.0, 0.0, 0.0}},
                          {{255, 0, 0}, {53.2408, 80.0925, 67.2032}},
                          {{0, 0, 255}, {32.2970, 79.1875, -107.8602}},
                          {{119, 119, 119}, {50.0336, 0.0, 0.0}}};
    for (const Case& c : cases) {
        const Lab lab = lab_from_srgb(c.color);
        EXPECT_NEAR(lab.l, c.lab.l, 0.01);
        EXPECT_NEAR(lab.a, c.lab.a, 0.01);
        EXPECT_NEAR(lab.b, c.lab.b, 0.01);
    }
}

TEST(color_difference, finds_the_bands_that_read_as_one_colour) {
    // Two equal greys, a grey one step lighter (well below 2), and colours far from them.
    const std::vector<Color> colors = {
        {120, 120, 120}, {60, 90, 40}, {120, 120, 120}, {121, 121, 121}, {200, 180, 140}};
    using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;
    EXPECT_EQ(indistinguishable_pairs(colors), (Pairs{{0, 2}, {0, 3}, {2, 3}}));
    EXPECT_EQ(indistinguishable_pairs(colors, 0.1), (Pairs{{0, 2}}));
    EXPECT_TRUE(indistinguishable_pairs(std::vector<Color>{{0, 0, 0}, {255, 255, 255}}).empty());
}

}  // namespace
}  // namespace tessvane
