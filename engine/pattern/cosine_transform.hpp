// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace tessvane {

/// FFTW's planner is not thread-safe: every plan in the program is made and destroyed under this
/// lock.
std::mutex& fftw_planner_mutex();

/// The real FFT of a line of n samples and its unnormalised inverse, planned once with FFTW
/// (without measuring, under the lock that FFTW's planner needs). Safe to run from several threads
/// at once, each with a Workspace of its own. The building block of the line transforms below.
class RealFft {
public:
    /// Buffers one thread needs while transforming: the line and its spectrum, aligned for FFTW.
    class Workspace {
    public:
        explicit Workspace(std::size_t n);

        double* line() { return line_.get(); }
        std::complex<double>* spectrum() { return spectrum_.get(); }

        /// Frees memory from FFTW's aligned allocator.
        struct Release {
            void operator()(void* memory) const;
        };

    private:
        std::unique_ptr<double[], Release> line_;                    // n reals
        std::unique_ptr<std::complex<double>[], Release> spectrum_;  // n/2 + 1 entries
    };

    /// Which transforms to plan: a one-off forward transform need not pay for planning both.
    enum class Directions { both, forward_only };

    /// Throws std::invalid_argument for n = 0, SizeOutOfRange for n above MAX_TRANSFORM_LENGTH.
    explicit RealFft(std::size_t n, Directions directions = Directions::both);
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    std::size_t size() const { return size_; }

    /// spectrum = the first n/2 + 1 entries of sum line[j] e^{-2 pi i k j / n}.
    void forward(Workspace& workspace) const;

    /// The same for `line` in place of the workspace's line: a line of an AlignedLines block,
    /// whose alignment is the one the plans were made for. `line` is left as it was.
    void forward(const double* line, Workspace& workspace) const;

    /// line = n * the real line whose spectrum is `spectrum`, which is overwritten. Only for an
    /// object made with Directions::both.
    void inverse(Workspace& workspace) const;

private:
    struct Plans;
    std::size_t size_;
    std::unique_ptr<Plans> plans_;
};

/// `count` lines of n reals in one block from FFTW's allocator, each starting on a 64-byte
/// boundary: any of them can be given to RealFft::forward. A column pass gathers a block of
/// columns into them.
class AlignedLines {
public:
    AlignedLines(std::size_t count, std::size_t n);

    double* operator[](std::size_t line) { return data_.get() + line * stride_; }

private:
    std::size_t stride_;
    std::unique_ptr<double[], RealFft::Workspace::Release> data_;
};

/// The 1-D DCT-II of n reals, y[k] = 2 * sum x[j] cos(pi k (2j + 1) / 2n), and its inverse up to
/// a factor n, both through one real FFT of length n (Makhoul's even/odd reordering), which is
/// about twice as fast as a direct cosine transform.
///
/// The transforms are safe to run from several threads at once, each with a Workspace of its own.
class CosineTransform {
public:
    /// Buffers one thread needs while transforming.
    using Workspace = RealFft::Workspace;

    explicit CosineTransform(std::size_t n);

    std::size_t size() const { return fft_.size(); }

    /// out = DCT-II(in). `in` and `out` may be the same line.
    void forward(const double* in, double* out, Workspace& workspace) const;

    /// Where sample j of a line goes in the order the FFT reads it (even samples first, then odd
    /// ones backwards): a column pass gathers the columns straight into that order.
    static std::size_t gathered_index(std::size_t j, std::size_t n) {
        return j % 2 == 0 ? j / 2 : n - 1 - j / 2;
    }

    /// For a line already in gathered order (see gathered_index), held in an AlignedLines block:
    /// out[k] = factor * scale[k] * y[k] with y its DCT-II, or out[k] += that when `add`, so
    /// that a column pass sums blurred grids without storing their coefficients.
    void add_forward_gathered(const double* gathered, Workspace& workspace, double factor,
                              const double* scale, bool add, double* out) const;

    /// out = n * x where in = DCT-II(x). `in` and `out` may be the same line.
    void inverse(const double* in, double* out, Workspace& workspace) const;

private:
    /// The real FFT of the reordered line, into workspace.spectrum().
    void spectrum_of(const double* in, Workspace& workspace) const;

    RealFft fft_;
    std::vector<double> cos_;  // cos(pi k / 2n)
    std::vector<double> sin_;  // sin(pi k / 2n)
};

/// The first n/2 + 1 entries of the DFT of n reals, sum x[j] e^{-2 pi i k j / n}.
std::vector<std::complex<double>> real_fourier_transform(const std::vector<double>& values);

}  // namespace tessvane
