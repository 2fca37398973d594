// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "color.hpp"

namespace tessvane {

/// Colours taken from a picture, darkest first, and the share of the picture each covers.
struct PhotoColors {
    std::vector<Color> colors;
    /// One per colour, adding up to 1.
    std::vector<double> shares;

    friend bool operator==(const PhotoColors&, const PhotoColors&) = default;
};

/// The `count` dominant colours of a picture given as RGB bytes (3 a pixel, any order).
///
/// The pixels are first gathered into a 32 x 32 x 32 colour histogram that keeps the exact sums of
/// its pixels; the occupied cells, weighted by their pixel counts, are clustered by k-means in
/// Oklab (perceptual distances), started from `count` slices of equal weight along Oklab
/// lightness. Each colour is the mean of the pixels of its cluster, rounded; its share is that
/// cluster's part of the pixels. Colours come darkest first (by Oklab lightness).
///
/// Everything is fixed by the pixels, in a fixed order with integer sums where it matters, so the
/// same picture gives the same colours on every run and machine. A picture with fewer occupied
/// cells than `count` gives one colour a cell; no pixels, or a count of 0, give none.
PhotoColors dominant_colors(std::span<const std::uint8_t> rgb, std::size_t count);

}  // namespace tessvane
