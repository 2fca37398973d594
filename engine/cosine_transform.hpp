// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

namespace tessvane {

/// The 1-D DCT-II of n reals, y[k] = 2 * sum x[j] cos(pi k (2j + 1) / 2n), and its inverse up to
/// a factor n, both through one real FFT of length n (Makhoul's even/odd reordering), which is
/// about twice as fast as a direct cosine transform.
///
/// Plans are made once per object without measuring. The transforms are safe to run from several
/// threads at once, each with a Workspace of its own.
class CosineTransform {
public:
    /// Buffers one thread needs while transforming.
    class Workspace {
    public:
        explicit Workspace(std::size_t n);

        /// Frees memory from FFTW's aligned allocator.
        struct Release {
            void operator()(void* memory) const;
        };

    private:
        friend class CosineTransform;
        std::unique_ptr<double[], Release> reals_;
        std::unique_ptr<std::complex<double>[], Release> spectrum_;
    };

    explicit CosineTransform(std::size_t n);
    ~CosineTransform();
    CosineTransform(const CosineTransform&) = delete;
    CosineTransform& operator=(const CosineTransform&) = delete;

    std::size_t size() const { return size_; }

    /// out = DCT-II(in). `in` and `out` may be the same line.
    void forward(const double* in, double* out, Workspace& workspace) const;

    /// Calls sink(k, y[k]) for k = 0 .. n-1 with the DCT-II of `in`, so that the coefficients can
    /// be used without being stored.
    template <typename Sink>
    void forward_each(const double* in, Workspace& workspace, Sink&& sink) const {
        spectrum_of(in, workspace);
        const std::complex<double>* v = workspace.spectrum_.get();
        const std::size_t half = size_ / 2;
        for (std::size_t k = 0; k <= half; ++k) {
            sink(k, 2.0 * (cos_[k] * v[k].real() + sin_[k] * v[k].imag()));
        }
        // Above n/2 the spectrum of a real line is the conjugate of its mirror image.
        for (std::size_t k = half + 1; k < size_; ++k) {
            const std::complex<double> mirror = v[size_ - k];
            sink(k, 2.0 * (cos_[k] * mirror.real() - sin_[k] * mirror.imag()));
        }
    }

    /// out = n * x where in = DCT-II(x). `in` and `out` may be the same line.
    void inverse(const double* in, double* out, Workspace& workspace) const;

private:
    /// The real FFT of the reordered line, into workspace.spectrum_.
    void spectrum_of(const double* in, Workspace& workspace) const;

    struct Plans;
    std::size_t size_;
    std::vector<double> cos_;  // cos(pi k / 2n)
    std::vector<double> sin_;  // sin(pi k / 2n)
    std::unique_ptr<Plans> plans_;
};

/// The first n/2 + 1 entries of the DFT of n reals, sum x[j] e^{-2 pi i k j / n}.
std::vector<std::complex<double>> real_fourier_transform(const std::vector<double>& values);

}  // namespace tessvane
