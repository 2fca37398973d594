// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <span>

#include "field.hpp"
#include "worker_pool.hpp"

namespace tessvane {

/// Removes the specks of a banded field that are too small to print or cut: every 4-connected
/// patch of one band (band i holding edges[i] <= v < edges[i + 1], the last also edges.back())
/// smaller than `min_area` pixels is given the band that most of its border touches (ties to the
/// lower band), smallest patch first, and so on for the patches that merging leaves until none
/// is left. A patch's pixels take the value in the middle of its new band's range, so painting
/// and tracing the field both show the new band. With Tiling::seamless, patches continue across
/// the square's edges as the tiled image does. Pixels in no band (NaN) are left alone and never
/// taken; a patch that borders none but them, or nothing, stays. Returns the number of pixels
/// whose band changed. Throws std::invalid_argument for a min_area that is negative or NaN, or
/// edges fewer than two. Linear in the pixels, plus the patches' borders; the runs of the rows are
/// found on `workers`.
std::size_t remove_small_patches(WorkerPool& workers, Field& field, std::span<const double> edges,
                                 double min_area, Tiling tiling = Tiling::bounded);

/// The same on the calling thread.
std::size_t remove_small_patches(Field& field, std::span<const double> edges, double min_area,
                                 Tiling tiling = Tiling::bounded);

}  // namespace tessvane
