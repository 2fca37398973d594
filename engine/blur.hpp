// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <vector>

#include "cosine_transform.hpp"
#include "field.hpp"

namespace tessvane {

/// Kernels longer than this are refused: a tiny region scale would otherwise ask for a kernel of
/// billions of taps.
inline constexpr double MAX_KERNEL_RADIUS = 1.0e7;

/// The kernel radius trunc(4 * sigma + 0.5). Throws std::invalid_argument unless
/// 0 < sigma and the radius is at most MAX_KERNEL_RADIUS.
std::size_t kernel_radius(double sigma);

/// Weights exp(-0.5 * k^2 / sigma^2) for k = -r ... r, divided by their sum.
std::vector<double> gaussian_kernel(double sigma);

/// The 1-D blur with half-sample symmetric edges, as a diagonal operator in the DCT-II basis of a
/// line of n samples: entry k is sum over taps m of w[m] * cos(pi * k * m / n). Exact for kernels
/// of any length, since the reflected extension is periodic with period 2n.
/// sigma = 0 is no blur (all ones); otherwise sigma must be valid for kernel_radius.
std::vector<double> blur_transfer(double sigma, std::size_t n);

/// Reference blur: the direct weighted sum down each column, then along each row, with
/// half-sample symmetric reflection (period 2n) outside the grid. Slow; for tests.
Field gaussian_blur_direct(const Field& input, double sigma);

/// The same blur computed in the DCT-II domain (through BlurredSum); agrees with the direct sum
/// to rounding.
Field gaussian_blur(const Field& input, double sigma);

/// A weighted sum of blurred n x n grids, formed in the DCT-II domain: the blur with
/// half-sample symmetric edges is diagonal there, so each grid costs one forward transform and
/// the sum a single inverse one. Work is spread over the hardware threads.
class BlurredSum {
public:
    explicit BlurredSum(std::size_t n);

    /// Adds weight * (grid blurred with the 1-D `transfer` along both axes). `grid` holds n * n
    /// reals row by row and is only read.
    void add(const double* grid, const std::vector<double>& transfer, double weight);

    /// The sum, back in the grid domain. Consumes the object.
    Field result() &&;

private:
    std::size_t size_;
    CosineTransform transform_;
    AlignedReals coefficients_;  // transposed: [column frequency][row frequency]
    AlignedReals scratch_;
    bool empty_ = true;
};

}  // namespace tessvane
