// SPDX-License-Identifier: GPL-3.0-or-later
// Tracing regions of the field: the outlines hold exactly the pixel centres whose sample reaches
// the level (up to the simplification's tolerance), close along the border, resolve saddles, and
// meet across the edges of a seamless tile.
#include "outlines.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "errors.hpp"
#include "field.hpp"
#include "fixtures.hpp"
#include "general_generator.hpp"

namespace tessvane {
namespace {

Field pattern_field(std::size_t size, std::int64_t layers, double scale, Tiling tiling) {
    GeneralGenerator generator(7);
    const RenderableSettings settings(
        SettingValues{"Woodland", 4242, layers, scale, 0.2, 4, {}, {}, {}, {}, {}, {}, {}});
    return multi_layer_field(size, settings, generator, tiling);
}

Field field_of(std::size_t size, const std::vector<double>& values) {
    Field field(size);
    std::copy(values.begin(), values.end(), field.values.begin());
    return field;
}

using testing::distance_to_outlines;
using testing::winding_numbers;

TEST(Outlines, hold_the_pixel_centres_that_reach_the_level_under_both_fill_rules) {
    struct Case {
        std::int64_t layers;
        double scale;
        Tiling tiling;
    };
    const Case cases[] = {{5, 12.0, Tiling::bounded},
                          {5, 12.0, Tiling::seamless},
                          {3, 3.0, Tiling::bounded},
                          {3, 3.0, Tiling::seamless}};
    constexpr std::size_t SIZE = 128;
    for (const Case& c : cases) {
        const Field field = pattern_field(SIZE, c.layers, c.scale, c.tiling);
        for (const double level : {0.25, 0.5, 0.75}) {
            const std::string label = "layers " + std::to_string(c.layers) + " scale " +
                                      std::to_string(c.scale) + " level " + std::to_string(level) +
                                      (c.tiling == Tiling::seamless ? " seamless" : " bounded");
            const std::vector<Outline> outlines = trace_region(field, level, c.tiling);
            ASSERT_FALSE(outlines.empty()) << label;
            const std::vector<int> winding = winding_numbers(outlines, SIZE);
            std::size_t inside = 0;
            std::size_t mismatched = 0;
            for (std::size_t p = 0; p < winding.size(); ++p) {
                // Regions lie to the right of their outlines and holes run the other way round,
                // so the winding number is 1 inside and 0 outside: non-zero and even-odd agree.
                ASSERT_TRUE(winding[p] == 0 || winding[p] == 1) << label << " pixel " << p;
                const bool reaches = field.values[p] >= level;
                inside += reaches;
                if ((winding[p] == 1) != reaches) {
                    ++mismatched;
                    // The traced iso-line holds every sample that reaches the level; the
                    // simplification may only move the outline by the tolerance.
                    const Point centre{static_cast<double>(p % SIZE) + 0.5,
                                       static_cast<double>(p / SIZE) + 0.5};
                    EXPECT_LE(distance_to_outlines(centre, outlines), OUTLINE_TOLERANCE + 1e-9)
                        << label << " pixel " << p;
                }
            }
            EXPECT_GT(inside, 0u) << label;
            EXPECT_LT(inside, SIZE * SIZE) << label;
            EXPECT_LE(mismatched, SIZE * SIZE / 100) << label;
            for (const Outline& outline : outlines) {
                for (const Point point : outline) {
                    ASSERT_TRUE(point.x >= 0 && point.x <= SIZE && point.y >= 0 && point.y <= SIZE)
                        << label;
                }
            }
        }
    }
}

/// The coordinates along the edge where outlines meet the border line x = at (or y = at when
/// `vertical` is false) from inside the square, the square's corners left out.
std::vector<double> meeting_points(const std::vector<Outline>& outlines, double at, bool vertical,
                                   double size) {
    const auto on = [&](Point p) { return (vertical ? p.x : p.y) == at; };
    std::vector<double> points;
    for (const Outline& outline : outlines) {
        for (std::size_t i = 0; i < outline.size(); ++i) {
            const Point p = outline[i];
            const Point before = outline[(i + outline.size() - 1) % outline.size()];
            const Point after = outline[(i + 1) % outline.size()];
            const double along = vertical ? p.y : p.x;
            if (on(p) && (!on(before) || !on(after)) && along > 0 && along < size) {
                points.push_back(along);
            }
        }
    }
    std::sort(points.begin(), points.end());
    return points;
}

TEST(Outlines, of_a_seamless_tile_meet_their_copies_on_the_edges) {
    constexpr std::size_t SIZE = 96;
    const Field field = pattern_field(SIZE, 4, 6.0, Tiling::seamless);
    const double n = static_cast<double>(SIZE);
    for (const double level : {0.5, 0.7}) {
        const std::vector<Outline> outlines = trace_region(field, level, Tiling::seamless);
        for (const bool vertical : {true, false}) {
            const std::vector<double> low = meeting_points(outlines, 0.0, vertical, n);
            const std::vector<double> high = meeting_points(outlines, n, vertical, n);
            EXPECT_FALSE(low.empty()) << level;
            EXPECT_EQ(high, low) << "level " << level << (vertical ? " left/right" : " top/bottom");
        }
    }
}

TEST(Outlines, follow_simple_fields_exactly) {
    // A ramp along the columns: samples c at x = c + 0.5 cross 2.5 at x = 3, and the region runs
    // to the right border.
    std::vector<double> ramp;
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 6; ++c) {
            ramp.push_back(c);
        }
    }
    const std::vector<Outline> right = trace_region(field_of(6, ramp), 2.5);
    ASSERT_EQ(right.size(), 1u);
    std::vector<Point> corners = right[0];
    std::sort(corners.begin(), corners.end(),
              [](Point a, Point b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    EXPECT_EQ(corners, (std::vector<Point>{{3, 0}, {3, 6}, {6, 0}, {6, 6}}));

    // Every sample above the level: the whole square; none: nothing.
    const std::vector<Outline> all = trace_region(field_of(6, ramp), -1.0);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].size(), 4u);
    EXPECT_TRUE(trace_region(field_of(6, ramp), 9.0).empty());

    // Saddles: diagonal corners above the level join when the cell's mean reaches it.
    EXPECT_EQ(trace_region(field_of(2, {1.0, 0.0, 0.0, 1.0}), 0.5).size(), 1u);
    EXPECT_EQ(trace_region(field_of(2, {0.9, 0.0, 0.0, 0.9}), 0.5).size(), 2u);
    EXPECT_EQ(trace_region(field_of(2, {0.0, 1.0, 1.0, 0.0}), 0.5).size(), 1u);
    EXPECT_EQ(trace_region(field_of(2, {0.0, 0.9, 0.9, 0.0}), 0.5).size(), 2u);

    // NaN reaches no level.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(trace_region(field_of(2, {nan, nan, nan, nan}), 0.0).empty());
}

TEST(Outlines, trace_one_region_per_band_above_the_first) {
    const Field field = pattern_field(64, 3, 6.0, Tiling::bounded);
    const std::vector<double> edges = {0.0, 0.25, 0.5, 0.75, 1.0};
    const Palette palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    const TracedPattern pattern = trace_pattern(field, edges, palette);
    EXPECT_EQ(pattern.size, 64u);
    EXPECT_EQ(pattern.palette, palette);
    ASSERT_EQ(pattern.regions.size(), 3u);
    for (std::size_t k = 1; k < palette.size(); ++k) {
        EXPECT_EQ(winding_numbers(pattern.regions[k - 1], 64),
                  winding_numbers(trace_region(field, edges[k]), 64))
            << k;
    }
    EXPECT_THROW(trace_pattern(field, std::vector<double>{0.0, 1.0}, palette),
                 std::invalid_argument);
    EXPECT_THROW(trace_pattern(field, std::vector<double>{0.0}, Palette{}), std::invalid_argument);
    EXPECT_THROW(trace_region(Field(), 0.5), std::invalid_argument);
}

TEST(Outlines, crossings_count_the_levels_between_neighbours_and_bound_what_is_traced) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> edges = {0.0, 0.25, 0.5, 0.75, 1.0};
    // Row by row: 0.1 | 0.9 crosses three levels, 0.6 | nan two (NaN is below every level); down
    // the columns 0.1 over 0.6 crosses two, 0.9 over nan three.
    EXPECT_EQ(outline_crossings(field_of(2, {0.1, 0.9, 0.6, nan}), edges), 3U + 2U + 2U + 3U);
    EXPECT_EQ(outline_crossings(field_of(2, {0.3, 0.3, 0.3, 0.3}), edges), 0U);
    EXPECT_EQ(outline_crossings(field_of(2, {0.1, 0.9, 0.6, nan}), std::vector<double>{0.0, 1.0}),
              0U);

    // A checkerboard of the lowest and highest band: every pair of neighbours crosses all three
    // levels. Large enough to pass the bound, it is refused before anything is traced.
    const std::size_t side = 1200;
    Field board(side);
    for (std::size_t r = 0; r < side; ++r) {
        for (std::size_t c = 0; c < side; ++c) {
            board.at(r, c) = (r + c) % 2 == 0 ? 0.1 : 0.9;
        }
    }
    const std::size_t crossings = outline_crossings(board, edges);
    EXPECT_EQ(crossings, 3 * 2 * side * (side - 1));
    ASSERT_GT(crossings, MAX_OUTLINE_CROSSINGS);
    const Palette palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    try {
        trace_pattern(board, edges, palette);
        ADD_FAILURE() << "traced";
    } catch (const TooDetailedForOutlines& error) {
        EXPECT_NE(std::string(error.what()).find("about 8 million points (an SVG of about 95 MB)"),
                  std::string::npos)
            << error.what();
    }
}

}  // namespace
}  // namespace tessvane
