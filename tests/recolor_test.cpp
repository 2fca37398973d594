// SPDX-License-Identifier: GPL-3.0-or-later
#include "recolor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace tessvane {
namespace {

// Checks two helpers that work on colour bands. with_band_color gives the list of own colours
// after one band has been set to a picked colour, and band_fractions gives each band's part of the
// pixels in a band image. The colours here all differ, so an expected list shows whether an entry
// came from the own colours, the palette in use or the pick.
const Color BLACK{0, 0, 0};
const Color RED{255, 0, 0};
const Color GREEN{0, 255, 0};
const Color BLUE{0, 0, 255};
const Color GREY{128, 128, 128};
const Color PICKED{1, 2, 3};

TEST(WithBandColor, fills_lower_bands_from_the_shown_palette_and_keeps_the_rest) {
    const Palette in_use = {RED, GREEN, BLUE, GREY};
    struct Case {
        const char* name;
        std::vector<Color> own;
        std::size_t band;
        std::vector<Color> expected;
    };
    // With one own colour and band 2 picked, entry 0 stays BLACK, entry 1 is filled with GREEN
    // from the palette in use, and entry 2 is the pick.
    const Case cases[] = {
        {"first of none", {}, 0, {PICKED}},
        {"last of none: the bands below keep their colours", {}, 3, {RED, GREEN, BLUE, PICKED}},
        {"replaces an own colour", {BLACK, BLACK}, 1, {BLACK, PICKED}},
        {"grows past the own colours", {BLACK}, 2, {BLACK, GREEN, PICKED}},
        // Entries beyond the colour count stay for when the count grows again.
        {"keeps colours beyond the count",
         {BLACK, BLACK, BLACK, BLACK, BLACK, BLACK},
         1,
         {BLACK, PICKED, BLACK, BLACK, BLACK, BLACK}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(with_band_color(c.own, in_use, c.band, PICKED), c.expected);
    }
}

TEST(WithBandColor, refuses_a_band_that_is_not_shown) {
    const Palette in_use = {RED, GREEN};
    // Two bands are shown, 0 and 1, so 2 is the first index to be refused.
    EXPECT_THROW(with_band_color({}, in_use, 2, PICKED), std::out_of_range);
}

TEST(BandFractions, counts_each_band_and_leaves_out_pixels_in_none) {
    BandImage bands;
    bands.size = 3;
    // Band 5 lies beyond the three asked for and is left out like NO_BAND. Both pixels still count
    // in the divisor, so the fractions add up to 7/9, not 1.
    bands.bands = {0, 0, 1, 1, 1, 1, BandImage::NO_BAND, 2, 5};
    const std::vector<double> fractions = band_fractions(bands, 3);
    ASSERT_EQ(fractions.size(), 3u);
    EXPECT_DOUBLE_EQ(fractions[0], 2.0 / 9);
    EXPECT_DOUBLE_EQ(fractions[1], 4.0 / 9);
    EXPECT_DOUBLE_EQ(fractions[2], 1.0 / 9);
    // An image without pixels gives zeros, not the NaN of 0 / 0.
    EXPECT_EQ(band_fractions(BandImage{}, 2), (std::vector<double>{0.0, 0.0}));

    // A preview's million pixels, some in no band: every pixel counted once, in its band.
    BandImage large;
    large.size = 1024;
    large.bands.assign(1024 * 1024, 1);
    std::fill_n(large.bands.begin(), 1000, std::uint16_t{0});
    std::fill_n(large.bands.end() - 3000, 3000, BandImage::NO_BAND);
    // One lone pixel in the middle brings band 0 to 1001. Band 1 loses those and the 3000 in no
    // band, 4001 in all.
    large.bands[524288] = 0;
    const std::vector<double> large_fractions = band_fractions(large, 2);
    EXPECT_DOUBLE_EQ(large_fractions[0], 1001.0 / (1024 * 1024));
    EXPECT_DOUBLE_EQ(large_fractions[1], (1024.0 * 1024 - 4001) / (1024 * 1024));
}

}  // namespace
}  // namespace tessvane
