// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <span>

namespace tessvane {

/// The correlation length of a plane of `width` x `height` values (row by row): the smallest
/// distance, in pixels, at which the radially averaged autocorrelation of the mean-removed values
/// falls below 1/e.
///
/// The autocorrelation is circular (the FFT of the plane as it is, without padding), divided by
/// its value at offset 0, then averaged over the offsets whose length rounds to each whole
/// distance d (an offset's length taken the short way round in each direction). Between the last
/// d above 1/e and the first below, the distance is interpolated linearly. Distances are followed
/// up to half the shorter side; a plane whose autocorrelation stays above 1/e that far, or whose
/// values are all equal, gets that half side: coarser than anything it can show.
///
/// Throws std::invalid_argument when the plane is empty or `values` holds fewer than
/// width * height values.
double correlation_length(std::span<const double> values, std::size_t width, std::size_t height);

}  // namespace tessvane
