// SPDX-License-Identifier: GPL-3.0-or-later
#include "cells.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "bands.hpp"
#include "errors.hpp"

namespace tessvane {

namespace {

// Cuts a square field into a grid of cells and works with one value per cell: averaging the
// pixels, laying the cells out at another size, or sorting them into bands. All of it rests on
// cell_start, which places the borders on both axes, so every step agrees on where a cell begins.
// apply_cells has to come first, since resized_cells and cell_bands read only a cell's first pixel
// and take it for the whole cell. The cell count is checked before any division by it.
void check_cells(std::size_t cells, std::size_t size) {
    if (cells < 1 || cells > size) {
        throw SettingOutOfRange("cells must be between 1 and the image size " +
                                std::to_string(size) + ", got " + std::to_string(cells));
    }
}

/// The cell of every pixel along one axis.
std::vector<std::uint32_t> cell_of_pixel(std::size_t cells, std::size_t size) {
    std::vector<std::uint32_t> cell(size);
    for (std::size_t c = 0; c < cells; ++c) {
        // The end of one cell is the start of the next, so the runs leave no gap and every entry
        // is set.
        for (std::size_t p = cell_start(c, cells, size); p < cell_start(c + 1, cells, size); ++p) {
            cell[p] = static_cast<std::uint32_t>(c);
        }
    }
    return cell;
}
}  // namespace

// Rounding down spreads the remainder over the cells: 3 cells over 8 pixels start at 0, 2 and 5,
// giving widths 2, 3 and 3.
std::size_t cell_start(std::size_t cell, std::size_t cells, std::size_t size) {
    // cell * size stays far below 2^64 for the sizes and counts a render allows.
    return cell * size / cells;
}

void apply_cells(WorkerPool& workers, Field& field, std::size_t cells) {
    const std::size_t size = field.size;
    check_cells(cells, size);
    const std::vector<std::uint32_t> column_cell = cell_of_pixel(cells, size);
    // One row of cells per task: its sums are formed in a fixed order whatever worker takes it,
    // so the means do not depend on the number of workers.
    workers.slices(cells, 1, [&](std::size_t begin, std::size_t end, std::size_t) {
        // Local to the slice, so workers share no sums; it is reused for each row of cells and
        // must be cleared every time.
        std::vector<double> sums(cells);
        for (std::size_t cell_row = begin; cell_row < end; ++cell_row) {
            const std::size_t first = cell_start(cell_row, cells, size);
            const std::size_t last = cell_start(cell_row + 1, cells, size);
            std::fill(sums.begin(), sums.end(), 0.0);
            for (std::size_t row = first; row < last; ++row) {
                const double* values = field.values.data() + row * size;
                for (std::size_t column = 0; column < size; ++column) {
                    sums[column_cell[column]] += values[column];
                }
            }
            for (std::size_t c = 0; c < cells; ++c) {
                // At least 1 because cells <= size, so the division below never meets a zero area.
                const std::size_t width =
                    cell_start(c + 1, cells, size) - cell_start(c, cells, size);
                sums[c] /= static_cast<double>(width * (last - first));
            }
            // Writing waits until the means are final, as the sums read these same pixels.
            for (std::size_t row = first; row < last; ++row) {
                double* values = field.values.data() + row * size;
                for (std::size_t column = 0; column < size; ++column) {
                    values[column] = sums[column_cell[column]];
                }
            }
        }
    });
}

void apply_cells(Field& field, std::size_t cells) {
    WorkerPool alone(1);
    apply_cells(alone, field, cells);
}

Field resized_cells(const Field& field, std::size_t cells, std::size_t size) {
    check_cells(cells, field.size);
    // Checked for the target too: with more cells than pixels, some cells would get no pixel and
    // vanish.
    check_cells(cells, size);
    Field resized(size);
    const std::vector<std::uint32_t> column_cell = cell_of_pixel(cells, size);
    for (std::size_t cell_row = 0; cell_row < cells; ++cell_row) {
        const double* values =
            field.values.data() + cell_start(cell_row, cells, field.size) * field.size;
        for (std::size_t row = cell_start(cell_row, cells, size);
             row < cell_start(cell_row + 1, cells, size); ++row) {
            double* out = resized.values.data() + row * size;
            for (std::size_t column = 0; column < size; ++column) {
                // From 8 to 4 pixels with 3 cells, column 3 lies in cell 2 and reads source column
                // 5.
                out[column] = values[cell_start(column_cell[column], cells, field.size)];
            }
        }
    }
    return resized;
}

std::vector<int> cell_bands(const Field& field, std::size_t cells, std::span<const double> edges) {
    check_cells(cells, field.size);
    const BandLookup lookup(edges);
    std::vector<int> bands(cells * cells);
    for (std::size_t row = 0; row < cells; ++row) {
        const std::size_t y = cell_start(row, cells, field.size);
        for (std::size_t column = 0; column < cells; ++column) {
            bands[row * cells + column] =
                lookup.band_of(field.at(y, cell_start(column, cells, field.size)));
        }
    }
    return bands;
}

}  // namespace tessvane
