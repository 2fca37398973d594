// SPDX-License-Identifier: GPL-3.0-or-later
#include "correlation_length.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "cosine_transform.hpp"
#include "fftw_buffer.hpp"

namespace tessvane {

namespace {

/// A plan destroyed under the planner's lock.
class Plan {
public:
    // Takes ownership of the plan. On null the constructor throws, so the destructor does not run
    // and nothing is destroyed.
    explicit Plan(fftw_plan plan) : plan_(plan) {
        if (plan_ == nullptr) {
            throw std::runtime_error("could not plan a two-dimensional Fourier transform");
        }
    }
    ~Plan() {
        const std::lock_guard lock(fftw_planner_mutex());
        fftw_destroy_plan(plan_);
    }
    // A copy would destroy the same plan twice.
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;

    // Needs no lock: executing a plan is the part of FFTW that may run on several threads at once.
    void run() const { fftw_execute(plan_); }

private:
    fftw_plan plan_;
};

/// The circular autocorrelation of `values` (mean removed), times width * height.
std::vector<double> autocorrelation(std::span<const double> values, std::size_t width,
                                    std::size_t height) {
    const std::size_t count = width * height;
    // The spectrum of real values is symmetric, so FFTW stores just this many columns: 3 for a
    // width of 4 or 5.
    const std::size_t half = width / 2 + 1;
    auto plane = fftw_buffer<double>(count);
    auto spectrum = fftw_buffer<fftw_complex>(height * half);
    const int rows = static_cast<int>(height);
    const int columns = static_cast<int>(width);
    // Declared outside the locked block because ~Plan takes the same lock. If planning the second
    // transform throws, the guard is released before the first plan is destroyed.
    std::unique_ptr<Plan> forward;
    std::unique_ptr<Plan> backward;
    {
        const std::lock_guard lock(fftw_planner_mutex());
        // Planned before the data is in place: FFTW_ESTIMATE leaves the buffers alone.
        forward = std::make_unique<Plan>(
            fftw_plan_dft_r2c_2d(rows, columns, plane.get(), spectrum.get(), FFTW_ESTIMATE));
        backward = std::make_unique<Plan>(
            fftw_plan_dft_c2r_2d(rows, columns, spectrum.get(), plane.get(), FFTW_ESTIMATE));
    }
    double mean = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        mean += values[i];
    }
    mean /= static_cast<double>(count);
    for (std::size_t i = 0; i < count; ++i) {
        plane[i] = values[i] - mean;
    }
    forward->run();
    // Wiener–Khinchin: the autocorrelation is the inverse transform of the power spectrum.
    for (std::size_t i = 0; i < height * half; ++i) {
        const double re = spectrum[i][0];
        const double im = spectrum[i][1];
        spectrum[i][0] = re * re + im * im;
        spectrum[i][1] = 0.0;
    }
    // FFTW does not normalise, which leaves the factor width * height in the result;
    // correlation_length cancels it by dividing by the value at offset 0.
    backward->run();
    return std::vector<double>(plane.get(), plane.get() + count);
}

}  // namespace

double correlation_length(std::span<const double> values, std::size_t width, std::size_t height) {
    if (width == 0 || height == 0) {
        throw std::invalid_argument("a correlation length needs at least one value");
    }
    // Dividing avoids an overflow of width * height. Ten values at width 4 give 2 full rows, so a
    // height of 3 is refused.
    if (values.size() / width < height) {
        throw std::invalid_argument("a plane holds fewer values than its size");
    }
    const std::size_t farthest = std::min(width, height) / 2;
    const std::vector<double> correlation = autocorrelation(values, width, height);
    const double at_zero = correlation[0];
    // Relative to the plane's own size: a plane of equal values leaves only rounding.
    if (!(at_zero > 1e-12 * static_cast<double>(width * height))) {
        return static_cast<double>(farthest);
    }
    std::vector<double> sums(farthest + 1, 0.0);
    std::vector<std::size_t> counts(farthest + 1, 0);
    for (std::size_t y = 0; y < height; ++y) {
        // Offsets wrap round: in a height of 8, row 6 is 2 pixels away.
        const double dy = static_cast<double>(std::min(y, height - y));
        for (std::size_t x = 0; x < width; ++x) {
            const double dx = static_cast<double>(std::min(x, width - x));
            // Offset (1, 1) has length 1.41 and joins ring 1; (3, 4) joins ring 5.
            const auto d = static_cast<std::size_t>(std::lround(std::sqrt(dx * dx + dy * dy)));
            if (d <= farthest) {
                sums[d] += correlation[y * width + x];
                ++counts[d];
            }
        }
    }
    const double threshold = std::exp(-1.0);
    // Ring 0 holds just the offset (0, 0), whose relative correlation is 1.
    double above = 1.0;
    for (std::size_t d = 1; d <= farthest; ++d) {
        // The count is not 0, since the straight offset (d, 0) lies in ring d for any d up to half
        // the shorter side.
        const double mean = sums[d] / static_cast<double>(counts[d]) / at_zero;
        if (mean < threshold) {
            // With 0.5 at distance 3 and 0.3 at 4, the result is 3 + (0.5 - 0.368) / 0.2, about
            // 3.66. `above` is at least the threshold and `mean` below it, so the divisor is
            // positive.
            return static_cast<double>(d - 1) + (above - threshold) / (above - mean);
        }
        above = mean;
    }
    return static_cast<double>(farthest);
}

}  // namespace tessvane
