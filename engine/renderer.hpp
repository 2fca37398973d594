// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "field.hpp"
#include "general_generator.hpp"
#include "palette.hpp"
#include "settings.hpp"

namespace tessvane {

/// A square RGB image, 3 bytes a pixel, row by row from the top, no alpha.
struct Image {
    std::size_t size = 0;
    std::vector<std::uint8_t, AlignedAllocator<std::uint8_t>> rgb;

    Image() = default;
    /// A black image.
    explicit Image(std::size_t n) : size(n), rgb(n * n * 3, 0) {}

    Color pixel(std::size_t row, std::size_t column) const {
        const std::size_t i = (row * size + column) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

/// What a render produces: the image and the palette that painted it.
struct Rendering {
    Image image;
    Palette palette;
};

/// Paints each element of `field` with the colour of its band: band i of n covers
/// [i * (1/n), (i + 1) * (1/n)), the last also takes 1. Values in no band (NaN) stay black.
Image paint_bands(const Field& field, const Palette& palette);

/// Reads `settings`, checks that they can be rendered (throws UnreadableSetting or
/// SettingOutOfRange before `generator` draws anything), computes the field (its layer weights
/// drawn from `generator` as it stands), then the palette (which reseeds `generator`), and paints
/// the bands. With Tiling::seamless the field, and so the image, is periodic: copies placed side
/// by side join without a seam. The draws, and so the palette and the generator's state after the
/// render, are the same for both tilings.
Rendering render(std::size_t size, const PatternSettings& settings, GeneralGenerator& generator,
                 Tiling tiling = Tiling::bounded);

}  // namespace tessvane
