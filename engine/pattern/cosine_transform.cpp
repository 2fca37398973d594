// SPDX-License-Identifier: GPL-3.0-or-later
#include "cosine_transform.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <string>

#include "grid_size.hpp"
#include "vector_clones.hpp"

namespace tessvane {

namespace {

template <typename T>
T* allocate_aligned(std::size_t count) {
    // fftw_malloc aligns for the widest vector instructions FFTW may use, so any two buffers it
    // returns can share one plan.
    void* memory = fftw_malloc(count * sizeof(T));
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return static_cast<T*>(memory);
}

// The loops around the FFT, over whole lines; see vector_clones.hpp. A spectrum is read as
// interleaved real and imaginary parts.

/// v = the line `in` reordered for the FFT: even samples in order, then odd samples backwards.
TESSVANE_VECTOR_CLONES
void reorder_for_fft(const double* __restrict in, double* __restrict v, std::size_t n) {
    for (std::size_t j = 0; 2 * j < n; ++j) {
        v[j] = in[2 * j];
    }
    for (std::size_t j = 0; 2 * j + 1 < n; ++j) {
        v[n - 1 - j] = in[2 * j + 1];
    }
}

/// out = the line reordered by reorder_for_fft, `v`, back in its order.
TESSVANE_VECTOR_CLONES
void order_from_fft(const double* __restrict v, double* __restrict out, std::size_t n) {
    for (std::size_t j = 0; 2 * j < n; ++j) {
        out[2 * j] = v[j];
    }
    for (std::size_t j = 0; 2 * j + 1 < n; ++j) {
        out[2 * j + 1] = v[n - 1 - j];
    }
}

/// The DCT-II y[k] of the line whose reordered spectrum is `v`, turned by the quarter-sample
/// phase: y[k] = 2 (cos_k re v[k] + sin_k im v[k]) up to n/2, and from the mirror image above,
/// y[n - j] = 2 (cos_(n-j) re v[j] - sin_(n-j) im v[j]), where v is read forwards so that the
/// loops vectorise. Stores y[k] (scale == nullptr), or factor * scale[k] * y[k] (`add` false)
/// or adds that (`add` true): a column pass sums the blurred grids straight from it.
TESSVANE_VECTOR_CLONES
void cosine_coefficients(const double* __restrict v, const double* __restrict cos,
                         const double* __restrict sin, std::size_t n, double factor,
                         const double* __restrict scale, bool add, double* __restrict out) {
    const std::size_t half = n / 2;
    const std::size_t mirrored = n - half;  // j = 1 .. mirrored - 1 give k = n - j above n/2
    if (scale == nullptr) {
        for (std::size_t k = 0; k <= half; ++k) {
            out[k] = 2.0 * (cos[k] * v[2 * k] + sin[k] * v[2 * k + 1]);
        }
        for (std::size_t j = 1; j < mirrored; ++j) {
            out[n - j] = 2.0 * (cos[n - j] * v[2 * j] - sin[n - j] * v[2 * j + 1]);
        }
    } else if (!add) {
        for (std::size_t k = 0; k <= half; ++k) {
            out[k] = factor * scale[k] * (2.0 * (cos[k] * v[2 * k] + sin[k] * v[2 * k + 1]));
        }
        for (std::size_t j = 1; j < mirrored; ++j) {
            out[n - j] =
                factor * scale[n - j] * (2.0 * (cos[n - j] * v[2 * j] - sin[n - j] * v[2 * j + 1]));
        }
    } else {
        for (std::size_t k = 0; k <= half; ++k) {
            out[k] += factor * scale[k] * (2.0 * (cos[k] * v[2 * k] + sin[k] * v[2 * k + 1]));
        }
        for (std::size_t j = 1; j < mirrored; ++j) {
            out[n - j] +=
                factor * scale[n - j] * (2.0 * (cos[n - j] * v[2 * j] - sin[n - j] * v[2 * j + 1]));
        }
    }
}

/// The spectrum V whose inverse real FFT is n times the reordered line with DCT-II `in`:
/// V[k] = e^{i pi k / 2n} (y[k] - i y[n-k]) / 2, with y[n] taken as 0.
TESSVANE_VECTOR_CLONES
void spectrum_of_coefficients(const double* __restrict in, const double* __restrict cos,
                              const double* __restrict sin, std::size_t n,
                              double* __restrict spectrum) {
    spectrum[0] = in[0] / 2.0;
    spectrum[1] = 0.0;
    for (std::size_t k = 1; 2 * k <= n; ++k) {
        const double a = in[k];
        const double b = in[n - k];
        spectrum[2 * k] = (a * cos[k] + b * sin[k]) / 2.0;
        spectrum[2 * k + 1] = (a * sin[k] - b * cos[k]) / 2.0;
    }
}

}  // namespace

std::mutex& fftw_planner_mutex() {
    static std::mutex mutex;
    return mutex;
}

void RealFft::Workspace::Release::operator()(void* memory) const { fftw_free(memory); }

RealFft::Workspace::Workspace(std::size_t n)
    : line_(allocate_aligned<double>(n)),
      spectrum_(allocate_aligned<std::complex<double>>(n / 2 + 1)) {}

struct RealFft::Plans {
    fftw_plan to_spectrum = nullptr;
    fftw_plan from_spectrum = nullptr;

    ~Plans() {
        const std::lock_guard lock(fftw_planner_mutex());
        if (to_spectrum != nullptr) {
            fftw_destroy_plan(to_spectrum);
        }
        if (from_spectrum != nullptr) {
            fftw_destroy_plan(from_spectrum);
        }
    }
};

RealFft::RealFft(std::size_t n, Directions directions)
    : size_(n), plans_(std::make_unique<Plans>()) {
    if (n == 0) {
        throw std::invalid_argument("a Fourier transform needs at least one sample");
    }
    check_transform_length(n);
    Workspace scratch(n);
    auto* spectrum = reinterpret_cast<fftw_complex*>(scratch.spectrum());
    const int length = static_cast<int>(n);
    const std::lock_guard lock(fftw_planner_mutex());
    // FFTW_ESTIMATE plans in well under a millisecond and leaves the buffers alone; measuring
    // would cost more than the first render saves. Every buffer comes from fftw_malloc, so the
    // plans suit any workspace.
    plans_->to_spectrum = fftw_plan_dft_r2c_1d(length, scratch.line(), spectrum, FFTW_ESTIMATE);
    const bool both = directions == Directions::both;
    if (both) {
        plans_->from_spectrum =
            fftw_plan_dft_c2r_1d(length, spectrum, scratch.line(), FFTW_ESTIMATE);
    }
    if (plans_->to_spectrum == nullptr || (both && plans_->from_spectrum == nullptr)) {
        throw std::runtime_error("could not plan a Fourier transform of length " +
                                 std::to_string(n));
    }
}

RealFft::~RealFft() = default;

void RealFft::forward(Workspace& workspace) const {
    fftw_execute_dft_r2c(plans_->to_spectrum, workspace.line(),
                         reinterpret_cast<fftw_complex*>(workspace.spectrum()));
}

void RealFft::forward(const double* line, Workspace& workspace) const {
    // An out-of-place real-to-complex transform leaves its input alone.
    fftw_execute_dft_r2c(plans_->to_spectrum, const_cast<double*>(line),
                         reinterpret_cast<fftw_complex*>(workspace.spectrum()));
}

AlignedLines::AlignedLines(std::size_t count, std::size_t n)
    // 8 reals are 64 bytes: every line starts with the alignment of the block.
    : stride_((n + 7) / 8 * 8), data_(allocate_aligned<double>(count * stride_)) {}

void RealFft::inverse(Workspace& workspace) const {
    fftw_execute_dft_c2r(plans_->from_spectrum,
                         reinterpret_cast<fftw_complex*>(workspace.spectrum()), workspace.line());
}

CosineTransform::CosineTransform(std::size_t n) : fft_(n), cos_(n), sin_(n) {
    for (std::size_t k = 0; k < n; ++k) {
        const double angle =
            std::numbers::pi * static_cast<double>(k) / (2.0 * static_cast<double>(n));
        cos_[k] = std::cos(angle);
        sin_[k] = std::sin(angle);
    }
}

void CosineTransform::spectrum_of(const double* in, Workspace& workspace) const {
    // Even samples in order, then odd samples backwards: the DFT of this line, turned by a
    // quarter-sample phase, is the DCT-II.
    reorder_for_fft(in, workspace.line(), size());
    fft_.forward(workspace);
}

void CosineTransform::forward(const double* in, double* out, Workspace& workspace) const {
    spectrum_of(in, workspace);
    cosine_coefficients(reinterpret_cast<const double*>(workspace.spectrum()), cos_.data(),
                        sin_.data(), size(), 1.0, nullptr, false, out);
}

void CosineTransform::add_forward_gathered(const double* gathered, Workspace& workspace,
                                           double factor, const double* scale, bool add,
                                           double* out) const {
    fft_.forward(gathered, workspace);
    cosine_coefficients(reinterpret_cast<const double*>(workspace.spectrum()), cos_.data(),
                        sin_.data(), size(), factor, scale, add, out);
}

void CosineTransform::inverse(const double* in, double* out, Workspace& workspace) const {
    // Undo the phase turn; the unnormalised inverse real FFT then gives n times the reordered
    // line.
    spectrum_of_coefficients(in, cos_.data(), sin_.data(), size(),
                             reinterpret_cast<double*>(workspace.spectrum()));
    fft_.inverse(workspace);
    order_from_fft(workspace.line(), out, size());
}

std::vector<std::complex<double>> real_fourier_transform(const std::vector<double>& values) {
    const std::size_t n = values.size();
    if (n == 0) {
        return {};
    }
    const RealFft fft(n, RealFft::Directions::forward_only);
    RealFft::Workspace workspace(n);
    std::copy(values.begin(), values.end(), workspace.line());
    fft.forward(workspace);
    return {workspace.spectrum(), workspace.spectrum() + n / 2 + 1};
}

}  // namespace tessvane
