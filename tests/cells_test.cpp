// SPDX-License-Identifier: GPL-3.0-or-later
// Digital patterns: cells follow the image at every size and take the mean of the field over
// them; their vector form runs exactly along the cell boundaries.
#include "cells.hpp"
#include "cell_outlines.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "errors.hpp"
#include "fixtures.hpp"
#include "general_generator.hpp"
#include "mersenne_twister.hpp"
#include "renderer.hpp"
#include "traced_pattern.hpp"

namespace tessvane {
namespace {

// Checks the cell code against slow references worked out pixel by pixel. Seeded random fields go
// through apply_cells and are compared with means summed by hand over the bounds that cell_start
// gives. Outlines traced around cells are turned back into winding numbers, which must reproduce
// the grid or the rendered bands they came from. The remaining tests cover cell counts that do not
// fit the image, including that a refused render leaves the generator where it was. Seeds are
// fixed, so a failure repeats on the next run.
Field random_field(std::size_t size, std::uint32_t seed) {
    GeneralGenerator generator(seed);
    Field field(size);
    for (double& value : field.values) {
        value = generator.real();
    }
    return field;
}

TEST(Cells, every_pixel_takes_the_mean_of_its_cell_at_any_count_and_size) {
    struct Case {
        std::size_t size;
        std::size_t cells;
    };
    // One cell, a few, a prime count, one cell a pixel, and sizes the count does not divide.
    for (const Case c : {Case{12, 1}, Case{12, 2}, Case{12, 7}, Case{12, 12}, Case{13, 4},
                         Case{17, 5}, Case{31, 30}}) {
        const std::string label = std::to_string(c.size) + " / " + std::to_string(c.cells);
        // The seed is the product of size and count, for example 12 * 7 = 84, and it differs
        // between the listed cases, so each gets its own noise.
        const Field before = random_field(c.size, static_cast<std::uint32_t>(c.size * c.cells));
        Field after = before;
        // The field is changed in place, so the untouched copy is what the means below are summed
        // from.
        apply_cells(after, c.cells);
        EXPECT_EQ(cell_start(0, c.cells, c.size), 0U) << label;
        // A start may be asked for one past the last cell: it is the far edge of the image, which
        // lets start(i + 1) serve as the end of cell i.
        EXPECT_EQ(cell_start(c.cells, c.cells, c.size), c.size) << label;
        for (std::size_t row = 0; row < c.cells; ++row) {
            for (std::size_t column = 0; column < c.cells; ++column) {
                const std::size_t top = cell_start(row, c.cells, c.size);
                const std::size_t bottom = cell_start(row + 1, c.cells, c.size);
                const std::size_t left = cell_start(column, c.cells, c.size);
                const std::size_t right = cell_start(column + 1, c.cells, c.size);
                // Cells may differ by one pixel at most. With 13 pixels in 4 cells, 13 / 4 = 3, so
                // a height is 3 or 4. The difference is unsigned: bounds in the wrong order would
                // wrap to a huge height and fail the upper check.
                ASSERT_GE(bottom - top, c.size / c.cells) << label;
                ASSERT_LE(bottom - top, c.size / c.cells + 1) << label;
                double sum = 0.0;
                for (std::size_t y = top; y < bottom; ++y) {
                    for (std::size_t x = left; x < right; ++x) {
                        sum += before.at(y, x);
                    }
                }
                // Height and width are counted separately because a cell need not be square: a 3
                // by 4 cell divides by 12.
                const double mean = sum / static_cast<double>((bottom - top) * (right - left));
                for (std::size_t y = top; y < bottom; ++y) {
                    for (std::size_t x = left; x < right; ++x) {
                        ASSERT_NEAR(after.at(y, x), mean, 1e-12)
                            << label << " pixel " << y << ", " << x;
                    }
                }
            }
        }
    }
}

TEST(Cells, counts_outside_one_to_the_size_are_refused) {
    // The nearest refused counts on either side of the accepted range 1 to 12.
    for (const std::size_t cells : {std::size_t{0}, std::size_t{13}}) {
        Field field(12);
        try {
            apply_cells(field, cells);
            // Reached only if nothing was thrown. FAIL leaves the test at once, so the second
            // count is then not tried.
            FAIL() << cells << " cells were taken";
        } catch (const SettingOutOfRange& error) {
            EXPECT_EQ(
                std::string(error.what()),
                "cells must be between 1 and the image size 12, got " + std::to_string(cells));
        }
    }
}

TEST(Cells, a_region_of_cells_is_outlined_exactly_holes_and_corner_touches_included) {
    // Cells of uneven widths; a ring with a hole, a cell touching the ring only at a corner, and
    // random grids.
    const std::vector<double> lines{0, 3, 4, 7, 9, 10, 14};
    // Seven lines bound six cells a side, with widths 3, 1, 3, 2, 1 and 4.
    const std::size_t count = lines.size() - 1;
    const std::size_t size = 14;
    // Row by row, one byte a cell. The ring surrounds the empty cell at row 1, column 1, and the
    // cell at row 3, column 3 meets the ring only at a corner point.
    std::vector<std::vector<std::uint8_t>> grids{{
        1, 1, 1, 0, 0, 0,  //
        1, 0, 1, 0, 0, 0,  //
        1, 1, 1, 0, 0, 0,  //
        0, 0, 0, 1, 0, 0,  //
        0, 0, 0, 0, 0, 1,  //
        0, 0, 0, 0, 1, 1,  //
    }};
    GeneralGenerator generator(3);
    for (int random = 0; random < 20; ++random) {
        std::vector<std::uint8_t> grid(count * count);
        for (std::uint8_t& cell : grid) {
            cell = static_cast<std::uint8_t>(generator.real() < 0.5);
        }
        grids.push_back(grid);
    }
    for (std::size_t g = 0; g < grids.size(); ++g) {
        const std::vector<Outline> outlines = trace_cell_region(count, grids[g], lines);
        for (const Outline& outline : outlines) {
            for (std::size_t i = 0; i < outline.size(); ++i) {
                const Point a = outline[i];
                // The index wraps so that the side from the last point back to the first is
                // checked too.
                const Point b = outline[(i + 1) % outline.size()];
                ASSERT_TRUE(a.x == b.x || a.y == b.y) << "grid " << g << ": a slanted side";
                // Exact equality is meant: a corner has to be one of the given line positions, not
                // merely close to one.
                ASSERT_NE(std::find(lines.begin(), lines.end(), a.x), lines.end());
                ASSERT_NE(std::find(lines.begin(), lines.end(), a.y), lines.end());
            }
        }
        // A filled cell must wind once and an empty one not at all, so the outline of a hole has
        // to cancel the one around it.
        const std::vector<int> winding = testing::winding_numbers(outlines, size);
        for (std::size_t y = 0; y < size; ++y) {
            for (std::size_t x = 0; x < size; ++x) {
                const auto cell_of = [&](std::size_t p) {
                    return static_cast<std::size_t>(
                        std::upper_bound(lines.begin(), lines.end(), static_cast<double>(p)) -
                        lines.begin() - 1);
                };
                ASSERT_EQ(winding[y * size + x], grids[g][cell_of(y) * count + cell_of(x)])
                    << "grid " << g << " pixel " << y << ", " << x;
            }
        }
    }
    // The ring, its hole, the cell at its corner, the L.
    EXPECT_EQ(trace_cell_region(count, grids[0], lines).size(), 4U);
}

TEST(Cells, a_digital_render_paints_one_band_a_cell_and_its_vector_form_agrees_everywhere) {
    PatternSettings settings{"Woodland", "4242", "5", "12.0", "0.2", "4", {}, {0.4, 0.3, 0.2, 0.1}, {}, {}, {}, {}, {}};
    settings.cells = 9;
    // Neither size is a multiple of 9 (50 = 5 * 9 + 5, 64 = 7 * 9 + 1), so cells of two different
    // widths occur.
    for (const std::size_t size : {std::size_t{50}, std::size_t{64}}) {
        GeneralGenerator generator(0);
        const BandedField banded = render_field(size, read_renderable(settings), generator);
        EXPECT_EQ(banded.cells, 9U);
        const BandImage bands = band_image(banded.field, banded.edges);
        const TracedPattern traced = traced_pattern(banded);
        // The regions are stacked: the winding numbers of a pixel, summed over the regions, must
        // equal its band index. A pixel of band 2 needs a sum of 2, and one of band 0 a sum of 0.
        std::vector<int> stacked(size * size, 0);
        for (const std::vector<Outline>& region : traced.regions) {
            const std::vector<int> winding = testing::winding_numbers(region, size);
            for (std::size_t p = 0; p < winding.size(); ++p) {
                stacked[p] += winding[p];
            }
        }
        for (std::size_t y = 0; y < size; ++y) {
            for (std::size_t x = 0; x < size; ++x) {
                const std::size_t p = y * size + x;
                ASSERT_EQ(stacked[p], bands.bands[p]) << size << ": pixel " << y << ", " << x;
                // One band a cell: the band of the cell's first pixel. Pixel p lies in cell
                // ((p + 1) * K - 1) / N, the last cell starting at or before it.
                const std::size_t cy = cell_start(((y + 1) * 9 - 1) / size, 9, size);
                // With 50 pixels, x = 4 gives 44 / 50 = 0 and x = 5 gives 53 / 50 = 1, so cell 1
                // begins at pixel 5.
                const std::size_t cx = cell_start(((x + 1) * 9 - 1) / size, 9, size);
                ASSERT_EQ(bands.bands[p], bands.bands[cy * size + cx]);
            }
        }
    }
}

TEST(Cells, more_cells_than_pixels_fail_before_anything_is_drawn) {
    PatternSettings settings;
    // One more than the 64 pixels rendered below, the smallest count that cannot fit.
    settings.cells = 65;
    GeneralGenerator generator(5);
    const GeneralGenerator before = generator;
    EXPECT_THROW(render_field(64, read_renderable(settings), generator), SettingOutOfRange);
    // Equal next draws show that the failed call took nothing from the generator. The reference is
    // const, so its draw is made on a temporary copy.
    EXPECT_EQ(generator.integer_between(0, 1000000),
              GeneralGenerator(before).integer_between(0, 1000000));
}

}  // namespace
}  // namespace tessvane
