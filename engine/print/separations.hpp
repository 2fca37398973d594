// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "outlines.hpp"
#include "renderer.hpp"
#include "worker_pool.hpp"

namespace tessvane {

/// One colour's plate as pixels: size x size entries row by row, 1 where the colour is printed.
struct SeparationMask {
    std::size_t size = 0;
    std::vector<std::uint8_t> inked;
};

/// The plates of a banded field, one per band in band order: band i's own pixels (not stacked on
/// the bands above, as painting is), grown by `trap` pixels: a pixel is inked when its centre lies
/// within `trap` of the centre of a pixel of the band, so that neighbouring plates overlap by that
/// much. With Tiling::seamless the trap wraps across the square's edges, as the tiled image's
/// neighbouring copies have it, so a grown plate tiles too. Without trap the plates cover every
/// pixel in a band exactly once. Throws std::invalid_argument for a trap that is negative or not
/// finite. On `workers`.
std::vector<SeparationMask> separation_masks(WorkerPool& workers, const BandedField& banded,
                                             double trap = 0.0, Tiling tiling = Tiling::bounded);

/// The same on the calling thread.
std::vector<SeparationMask> separation_masks(const BandedField& banded, double trap = 0.0,
                                             Tiling tiling = Tiling::bounded);

/// The plates as vector art: pattern k holds band k's own region alone (background false,
/// palette black twice, as films are), grown by `trap` pixels (spread). For a digital field the
/// region runs along the cell boundaries; else it is the outlines of the band's lower edge with
/// those of its upper edge as holes, the very outlines the stacked pattern uses, so that the
/// plates meet without gap or overlap. Seamless, a grown plate also holds the copies of its
/// outlines in the neighbouring tiles that reach the tile, so that it tiles as the masks do.
/// Throws as separation_masks.
std::vector<TracedPattern> separation_patterns(const BandedField& banded, double trap = 0.0,
                                               Tiling tiling = Tiling::bounded);

}  // namespace tessvane
