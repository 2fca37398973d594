// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "field.hpp"
#include "outlines.hpp"
#include "palette.hpp"

namespace tessvane {

/// The outlines of the cells of a count x count grid for which `inside` (count x count entries,
/// row by row) is non-zero, exactly along the cell boundaries, whose lines lie at
/// `lines[0] .. lines[count]` across and down alike. Outlines as Outline describes them (region
/// on the right, holes the other way round), corners only; two cells that touch only at a corner
/// are outlined apart. Throws std::invalid_argument unless inside.size() == count * count and
/// lines.size() == count + 1.
std::vector<Outline> trace_cell_region(std::size_t count, std::span<const std::uint8_t> inside,
                                       std::span<const double> lines);

/// The pixel-exact vector form of a digital field: as trace_pattern, band k's region the cells of
/// band k and above, traced along the cell boundaries, so that a raster made from it agrees
/// with the painted field wherever no anti-aliased edge touches. Throws as trace_pattern, and
/// SettingOutOfRange as apply_cells for the cell count.
TracedPattern trace_cells(const Field& field, std::size_t cells, std::span<const double> edges,
                          const Palette& palette);

}  // namespace tessvane
