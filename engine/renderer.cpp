// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderer.hpp"

#include <algorithm>
#include <cmath>

#include "parallel.hpp"

namespace tessvane {

// Turns settings into a finished image: a field of values is computed, a palette generated, and
// each value painted with the colour of its equal-width band. The field must hold no more than
// size * size values, since the image is sized from field.size.
Image paint_bands(const Field& field, const Palette& palette) {
    Image image(field.size);
    const std::size_t n = palette.size();
    // An empty palette leaves the image black, and the width below never divides by zero.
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
    const int last = static_cast<int>(n) - 1;

    parallel_slices(field.values.size(), 1 << 16,
                    [&](std::size_t begin, std::size_t end, std::size_t) {
                        // Each slice writes only its own pixels' bytes, so slices share no output.
                        std::uint8_t* out = image.rgb.data() + 3 * begin;
                        for (std::size_t p = begin; p < end; ++p, out += 3) {
                            const double v = field.values[p];
                            // Negated so that NaN, which fails both comparisons, is skipped too.
                            if (!(v >= 0.0 && v <= 1.0)) {
                                continue;
                            }
                            // A first guess from the product, then corrected against the exact
                            // boundaries.
                            int band = std::min(static_cast<int>(v * static_cast<double>(n)), last);
                            // With n = 10, v = 0.3 gives a product of 3.0, but bounds[3] is
                            // 0.30000000000000004, so band 3 drops to 2.
                            band -= static_cast<int>(band > 0 && v < bounds[band]);
                            // Without band < last, v = 1 would step past the palette's end.
                            band += static_cast<int>(band < last && v >= bounds[band + 1]);
                            const Color color = palette[static_cast<std::size_t>(band)];
                            out[0] = color.red;
                            out[1] = color.green;
                            out[2] = color.blue;
                        }
                    });
    return image;
}

Rendering render(std::size_t size, const PatternSettings& settings, GeneralGenerator& generator,
                 Tiling tiling) {
    const SettingValues values = read_settings(settings);
    check_renderable(values);
    // Drawn before the palette reseeds the generator; swapped, the layer weights would change.
    Field field = multi_layer_field(size, values, generator, tiling);
    Palette palette = generate_palette(values.template_name, values.color_count,
                                       static_cast<std::uint32_t>(values.seed), generator);
    // Braces evaluate left to right, so painting reads the palette before it is moved from.
    return {paint_bands(field, palette), std::move(palette)};
}

}  // namespace tessvane
