// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessvane {

/// A picture of any shape with 8-bit sRGB channels, 3 bytes a pixel, row by row from the top.
struct PhotoPixels {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<std::uint8_t> rgb;
};

/// A picture whose sRGB channels are reals in 0..255, 3 a pixel, row by row from the top: what
/// area averaging makes of 8-bit pixels.
struct RgbPicture {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<double> rgb;
};

/// The picture of `width` x `height` pixels at `rgb` (3 bytes a pixel) resampled by area
/// averaging to `new_width` x `new_height`: each new pixel is the mean of the old pixels it covers,
/// each weighted by the area it shares with the new one. Enlarging repeats pixels the same way.
/// Throws std::invalid_argument when a size is 0 or `rgb` holds too few bytes.
RgbPicture area_resampled(const std::uint8_t* rgb, std::size_t rgb_size, std::size_t width,
                          std::size_t height, std::size_t new_width, std::size_t new_height);

/// The same for a picture of reals.
RgbPicture area_resampled(const RgbPicture& picture, std::size_t new_width, std::size_t new_height);

/// The size that brings a picture's long side down to at most `long_side` pixels, keeping its
/// shape (each side rounded, at least 1); pictures already small enough keep their size.
struct PictureSize {
    std::size_t width = 0;
    std::size_t height = 0;
};
PictureSize reduced_size(std::size_t width, std::size_t height, std::size_t long_side);

}  // namespace tessvane
