// SPDX-License-Identifier: GPL-3.0-or-later
#include "extremes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using tessvane::Extremes;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

/// The extremes as one chain of comparisons finds them, element by element.
Extremes one_by_one(const std::vector<double>& values) {
    Extremes found;
    for (const double v : values) {
        found.low = v < found.low ? v : found.low;
        found.high = v > found.high ? v : found.high;
    }
    return found;
}

TEST(Extremes, AgreeWithOneComparisonAtATimeWhereverTheExtremesLie) {
    // Lengths around the lanes kept side by side, with the extremes in every position: the
    // first, the last, the tail past the last whole group of lanes.
    for (std::size_t count = 1; count <= 37; ++count) {
        for (std::size_t at = 0; at < count; ++at) {
            std::vector<double> values(count);
            for (std::size_t i = 0; i < count; ++i) {
                values[i] = std::sin(static_cast<double>(i)) * 0.5;
            }
            values[at] = -3.0;
            values[count - 1 - at] = 7.0;
            Extremes found;
            found.take_in(values.data(), values.size());
            const Extremes expected = one_by_one(values);
            EXPECT_EQ(found.low, expected.low) << count << " values, low at " << at;
            EXPECT_EQ(found.high, expected.high) << count << " values, high at " << count - 1 - at;
        }
    }
}

TEST(Extremes, PassOverNaNAndKeepWhatWasTakenInBefore) {
    struct Case {
        std::vector<double> values;
        double low;
        double high;
    };
    const std::vector<Case> cases = {
        {{NaN, 2.0, NaN, -1.0, NaN, NaN, NaN, NaN, NaN, 0.5}, -1.0, 2.0},
        {{-INF, 1.0, INF, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, -INF, INF},
        {{NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN}, INF, -INF},
    };
    for (const Case& c : cases) {
        Extremes found;
        found.take_in(c.values.data(), c.values.size());
        EXPECT_EQ(found.low, c.low);
        EXPECT_EQ(found.high, c.high);
    }
    // Taking in more widens what is there, and another set of extremes counts as its values.
    Extremes found;
    const std::vector<double> first = {4.0, 5.0};
    found.take_in(first.data(), first.size());
    found.take_in(first.data(), 0);
    EXPECT_EQ(found.low, 4.0);
    Extremes other;
    other.low = -2.0;
    other.high = 4.5;
    found.take_in(other);
    EXPECT_EQ(found.low, -2.0);
    EXPECT_EQ(found.high, 5.0);
}

}  // namespace
