// SPDX-License-Identifier: GPL-3.0-or-later
#include "correlation_length.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

namespace tessvane {
namespace {

/// Square blocks of `block` pixels, each one random value: texture of a known grain.
std::vector<double> blocks(std::size_t width, std::size_t height, std::size_t block,
                           unsigned seed) {
    // The fixed seed makes each plane repeatable, so the tolerances below are checked against the
    // same texture on every run with a given standard library.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(0.0, 1.0);
    // Rounding up gives a partial block at the edge its own value: 128 pixels in blocks of 6 need
    // 22 across, the last only 2 pixels wide.
    const std::size_t across = (width + block - 1) / block;
    std::vector<double> block_values(across * ((height + block - 1) / block));
    for (double& v : block_values) {
        v = value(random);
    }
    std::vector<double> plane(width * height);
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            plane[y * width + x] = block_values[(y / block) * across + x / block];
        }
    }
    return plane;
}

TEST(CorrelationLength, white_noise_falls_below_one_over_e_within_a_pixel) {
    const std::vector<double> noise = blocks(256, 200, 1, 3);
    // The autocorrelation drops from 1 to about 0 at d = 1: l = (1 - 1/e) / (1 - ~0).
    EXPECT_NEAR(correlation_length(noise, 256, 200), 1.0 - std::exp(-1.0), 0.03);
}

TEST(CorrelationLength, grows_in_proportion_to_the_grain) {
    const double fine = correlation_length(blocks(512, 384, 4, 5), 512, 384);
    // Four times the block size should give four times the length; the tolerance of 0.4 allows 10
    // percent for the chance layout of a finite plane.
    const double coarse = correlation_length(blocks(512, 384, 16, 5), 512, 384);
    EXPECT_GT(fine, 1.0);
    EXPECT_NEAR(coarse / fine, 4.0, 0.4);
}

TEST(CorrelationLength, ignores_the_mean_and_the_contrast) {
    std::vector<double> plane = blocks(128, 96, 6, 9);
    const double original = correlation_length(plane, 128, 96);
    // A shift leaves the deviations from the mean alone, and a gain of 0.25 scales variance and
    // covariance alike by 0.0625, so their ratio stays put.
    for (double& v : plane) {
        v = 0.3 + 0.25 * v;
    }
    EXPECT_NEAR(correlation_length(plane, 128, 96), original, 1e-9);
}

TEST(CorrelationLength, a_flat_plane_counts_as_coarser_than_it_can_show) {
    const std::vector<double> flat(100 * 60, 0.42);
    // A constant plane has no variance to normalise by, so a fixed answer is expected: half the
    // shorter side, 60 / 2.
    EXPECT_EQ(correlation_length(flat, 100, 60), 30.0);
}

TEST(CorrelationLength, refuses_an_empty_or_short_plane) {
    const std::vector<double> values(10, 0.0);
    EXPECT_THROW(correlation_length(values, 0, 5), std::invalid_argument);
    // A 4 x 3 plane needs 12 values and only 10 are given.
    EXPECT_THROW(correlation_length(values, 4, 3), std::invalid_argument);
}

}  // namespace
}  // namespace tessvane
