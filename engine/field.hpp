// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <span>

#include "general_generator.hpp"
#include "grid_memory.hpp"
#include "settings.hpp"

namespace tessvane {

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
/// layer), normalises to [0, 1], adds the normalised sine/cosine grid times the angular breakup
/// when that is positive, and normalises again.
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
