// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "field.hpp"
#include "palette.hpp"

namespace tessvane {

/// A point in the image's pixel space: pixel (row r, column c) covers [c, c + 1] x [r, r + 1],
/// x grows to the right and y downwards.
struct Point {
    double x = 0.0;
    double y = 0.0;

    friend bool operator==(const Point&, const Point&) = default;
};

/// A closed polygon: the last point joins the first. Regions lie to the right of their outlines
/// as seen on screen (y down), so holes run the other way round: both the non-zero and the
/// even-odd fill rule paint the region.
using Outline = std::vector<Point>;

/// How far a simplified outline may stray from the traced iso-line, in pixels. A quarter of a
/// pixel would do for the eye; a tenth keeps a raster made from the outlines closer to the PNG
/// (99.6 % rather than 99.2 % of pixels alike for 5 layers at region scale 12) for about 1.6
/// times the points.
inline constexpr double OUTLINE_TOLERANCE = 0.1;

/// The outlines of the region {v >= level} of `field`, covering the square [0, size]^2.
///
/// The field's samples sit at the pixel centres (c + 0.5, r + 0.5); the outlines are the
/// iso-lines at `level` with crossings interpolated linearly between neighbouring samples (a
/// cell's saddle is resolved by the mean of its four corners), closed along the square's border
/// and simplified to within `tolerance` pixels. Between the outermost samples and the border the
/// field is held at the edge sample's value (bounded), or at the mean of the samples on either
/// side of the edge (seamless), so that a tile's outlines meet those of its neighbour copies
/// exactly on the shared edge. Points on the border where an outline meets or leaves it are kept
/// exactly. NaN counts as below every level. Throws std::invalid_argument for a field of size 0 or
/// a negative tolerance.
std::vector<Outline> trace_region(const Field& field, double level, Tiling tiling = Tiling::bounded,
                                  double tolerance = OUTLINE_TOLERANCE);

/// A pattern as layers of paint: `palette[0]` fills the whole square, then each band k >= 1 in
/// order fills `regions[k - 1]`, the part of the square where the field reaches the band's lower
/// edge, with `palette[k]`. Every point ends with the colour of its band, and neighbouring colours
/// overlap instead of meeting edge to edge, so no hairline gap opens when a renderer anti-aliases.
struct TracedPattern {
    std::size_t size = 0;
    Palette palette;
    std::vector<std::vector<Outline>> regions;
    /// False for a separation, which holds one colour's own region alone: palette[0] then fills
    /// nothing, and only the regions are painted.
    bool background = true;
    /// Each region grown by this many pixels all round (as a round-joined outline of twice the
    /// width draws it): the trap of a separation, so that neighbouring plates overlap.
    double spread = 0.0;
};

/// Traces each band of `field`: band i holds edges[i] <= v < edges[i + 1], so band k's region is
/// {v >= edges[k]}. Throws std::invalid_argument unless edges.size() == palette.size() + 1, or
/// when the palette is empty.
TracedPattern trace_pattern(const Field& field, std::span<const double> edges,
                            const Palette& palette, Tiling tiling = Tiling::bounded);

}  // namespace tessvane
