// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <climits>
#include <cstddef>

namespace tessvane {

/// The longest line a Fourier transform takes: FFTW counts samples in an int.
inline constexpr std::size_t MAX_TRANSFORM_LENGTH = INT_MAX;

/// The number of elements of a `side` x `side` grid with `channels` elements a pixel. Throws
/// SizeOutOfRange when that count, or its size in bytes at 8 bytes an element, does not fit
/// std::size_t: such a product would wrap around to a small number and the grid would be
/// allocated far too short.
std::size_t grid_elements(std::size_t side, std::size_t channels = 1);

/// Throws SizeOutOfRange when a Fourier transform of `length` samples does not fit
/// MAX_TRANSFORM_LENGTH.
void check_transform_length(std::size_t length);

}  // namespace tessvane
