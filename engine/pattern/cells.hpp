// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "field.hpp"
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

}  // namespace tessvane
