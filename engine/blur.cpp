// SPDX-License-Identifier: GPL-3.0-or-later
#include "blur.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "dct.hpp"
#include "number_text.hpp"

namespace tessvane {

namespace {

/// Index of sample `i` (any integer) of a line of n samples extended by half-sample symmetric
/// reflection, which repeats with period 2n: -1 reads 0, n reads n - 1.
std::size_t reflect(std::ptrdiff_t i, std::ptrdiff_t n) {
    std::ptrdiff_t m = i % (2 * n);
    if (m < 0) {
        m += 2 * n;
    }
    return static_cast<std::size_t>(m < n ? m : 2 * n - 1 - m);
}

/// Blurs `count` lines of n samples, line l starting at input[l * line_step] with samples
/// `sample_step` apart.
void blur_lines(const double* input, double* output, std::size_t n, std::size_t count,
                std::size_t line_step, std::size_t sample_step, const std::vector<double>& kernel) {
    const auto radius = static_cast<std::ptrdiff_t>(kernel.size() / 2);
    const auto length = static_cast<std::ptrdiff_t>(n);
    for (std::size_t line = 0; line < count; ++line) {
        const double* in = input + line * line_step;
        double* out = output + line * line_step;
        for (std::ptrdiff_t i = 0; i < length; ++i) {
            double sum = 0.0;
            for (std::ptrdiff_t k = -radius; k <= radius; ++k) {
                sum += kernel[static_cast<std::size_t>(k + radius)] *
                       in[reflect(i + k, length) * sample_step];
            }
            out[static_cast<std::size_t>(i) * sample_step] = sum;
        }
    }
}

}  // namespace

std::size_t kernel_radius(double sigma) {
    if (!(sigma > 0.0)) {
        throw std::invalid_argument("blur sigma must be greater than 0, got " +
                                    (std::isfinite(sigma) ? format_real(sigma) : "not a number"));
    }
    const double radius = std::trunc(4.0 * sigma + 0.5);
    if (!(radius <= MAX_KERNEL_RADIUS)) {
        throw std::invalid_argument("blur sigma " + format_real(sigma) +
                                    " needs a kernel too long to compute");
    }
    return static_cast<std::size_t>(radius);
}

std::vector<double> gaussian_kernel(double sigma) {
    const std::size_t radius = kernel_radius(sigma);
    std::vector<double> weights(2 * radius + 1);
    const double sigma2 = sigma * sigma;
    double total = 0.0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        const double k = static_cast<double>(i) - static_cast<double>(radius);
        weights[i] = std::exp(-0.5 / sigma2 * k * k);
        total += weights[i];
    }
    for (double& w : weights) {
        w /= total;
    }
    return weights;
}

std::vector<double> blur_transfer(double sigma, std::size_t n) {
    const std::size_t radius = kernel_radius(sigma);
    const std::size_t period = 2 * n;
    // cos(pi k m / n) depends only on m mod 2n and is even in m, so the taps +m and -m fold onto
    // one position in [0, n]: the cost stays O(radius + n^2) however long the kernel is.
    std::vector<double> folded(n + 1, 0.0);
    const double sigma2 = sigma * sigma;
    double total = 0.0;
    for (std::size_t m = 0; m <= radius; ++m) {
        const double k = static_cast<double>(m);
        const double w = (m == 0 ? 1.0 : 2.0) * std::exp(-0.5 / sigma2 * k * k);
        total += w;
        std::size_t position = m % period;
        if (position > n) {
            position = period - position;
        }
        folded[position] += w;
    }
    const std::size_t used = std::min(radius, n) + 1;
    // cos(pi * j / n) for j in [0, 2n), indexed by (k * m) mod 2n, kept without a division.
    std::vector<double> cosines(period);
    for (std::size_t j = 0; j < period; ++j) {
        cosines[j] = std::cos(std::numbers::pi * static_cast<double>(j) / static_cast<double>(n));
    }
    std::vector<double> transfer(n, 0.0);
    for (std::size_t k = 0; k < n; ++k) {
        double sum = 0.0;
        std::size_t index = 0;
        for (std::size_t m = 0; m < used; ++m) {
            sum += folded[m] * cosines[index];
            index += k;
            if (index >= period) {
                index -= period;
            }
        }
        transfer[k] = sum / total;
    }
    return transfer;
}

Field gaussian_blur_direct(const Field& input, double sigma) {
    const std::vector<double> kernel = gaussian_kernel(sigma);
    const std::size_t n = input.size;
    Field down_columns(n);
    blur_lines(input.values.data(), down_columns.values.data(), n, n, 1, n, kernel);
    Field result(n);
    blur_lines(down_columns.values.data(), result.values.data(), n, n, n, 1, kernel);
    return result;
}

Field gaussian_blur(const Field& input, double sigma) {
    const std::size_t n = input.size;
    const std::vector<double> transfer = blur_transfer(sigma, n);
    const Dct2d dct(n);
    Field result = input;
    dct.forward(result.values.data());
    const double scale = 1.0 / (4.0 * static_cast<double>(n) * static_cast<double>(n));
    for (std::size_t r = 0; r < n; ++r) {
        for (std::size_t c = 0; c < n; ++c) {
            result.at(r, c) *= transfer[r] * transfer[c] * scale;
        }
    }
    dct.inverse(result.values.data());
    return result;
}

}  // namespace tessvane
