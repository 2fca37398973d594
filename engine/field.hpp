// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "general_generator.hpp"
#include "settings.hpp"

namespace tessvane {

/// Memory for `bytes` bytes on a 64-byte boundary, freed with std::free. Large blocks are asked
/// to be backed by huge pages: a 2048 x 2048 grid would otherwise take 8192 page faults on first
/// touch, which costs more than the arithmetic done on it. Throws std::bad_alloc.
void* allocate_grid_memory(std::size_t bytes);

/// Allocates on 64-byte boundaries, so that grids can go straight into vectorised transforms.
template <typename T>
struct AlignedAllocator {
    using value_type = T;
    static constexpr std::size_t ALIGNMENT = 64;

    AlignedAllocator() = default;
    template <typename U>
    explicit AlignedAllocator(const AlignedAllocator<U>& /*other*/) {}

    T* allocate(std::size_t count) {
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(allocate_grid_memory(count * sizeof(T)));
    }
    void deallocate(T* memory, std::size_t /*count*/) { std::free(memory); }

    /// Elements of a resized grid are left uninitialised: every grid is written before it is
    /// read, and zeroing 32 MiB first would cost as much as a transform pass.
    template <typename U>
    void construct(U* place) noexcept {
        ::new (static_cast<void*>(place)) U;
    }
    template <typename U, typename... Args>
    void construct(U* place, Args&&... args) {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }

    template <typename U>
    friend bool operator==(const AlignedAllocator&, const AlignedAllocator<U>&) {
        return true;
    }
};

using AlignedReals = std::vector<double, AlignedAllocator<double>>;

/// A square grid of reals, row by row from the top: element [row][column] is
/// values[row * size + column].
struct Field {
    std::size_t size = 0;
    AlignedReals values;

    Field() = default;
    explicit Field(std::size_t n) : size(n), values(n * n, 0.0) {}

    double& at(std::size_t row, std::size_t column) { return values[row * size + column]; }
    double at(std::size_t row, std::size_t column) const { return values[row * size + column]; }
};

/// The pattern field for `values` (seed, layers, region scale, angular breakup) at `size`.
///
/// Sums `layers` blurred noise layers (noise from the seed, layer i blurred with
/// sigma = size / (scale * (i + 1)), weighted by U(0.7, 1.3) drawn from `generator` after each
/// layer), normalises to [0, 1], adds the normalised sine/cosine grid times the angular breakup when
/// that is positive, and normalises again.
///
/// Throws SettingOutOfRange before anything is drawn when the seed is outside 0..4294967295,
/// layers < 1, scale <= 0, or the scale is so small that the blur kernel would be absurdly long.
Field multi_layer_field(std::size_t size, const SettingValues& values, GeneralGenerator& generator);

/// Rescales every element v to (v - min) / (max - min). A constant grid becomes all NaN.
void normalise(std::span<double> values);

/// The angular breakup grid sin(6*pi*x[column]) + cos(4*pi*y[row]) on evenly spaced points of
/// [0, 1], normalised to [0, 1].
Field angular_grid(std::size_t size);

}  // namespace tessvane
