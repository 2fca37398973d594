// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <memory>

namespace tessvane {

/// In-place 2-D cosine transforms of an n x n grid of 64-bit reals (FFTW's REDFT10, the DCT-II,
/// and REDFT01, its inverse up to a factor (2n)^2). Grids must be 64-byte aligned, as
/// AlignedReals are. Plans are made once per object, cheaply (no measuring); execution is
/// thread-safe for distinct grids.
class Dct2d {
public:
    explicit Dct2d(std::size_t n);
    ~Dct2d();
    Dct2d(const Dct2d&) = delete;
    Dct2d& operator=(const Dct2d&) = delete;
    Dct2d(Dct2d&&) noexcept;
    Dct2d& operator=(Dct2d&&) noexcept;

    std::size_t size() const { return size_; }

    /// DCT-II along both axes.
    void forward(double* grid) const;

    /// DCT-III along both axes; forward then inverse multiplies by (2n)^2.
    void inverse(double* grid) const;

private:
    struct Plans;
    std::size_t size_;
    std::unique_ptr<Plans> plans_;
};

}  // namespace tessvane
