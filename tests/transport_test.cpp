// SPDX-License-Identifier: GPL-3.0-or-later
#include "transport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <stdexcept>
#include <vector>

#include "errors.hpp"

namespace tessvane {
namespace {

// Checks earth_movers_distance against answers found in other ways: mixes of two colours worked
// out by hand, and colours that differ in lightness alone, where distance_on_a_line adds up the
// gap between the cumulative shares. on_lightness builds those colours on one line, so that two of
// them lie as far apart as their l values. The remaining tests ask for bit-identical repeats and
// for exceptions on sides that cannot be compared.
WeightedColor on_lightness(double l, std::uint64_t weight) { return {{l, 0.0, 0.0}, weight}; }

/// On one line the earth mover's distance is the area between the two cumulative distributions:
/// an answer found without any transport.
double distance_on_a_line(const std::vector<WeightedColor>& from,
                          const std::vector<WeightedColor>& to) {
    // The map keeps the positions in ascending order and merges colours that share one. At least
    // one entry is needed, since the first position is read below, and a side with entries needs a
    // total above zero to divide by.
    std::map<double, double> steps;  // position -> change of (from CDF - to CDF)
    double from_total = 0.0;
    double to_total = 0.0;
    for (const WeightedColor& c : from) {
        from_total += static_cast<double>(c.weight);
    }
    for (const WeightedColor& c : to) {
        to_total += static_cast<double>(c.weight);
    }
    for (const WeightedColor& c : from) {
        steps[c.color.l] += static_cast<double>(c.weight) / from_total;
    }
    for (const WeightedColor& c : to) {
        steps[c.color.l] -= static_cast<double>(c.weight) / to_total;
    }
    double area = 0.0;
    double difference = 0.0;
    double previous = steps.begin()->first;
    for (const auto& [position, change] : steps) {
        // The stretch since the previous position is charged with the difference that held across
        // it, so the area is added before the step is applied. With from half at 0.2 and half at
        // 0.6, and to wholly at 0.6, the difference between them is 0.5 and the area 0.5 * 0.4 =
        // 0.2.
        area += std::abs(difference) * (position - previous);
        difference += change;
        previous = position;
    }
    return area;
}

TEST(EarthMoversDistance, two_colours_with_known_shares_give_the_known_distance) {
    const Oklab green{0.5, -0.1, 0.08};
    const Oklab sand{0.8, 0.02, 0.07};
    const double apart = std::sqrt(squared_distance(green, sand));
    struct Case {
        std::uint64_t photo_green, photo_sand, pattern_green, pattern_sand;
        double expected;  // in units of the colours' distance
    };
    // With two colours, the share that moves is the difference between the green shares, as 3/4 -
    // 1/4 = 0.5. A single colour may weigh 0 as long as its side has some weight.
    const Case cases[] = {
        {1, 1, 1, 0, 0.5},  // all of the pattern's green, half the photo moves
        {1, 1, 1, 1, 0.0},  // the same shares
        {3, 1, 1, 3, 0.5},  // three quarters against a quarter
        {5, 0, 0, 7, 1.0},  // all of it moves, whatever the totals
        {2, 3, 1, 4, 0.2},  // 2/5 against 1/5
    };
    for (const Case& c : cases) {
        const std::vector<WeightedColor> photo{{green, c.photo_green}, {sand, c.photo_sand}};
        const std::vector<WeightedColor> pattern{{green, c.pattern_green}, {sand, c.pattern_sand}};
        EXPECT_NEAR(earth_movers_distance(photo, pattern), c.expected * apart, 1e-12)
            << c.photo_green << ":" << c.photo_sand << " against " << c.pattern_green << ":"
            << c.pattern_sand;
    }
}

TEST(EarthMoversDistance, matches_the_cumulative_area_on_a_line_and_is_symmetric) {
    // Many sources into a few sinks, with weights that force mass to be rerouted from sinks
    // filled early to sinks found later.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> position(0.0, 1.0);
    std::uniform_int_distribution<std::uint64_t> weight(0, 1000);
    for (int trial = 0; trial < 40; ++trial) {
        std::vector<WeightedColor> cells(300);
        for (WeightedColor& cell : cells) {
            // The two arguments may be evaluated in either order, so the cells can differ between
            // compilers. The expected value comes from the same cells, so the test holds either
            // way.
            cell = on_lightness(position(random), weight(random));
        }
        // The palettes have 2 to 7 entries. Adding 1 to each weight below keeps a palette's total
        // above zero, while a cell may weigh 0.
        std::vector<WeightedColor> palette(static_cast<std::size_t>(2 + trial % 6));
        for (WeightedColor& colour : palette) {
            colour = on_lightness(position(random), 1 + weight(random));
        }
        const double expected = distance_on_a_line(cells, palette);
        EXPECT_NEAR(earth_movers_distance(cells, palette), expected, 1e-9) << "trial " << trial;
        EXPECT_NEAR(earth_movers_distance(palette, cells), expected, 1e-9) << "trial " << trial;
    }
}

TEST(EarthMoversDistance, the_same_inputs_give_the_same_bits) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coordinate(-0.3, 0.9);
    std::vector<WeightedColor> cells(2000);
    for (WeightedColor& cell : cells) {
        cell = {{coordinate(random), coordinate(random), coordinate(random)}, 1 + random() % 50};
    }
    const std::vector<WeightedColor> palette{
        {{0.3, 0.0, 0.1}, 5}, {{0.6, 0.1, 0.0}, 3}, {{0.8, -0.1, 0.1}, 2}, {{0.5, 0.0, 0.0}, 7}};
    EXPECT_EQ(earth_movers_distance(cells, palette), earth_movers_distance(cells, palette));
}

TEST(EarthMoversDistance, refuses_a_side_without_weight_or_too_heavy_for_exact_masses) {
    const std::vector<WeightedColor> some{on_lightness(0.5, 3)};
    const std::vector<WeightedColor> none{on_lightness(0.5, 0)};
    EXPECT_THROW(earth_movers_distance(some, none), std::invalid_argument);
    EXPECT_THROW(earth_movers_distance({}, some), std::invalid_argument);
    // Both totals are odd and differ by 2, so they share no factor. The smallest whole total that
    // both divide is their product, about 2^80, more than 64 bits hold.
    const std::vector<WeightedColor> heavy{on_lightness(0.1, (std::uint64_t{1} << 40) + 1)};
    const std::vector<WeightedColor> other{on_lightness(0.2, (std::uint64_t{1} << 40) + 3)};
    EXPECT_THROW(earth_movers_distance(heavy, other), SizeOutOfRange);
}

}  // namespace
}  // namespace tessvane
