// SPDX-License-Identifier: GPL-3.0-or-later
#include "blur.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <numeric>
#include <span>
#include <stdexcept>
#include <vector>

#include "mersenne_twister.hpp"
#include "periodic_blur.hpp"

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

/// How far the fast blur of a noise grid strays from the direct sum.
double fast_against_direct(std::size_t size, double sigma, Tiling tiling) {
    const Field input = noise_field(size, 11);
    return max_difference(gaussian_blur(input, sigma, tiling),
                          gaussian_blur_direct(input, sigma, tiling));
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
        EXPECT_LT(fast_against_direct(c.size, c.sigma, Tiling::bounded), 1e-12);
    }
}

TEST(BlurredSum, finishing_with_the_last_grid_gives_the_same_bits_and_ends_the_sum) {
    // Drawn and added row block by row block, the last grid turning the sum's lines back as
    // they complete: the same sum as adding every grid and finishing after, to the bit, on one
    // worker and on several, on either tiling.
    const std::vector<std::vector<double>> transfers = {blur_transfer(9.0, 70),
                                                        blur_transfer(3.0, 70)};
    const std::vector<std::vector<double>> periodic = {periodic_blur_transfer(9.0, 70),
                                                       periodic_blur_transfer(3.0, 70)};
    const auto sum_of = [&](auto sum, const auto& blur_transfers, bool finish_with_last) {
        MersenneTwister noise(5);
        for (std::size_t i = 0; i < blur_transfers.size(); ++i) {
            sum->draw([&noise](std::span<double> rows) { noise.fill_reals(rows); });
            if (finish_with_last && i + 1 == blur_transfers.size()) {
                sum->add_last(blur_transfers[i], 0.5 + static_cast<double>(i));
            } else {
                sum->add(blur_transfers[i], 0.5 + static_cast<double>(i));
            }
        }
        return std::move(*sum).finished();
    };
    for (const std::size_t workers : {1, 3}) {
        RenderContext context(workers);
        const BlurredField added =
            sum_of(std::make_unique<BlurredSum>(context, 70), transfers, false);
        const BlurredField last =
            sum_of(std::make_unique<BlurredSum>(context, 70), transfers, true);
        EXPECT_EQ(added.field.values, last.field.values) << workers << " workers";
        EXPECT_EQ(added.low, last.low);
        EXPECT_EQ(added.high, last.high);
        const BlurredField periodic_added =
            sum_of(std::make_unique<PeriodicBlurredSum>(context, 70), periodic, false);
        const BlurredField periodic_last =
            sum_of(std::make_unique<PeriodicBlurredSum>(context, 70), periodic, true);
        EXPECT_EQ(periodic_added.field.values, periodic_last.field.values) << workers << " workers";
    }
    // The same noise, drawn whole and added, as the field drew it before blocks of rows.
    RenderContext context(2);
    BlurredSum whole(context, 70);
    MersenneTwister noise(5);
    noise.fill_reals(whole.input());
    whole.add(transfers[0], 0.5);
    BlurredSum in_blocks(context, 70);
    MersenneTwister same(5);
    in_blocks.draw([&same](std::span<double> rows) { same.fill_reals(rows); });
    in_blocks.add(transfers[0], 0.5);
    EXPECT_EQ(std::move(whole).result().values, std::move(in_blocks).result().values);

    BlurredSum ended(context, 70);
    ended.draw([&noise](std::span<double> rows) { noise.fill_reals(rows); });
    ended.add_last(transfers[0], 1.0);
    EXPECT_THROW(ended.add(transfers[1], 1.0), std::logic_error);
    // A second grid drawn before the first is added (workers may be transforming the first).
    BlurredSum twice(context, 70);
    twice.draw([&noise](std::span<double> rows) { noise.fill_reals(rows); });
    twice.add(transfers[0], 1.0);
    twice.draw([&noise](std::span<double> rows) { noise.fill_reals(rows); });
    EXPECT_THROW(twice.draw([&noise](std::span<double> rows) { noise.fill_reals(rows); }),
                 std::logic_error);
}

TEST(BlurredSum, a_drawing_that_fails_fails_the_grid_without_leaving_workers_waiting) {
    // The first grid may be drawn on a worker while the caller plans; the workers transforming
    // behind must not wait for rows that never come, on either path.
    const std::vector<double> transfer = blur_transfer(3.0, 70);
    for (const std::size_t workers : {1, 2, 3}) {
        RenderContext context(workers);
        BlurredSum sum(context, 70);
        int blocks = 0;
        const auto failing = [&blocks](std::span<double> rows) {
            if (++blocks == 3) {
                throw std::runtime_error("no more noise");
            }
            std::fill(rows.begin(), rows.end(), 0.5);
        };
        EXPECT_THROW(
            {
                sum.draw(failing);
                sum.add(transfer, 1.0);
            },
            std::runtime_error)
            << workers << " workers";
    }
}

TEST(GaussianBlur, keeps_a_constant_grid_constant) {
    Field constant(32);
    std::fill(constant.values.begin(), constant.values.end(), 0.75);
    for (const Tiling tiling : {Tiling::bounded, Tiling::seamless}) {
        for (const double sigma : {1.0, 40.0}) {
            for (const Field& blurred : {gaussian_blur(constant, sigma, tiling),
                                         gaussian_blur_direct(constant, sigma, tiling)}) {
                for (const double v : blurred.values) {
                    ASSERT_NEAR(v, 0.75, 1e-14);
                }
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

TEST(HalfcomplexTransform, is_the_real_dft_in_halfcomplex_order_and_inverts_up_to_n) {
    for (std::size_t n = 1; n <= 9; ++n) {
        SCOPED_TRACE("n " + std::to_string(n));
        const Field noise = noise_field(n, 5);  // the first row: n reals
        const std::vector<double> x(noise.values.begin(), noise.values.begin() + n);
        const HalfcomplexTransform transform(n);
        HalfcomplexTransform::Workspace workspace(n);
        std::vector<double> y(n);
        transform.forward(x.data(), y.data(), workspace);
        for (std::size_t k = 0; 2 * k <= n; ++k) {
            double re = 0.0;
            double im = 0.0;
            for (std::size_t j = 0; j < n; ++j) {
                const double angle = 2.0 * std::numbers::pi * static_cast<double>(k * j % n) /
                                     static_cast<double>(n);
                re += x[j] * std::cos(angle);
                im -= x[j] * std::sin(angle);
            }
            EXPECT_NEAR(y[k], re, 1e-13) << "Re X[" << k << "]";
            if (k > 0 && 2 * k < n) {
                EXPECT_NEAR(y[n - k], im, 1e-13) << "Im X[" << k << "]";
            }
        }
        transform.inverse(y.data(), y.data(), workspace);  // in place
        for (std::size_t j = 0; j < n; ++j) {
            EXPECT_NEAR(y[j], static_cast<double>(n) * x[j], 1e-13);
        }
    }
}

TEST(PeriodicBlurTransfer, is_the_cosine_sum_of_the_kernel_taps_around_the_circle) {
    const struct {
        std::size_t n;
        double sigma;
    } cases[] = {{8, 1.0}, {7, 3.0}, {5, 40.0}, {1, 2.0}};  // radius 4, 12 (> 7), 160, 8
    for (const auto& c : cases) {
        SCOPED_TRACE("n " + std::to_string(c.n) + " sigma " + std::to_string(c.sigma));
        const std::vector<double> kernel = gaussian_kernel(c.sigma);
        const auto radius = static_cast<std::ptrdiff_t>(kernel.size() / 2);
        const std::vector<double> transfer = periodic_blur_transfer(c.sigma, c.n);
        ASSERT_EQ(transfer.size(), c.n);
        for (std::size_t k = 0; k < c.n; ++k) {
            double expected = 0.0;
            for (std::ptrdiff_t m = -radius; m <= radius; ++m) {
                expected += kernel[static_cast<std::size_t>(m + radius)] *
                            std::cos(2.0 * std::numbers::pi * static_cast<double>(k) *
                                     static_cast<double>(m) / static_cast<double>(c.n));
            }
            EXPECT_NEAR(transfer[k], expected, 1e-13) << "k " << k;
        }
    }
    EXPECT_EQ(periodic_blur_transfer(0.0, 4), std::vector<double>(4, 1.0));
    EXPECT_THROW(periodic_blur_transfer(1e12, 64), std::invalid_argument);
}

TEST(SeamlessBlur, agrees_with_the_direct_circular_sum_including_kernels_longer_than_the_grid) {
    const struct {
        std::size_t size;
        double sigma;
    } cases[] = {
        {1, 0.5},          // every tap wraps onto the one sample
        {2, 0.3},          // tiny
        {3, 1.0},          // tiny and odd, radius 4
        {48, 0.3},         // radius 1
        {48, 2.5},         // short kernel
        {37, 5.0},         // odd size
        {45, 7.5},         // odd size
        {50, 50.0 / 4.5},  // radius 44
        {64, 64.0 / 3.0},  // radius 85: wraps past the far edge
        {40, 40.0 / 0.5},  // radius 320: eight times round
        {31, 31.0 / 0.5},  // odd and longer than the grid
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size) + " sigma " + std::to_string(c.sigma));
        EXPECT_LT(fast_against_direct(c.size, c.sigma, Tiling::seamless), 1e-12);
    }
}

TEST(SeamlessBlur, wraps_around_on_a_tiny_grid) {
    // A 3x3 grid with sigma giving radius 1: the weights w = (a, b, a) over offsets -1, 0, 1;
    // element 0 of a line [p, q, s] reads (s, p, q), element 2 reads (q, s, p).
    Field input(3);
    std::fill(input.values.begin(), input.values.end(), 0.0);
    input.at(0, 0) = 1.0;
    const std::vector<double> w = gaussian_kernel(0.3);
    ASSERT_EQ(w.size(), 3U);
    const Field blurred = gaussian_blur_direct(input, 0.3, Tiling::seamless);
    EXPECT_NEAR(blurred.at(0, 0), w[1] * w[1], 1e-15);
    EXPECT_NEAR(blurred.at(0, 2), w[1] * w[0], 1e-15);  // across the left/right edge
    EXPECT_NEAR(blurred.at(2, 2), w[0] * w[0], 1e-15);  // across the corner
    EXPECT_NEAR(blurred.at(1, 1), w[2] * w[2], 1e-15);
    EXPECT_LT(max_difference(gaussian_blur(input, 0.3, Tiling::seamless), blurred), 1e-15);
}

TEST(SeamlessBlur, commutes_with_circular_shifts) {
    const std::size_t n = 30;
    const Field input = noise_field(n, 3);
    Field shifted(n);
    const std::size_t down = 7;
    const std::size_t across = 19;
    for (std::size_t r = 0; r < n; ++r) {
        for (std::size_t c = 0; c < n; ++c) {
            shifted.at((r + down) % n, (c + across) % n) = input.at(r, c);
        }
    }
    const Field blurred = gaussian_blur(input, 4.0, Tiling::seamless);
    const Field blurred_shifted = gaussian_blur(shifted, 4.0, Tiling::seamless);
    for (std::size_t r = 0; r < n; ++r) {
        for (std::size_t c = 0; c < n; ++c) {
            ASSERT_NEAR(blurred_shifted.at((r + down) % n, (c + across) % n), blurred.at(r, c),
                        1e-14);
        }
    }
}

}  // namespace
}  // namespace tessvane
