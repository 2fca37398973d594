// SPDX-License-Identifier: GPL-3.0-or-later
#include "edge_disruption.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace tessvane {
namespace {

Plane flat(std::size_t width, std::size_t height, double value) {
    return {width, height, std::vector<double>(width * height, value)};
}

/// Stripes of `period` pixels, dark and light, running from top to bottom.
Plane stripes(std::size_t width, std::size_t height, std::size_t period) {
    Plane plane = flat(width, height, 0.0);
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            plane.values[y * width + x] = (x / (period / 2)) % 2 == 0 ? 0.3 : 0.7;
        }
    }
    return plane;
}

TEST(TargetGrid, puts_sixteen_ellipses_at_the_eighths_filled_from_the_pattern_square) {
    const std::vector<Target> targets = target_grid(400, 200, 64);
    ASSERT_EQ(targets.size(), 16u);
    EXPECT_DOUBLE_EQ(targets[0].x, 50.0);
    EXPECT_DOUBLE_EQ(targets[0].y, 25.0);
    EXPECT_DOUBLE_EQ(targets[6].x, 250.0);  // row 1, column 2
    EXPECT_DOUBLE_EQ(targets[6].y, 75.0);
    EXPECT_DOUBLE_EQ(targets[15].x, 350.0);
    EXPECT_DOUBLE_EQ(targets[15].y, 175.0);
    const Target& t = targets[5];  // centre (150, 75): 64 wide, 32 high
    EXPECT_TRUE(t.covers(150, 75));
    EXPECT_TRUE(t.covers(119, 75));
    EXPECT_FALSE(t.covers(117, 75));
    EXPECT_TRUE(t.covers(150, 60));
    EXPECT_FALSE(t.covers(150, 57));
    EXPECT_EQ(t.pattern_index(t.left, t.top), 0u);
    EXPECT_EQ(t.pattern_index(t.left + 3, t.top + 2), 2u * 64 + 3);
}

TEST(EdgeDisruption, a_target_that_matches_the_ground_shows_no_edge_at_all) {
    const EdgeDisruption probe(flat(256, 160, 0.5), 48);
    EXPECT_GT(probe.point_count(), 16u * 100);
    const EdgeDisruption::Sums sums = probe.sums(flat(48, 48, 0.5));
    EXPECT_NEAR(sums.coherent, 0.0, 1e-6);
    EXPECT_NEAR(sums.false_edges, 0.0, 1e-6);
    EXPECT_EQ(probe.ratio(flat(48, 48, 0.5)), 1.0);
}

TEST(EdgeDisruption, a_plain_target_on_plain_ground_shows_its_whole_outline) {
    const EdgeDisruption probe(flat(256, 160, 0.4), 48);
    const EdgeDisruption::Sums sums = probe.sums(flat(48, 48, 0.7));
    EXPECT_GT(sums.coherent, 0.0);
    EXPECT_LT(probe.ratio(flat(48, 48, 0.7)), 0.1);
    // The responses are linear in the step: twice the contrast, twice the sums, the same ratio.
    const EdgeDisruption::Sums doubled = probe.sums(flat(48, 48, 1.0));
    EXPECT_NEAR(doubled.coherent, 2.0 * sums.coherent, 1e-6 * sums.coherent);
}

TEST(EdgeDisruption, stripes_that_run_on_across_the_outline_break_it_up) {
    const Plane ground = stripes(256, 160, 8);
    const EdgeDisruption probe(ground, 64);
    // The ground's own stripes in the target: no outline to see, only lines crossing it.
    Plane continued = flat(64, 64, 0.0);
    const Target target = target_grid(256, 160, 64)[0];
    for (std::size_t y = 0; y < 64; ++y) {
        for (std::size_t x = 0; x < 64; ++x) {
            const auto column = static_cast<std::size_t>(target.left) + x;
            continued.values[y * 64 + x] = ground.at(column, y);
        }
    }
    const double disrupted = probe.ratio(continued);
    const double plain = probe.ratio(flat(64, 64, 0.9));
    EXPECT_GT(disrupted, 1.0);
    EXPECT_GT(disrupted, 2.0 * plain);
}

TEST(EdgeDisruption, an_edge_of_hue_alone_draws_the_outline_as_one_of_lightness_does) {
    // Oklab channels: a plain ground of lightness 0.5 and no hue.
    const std::array<Plane, 3> ground{flat(256, 160, 0.5), flat(256, 160, 0.0),
                                      flat(256, 160, 0.0)};
    const EdgeDisruption probe(ground, 48);
    const auto target = [](double l, double a, double b) {
        return std::array<Plane, 3>{flat(48, 48, l), flat(48, 48, a), flat(48, 48, b)};
    };
    const double matched = probe.broken_share(target(0.5, 0.0, 0.0));
    const double lighter = probe.broken_share(target(0.6, 0.0, 0.0));
    const double redder = probe.broken_share(target(0.5, 0.1, 0.0));
    // Nothing responds to an exact match: the share of a plain ground, neither drawn nor broken.
    EXPECT_EQ(matched, 0.5);
    EXPECT_LT(lighter, 0.1);
    // The same step in hue draws the same outline; the lightness alone does not see it.
    EXPECT_NEAR(redder, lighter, 1e-9);
    const EdgeDisruption lightness_only(ground[0], 48);
    EXPECT_EQ(lightness_only.ratio(flat(48, 48, 0.5)), 1.0);
    EXPECT_THROW(probe.sums(std::span<const Plane>(ground).first(1)), std::invalid_argument);
}

TEST(EdgeDisruption, the_broken_share_is_bounded_and_breaking_an_exact_match_raises_it) {
    const std::array<Plane, 1> ground{flat(256, 160, 0.5)};
    const EdgeDisruption probe(ground, 48);
    // Sectors about the ellipse's centre (at 24, 12 in the pattern square), light and dark about
    // the ground's value: lines that cross the outline all round it.
    std::array<Plane, 1> sectors{flat(48, 48, 0.0)};
    for (std::size_t y = 0; y < 48; ++y) {
        for (std::size_t x = 0; x < 48; ++x) {
            const double angle = std::atan2((static_cast<double>(y) + 0.5 - 12.0) * 2.0,
                                            static_cast<double>(x) + 0.5 - 24.0);
            const auto sector = static_cast<long>(std::floor(angle / (2.0 * 3.14159265 / 20.0)));
            sectors[0].values[y * 48 + x] = (sector % 2 == 0) ? 0.4 : 0.6;
        }
    }
    const double exact = probe.broken_share(std::array{flat(48, 48, 0.5)});
    const double broken = probe.broken_share(sectors);
    const double plain = probe.broken_share(std::array{flat(48, 48, 0.9)});
    for (const double share : {exact, broken, plain}) {
        EXPECT_GE(share, 0.0);
        EXPECT_LE(share, 1.0);
    }
    EXPECT_GT(broken, exact);
    EXPECT_LT(plain, exact);
}

TEST(EdgeDisruption, refuses_a_pattern_of_another_size) {
    const EdgeDisruption probe(flat(128, 128, 0.5), 32);
    EXPECT_THROW(probe.sums(flat(31, 31, 0.5)), std::invalid_argument);
    EXPECT_THROW(EdgeDisruption(flat(128, 128, 0.5), 0), std::invalid_argument);
}

}  // namespace
}  // namespace tessvane
