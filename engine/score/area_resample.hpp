// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "color.hpp"

namespace tessvane {

/// A picture of any shape with 8-bit sRGB channels, 3 bytes a pixel, row by row from the top.
struct PhotoPixels {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<std::uint8_t> rgb;
    /// One byte a pixel, in the same order: nonzero where the pixel shows. Empty when every pixel
    /// does. A pixel that does not show (a transparent one) is no part of the picture: whatever
    /// colour it holds is never read.
    std::vector<std::uint8_t> shown;
};

/// `picture` cut to the smallest rectangle that holds every pixel it shows, `shown` emptied when
/// every pixel of that rectangle shows. A picture without `shown` comes back as it is. Throws
/// SizeOutOfRange "the picture has no opaque pixel" when it shows none, std::invalid_argument
/// when `shown` is neither empty nor one byte a pixel.
PhotoPixels shown_part(const PhotoPixels& picture);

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

/// The same for a picture of bands: pixel i is colors[bands[i]], black where bands[i] is not
/// below colors.size(). The same numbers, bit for bit, as area_resampled of that picture painted.
RgbPicture area_resampled_bands(const std::uint16_t* bands, std::size_t width, std::size_t height,
                                std::span<const Color> colors, std::size_t new_width,
                                std::size_t new_height);

/// The same for a picture of reals.
RgbPicture area_resampled(const RgbPicture& picture, std::size_t new_width, std::size_t new_height);

/// A picture resampled from one whose pixels need not all show, and how much of each new pixel
/// the shown old pixels cover (0 to 1).
struct ShownPicture {
    RgbPicture picture;
    /// Empty when every old pixel shows.
    std::vector<double> coverage;
};

/// `picture` resampled by area averaging as area_resampled does, counting only the pixels it
/// shows: each new pixel is the mean of the shown old pixels it covers, each weighted by the area
/// it shares with the new one. A new pixel that covers no shown pixel takes the mean colour of the
/// shown picture (each new pixel weighted by its coverage), so that no colour a transparent pixel
/// holds shows through. When every pixel shows, the picture is area_resampled's, bit for bit.
/// Throws std::invalid_argument as area_resampled does, and when no pixel shows.
ShownPicture shown_resampled(const PhotoPixels& picture, std::size_t new_width,
                             std::size_t new_height);

/// The size that brings a picture's long side down to at most `long_side` pixels, keeping its
/// shape (each side rounded, at least 1); pictures already small enough keep their size.
struct PictureSize {
    std::size_t width = 0;
    std::size_t height = 0;
};
PictureSize reduced_size(std::size_t width, std::size_t height, std::size_t long_side);

}  // namespace tessvane
