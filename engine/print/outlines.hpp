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

/// How many times the outlines of trace_pattern's regions cross the lines between neighbouring
/// pixel centres: the points of the outlines before they are simplified, found in one pass over
/// the field without tracing. For each two neighbouring samples, the number of region levels
/// (edges[1] ... edges[n - 1]) that lie between them; NaN counts as below every level.
std::size_t outline_crossings(const Field& field, std::span<const double> edges);

/// The most outline crossings (see outline_crossings) that trace_pattern traces: an SVG of about
/// 46 MB. Fine settings (5 layers, region scale 12, 4 colours) at 16384 pixels have about 440,000
/// and make an SVG of under a megabyte; patches a few pixels wide all over a 4096-pixel image have
/// about 16 million, an SVG of 205 MB that takes a minute to trace, where its PNG takes seconds.
inline constexpr std::size_t MAX_OUTLINE_CROSSINGS = std::size_t{4} << 20;

/// About how many bytes each outline crossing takes in an SVG document when the patches are so
/// small that simplifying removes few points (10.6 measured at region scale 5000), for messages.
inline constexpr std::size_t SVG_BYTES_PER_CROSSING = 11;

/// Traces each band of `field`: band i holds edges[i] <= v < edges[i + 1], so band k's region is
/// {v >= edges[k]}. Throws std::invalid_argument unless edges.size() == palette.size() + 1, or
/// when the palette is empty; TooDetailedForOutlines, before tracing anything, when the field has
/// more than MAX_OUTLINE_CROSSINGS outline crossings.
TracedPattern trace_pattern(const Field& field, std::span<const double> edges,
                            const Palette& palette, Tiling tiling = Tiling::bounded);

}  // namespace tessvane
