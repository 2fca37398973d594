// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "field.hpp"
#include "outlines.hpp"
#include "palette.hpp"
#include "worker_pool.hpp"

namespace tessvane {

/// The first pixel of cell `cell` when `size` pixels are cut into `cells` cells:
/// floor(cell * size / cells). Cell c covers pixels cell_start(c) to cell_start(c + 1) - 1, and
/// cell_start(cells) == size, so the cells follow the image at every size.
std::size_t cell_start(std::size_t cell, std::size_t cells, std::size_t size);

/// Makes `field` digital: it is cut into cells x cells cells (columns and rows by cell_start) and
/// every pixel takes the mean of the field over its cell. A cell holding a NaN becomes NaN.
/// Throws SettingOutOfRange unless 1 <= cells <= field.size. On `workers`, a row of cells a
/// slice.
void apply_cells(WorkerPool& workers, Field& field, std::size_t cells);

/// The same on the calling thread.
void apply_cells(Field& field, std::size_t cells);

/// The digital field `field` (one apply_cells made with `cells` cells) laid out at `size`
/// pixels: every cell keeps its value and covers cell_start(c, cells, size) onwards. Throws
/// SettingOutOfRange unless 1 <= cells <= both sizes.
Field resized_cells(const Field& field, std::size_t cells, std::size_t size);

/// The band of every cell of a digital field (one that apply_cells made, perhaps cleaned up
/// since: every cell still of one value), read at the cell's first pixel: cells x cells entries
/// row by row, band i for edges[i] <= v < edges[i + 1] (the last band taking edges.back()), -1
/// for a value in none.
std::vector<int> cell_bands(const Field& field, std::size_t cells, std::span<const double> edges);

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
