// SPDX-License-Identifier: GPL-3.0-or-later
#include "area_resample.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>
#include <vector>

#include "errors.hpp"

namespace tessvane {
namespace {

// Checks the area resampling functions on small pictures whose right answers can be worked out by
// hand or by a second route. The plain resampler comes first, against sums written in the test;
// the band version and the masked version are then compared with the plain one bit for bit, so an
// error in the plain one would weaken those tests as well. The remaining tests cover the choice of
// a reduced size and the cutting out of the shown rectangle. The tests share no state, and their
// inputs are fixed, so a failure repeats.
TEST(AreaResample, averages_each_new_pixels_footprint_by_area) {
    // One row 0, 30, 60, 90, 120 (all three channels) into two pixels of 2.5 old pixels each.
    std::vector<std::uint8_t> row;
    for (const std::uint8_t v : {0, 30, 60, 90, 120}) {
        row.insert(row.end(), {v, v, v});
    }
    const RgbPicture two = area_resampled(row.data(), row.size(), 5, 1, 2, 1);
    // The middle old pixel is split between the two new ones: (0 + 30 + 30) / 2.5 = 24 and (30 +
    // 90 + 120) / 2.5 = 96. Index 3 is the red of the second pixel, as three bytes make a pixel.
    EXPECT_NEAR(two.rgb[0], (0 + 30 + 0.5 * 60) / 2.5, 1e-12);
    EXPECT_NEAR(two.rgb[3], (0.5 * 60 + 90 + 120) / 2.5, 1e-12);
}

TEST(AreaResample, keeps_the_mean_and_the_picture_at_its_own_size) {
    std::vector<std::uint8_t> rgb(37 * 23 * 3);
    // The count wraps from 255 to 0, so the 2,553 bytes hold sharp jumps as well as smooth slopes.
    std::iota(rgb.begin(), rgb.end(), std::uint8_t{0});
    const RgbPicture same = area_resampled(rgb.data(), rgb.size(), 37, 23, 37, 23);
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        ASSERT_EQ(same.rgb[i], rgb[i]);
    }
    const RgbPicture small = area_resampled(same, 10, 7);
    const double before = std::accumulate(same.rgb.begin(), same.rgb.end(), 0.0) / same.rgb.size();
    const double after =
        std::accumulate(small.rgb.begin(), small.rgb.end(), 0.0) / small.rgb.size();
    // All 70 new pixels cover equal areas, 3.7 by 23/7 old pixels, so the mean of their averages
    // is the mean of the whole picture. A tolerance is needed because the fractional weights
    // round.
    EXPECT_NEAR(after, before, 1e-9);
}

TEST(AreaResample, a_picture_of_bands_resamples_as_the_same_picture_painted_bit_for_bit) {
    // Sides that are powers of two, reduced, take a path of whole numbers of their own; the rest
    // weigh the colours as a painted picture's pixels. Both must give the painted picture's
    // numbers exactly. Bands 4 and NO_BAND have no colour and are black; two bands share one.
    const std::vector<Color> colors{{74, 93, 35}, {107, 79, 54}, {238, 240, 242}, {74, 93, 35}};
    struct Case {
        std::size_t width, height, new_width, new_height;
    };
    // The sides of 48 x 40 are no powers of two, and 16 x 16 grows instead of shrinking, so these
    // two leave the whole-number path that the reduced powers of two take.
    for (const Case& c : {Case{64, 64, 8, 8}, Case{64, 32, 24, 10}, Case{1024, 8, 96, 3},
                          Case{48, 40, 13, 9}, Case{16, 16, 40, 40}, Case{1, 1, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " to " << c.new_width
                                        << " x " << c.new_height);
        std::vector<std::uint16_t> bands(c.width * c.height);
        std::vector<std::uint8_t> painted(bands.size() * 3, 0);
        std::uint32_t state = 12345;
        for (std::size_t i = 0; i < bands.size(); ++i) {
            // Unsigned arithmetic wraps modulo 2^32 by definition. The draw comes from the upper
            // half of the state because the low bits of such a generator repeat after short
            // periods.
            state = state * 1103515245U + 12345U;
            const std::uint32_t draw = (state >> 16U) % 7;
            // Runs of a band, as a pattern has, broken now and then.
            bands[i] = i > 0 && draw < 4 ? bands[i - 1]
                       : draw == 6       ? std::uint16_t{0xFFFF}
                                         : static_cast<std::uint16_t>(draw % 5);
            // Bands 4 and 0xFFFF fail this bound, so their pixels keep the zeros that `painted`
            // was filled with.
            if (bands[i] < colors.size()) {
                painted[3 * i] = colors[bands[i]].red;
                painted[3 * i + 1] = colors[bands[i]].green;
                painted[3 * i + 2] = colors[bands[i]].blue;
            }
        }
        const RgbPicture expected = area_resampled(painted.data(), painted.size(), c.width,
                                                   c.height, c.new_width, c.new_height);
        const RgbPicture got = area_resampled_bands(bands.data(), c.width, c.height, colors,
                                                    c.new_width, c.new_height);
        ASSERT_EQ(got.width, expected.width);
        ASSERT_EQ(got.height, expected.height);
        ASSERT_EQ(got.rgb, expected.rgb);
    }
    const std::uint16_t band = 0;
    // A new width of zero leaves no pixel to average into, so it must be refused.
    EXPECT_THROW(area_resampled_bands(&band, 1, 1, colors, 0, 1), std::invalid_argument);
}

TEST(AreaResample, reduces_the_long_side_keeping_the_shape_and_refuses_empty_pictures) {
    const PictureSize landscape = reduced_size(6000, 4000, 512);
    // The short side follows the same factor and rounds to the nearest whole: 4000 * 512 / 6000 =
    // 341.3 gives 341, while 1000 * 512 / 3000 = 170.7 gives 171 below.
    EXPECT_EQ(landscape.width, 512u);
    EXPECT_EQ(landscape.height, 341u);
    const PictureSize portrait = reduced_size(1000, 3000, 512);
    EXPECT_EQ(portrait.width, 171u);
    EXPECT_EQ(portrait.height, 512u);
    // A picture that already fits within 512 keeps its size; it is not enlarged.
    const PictureSize small = reduced_size(300, 200, 512);
    EXPECT_EQ(small.width, 300u);
    const std::vector<std::uint8_t> rgb(12, 0);
    EXPECT_THROW(area_resampled(rgb.data(), rgb.size(), 0, 1, 1, 1), std::invalid_argument);
    // Nine pixels need 27 bytes and the buffer has 12, so the size has to be checked before any
    // pixel is read.
    EXPECT_THROW(area_resampled(rgb.data(), rgb.size(), 3, 3, 1, 1), std::invalid_argument);
}

TEST(AreaResample, hidden_pixels_add_nothing_and_uncovered_ones_take_the_shown_mean) {
    // 6 x 4: a shown left half in greys, a hidden right half whose colour varies by case.
    const auto picture = [](std::uint8_t hidden) {
        PhotoPixels p{6, 4, std::vector<std::uint8_t>(6 * 4 * 3), std::vector<std::uint8_t>(24)};
        for (std::size_t i = 0; i < 24; ++i) {
            const bool shown = i % 6 < 3;
            p.shown[i] = shown ? 1 : 0;
            // The largest shown index is 20, so the greys stop at 200 and none of them wraps in a
            // byte.
            const auto v = static_cast<std::uint8_t>(shown ? 10 * i : hidden);
            p.rgb[3 * i] = p.rgb[3 * i + 1] = p.rgb[3 * i + 2] = v;
        }
        return p;
    };
    // The mask's edge lies at old column 3. At 9 wide a new pixel spans 2/3 of an old one, so
    // column 4 runs from 2.67 to 3.33 and is half covered; the single pixel of 1 x 1 is half
    // covered too.
    const struct {
        std::size_t width, height;
    } sizes[] = {{6, 4}, {4, 2}, {2, 2}, {1, 1}, {9, 5}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const ShownPicture dark = shown_resampled(picture(0), size.width, size.height);
        const ShownPicture loud = shown_resampled(picture(255), size.width, size.height);
        // Only the hidden colour differs between the two pictures, so any difference here means
        // that hidden pixels leaked into the result.
        EXPECT_EQ(dark.picture.rgb, loud.picture.rgb);
        EXPECT_EQ(dark.coverage, loud.coverage);
        ASSERT_EQ(dark.coverage.size(), size.width * size.height);
        // The shown half is covered as the area it takes; the mean colour of what shows is kept.
        const double covered = std::accumulate(dark.coverage.begin(), dark.coverage.end(), 0.0);
        EXPECT_NEAR(covered, 0.5 * static_cast<double>(size.width * size.height), 1e-9);
        double shown_sum = 0.0;
        for (std::size_t i = 0; i < dark.coverage.size(); ++i) {
            // A new pixel's colour is the mean of its shown part only, so it must be weighted by
            // its coverage before the sum can give back the overall mean, here 1200 / 12 = 100.
            shown_sum += dark.coverage[i] * dark.picture.rgb[3 * i];
        }
        const double shown_mean =
            (0 + 10 + 20 + 60 + 70 + 80 + 120 + 130 + 140 + 180 + 190 + 200) / 12.0;
        EXPECT_NEAR(shown_sum / covered, shown_mean, 1e-9);
        for (std::size_t i = 0; i < dark.coverage.size(); ++i) {
            if (dark.coverage[i] == 0.0) {
                EXPECT_NEAR(dark.picture.rgb[3 * i], shown_mean, 1e-9) << i;
            }
        }
    }
    // Every pixel shown: the plain resampling, bit for bit.
    PhotoPixels whole = picture(0);
    whole.shown.assign(24, 1);
    const ShownPicture same = shown_resampled(whole, 4, 3);
    EXPECT_EQ(same.picture.rgb,
              area_resampled(whole.rgb.data(), whole.rgb.size(), 6, 4, 4, 3).rgb);
    whole.shown.assign(24, 0);
    // With nothing shown there is no mean to give the uncovered pixels.
    EXPECT_THROW(shown_resampled(whole, 4, 3), std::invalid_argument);
}

TEST(AreaResample, the_shown_part_is_the_rectangle_of_shown_pixels) {
    PhotoPixels p{5, 4, std::vector<std::uint8_t>(5 * 4 * 3), std::vector<std::uint8_t>(20, 0)};
    std::iota(p.rgb.begin(), p.rgb.end(), std::uint8_t{0});
    // The mask is still all zeros, so there is no rectangle to return.
    EXPECT_THROW(shown_part(p), SizeOutOfRange);
    // Shown: (1, 1), (3, 1) and (2, 2), so the rectangle is columns 1-3, rows 1-2.
    for (const std::size_t at : {6, 8, 12}) {
        p.shown[at] = 1;
    }
    const PhotoPixels part = shown_part(p);
    EXPECT_EQ(part.width, 3u);
    EXPECT_EQ(part.height, 2u);
    EXPECT_EQ(part.shown, (std::vector<std::uint8_t>{1, 0, 1, 0, 1, 0}));
    // The rectangle starts at pixel 1 * 5 + 1 = 6, bytes 18 to 20, and ends at pixel 2 * 5 + 3 =
    // 13, bytes 39 to 41. That last pixel is hidden, yet its colour is carried over.
    EXPECT_EQ(std::vector<std::uint8_t>(part.rgb.begin(), part.rgb.begin() + 3),
              (std::vector<std::uint8_t>{18, 19, 20}));
    EXPECT_EQ(std::vector<std::uint8_t>(part.rgb.end() - 3, part.rgb.end()),
              (std::vector<std::uint8_t>{39, 40, 41}));
    // A rectangle that shows whole comes back without its mask.
    p.shown.assign(20, 0);
    for (const std::size_t at : {6, 7, 11, 12}) {
        p.shown[at] = 1;
    }
    EXPECT_TRUE(shown_part(p).shown.empty());
    EXPECT_EQ(shown_part(p).width, 2u);
}

}  // namespace
}  // namespace tessvane
