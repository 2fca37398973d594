// SPDX-License-Identifier: GPL-3.0-or-later
#include "blur.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "mersenne_twister.hpp"

namespace tessvane {
namespace {

Field noise_field(std::size_t size, std::uint32_t seed) {
    Field field(size);
    MersenneTwister noise(seed);
    noise.fill_reals(field.values);
    return field;
}

double max_difference(const Field& a, const Field& b) {
    double worst = 0.0;
    for (std::size_t i = 0; i < a.values.size(); ++i) {
        worst = std::max(worst, std::abs(a.values[i] - b.values[i]));
    }
    return worst;
}

TEST(GaussianKernel, has_radius_four_sigma_and_sums_to_one) {
    const struct {
        double sigma;
        std::size_t radius;
    } cases[] = {{0.1, 0}, {0.125, 1}, {1.0, 4}, {2.6, 10}, {341.3333333333333, 1365}};
    for (const auto& c : cases) {
        const std::vector<double> kernel = gaussian_kernel(c.sigma);
        EXPECT_EQ(kernel.size(), 2 * c.radius + 1) << c.sigma;
        EXPECT_NEAR(std::accumulate(kernel.begin(), kernel.end(), 0.0), 1.0, 1e-14);
        EXPECT_EQ(kernel.front(), kernel.back());
    }
}

TEST(GaussianKernel, rejects_sigmas_it_cannot_use) {
    EXPECT_THROW(gaussian_kernel(0.0), std::invalid_argument);
    EXPECT_THROW(gaussian_kernel(-1.0), std::invalid_argument);
    EXPECT_THROW(gaussian_kernel(std::nan("")), std::invalid_argument);
    EXPECT_THROW(blur_transfer(1e12, 64), std::invalid_argument);
}

TEST(GaussianBlur, agrees_with_the_direct_sum_including_kernels_longer_than_the_grid) {
    const struct {
        std::size_t size;
        double sigma;
    } cases[] = {
        {48, 0.3},                           // radius 1
        {48, 2.5},                           // short kernel
        {50, 50.0 / 4.5}, {64, 64.0 / 3.0},  // radius 85: wraps past the far edge
        {40, 40.0 / 0.5},                    // radius 320: reflects eight times
        {37, 5.0},                           // odd size
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size) + " sigma " + std::to_string(c.sigma));
        const Field input = noise_field(c.size, 11);
        const Field fast = gaussian_blur(input, c.sigma);
        const Field direct = gaussian_blur_direct(input, c.sigma);
        EXPECT_LT(max_difference(fast, direct), 1e-12);
    }
}

TEST(GaussianBlur, keeps_a_constant_grid_constant) {
    Field constant(32);
    std::fill(constant.values.begin(), constant.values.end(), 0.75);
    for (const double sigma : {1.0, 40.0}) {
        for (const Field& blurred :
             {gaussian_blur(constant, sigma), gaussian_blur_direct(constant, sigma)}) {
            for (const double v : blurred.values) {
                ASSERT_NEAR(v, 0.75, 1e-14);
            }
        }
    }
}

TEST(GaussianBlur, reflects_at_half_samples_on_a_tiny_grid) {
    // A 2x2 grid with sigma giving radius 1: the weights w = (a, b, a) over offsets -1, 0, 1;
    // element 0 of a line [p, q] reads (p, p, q), element 1 reads (p, q, q).
    Field input(2);
    input.values = {1.0, 0.0, 0.0, 0.0};
    const std::vector<double> w = gaussian_kernel(0.3);
    ASSERT_EQ(w.size(), 3U);
    const double keep = w[0] + w[1];  // p's share at element 0
    const double pass = w[2];         // p's share at element 1
    const Field blurred = gaussian_blur_direct(input, 0.3);
    EXPECT_NEAR(blurred.at(0, 0), keep * keep, 1e-15);
    EXPECT_NEAR(blurred.at(0, 1), keep * pass, 1e-15);
    EXPECT_NEAR(blurred.at(1, 1), pass * pass, 1e-15);
    EXPECT_LT(max_difference(gaussian_blur(input, 0.3), blurred), 1e-15);
}

}  // namespace
}  // namespace tessvane
