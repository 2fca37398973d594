// SPDX-License-Identifier: GPL-3.0-or-later
#include "texture.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <numeric>
#include <stdexcept>

#include "cosine_transform.hpp"
#include "fftw_buffer.hpp"

namespace tessvane {

namespace {

/// The Hann window of n samples (0 at neither end: the samples sit at half steps), scaled so that
/// the two-dimensional window w(x)·w(y) has a mean square of 1.
std::vector<double> hann_window(std::size_t n) {
    std::vector<double> window(n);
    double square_sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        // Samples sit mid-step, so the window is symmetric: for n = 4 the phases are 1/8, 3/8, 5/8
        // and 7/8, giving 0.146, 0.854, 0.854 and 0.146 before scaling.
        const double phase = (static_cast<double>(i) + 0.5) / static_cast<double>(n);
        window[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * phase);
        square_sum += window[i] * window[i];
    }
    // The mean square of w(x)·w(y) is the product of the two axes' mean squares, so bringing one
    // axis to 1 is enough. An n of 0 would divide by zero; band_powers rejects it first.
    const double scale = 1.0 / std::sqrt(square_sum / static_cast<double>(n));
    for (double& w : window) {
        w *= scale;
    }
    return window;
}

/// The band of frequency bin (kx, ky) of an n x n transform, or band_count for the constant.
std::size_t band_of(std::size_t kx, std::size_t ky, std::size_t n, std::size_t band_count) {
    // Bins past n / 2 are negative frequencies and fold back: for n = 8, bin 7 counts as 1/8, like
    // bin 1.
    const double fx = static_cast<double>(std::min(kx, n - kx)) / static_cast<double>(n);
    const double fy = static_cast<double>(std::min(ky, n - ky)) / static_cast<double>(n);
    const double f = std::hypot(fx, fy);
    // The logarithm below has no finite value at 0, so the constant leaves here.
    if (f <= 0.0) {
        return band_count;
    }
    // Band k: 2^-(k+2) < f <= 2^-(k+1), that is k = floor(-log2 f) - 1; frequencies above 1/2
    // (the corners) join band 0.
    const auto k = static_cast<std::ptrdiff_t>(std::floor(-std::log2(f))) - 1;
    // The index is signed because corners go below zero: f = 0.707 gives floor(0.5) - 1 = -1,
    // raised to 0, while f = 0.25 gives 2 - 1 = 1.
    const std::ptrdiff_t band = std::max<std::ptrdiff_t>(0, k);
    // Frequencies too low for the requested bands get the same mark as the constant, so their
    // power enters no band.
    return static_cast<std::size_t>(band) >= band_count ? band_count
                                                        : static_cast<std::size_t>(band);
}

}  // namespace

// Counts the k for which 2^(k+2), the long end of band k's wavelengths, still fits the side: 16
// admits 4, 8 and 16, so three bands. Sides below 4 admit none and are raised to one.
std::size_t texture_band_count(std::size_t side) {
    std::size_t count = 0;
    while ((std::size_t{4} << count) <= side) {
        ++count;
    }
    return std::max<std::size_t>(count, 1);
}

// One plan, band table and window serve all the channels. Each channel in turn is copied into the
// same input buffer, transformed, and its squared magnitudes are added to the shared band sums.
std::vector<double> band_powers(std::span<const Plane> channels, std::size_t band_count) {
    if (channels.empty()) {
        throw std::invalid_argument("texture needs at least one channel");
    }
    const std::size_t n = channels.front().width;
    for (const Plane& channel : channels) {
        // The values may be longer than n * n; only the first n * n are read.
        if (channel.width != n || channel.height != n || channel.values.size() < n * n || n == 0) {
            throw std::invalid_argument("texture is measured on squares of one size");
        }
    }
    if (band_count == 0 || band_count > texture_band_count(n)) {
        throw std::invalid_argument("more texture bands than the square can show");
    }
    // The transform of real input stores just n / 2 + 1 columns, 5 for n = 8; the others are
    // complex conjugates of these.
    const std::size_t half = n / 2 + 1;
    auto plane = fftw_buffer<double>(n * n);
    auto spectrum = fftw_buffer<fftw_complex>(n * half);
    fftw_plan plan = nullptr;
    {
        // FFTW's planner must not run in two threads at once, while executing a plan may. The lock
        // therefore covers only planning and, below, destroying. The plan is tied to these two
        // buffers, which must outlive its last execution.
        const std::lock_guard lock(fftw_planner_mutex());
        plan = fftw_plan_dft_r2c_2d(static_cast<int>(n), static_cast<int>(n), plane.get(),
                                    spectrum.get(), FFTW_ESTIMATE);
    }
    if (plan == nullptr) {
        throw std::runtime_error("could not plan a two-dimensional Fourier transform");
    }
    const auto destroy = [&plan] {
        const std::lock_guard lock(fftw_planner_mutex());
        fftw_destroy_plan(plan);
    };
    // A bin's band depends on n alone, so the logarithms are taken once rather than for each
    // channel.
    std::vector<std::size_t> bands(n * half);
    for (std::size_t ky = 0; ky < n; ++ky) {
        for (std::size_t kx = 0; kx < half; ++kx) {
            bands[ky * half + kx] = band_of(kx, ky, n, band_count);
        }
    }
    const std::vector<double> window = hann_window(n);
    std::vector<double> powers(band_count, 0.0);
    const double count = static_cast<double>(n * n);
    try {
        for (const Plane& channel : channels) {
            // The mean must go before the window is applied: a windowed constant would leak into
            // the lowest bins beside the zero frequency.
            const double mean =
                std::accumulate(channel.values.begin(), channel.values.begin() + n * n, 0.0) /
                count;
            for (std::size_t y = 0; y < n; ++y) {
                for (std::size_t x = 0; x < n; ++x) {
                    plane[y * n + x] = (channel.values[y * n + x] - mean) * window[x] * window[y];
                }
            }
            fftw_execute(plan);
            for (std::size_t ky = 0; ky < n; ++ky) {
                for (std::size_t kx = 0; kx < half; ++kx) {
                    const std::size_t band = bands[ky * half + kx];
                    if (band == band_count) {
                        continue;
                    }
                    const double re = spectrum[ky * half + kx][0];
                    const double im = spectrum[ky * half + kx][1];
                    // The half spectrum stands for its mirror too, except the columns that are
                    // their own mirror (0 and, for an even n, n / 2).
                    const bool own_mirror = kx == 0 || (n % 2 == 0 && kx == n / 2);
                    // Weights along a row add up to n: for n = 8, columns 0 and 4 count once and 1
                    // to 3 twice, 2 + 6 = 8.
                    powers[band] += (own_mirror ? 1.0 : 2.0) * (re * re + im * im);
                }
            }
        }
    } catch (...) {
        destroy();
        throw;
    }
    destroy();
    // Parseval: Σ|F|² = n² · Σ x², so the mean square is Σ|F|² / n⁴.
    for (double& power : powers) {
        power /= count * count;
    }
    return powers;
}

double texture_distance(std::span<const double> pattern, std::span<const double> photo) {
    if (pattern.size() != photo.size() || photo.empty()) {
        throw std::invalid_argument("texture bands differ in number");
    }
    double sum = 0.0;
    for (std::size_t k = 0; k < photo.size(); ++k) {
        // A negative power would turn the root into NaN, so it counts as no contrast.
        const double photo_contrast = std::sqrt(std::max(photo[k], 0.0));
        const double pattern_contrast = std::sqrt(std::max(pattern[k], 0.0));
        // The constant part keeps the ratio defined when the photo's band is empty; if both are
        // empty it is log2(1) = 0. With a photo contrast of 0.1 the floor is 0.0051, and a plain
        // pattern gives log2(0.0051 / 0.1051), about -4.4.
        const double floor = TEXTURE_FLOOR * photo_contrast + 1e-4;
        const double ratio = std::log2((pattern_contrast + floor) / (photo_contrast + floor));
        sum += ratio * ratio;
    }
    return std::sqrt(sum / static_cast<double>(photo.size()));
}

double contrast_ratio(std::span<const double> pattern, std::span<const double> photo) {
    const double photo_sum = std::accumulate(photo.begin(), photo.end(), 0.0);
    const double pattern_sum = std::accumulate(pattern.begin(), pattern.end(), 0.0);
    // Written as a negation so that a NaN sum also returns 1, whatever the pattern holds.
    if (!(photo_sum > 0.0)) {
        return 1.0;
    }
    // Powers are squared contrasts, hence the root: sums of 0.01 against 0.04 give 0.5.
    return std::sqrt(pattern_sum / photo_sum);
}

}  // namespace tessvane
