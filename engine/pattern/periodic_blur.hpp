// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

#include "blur.hpp"
#include "cosine_transform.hpp"

namespace tessvane {

/// The real DFT of n reals, X[k] = sum x[j] e^{-2 pi i k j / n}, stored as n reals in FFTW's
/// halfcomplex order: y[k] = Re X[k] for 0 <= k <= n/2 and y[n - k] = Im X[k] for 0 < k < n/2
/// (X[0], and X[n/2] for even n, are real). The inverse returns n times the line. Both run through
/// one real FFT of length n.
///
/// A circular convolution with an even kernel multiplies X[k] by the kernel's real DFT H[k], and
/// H[n - k] = H[k]; in this order it is therefore diagonal with entry k being H[k] for every k.
///
/// The transforms are safe to run from several threads at once, each with a Workspace of its own.
class HalfcomplexTransform {
public:
    /// Buffers one thread needs while transforming.
    using Workspace = RealFft::Workspace;

    explicit HalfcomplexTransform(std::size_t n) : fft_(n) {}

    std::size_t size() const { return fft_.size(); }

    /// out = the halfcomplex DFT of `in`. `in` and `out` may be the same line.
    void forward(const double* in, double* out, Workspace& workspace) const;

    /// Calls sink(k, y[k]) for k = 0 .. n-1 with the halfcomplex DFT of `in`, so that the
    /// coefficients can be used without being stored.
    template <typename Sink>
    void forward_each(const double* in, Workspace& workspace, Sink&& sink) const {
        spectrum_of(in, workspace);
        coefficients_of_spectrum(workspace, sink);
    }

    /// Where sample j of a line goes in the order the FFT reads it: the same place.
    static std::size_t gathered_index(std::size_t j, std::size_t) { return j; }

    /// forward_each for a line held in an AlignedLines block.
    template <typename Sink>
    void forward_each_gathered(const double* gathered, Workspace& workspace, Sink&& sink) const {
        fft_.forward(gathered, workspace);
        coefficients_of_spectrum(workspace, sink);
    }

    /// For a line held in an AlignedLines block, out[k] = factor * scale[k] * y[k] with y its
    /// halfcomplex DFT, or out[k] += that when `add`.
    void add_forward_gathered(const double* gathered, Workspace& workspace, double factor,
                              const double* scale, bool add, double* out) const {
        if (add) {
            forward_each_gathered(gathered, workspace, [&](std::size_t k, double y) {
                out[k] += factor * scale[k] * y;
            });
        } else {
            forward_each_gathered(gathered, workspace,
                                  [&](std::size_t k, double y) { out[k] = factor * scale[k] * y; });
        }
    }

    /// out = n * x where in = the halfcomplex DFT of x. `in` and `out` may be the same line.
    void inverse(const double* in, double* out, Workspace& workspace) const;

private:
    /// The real FFT of `in`, into workspace.spectrum().
    void spectrum_of(const double* in, Workspace& workspace) const;

    /// Passes the halfcomplex form of the spectrum to sink(k, y[k]).
    template <typename Sink>
    void coefficients_of_spectrum(Workspace& workspace, Sink&& sink) const {
        const std::complex<double>* v = workspace.spectrum();
        const std::size_t n = size();
        const std::size_t half = n / 2;
        for (std::size_t k = 0; k <= half; ++k) {
            sink(k, v[k].real());
        }
        for (std::size_t k = half + 1; k < n; ++k) {
            sink(k, v[n - k].imag());
        }
    }

    RealFft fft_;
};

/// The 1-D circular blur out[i] = sum over taps m of w[m] * x[(i + m) mod n], with the kernel of
/// gaussian_kernel(sigma), as a diagonal operator in the halfcomplex DFT basis of a line of n
/// samples: entry k is sum over taps m of w[m] * cos(2 * pi * k * m / n). Exact for kernels of any
/// length (longer ones are folded onto one period). sigma = 0 is no blur (all ones); otherwise
/// sigma must be valid for kernel_radius.
std::vector<double> periodic_blur_transfer(double sigma, std::size_t n);

/// A weighted sum of n x n grids blurred with wrap-around edges, so that the sum tiles without a
/// seam: the transfers come from periodic_blur_transfer.
using PeriodicBlurredSum = SeparableBlurSum<HalfcomplexTransform>;
extern template class SeparableBlurSum<HalfcomplexTransform>;

}  // namespace tessvane
