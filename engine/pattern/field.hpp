// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "general_generator.hpp"
#include "grid_memory.hpp"
#include "grid_size.hpp"
#include "render_context.hpp"
#include "settings.hpp"
#include "work_stage.hpp"

namespace tessvane {

/// A square grid of reals, row by row from the top: element [row][column] is
/// values[row * size + column].
struct Field {
    std::size_t size = 0;
    AlignedReals values;

    Field() = default;
    /// A grid of zeros; throws SizeOutOfRange when n * n elements cannot be held (grid_elements).
    explicit Field(std::size_t n) : size(n), values(grid_elements(n), 0.0) {}
    /// The same in `memory`.
    Field(std::size_t n, const GridMemory& memory)
        : size(n), values(grid_elements(n), 0.0, AlignedAllocator<double>(memory)) {}

    double& at(std::size_t row, std::size_t column) { return values[row * size + column]; }
    double at(std::size_t row, std::size_t column) const { return values[row * size + column]; }
};

/// Told the fraction of a field's computation done so far, from 0 to 1.
using FieldProgress = std::function<void(double)>;

/// How a field meets its own edges.
enum class Tiling {
    /// One tile: the blur reflects at the edges (half-sample symmetric) and the angular breakup
    /// spans [0, 1] with both ends sampled.
    bounded,
    /// Periodic, so that copies of the field placed side by side join without a seam: the blur
    /// wraps around the edges and the angular breakup samples [0, 1) at j / size.
    seamless,
};

/// The pattern field for `settings` (seed, layers, region scale, angular breakup) at `size`.
///
/// Sums `layers` blurred noise layers (noise from the seed, layer i blurred with
/// sigma = size / (scale * (i + 1)), weighted by U(0.7, 1.3) drawn from `generator` after each
/// layer, or by the settings' own layer weights when set, which leaves `generator` untouched), normalises to [0, 1], adds the normalised sine/cosine grid times the angular breakup
/// when that is positive, and normalises again. `tiling` chooses the edges of the blur and the
/// points of the breakup grid; the draws are the same either way.
///
/// The settings were checked when they were made; what depends on the size is checked here, before
/// anything is drawn: std::invalid_argument for a size of 0, SettingOutOfRange when the scale is so
/// small for the size that the blur kernel would be absurdly long, SizeOutOfRange when the grid
/// cannot be held or its blur's lines exceed what a transform takes.
///
/// `progress`, when given, is called on the calling thread after each step with the fraction of
/// the work done so far: fractions that never decrease, the last one exactly 1.
///
/// `drawing_size` (see drawing_size_for: 0 takes the settings'), when not `size`, is the side of the grid the noise is drawn and
/// blurred on (and the sigmas are reckoned from): the blurred sum is then evaluated at the `size`
/// pixel centres (see evaluate_coefficients), and the normalisation and breakup run at `size`.
/// The same settings and drawing size thus give the same pattern at every output size.
/// The work is shared among `context`'s workers and the grids come from its memory.
Field multi_layer_field(RenderContext& context, std::size_t size,
                        const RenderableSettings& settings, GeneralGenerator& generator,
                        Tiling tiling = Tiling::bounded, const FieldProgress& progress = {},
                        std::size_t drawing_size = 0);

/// A field and the weights its layers were summed with.
struct WeightedField {
    Field field;
    std::vector<double> layer_weights;
};

/// multi_layer_field, with the weights it took: the settings' own (layer_weights) when they are
/// set, else one U(0.7, 1.3) a layer drawn from `generator`, after every check. `progress` is
/// told of WorkStage::field as multi_layer_field tells its progress, and, between its layers and
/// its end, of WorkStage::enlargement while a drawing grid smaller than `size` is evaluated at
/// `size`.
WeightedField weighted_layer_field(RenderContext& context, std::size_t size,
                                   const RenderableSettings& settings, GeneralGenerator& generator,
                                   Tiling tiling = Tiling::bounded,
                                   const StageProgress& progress = {},
                                   std::size_t drawing_size = 0);

/// The grid a field at `size` is drawn on: `drawing_size` unless it is 0, else the settings'
/// drawing size when set, else `size` itself.
std::size_t drawing_size_for(std::size_t size, const SettingValues& values,
                             std::size_t drawing_size = 0);

/// The same in a context of its own.
Field multi_layer_field(std::size_t size, const RenderableSettings& settings,
                        GeneralGenerator& generator, Tiling tiling = Tiling::bounded,
                        const FieldProgress& progress = {}, std::size_t drawing_size = 0);

/// Rescales every element v to (v - min) / (max - min). A constant grid becomes all NaN.
void normalise(WorkerPool& workers, std::span<double> values);
/// The same on the calling thread.
void normalise(std::span<double> values);

/// The angular breakup grid sin(6*pi*x[column]) + cos(4*pi*y[row]), normalised to [0, 1], on
/// evenly spaced points: x = j / (size - 1), spanning [0, 1] (bounded), or x = j / size, which
/// repeats with period size (seamless).
Field angular_grid(std::size_t size, Tiling tiling = Tiling::bounded);

}  // namespace tessvane
