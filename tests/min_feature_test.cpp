// SPDX-License-Identifier: GPL-3.0-or-later
// The minimum feature size: no patch of one colour below the area survives, patches at or above
// it keep their colour, and a speck goes to the colour around most of it.
#include "min_feature.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "bands.hpp"
#include "general_generator.hpp"
#include "renderer.hpp"

namespace tessvane {
namespace {

/// Labels the 4-connected patches of `bands` by flood fill, independently of the run labelling
/// under test: the patch of every pixel, and the area of every patch.
struct Labels {
    // Indexed row by row, pixel (r, c) at r * n + c. The value is an index into `area`.
    std::vector<std::size_t> patch;
    std::vector<std::size_t> area;
};

// Scans the pixels in row order and starts a breadth-first fill at each one that has no label yet,
// so patches are numbered by their first pixel and the areas add up to n * n. The tiling must be
// the one given to remove_small_patches, or the two would disagree about what a patch is.
Labels label_by_flood(const BandImage& bands, Tiling tiling) {
    const std::size_t n = bands.size;
    constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();
    Labels labels{std::vector<std::size_t>(n * n, NONE), {}};
    for (std::size_t start = 0; start < n * n; ++start) {
        if (labels.patch[start] != NONE) {
            continue;
        }
        const std::size_t id = labels.area.size();
        labels.area.push_back(0);
        std::deque<std::size_t> open{start};
        // Pixels are labelled when they are queued, not when they are taken out. Otherwise a pixel
        // reached from two neighbours would be queued twice and counted twice in the area.
        labels.patch[start] = id;
        while (!open.empty()) {
            const std::size_t p = open.front();
            open.pop_front();
            ++labels.area[id];
            const std::size_t r = p / n;
            const std::size_t c = p % n;
            const bool wrap = tiling == Tiling::seamless;
            std::vector<std::size_t> next;
            // Adding n before subtracting 1 keeps the unsigned index from wrapping below zero: for
            // n = 256, row 0 gives 255. In a bounded image the condition leaves that neighbour
            // out.
            if (r > 0 || wrap) next.push_back(((r + n - 1) % n) * n + c);
            if (r + 1 < n || wrap) next.push_back(((r + 1) % n) * n + c);
            if (c > 0 || wrap) next.push_back(r * n + (c + n - 1) % n);
            if (c + 1 < n || wrap) next.push_back(r * n + (c + 1) % n);
            for (const std::size_t q : next) {
                if (labels.patch[q] == NONE && bands.bands[q] == bands.bands[p]) {
                    labels.patch[q] = id;
                    open.push_back(q);
                }
            }
        }
    }
    return labels;
}

TEST(MinFeature, leaves_no_patch_below_the_area_and_keeps_the_patches_at_or_above_it) {
    struct Case {
        std::size_t size;
        double area;
        Tiling tiling;
        // 0 leaves settings.cells unset. 64 cells on 192 pixels are 3 pixels wide, which gives the
        // 9 pixels a cell.
        std::int64_t cells;
        double most_changed;  // share of the pixels
    };
    // A digital pattern's patches are whole cells, of 9 pixels here, so more of them go.
    for (const Case c :
         {Case{256, 40.0, Tiling::bounded, 0, 0.03}, Case{256, 40.0, Tiling::seamless, 0, 0.03},
          Case{192, 100.0, Tiling::bounded, 64, 0.1}}) {
        const std::string label = std::to_string(c.size) + " area " + std::to_string(c.area) +
                                  (c.tiling == Tiling::seamless ? " seamless" : "") +
                                  (c.cells > 0 ? " digital" : "");
        PatternSettings settings{"Woodland", "4242", "5", "12.0", "0.2", "4", {}, {}, {}, {}, {}, {}, {}};
        if (c.cells > 0) {
            settings.cells = c.cells;
        }
        GeneralGenerator generator(0);
        BandedField banded = render_field(c.size, read_renderable(settings), generator, c.tiling);
        // The bands and their labels have to be taken before the removal, which changes the field
        // in place.
        const BandImage before = band_image(banded.field, banded.edges);
        const Labels patches_before = label_by_flood(before, c.tiling);
        const std::size_t changed =
            remove_small_patches(banded.field, banded.edges, c.area, c.tiling);
        const BandImage after = band_image(banded.field, banded.edges);
        const Labels patches_after = label_by_flood(after, c.tiling);

        std::size_t differ = 0;
        for (std::size_t p = 0; p < before.bands.size(); ++p) {
            differ += before.bands[p] != after.bands[p] ? 1 : 0;
            // The limit is inclusive: with an area of 40, a patch of exactly 40 pixels must keep
            // its band.
            if (static_cast<double>(patches_before.area[patches_before.patch[p]]) >= c.area) {
                ASSERT_EQ(after.bands[p], before.bands[p]) << label << ": pixel " << p;
            }
        }
        // The return value counts pixels whose band differs in the end, not patches removed.
        EXPECT_EQ(changed, differ) << label;
        EXPECT_GT(changed, 0U) << label << ": the case should have specks to remove";
        // Guards against a removal that repaints too much: 3% of 256 * 256 allows 1966 pixels, 10%
        // of 192 * 192 allows 3686.
        EXPECT_LE(static_cast<double>(changed),
                  c.most_changed * static_cast<double>(before.bands.size()))
            << label;
        for (std::size_t id = 0; id < patches_after.area.size(); ++id) {
            EXPECT_GE(static_cast<double>(patches_after.area[id]), c.area) << label;
        }
    }
}

/// A field of bands 0, 1, 2 (edges thirds), one digit a pixel.
Field field_of_bands(const std::vector<std::string>& rows) {
    // The number of rows is the side of the square, so each row needs at least that many digits.
    Field field(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows.size(); ++c) {
            // Puts each digit in the middle of its third: 0 becomes 1/6, 1 becomes 1/2 and 2
            // becomes 5/6. That is far enough from the edges at 1/3 and 2/3 for rounding not to
            // change the band.
            field.at(r, c) = (rows[r][c] - '0') / 3.0 + 1.0 / 6.0;
        }
    }
    return field;
}

// The inverse of field_of_bands, so that expected results can be written as digits too. It works
// only with the same three equal bands.
std::vector<std::string> bands_of(const Field& field) {
    const BandImage bands = band_image(field, equal_edges(3));
    std::vector<std::string> rows(field.size, std::string(field.size, '?'));
    for (std::size_t p = 0; p < bands.bands.size(); ++p) {
        rows[p / field.size][p % field.size] = static_cast<char>('0' + bands.bands[p]);
    }
    return rows;
}

TEST(MinFeature, a_speck_takes_the_band_most_of_its_border_touches) {
    struct Case {
        const char* what;
        std::vector<std::string> field;
        double area;
        Tiling tiling;
        std::vector<std::string> expected;
    };
    // In the first case the 1 touches 2 above, left and right and 0 below, so it becomes 2. In the
    // tie it touches 2 above and left, 0 right and below, and becomes 0. In the edge cases the 1s
    // at (0,0), (1,0) and (0,4) join across the seam into 3 pixels, which meets the area of 3;
    // bounded, they are patches of 2 and 1 and both go. The last field has 4 pixels, far below
    // 100, but no other band to take.
    const std::vector<Case> cases = {
        {"three sides of 2 against one of 0",
         {"00000", "02220", "02120", "00000", "00000"},
         2.0,
         Tiling::bounded,
         {"00000", "02220", "02220", "00000", "00000"}},
        {"a tie goes to the lower band",
         {"22200", "22100", "22000", "22000", "22000"},
         2.0,
         Tiling::bounded,
         {"22200", "22000", "22000", "22000", "22000"}},
        {"merged specks that are still too small go on",
         {"00000", "01200", "00000", "00000", "00000"},
         3.0,
         Tiling::bounded,
         {"00000", "00000", "00000", "00000", "00000"}},
        {"a patch across the edge of a seamless tile counts whole",
         {"10001", "10000", "00000", "00000", "00000"},
         3.0,
         Tiling::seamless,
         {"10001", "10000", "00000", "00000", "00000"}},
        {"the same patch in a bounded image is two specks",
         {"10001", "10000", "00000", "00000", "00000"},
         3.0,
         Tiling::bounded,
         {"00000", "00000", "00000", "00000", "00000"}},
        {"a band alone stays whatever its size",
         {"11", "11"},
         100.0,
         Tiling::bounded,
         {"11", "11"}},
    };
    for (const Case& c : cases) {
        Field field = field_of_bands(c.field);
        remove_small_patches(field, equal_edges(3), c.area, c.tiling);
        EXPECT_EQ(bands_of(field), c.expected) << c.what;
    }
}

TEST(MinFeature, an_area_that_is_negative_or_no_number_is_refused) {
    Field field(4);
    // NaN needs its own case because every ordering comparison with it is false: a plain `area <
    // 0` check would let it through.
    for (const double area : {-1.0, std::nan("")}) {
        EXPECT_THROW(remove_small_patches(field, equal_edges(2), area), std::invalid_argument);
    }
}

}  // namespace
}  // namespace tessvane
