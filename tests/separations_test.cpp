// SPDX-License-Identifier: GPL-3.0-or-later
// Separations: the plates cover every pixel once, traps grow them by a disk, and the plates'
// files hold what the masks say.
#include "separations.hpp"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "general_generator.hpp"
#include "image_file.hpp"
#include "plate_png.hpp"

namespace tessvane {
namespace {

// Without `cells` the pattern is smooth; with them it is digital. Settings and generator start the
// same on each call, so equal arguments give the same field.
BandedField banded_field(std::size_t size, std::optional<std::int64_t> cells) {
    PatternSettings settings{"Woodland", "4242", "5", "12.0", "0.2", "4", {}, {}, {}, {}, {}, {}, {}};
    settings.cells = cells;
    GeneralGenerator generator(0);
    return render_field(size, read_renderable(settings), generator);
}

// Checks masks and outlines against a third source, the band of each pixel. The winding numbers of
// all plates are also summed per pixel: a gap between plates leaves 0 and an overlap gives 2, even
// where each plate alone is within its tolerance.
TEST(Separations, plates_hold_each_band_alone_and_together_cover_every_pixel_once) {
    for (const auto cells : {std::optional<std::int64_t>{}, std::optional<std::int64_t>{13}}) {
        const std::string label = cells ? "digital" : "smooth";
        const BandedField banded = banded_field(96, cells);
        const BandImage bands = band_image(banded.field, banded.edges);
        const std::vector<SeparationMask> masks = separation_masks(banded);
        ASSERT_EQ(masks.size(), 4U);
        const std::vector<TracedPattern> plates = separation_patterns(banded);
        ASSERT_EQ(plates.size(), 4U);
        std::vector<int> covered(96 * 96, 0);
        for (std::size_t k = 0; k < masks.size(); ++k) {
            EXPECT_FALSE(plates[k].background);
            // Turns the plate's outlines back into pixels, so that a vector plate can be compared
            // with its mask. A plate is a single region without a background, hence the fixed
            // index 0.
            const std::vector<int> winding = testing::winding_numbers(plates[k].regions.at(0), 96);
            std::size_t differ = 0;
            for (std::size_t p = 0; p < covered.size(); ++p) {
                // Ink is exactly 1 on the plate of the pixel's own band and 0 on the others, so
                // the masks cannot overlap or leave gaps.
                ASSERT_EQ(masks[k].inked[p], bands.bands[p] == k ? 1 : 0) << label << " " << k;
                covered[p] += winding[p];
                // A winding number other than 0 or 1 counts as a difference too, since it is
                // compared with the ink value itself and not just tested for being non-zero.
                differ += winding[p] != masks[k].inked[p] ? 1 : 0;
            }
            // Digital plates are exact; traced ones follow the iso-lines, a tenth of a pixel off.
            if (cells) {
                EXPECT_EQ(differ, 0U) << label << " plate " << k;
            } else {
                // For 96 x 96 = 9216 pixels the limit is 184, so at most 183 pixels next to the
                // iso-lines may fall on the other side.
                EXPECT_LT(differ, covered.size() / 50) << label << " plate " << k;
            }
        }
        for (std::size_t p = 0; p < covered.size(); ++p) {
            ASSERT_EQ(covered[p], 1) << label << ": pixel " << p << " not on one plate";
        }
    }
}

// Compares the grown masks with a brute-force search: a pixel is inked when some inked pixel of
// the plain plate lies within the trap's width of it. This is slow, which is why the image is only
// 40 pixels wide.
TEST(Separations, a_trap_grows_each_plate_by_a_disk_of_its_width) {
    const BandedField banded = banded_field(40, std::nullopt);
    const std::vector<SeparationMask> plain = separation_masks(banded);
    for (const double trap : {0.5, 1.0, 2.5, 7.0}) {
        const std::vector<SeparationMask> grown = separation_masks(banded, trap);
        for (std::size_t k = 0; k < plain.size(); ++k) {
            // Signed coordinates are needed because the differences u - x and v - y below go
            // negative.
            for (int y = 0; y < 40; ++y) {
                for (int x = 0; x < 40; ++x) {
                    bool near = false;
                    for (int v = 0; v < 40 && !near; ++v) {
                        for (int u = 0; u < 40 && !near; ++u) {
                            // Distances run between pixel centres and the limit is included. A
                            // trap of 0.5 reaches no neighbour, and 1.0 adds the four direct ones.
                            // At 2.5 the limit is 6.25, so an offset of (2, 1), squared 5, is
                            // inked and (2, 2), squared 8, is not.
                            near = plain[k].inked[static_cast<std::size_t>(v * 40 + u)] != 0 &&
                                   (u - x) * (u - x) + (v - y) * (v - y) <= trap * trap;
                        }
                    }
                    ASSERT_EQ(grown[k].inked[static_cast<std::size_t>(y * 40 + x)] != 0, near)
                        << "trap " << trap << " plate " << k << " pixel " << y << ", " << x;
                }
            }
        }
    }
    // A trap wider than the image inks every plate all over, without a table of its width.
    for (const SeparationMask& plate : separation_masks(banded, 1e12)) {
        // Growth starts from inked pixels, so this also needs every plate to have at least one in
        // the plain pattern.
        EXPECT_EQ(std::count(plate.inked.begin(), plate.inked.end(), 1), 40 * 40);
    }
    // NaN needs its own case: it compares false with everything, so a test for negative values
    // alone would let it through.
    for (const double trap : {-1.0, std::nan(""), HUGE_VAL}) {
        EXPECT_THROW(separation_masks(banded, trap), std::invalid_argument);
        EXPECT_THROW(separation_patterns(banded, trap), std::invalid_argument);
    }
}

TEST(Separations, a_seamless_plate_grown_by_a_trap_tiles) {
    // The tile's plates grown with wrapping must be the middle of the 3 x 3 tiled plates grown
    // without: what the copies beside it reach across the edges is there, and nothing else.
    PatternSettings settings{"Woodland", "4242", "5", "12.0", "0.2", "4", {}, {}, {}, {}, {}, {}, {}};
    GeneralGenerator generator(0);
    const BandedField tile =
        render_field(48, read_renderable(settings), generator, Tiling::seamless);
    const std::size_t n = tile.field.size;
    // Copied whole so that the band edges stay those of the tile; only the field is then replaced.
    // Different edges would move the plates and make the comparison meaningless.
    BandedField tiled = tile;
    tiled.field = Field(3 * n);
    for (std::size_t y = 0; y < 3 * n; ++y) {
        for (std::size_t x = 0; x < 3 * n; ++x) {
            tiled.field.at(y, x) = tile.field.at(y % n, x % n);
        }
    }
    // The widest trap, 30, is still less than the tile's 48 pixels, so one ring of copies around
    // the middle holds all that can reach into it.
    for (const double trap : {1.0, 3.5, 30.0}) {
        const std::vector<SeparationMask> wrapped = separation_masks(tile, trap, Tiling::seamless);
        const std::vector<SeparationMask> whole = separation_masks(tiled, trap);
        for (std::size_t k = 0; k < wrapped.size(); ++k) {
            std::size_t differ = 0;
            for (std::size_t y = 0; y < n; ++y) {
                for (std::size_t x = 0; x < n; ++x) {
                    // Shifts the tile's pixel by n in both directions to land in the middle copy,
                    // whose rows are 3 * n long. With n = 48, pixel (0, 0) is compared with index
                    // 48 * 144 + 48 = 6960.
                    differ += wrapped[k].inked[y * n + x] != whole[k].inked[(y + n) * 3 * n + x + n];
                }
            }
            EXPECT_EQ(differ, 0U) << "trap " << trap << " plate " << k;
        }
    }
}

/// The pixel centres of a size x size tile inked by `outlines` filled and stroked `spread` wide
/// all round: inside them, or within `spread` of one of their edges.
std::vector<bool> drawn_plate(const std::vector<Outline>& outlines, std::size_t size,
                              double spread) {
    // The winding numbers settle which pixels are inside. The distance below is measured to the
    // outline's edges, so on its own it would miss the interior of a shape wider than twice the
    // spread.
    const std::vector<int> winding = testing::winding_numbers(outlines, size);
    std::vector<bool> inked(size * size);
    for (std::size_t y = 0; y < size; ++y) {
        for (std::size_t x = 0; x < size; ++x) {
            // Pixel x spans x to x + 1 in outline coordinates, so its centre is half a pixel
            // further on.
            const Point centre{static_cast<double>(x) + 0.5, static_cast<double>(y) + 0.5};
            inked[y * size + x] = winding[y * size + x] != 0 ||
                                  testing::distance_to_outlines(centre, outlines) <= spread;
        }
    }
    return inked;
}

TEST(Separations, a_seamless_vector_plate_grown_by_a_trap_tiles) {
    // Drawn on the tile, the grown plate must be what the 3 x 3 tiled plate draws there.
    PatternSettings settings{"Woodland", "4242", "5", "12.0", "0.2", "4", {}, {}, {}, {}, {}, {}, {}};
    GeneralGenerator generator(0);
    const BandedField tile =
        render_field(40, read_renderable(settings), generator, Tiling::seamless);
    const double trap = 2.5;
    const auto n = static_cast<double>(tile.field.size);
    const std::vector<TracedPattern> plain = separation_patterns(tile, 0.0, Tiling::seamless);
    const std::vector<TracedPattern> grown = separation_patterns(tile, trap, Tiling::seamless);
    for (std::size_t k = 0; k < plain.size(); ++k) {
        // The trap is carried as a stroke width beside the outlines, so whoever draws the plate
        // has to apply `spread` to get the grown shape.
        EXPECT_EQ(grown[k].spread, trap);
        std::vector<Outline> tiled;
        for (const double dy : {-n, 0.0, n}) {
            for (const double dx : {-n, 0.0, n}) {
                // Taken by value because its points are moved in place; the plain outline must
                // stay unshifted for the other eight positions.
                for (Outline outline : plain[k].regions.at(0)) {
                    for (Point& point : outline) {
                        point = {point.x + dx, point.y + dy};
                    }
                    tiled.push_back(std::move(outline));
                }
            }
        }
        // Only pixels of the tile itself are sampled, though outlines may lie outside it. The
        // grown plate must therefore include the neighbouring copies whose strokes reach in over
        // the edge, or the pixels along that edge come out blank.
        EXPECT_EQ(drawn_plate(grown[k].regions.at(0), tile.field.size, trap),
                  drawn_plate(tiled, tile.field.size, trap))
            << "plate " << k;
    }
}

TEST(Separations, a_plate_png_is_one_bit_black_where_inked_at_the_resolution_given) {
    // A width of 11 is not a multiple of 8, so each one-bit row ends in a partly used byte. Inking
    // every third pixel shifts the pattern from row to row (columns 0, 3, 6, 9, then 1, 4, 7, 10),
    // which exposes rows packed without their padding.
    SeparationMask plate{11, std::vector<std::uint8_t>(121, 0)};
    for (std::size_t p = 0; p < plate.inked.size(); p += 3) {
        plate.inked[p] = 1;
    }
    const std::string png = encode_plate_png(plate, 300);
    QImage image;
    ASSERT_TRUE(image.loadFromData(QByteArray(png.data(), static_cast<qsizetype>(png.size()))));
    EXPECT_EQ(image.depth(), 1);
    // PNG stores its resolution per metre, so the value given is converted before it is compared.
    EXPECT_EQ(image.dotsPerMeterX(), dots_per_metre(300));
    ASSERT_EQ(image.width(), 11);
    for (int y = 0; y < 11; ++y) {
        for (int x = 0; x < 11; ++x) {
            const QRgb expected = plate.inked[static_cast<std::size_t>(y * 11 + x)] != 0
                                      ? qRgb(0, 0, 0)
                                      : qRgb(255, 255, 255);
            ASSERT_EQ(image.pixel(x, y), expected) << y << ", " << x;
        }
    }
}

}  // namespace
}  // namespace tessvane
