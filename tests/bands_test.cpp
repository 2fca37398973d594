// SPDX-License-Identifier: GPL-3.0-or-later
#include "bands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <string>

namespace tessvane {
namespace {

/// How many of `values` fall in each band of `edges`.
std::vector<std::size_t> band_counts(const std::vector<double>& values, const BandEdges& edges) {
    const BandLookup lookup(edges);
    std::vector<std::size_t> counts(edges.size() - 1, 0);
    for (const double value : values) {
        const int band = lookup.band_of(value);
        if (band >= 0) {
            ++counts[static_cast<std::size_t>(band)];
        }
    }
    return counts;
}

TEST(EqualEdges, are_multiples_of_one_nth_and_end_at_exactly_one) {
    for (std::size_t n = 1; n <= 7; ++n) {
        const BandEdges edges = equal_edges(n);
        ASSERT_EQ(edges.size(), n + 1);
        for (std::size_t k = 0; k < n; ++k) {
            EXPECT_EQ(edges[k], static_cast<double>(k) * (1.0 / static_cast<double>(n)));
        }
        EXPECT_EQ(edges[n], 1.0);
    }
    EXPECT_EQ(equal_edges(0), BandEdges{0.0});
}

TEST(SharesInUse, fill_missing_bands_with_the_mean_and_drop_extra_entries) {
    const std::vector<double> given{1.0, 2.0, 6.0};
    EXPECT_EQ(shares_in_use(given, 2), (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(shares_in_use(given, 3), (std::vector<double>{1.0, 2.0, 6.0}));
    EXPECT_EQ(shares_in_use(given, 5), (std::vector<double>{1.0, 2.0, 6.0, 3.0, 3.0}));
    EXPECT_TRUE(shares_in_use({}, 3).empty());
}

TEST(BandEdges, shares_give_the_requested_areas) {
    // Distinct values in shuffled order; "narrow" puts them all inside one histogram bin, so the
    // edges come from the selection within that bin alone.
    std::mt19937 random(5);
    const std::size_t count = 100'003;
    std::vector<double> spread(count);
    std::vector<double> narrow(count);
    for (std::size_t i = 0; i < count; ++i) {
        spread[i] = static_cast<double>(i) / static_cast<double>(count - 1);
        narrow[i] = 0.25 + static_cast<double>(i) * 1e-12;
    }
    std::shuffle(spread.begin(), spread.end(), random);
    std::shuffle(narrow.begin(), narrow.end(), random);
    narrow[0] = 0.0;
    narrow[1] = 1.0;

    const struct {
        std::vector<double> shares;
        std::size_t bands;
        std::vector<double> expected_fractions;
    } cases[] = {
        {{0.5, 0.3, 0.2}, 3, {0.5, 0.3, 0.2}},
        {{5.0, 3.0, 2.0}, 3, {0.5, 0.3, 0.2}},
        {{1.0, 3.0}, 4, {0.125, 0.375, 0.25, 0.25}},  // two bands get the mean, 2
        {{1.0, 1.0, 1.0, 7.0}, 2, {0.5, 0.5}},        // extra entries are not used
        {{1e-9, 1.0}, 2, {0.0, 1.0}},
        {{1e-320, 1.0}, 2, {0.0, 1.0}},
        {{1000.0, 1000.0}, 2, {0.5, 0.5}},
        // Shares whose sum overflows a double.
        {{1e308, 1e308}, 2, {0.5, 0.5}},
        {{1.7e308, 1.7e308, 1.7e308}, 4, {0.25, 0.25, 0.25, 0.25}},
        {{1e-300, 1e308}, 2, {0.0, 1.0}},
    };
    for (const auto* values : {&spread, &narrow}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message()
                         << "bands " << c.bands << " first share " << c.shares[0]);
            const BandEdges edges = band_edges(*values, c.bands, c.shares);
            ASSERT_EQ(edges.size(), c.bands + 1);
            EXPECT_EQ(edges.front(), 0.0);
            EXPECT_EQ(edges.back(), 1.0);
            EXPECT_TRUE(std::is_sorted(edges.begin(), edges.end()));
            const std::vector<std::size_t> counts = band_counts(*values, edges);
            // Each edge sits at a rounded rank, so every cumulative count is within half a value.
            double expected_below = 0.0;
            std::size_t below = 0;
            for (std::size_t i = 0; i < c.bands; ++i) {
                expected_below += c.expected_fractions[i] * static_cast<double>(count);
                below += counts[i];
                EXPECT_LE(std::abs(static_cast<double>(below) - expected_below), 0.5 + 1e-6)
                    << "band " << i;
            }
        }
    }
}

TEST(BandEdges, values_equal_to_an_edge_all_go_to_the_upper_band) {
    // Half the pixels share one value: the first band cannot take part of them.
    const std::vector<double> values{0.0, 0.1, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.9, 1.0};
    const BandEdges edges = band_edges(values, 2, std::vector<double>{1.0, 1.0});
    EXPECT_EQ(edges, (BandEdges{0.0, 0.5, 1.0}));
    EXPECT_EQ(band_counts(values, edges), (std::vector<std::size_t>{2, 8}));
}

TEST(BandEdges, ignore_values_outside_the_unit_range_and_fall_back_without_any) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Six values count: the edge is the one of rank 3.
    const std::vector<double> values{nan, 0.0, 0.8, 0.2, nan, 0.4, 0.6, 2.0, -0.1, 1.0};
    const BandEdges edges = band_edges(values, 2, std::vector<double>{1.0, 1.0});
    EXPECT_EQ(edges, (BandEdges{0.0, 0.6, 1.0}));
    const std::vector<double> no_values(16, nan);
    EXPECT_EQ(band_edges(no_values, 3, std::vector<double>{1.0, 2.0, 3.0}), equal_edges(3));
    EXPECT_EQ(band_edges(values, 3, {}), equal_edges(3));
}

TEST(BandLookup, puts_edges_in_the_upper_band_for_few_and_many_bands) {
    // 20 bands go through the binary search, 3 through the branch-free count.
    for (const std::size_t n : {std::size_t{3}, std::size_t{20}}) {
        SCOPED_TRACE(n);
        const BandEdges edges = equal_edges(n);
        const BandLookup lookup(edges);
        for (std::size_t k = 0; k < n; ++k) {
            EXPECT_EQ(lookup.band_of(edges[k]), static_cast<int>(k));
            if (k > 0) {
                EXPECT_EQ(lookup.band_of(std::nextafter(edges[k], 0.0)), static_cast<int>(k) - 1);
            }
        }
        EXPECT_EQ(lookup.band_of(1.0), static_cast<int>(n) - 1);
        EXPECT_EQ(lookup.band_of(std::nextafter(1.0, 2.0)), -1);
        EXPECT_EQ(lookup.band_of(-0.0), 0);
        EXPECT_EQ(lookup.band_of(std::nextafter(0.0, -1.0)), -1);
        EXPECT_EQ(lookup.band_of(std::numeric_limits<double>::quiet_NaN()), -1);
    }
    // Repeated edges leave the bands between them empty.
    const BandLookup repeated(BandEdges{0.0, 0.3, 0.3, 1.0, 1.0});
    EXPECT_EQ(repeated.band_of(0.3), 2);
    EXPECT_EQ(repeated.band_of(1.0), 3);
    EXPECT_EQ(BandLookup(BandEdges{0.0}).band_of(0.0), -1);
}

}  // namespace
}  // namespace tessvane
