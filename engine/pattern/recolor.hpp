// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "color.hpp"
#include "palette.hpp"
#include "renderer.hpp"

namespace tessvane {

/// Own colours with band `band` set to `color`. `own_colors` is the list as set (entries beyond
/// any colour count kept), `in_use` the palette that painted the shown pattern. When the list is
/// shorter than `band`, the bands between its end and `band` get their colour from `in_use` (the
/// template's colour there), so that setting one band leaves the others looking as they did.
/// Throws std::out_of_range when `band` is not a band of `in_use`.
std::vector<Color> with_band_color(std::span<const Color> own_colors, const Palette& in_use,
                                   std::size_t band, Color color);

/// The number of pixels of `bands` in each of bands 0 .. band_count - 1; pixels in no band or in
/// a band beyond the count are counted in none.
std::vector<std::size_t> band_counts(const BandImage& bands, std::size_t band_count);

/// The fraction of the pixels of `bands` in each of bands 0 .. band_count - 1; pixels in no band
/// or in a band beyond the count are counted in none. All zero for an empty image.
std::vector<double> band_fractions(const BandImage& bands, std::size_t band_count);

}  // namespace tessvane
