// SPDX-License-Identifier: GPL-3.0-or-later
#include "field.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "blur.hpp"
#include "dct.hpp"
#include "mersenne_twister.hpp"

namespace tessvane {

namespace {

double layer_sigma(std::size_t size, double scale, std::int64_t layer) {
    // The product scale * (i + 1) is formed first, as the reference does.
    return static_cast<double>(size) / (scale * static_cast<double>(layer + 1));
}

/// Rejects, before anything is drawn, what would make the field fail halfway.
void check_field_inputs(std::size_t size, const SettingValues& values) {
    if (size == 0) {
        throw std::invalid_argument("an image needs a size of at least 1 pixel");
    }
    checked_seed(values.seed);
    check_renderable(values);
    // The first layer has the widest kernel.
    if (!(4.0 * layer_sigma(size, values.scale, 0) + 0.5 < MAX_KERNEL_RADIUS)) {
        throw SettingOutOfRange("region scale " + format_real(values.scale) +
                                " is too small for a " + std::to_string(size) + "-pixel image");
    }
}

/// Accumulates weight * T(row) * T(column) * coefficients into `sum`, where T is the blur's
/// transfer: the whole blur of a layer, done in the DCT-II domain.
void add_filtered(std::span<double> sum, std::span<const double> coefficients,
                  const std::vector<double>& transfer, double weight) {
    const std::size_t n = transfer.size();
    for (std::size_t r = 0; r < n; ++r) {
        const double row_factor = weight * transfer[r];
        double* out = sum.data() + r * n;
        const double* in = coefficients.data() + r * n;
        for (std::size_t c = 0; c < n; ++c) {
            out[c] += row_factor * transfer[c] * in[c];
        }
    }
}

}  // namespace

void normalise(std::span<double> values) {
    if (values.empty()) {
        return;
    }
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    const double mn = *low;
    const double range = *high - mn;
    // A division, not a multiplication by the reciprocal: the extremes land exactly on 0 and 1.
    for (double& v : values) {
        v = (v - mn) / range;
    }
}

Field angular_grid(std::size_t size) {
    std::vector<double> points(size, 0.0);
    if (size > 1) {
        const double step = 1.0 / static_cast<double>(size - 1);
        for (std::size_t j = 0; j + 1 < size; ++j) {
            points[j] = static_cast<double>(j) * step;
        }
        points[size - 1] = 1.0;
    }
    const double six_pi = 6.0 * std::numbers::pi;
    const double four_pi = 4.0 * std::numbers::pi;
    std::vector<double> sines(size);
    std::vector<double> cosines(size);
    for (std::size_t j = 0; j < size; ++j) {
        sines[j] = std::sin(six_pi * points[j]);
        cosines[j] = std::cos(four_pi * points[j]);
    }
    Field grid(size);
    for (std::size_t r = 0; r < size; ++r) {
        for (std::size_t c = 0; c < size; ++c) {
            grid.at(r, c) = sines[c] + cosines[r];
        }
    }
    normalise(grid.values);
    return grid;
}

Field multi_layer_field(std::size_t size, const SettingValues& values, GeneralGenerator& generator) {
    check_field_inputs(size, values);
    MersenneTwister noise(static_cast<std::uint32_t>(values.seed));
    const Dct2d dct(size);

    // Every layer is blurred in the DCT-II domain, where the blur with half-sample symmetric
    // edges is a diagonal operator, and the weighted layers are summed there, so one inverse
    // transform serves them all. The (2n)^2 factor of the transform pair is folded into the
    // weights.
    const double pair_factor = 1.0 / (4.0 * static_cast<double>(size) * static_cast<double>(size));
    Field combined(size);
    AlignedReals layer(size * size);
    for (std::int64_t i = 0; i < values.layers; ++i) {
        noise.fill_reals(layer);
        dct.forward(layer.data());
        const std::vector<double> transfer = blur_transfer(layer_sigma(size, values.scale, i), size);
        const double weight = generator.uniform(0.7, 1.3);
        add_filtered(combined.values, layer, transfer, weight * pair_factor);
    }
    dct.inverse(combined.values.data());
    normalise(combined.values);

    if (values.angular_strength > 0.0) {
        const Field angle = angular_grid(size);
        const double strength = values.angular_strength;
        for (std::size_t k = 0; k < combined.values.size(); ++k) {
            combined.values[k] += strength * angle.values[k];
        }
    }
    normalise(combined.values);
    return combined;
}

}  // namespace tessvane
