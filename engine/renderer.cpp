// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderer.hpp"

#include <algorithm>
#include <cmath>

#include "parallel.hpp"

namespace tessvane {

Image paint_bands(const Field& field, const Palette& palette) {
    Image image(field.size);
    const std::size_t n = palette.size();
    if (n == 0) {
        return image;
    }
    // Boundaries exactly as k * (1/n), the last exactly 1, so values on a boundary fall in the
    // same band as the reference puts them.
    std::vector<double> bounds(n + 1);
    const double width = 1.0 / static_cast<double>(n);
    for (std::size_t k = 0; k < n; ++k) {
        bounds[k] = static_cast<double>(k) * width;
    }
    bounds[n] = 1.0;

    parallel_slices(field.values.size(), 1 << 16, [&](std::size_t begin, std::size_t end, std::size_t) {
        for (std::size_t p = begin; p < end; ++p) {
            const double v = field.values[p];
            if (!(v >= 0.0 && v <= 1.0)) {
                continue;
            }
            // A first guess from the product, then corrected against the exact boundaries.
            auto band = std::min(static_cast<std::size_t>(v * static_cast<double>(n)), n - 1);
            while (band > 0 && v < bounds[band]) {
                --band;
            }
            while (band + 1 < n && v >= bounds[band + 1]) {
                ++band;
            }
            const Color color = palette[band];
            image.rgb[3 * p] = color.red;
            image.rgb[3 * p + 1] = color.green;
            image.rgb[3 * p + 2] = color.blue;
        }
    });
    return image;
}

Rendering render(std::size_t size, const PatternSettings& settings, GeneralGenerator& generator) {
    const SettingValues values = read_settings(settings);
    check_renderable(values);
    Field field = multi_layer_field(size, values, generator);
    Palette palette = generate_palette(values.template_name, values.color_count,
                                       static_cast<std::uint32_t>(values.seed), generator);
    return {paint_bands(field, palette), std::move(palette)};
}

}  // namespace tessvane
