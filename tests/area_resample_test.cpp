// SPDX-License-Identifier: GPL-3.0-or-later
#include "area_resample.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>
#include <vector>

namespace tessvane {
namespace {

TEST(AreaResample, averages_each_new_pixels_footprint_by_area) {
    // One row 0, 30, 60, 90, 120 (all three channels) into two pixels of 2.5 old pixels each.
    std::vector<std::uint8_t> row;
    for (const std::uint8_t v : {0, 30, 60, 90, 120}) {
        row.insert(row.end(), {v, v, v});
    }
    const RgbPicture two = area_resampled(row.data(), row.size(), 5, 1, 2, 1);
    EXPECT_NEAR(two.rgb[0], (0 + 30 + 0.5 * 60) / 2.5, 1e-12);
    EXPECT_NEAR(two.rgb[3], (0.5 * 60 + 90 + 120) / 2.5, 1e-12);
}

TEST(AreaResample, keeps_the_mean_and_the_picture_at_its_own_size) {
    std::vector<std::uint8_t> rgb(37 * 23 * 3);
    std::iota(rgb.begin(), rgb.end(), std::uint8_t{0});
    const RgbPicture same = area_resampled(rgb.data(), rgb.size(), 37, 23, 37, 23);
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        ASSERT_EQ(same.rgb[i], rgb[i]);
    }
    const RgbPicture small = area_resampled(same, 10, 7);
    const double before = std::accumulate(same.rgb.begin(), same.rgb.end(), 0.0) / same.rgb.size();
    const double after =
        std::accumulate(small.rgb.begin(), small.rgb.end(), 0.0) / small.rgb.size();
    EXPECT_NEAR(after, before, 1e-9);
}

TEST(AreaResample, reduces_the_long_side_keeping_the_shape_and_refuses_empty_pictures) {
    const PictureSize landscape = reduced_size(6000, 4000, 512);
    EXPECT_EQ(landscape.width, 512u);
    EXPECT_EQ(landscape.height, 341u);
    const PictureSize portrait = reduced_size(1000, 3000, 512);
    EXPECT_EQ(portrait.width, 171u);
    EXPECT_EQ(portrait.height, 512u);
    const PictureSize small = reduced_size(300, 200, 512);
    EXPECT_EQ(small.width, 300u);
    const std::vector<std::uint8_t> rgb(12, 0);
    EXPECT_THROW(area_resampled(rgb.data(), rgb.size(), 0, 1, 1, 1), std::invalid_argument);
    EXPECT_THROW(area_resampled(rgb.data(), rgb.size(), 3, 3, 1, 1), std::invalid_argument);
}

}  // namespace
}  // namespace tessvane
