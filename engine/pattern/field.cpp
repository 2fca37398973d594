// SPDX-License-Identifier: GPL-3.0-or-later
#include "field.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>

#include "blur.hpp"
#include "extremes.hpp"
#include "mersenne_twister.hpp"
#include "periodic_blur.hpp"
#include "vector_clones.hpp"

namespace tessvane {

namespace {

double layer_sigma(std::size_t size, double scale, std::int64_t layer) {
    // The product scale * (i + 1) is rounded first and the size divided by it: dividing twice
    // rounds differently, and a sigma one unit in the last place off moves band edges of the
    // reference renders.
    return static_cast<double>(size) / (scale * static_cast<double>(layer + 1));
}

/// Rejects, before anything is drawn, what would make the field fail halfway at this size. The
/// settings themselves were checked when they were made.
void check_field_inputs(std::size_t size, const SettingValues& values) {
    if (size == 0) {
        throw std::invalid_argument("an image needs a size of at least 1 pixel");
    }
    grid_elements(size);
    // A bounded blur transforms lines of the reflected extension, twice as long as the field.
    if (size > MAX_TRANSFORM_LENGTH / 2) {
        throw SizeOutOfRange("a field of " + std::to_string(size) + " x " + std::to_string(size) +
                             " pixels is too large: its blur takes lines of at most " +
                             std::to_string(MAX_TRANSFORM_LENGTH / 2) + " pixels");
    }
    // The first layer has the widest kernel.
    if (!(4.0 * layer_sigma(size, values.scale, 0) + 0.5 < MAX_KERNEL_RADIUS)) {
        throw SettingOutOfRange("region scale " + format_real(values.scale) +
                                " is too small for a " + std::to_string(size) + "-pixel image");
    }
}

}  // namespace

namespace {

/// Elements per worker below which threads cost more than they save.
constexpr std::size_t MIN_ELEMENTS_PER_WORKER = 1 << 16;

/// Applies `change(line, first, count)` to `count`-element slices of `values` (in parallel, a
/// slice never crossing a multiple of `line_length`) and returns the extremes of the results.
/// NaN is ignored here, like every comparison with NaN.
template <typename Change>
Extremes change_with_extremes(WorkerPool& pool, std::span<double> values, std::size_t line_length,
                              const Change& change) {
    const std::size_t lines = values.size() / line_length;
    const std::size_t workers = pool.size();
    std::vector<Extremes> found(workers);
    pool.slices(lines, MIN_ELEMENTS_PER_WORKER / line_length + 1, workers,
                [&](std::size_t begin, std::size_t end, std::size_t worker) {
                    Extremes local;
                    for (std::size_t line = begin; line < end; ++line) {
                        double* v = values.data() + line * line_length;
                        change(v, line);
                        local.take_in(v, line_length);
                    }
                    found[worker] = local;
                });
    Extremes all;
    for (const Extremes& e : found) {
        all.take_in(e);
    }
    return all;
}

Extremes extremes_of(WorkerPool& pool, std::span<double> values) {
    // Whole grids are square, so their rows make good slices.
    const auto side = static_cast<std::size_t>(std::sqrt(static_cast<double>(values.size())));
    const std::size_t line_length = side * side == values.size() && side > 0 ? side : 1;
    return change_with_extremes(pool, values, line_length, [](double*, std::size_t) {});
}

/// values[i] = (values[i] - low) / range for i < count; see vector_clones.hpp.
TESSVANE_VECTOR_CLONES
void rescale_values(double* values, std::size_t count, double low, double range) {
    for (std::size_t i = 0; i < count; ++i) {
        values[i] = (values[i] - low) / range;
    }
}

/// (v - low) / (high - low): a division, not a multiplication by the reciprocal, so that the
/// extremes land exactly on 0 and 1.
void rescale(WorkerPool& pool, std::span<double> values, Extremes extremes) {
    const double low = extremes.low;
    const double range = extremes.high - extremes.low;
    pool.slices(values.size(), MIN_ELEMENTS_PER_WORKER,
                [&](std::size_t begin, std::size_t end, std::size_t) {
                    rescale_values(values.data() + begin, end - begin, low, range);
                });
}

}  // namespace

void normalise(std::span<double> values) {
    WorkerPool alone(1);
    normalise(alone, values);
}

void normalise(WorkerPool& pool, std::span<double> values) {
    if (values.empty()) {
        return;
    }
    Extremes extremes = extremes_of(pool, values);
    // A grid of NaN has no extremes; NaN must then spread as the division 0 / 0 would spread it.
    if (extremes.low > extremes.high) {
        extremes = {std::numeric_limits<double>::quiet_NaN(),
                    std::numeric_limits<double>::quiet_NaN()};
    }
    rescale(pool, values, extremes);
}

namespace {

/// The angular breakup along one axis: sin(6 pi x) or cos(4 pi x) at size evenly spaced points.
/// Bounded, they span [0, 1], spaced as j * (1 / (size - 1)) with the last point exactly 1;
/// seamless, they are x = j / size, and the wave goes on past the last point into the first.
std::vector<double> breakup_axis(std::size_t size, double (*wave)(double), double frequency,
                                 Tiling tiling) {
    std::vector<double> samples(size);
    if (tiling == Tiling::seamless) {
        for (std::size_t j = 0; j < size; ++j) {
            samples[j] = wave(frequency * (static_cast<double>(j) / static_cast<double>(size)));
        }
        return samples;
    }
    const double step = size > 1 ? 1.0 / static_cast<double>(size - 1) : 0.0;
    for (std::size_t j = 0; j < size; ++j) {
        const double x = j + 1 == size && size > 1 ? 1.0 : static_cast<double>(j) * step;
        samples[j] = wave(frequency * x);
    }
    return samples;
}

/// The angular breakup grid sin(6 pi x[column]) + cos(4 pi y[row]), normalised, without storing
/// it: element (r, c) is (sines[c] + cosines[r] - low) / range.
struct AngularBreakup {
    std::vector<double> sines;
    std::vector<double> cosines;
    double low;
    double range;

    AngularBreakup(std::size_t size, Tiling tiling)
        : sines(breakup_axis(
              size, [](double x) { return std::sin(x); }, 6.0 * std::numbers::pi, tiling)),
          cosines(breakup_axis(
              size, [](double x) { return std::cos(x); }, 4.0 * std::numbers::pi, tiling)) {
        // Rounded addition is monotonic, so the grid's extremes are the sums of the axes'
        // extremes, exactly as a search of the whole grid would find them.
        const auto [sine_low, sine_high] = std::minmax_element(sines.begin(), sines.end());
        const auto [cosine_low, cosine_high] = std::minmax_element(cosines.begin(), cosines.end());
        low = *sine_low + *cosine_low;
        range = (*sine_high + *cosine_high) - low;
    }

    double at(std::size_t row, std::size_t column) const {
        return (sines[column] + cosines[row] - low) / range;
    }
};

/// line[c] = (line[c] - low) / range + strength * breakup.at(row, c) for the n columns of a
/// row whose breakup cosine is `cosine`; see vector_clones.hpp.
TESSVANE_VECTOR_CLONES
void normalise_and_break_up(double* __restrict line, std::size_t n, double low, double range,
                            double strength, const double* __restrict sines, double cosine,
                            double breakup_low, double breakup_range) {
    for (std::size_t c = 0; c < n; ++c) {
        line[c] = (line[c] - low) / range +
                  strength * ((sines[c] + cosine - breakup_low) / breakup_range);
    }
}

}  // namespace

Field angular_grid(std::size_t size, Tiling tiling) {
    const AngularBreakup breakup(size, tiling);
    Field grid(size);
    for (std::size_t r = 0; r < size; ++r) {
        for (std::size_t c = 0; c < size; ++c) {
            grid.at(r, c) = breakup.at(r, c);
        }
    }
    return grid;
}

namespace {

/// The share of an enlargement's progress that evaluating the layers' sum takes.
constexpr double ENLARGEMENT_EVALUATION = 0.9;

/// The weighted sum of the blurred noise layers, blurred through `Sum` with transfers from
/// `transfer_for(sigma, size)`.
template <typename Sum>
BlurredField blurred_layers(RenderContext& context, std::size_t size, std::size_t output_size,
                            const RenderableSettings& settings, std::span<const double> weights,
                            std::vector<double> (*transfer_for)(double, std::size_t),
                            const StageProgress& progress) {
    const SettingValues& values = settings.values();
    MersenneTwister noise(settings.seed());
    Sum sum(context, size);
    // Each layer's noise is drawn straight into the grid that the sum transforms in place, so
    // that a render holds two grids, not four.
    for (std::int64_t i = 0; i < values.layers; ++i) {
        sum.draw([&noise](std::span<double> rows) { noise.fill_reals(rows); });
        const std::vector<double> transfer = transfer_for(layer_sigma(size, values.scale, i), size);
        const double weight = weights[static_cast<std::size_t>(i)];
        // The last grid before the sum is turned back at this size finishes its first axis.
        if (i + 1 == values.layers && output_size == size) {
            sum.add_last(transfer, weight);
        } else {
            sum.add(transfer, weight);
        }
        if (progress) {
            // The closing inverse transform costs about as much as a layer.
            progress(WorkStage::field,
                     static_cast<double>(i + 1) / static_cast<double>(values.layers + 1));
        }
    }
    if (output_size == size) {
        return std::move(sum).finished();
    }
    // The layers are done; the evaluation at the output size is most of the enlargement, the
    // normalisation there the rest.
    std::function<void(double)> enlarging;
    if (progress) {
        progress(WorkStage::field, 1.0);
        enlarging = [&progress](double fraction) {
            progress(WorkStage::enlargement, ENLARGEMENT_EVALUATION * fraction);
        };
    }
    BlurredField enlarged{std::move(sum).result(output_size, enlarging), 0.0, 0.0};
    const Extremes extremes = extremes_of(context.workers(), enlarged.field.values);
    enlarged.low = extremes.low;
    enlarged.high = extremes.high;
    return enlarged;
}

}  // namespace

Field multi_layer_field(std::size_t size, const RenderableSettings& settings,
                        GeneralGenerator& generator, Tiling tiling, const FieldProgress& progress,
                        std::size_t drawing_size) {
    RenderContext context;
    return multi_layer_field(context, size, settings, generator, tiling, progress, drawing_size);
}

Field multi_layer_field(RenderContext& context, std::size_t size,
                        const RenderableSettings& settings, GeneralGenerator& generator,
                        Tiling tiling, const FieldProgress& progress, std::size_t drawing_size) {
    StageProgress field_only;
    if (progress) {
        field_only = [&progress](WorkStage stage, double fraction) {
            if (stage == WorkStage::field) {
                progress(fraction);
            }
        };
    }
    return weighted_layer_field(context, size, settings, generator, tiling, field_only,
                                drawing_size)
        .field;
}

std::size_t drawing_size_for(std::size_t size, const SettingValues& values,
                             std::size_t drawing_size) {
    if (drawing_size != 0) {
        return drawing_size;
    }
    return values.drawing_size ? static_cast<std::size_t>(*values.drawing_size) : size;
}

WeightedField weighted_layer_field(RenderContext& context, std::size_t size,
                                   const RenderableSettings& settings, GeneralGenerator& generator,
                                   Tiling tiling, const StageProgress& progress,
                                   std::size_t drawing_size) {
    const SettingValues& values = settings.values();
    const std::size_t drawn = drawing_size_for(size, values, drawing_size);
    check_field_inputs(drawn, values);
    if (drawn != size) {
        check_field_inputs(size, values);
    }
    // Each layer's weight is the generator's next draw after that layer's blur, and nothing else
    // draws from it meanwhile: drawing them all before the first layer takes the same numbers.
    std::vector<double> weights = values.layer_weights;
    if (weights.empty()) {
        weights.reserve(static_cast<std::size_t>(values.layers));
        for (std::int64_t i = 0; i < values.layers; ++i) {
            weights.push_back(generator.uniform(0.7, 1.3));
        }
    }
    WorkerPool& pool = context.workers();
    BlurredField blurred =
        tiling == Tiling::seamless
            ? blurred_layers<PeriodicBlurredSum>(context, drawn, size, settings, weights,
                                                 periodic_blur_transfer, progress)
            : blurred_layers<BlurredSum>(context, drawn, size, settings, weights, blur_transfer,
                                         progress);
    Field combined = std::move(blurred.field);
    const Extremes first{blurred.low, blurred.high};
    if (values.angular_strength > 0.0) {
        // Normalising and adding the breakup in one pass; the operations are those of doing them
        // one after the other.
        const double low = first.low;
        const double range = first.high - first.low;
        const AngularBreakup breakup(size, tiling);
        const double strength = values.angular_strength;
        const Extremes second =
            change_with_extremes(pool, combined.values, size, [&](double* line, std::size_t row) {
                normalise_and_break_up(line, size, low, range, strength, breakup.sines.data(),
                                       breakup.cosines[row], breakup.low, breakup.range);
            });
        rescale(pool, combined.values, second);
    } else if (first.low < first.high) {
        // Normalised once, the extremes become exactly 0 ((low - low) / range) and 1 (range /
        // range), so that normalising again would divide by 1: the second pass changes nothing.
        rescale(pool, combined.values, first);
    } else {
        // A constant grid or one of NaN: as normalising twice makes it.
        normalise(pool, combined.values);
        normalise(pool, combined.values);
    }
    if (progress) {
        progress(drawn == size ? WorkStage::field : WorkStage::enlargement, 1.0);
    }
    return {std::move(combined), std::move(weights)};
}

}  // namespace tessvane
