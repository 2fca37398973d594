// SPDX-License-Identifier: GPL-3.0-or-later
#include "cells.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <stdexcept>
#include <string>
#include <utility>

#include "bands.hpp"
#include "errors.hpp"

namespace tessvane {

namespace {

// Reduces a square field to a coarse grid of cells and turns that grid into outlines. apply_cells
// replaces the pixels of each cell by their mean; resized_cells and cell_bands then read a single
// pixel per cell, so they rely on a field that is constant within its cells. trace_cells bands the
// cells and has trace_cell_region trace the boundary of each nested region. All of them place
// cells through cell_start, which keeps their borders in agreement, and check_cells guarantees
// that no cell is empty.
void check_cells(std::size_t cells, std::size_t size) {
    if (cells < 1 || cells > size) {
        throw SettingOutOfRange("cells must be between 1 and the image size " +
                                std::to_string(size) + ", got " + std::to_string(cells));
    }
}

/// The cell of every pixel along one axis.
std::vector<std::uint32_t> cell_of_pixel(std::size_t cells, std::size_t size) {
    // The half-open ranges of neighbouring cells meet and the last one ends at size, so every
    // pixel is assigned exactly once.
    std::vector<std::uint32_t> cell(size);
    for (std::size_t c = 0; c < cells; ++c) {
        for (std::size_t p = cell_start(c, cells, size); p < cell_start(c + 1, cells, size); ++p) {
            cell[p] = static_cast<std::uint32_t>(c);
        }
    }
    return cell;
}

/// Directions along the grid lines, in clockwise order on screen (y down), so that d + 1 turns
/// right.
enum Direction : std::uint8_t { RIGHT, DOWN, LEFT, UP };
// Both step tables are indexed by Direction, so their entries must stay in the order of the enum.
constexpr std::array<int, 4> COLUMN_STEP = {1, 0, -1, 0};
constexpr std::array<int, 4> ROW_STEP = {0, 1, 0, -1};

}  // namespace

// First pixel of a cell, rounded down; passing cell = cells gives size, the end of the last one.
// With 3 cells over 10 pixels the starts are 0, 3, 6 and 10, so the widths are 3, 3 and 4.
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
        // Each call has its own sums, and different cell rows cover different pixel rows, so tasks
        // share no data that they write.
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
                const std::size_t width =
                    cell_start(c + 1, cells, size) - cell_start(c, cells, size);
                // Widths and heights can differ by a pixel between cells, so the divisor is worked
                // out for each. It is never 0, as cells is at most size.
                sums[c] /= static_cast<double>(width * (last - first));
            }
            for (std::size_t row = first; row < last; ++row) {
                double* values = field.values.data() + row * size;
                for (std::size_t column = 0; column < size; ++column) {
                    // The means overwrite the field in place, which is possible only because the
                    // sums of this row of cells are complete.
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

// Redraws the cells at another size without averaging again: each output pixel finds its cell in
// the new grid and copies the first pixel of that cell in the old one. The count must fit both
// sizes.
Field resized_cells(const Field& field, std::size_t cells, std::size_t size) {
    check_cells(cells, field.size);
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
                out[column] = values[cell_start(column_cell[column], cells, field.size)];
            }
        }
    }
    return resized;
}

// Row-major bands, one per cell, each looked up from the cell's top left pixel.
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

// Marks the sides between inside and outside cells as directed edges, then follows them into
// closed loops, using up each edge once. Outer boundaries run clockwise on screen and holes the
// other way round, each as an outline of its own. `lines` maps grid line numbers to coordinates
// for both axes.
std::vector<Outline> trace_cell_region(std::size_t count, std::span<const std::uint8_t> inside,
                                       std::span<const double> lines) {
    if (inside.size() != count * count || lines.size() != count + 1) {
        throw std::invalid_argument("a grid of " + std::to_string(count) + " x " +
                                    std::to_string(count) + " cells needs as many entries and " +
                                    std::to_string(count + 1) + " lines");
    }
    // A row of count cells has count + 1 grid points, so points and cells are indexed with
    // different strides.
    const std::size_t side = count + 1;
    const auto in = [&](std::size_t row, std::size_t column) {
        return inside[row * count + column] != 0;
    };
    // The boundary as directed edges between grid points, the region on their right: one bit per
    // direction leaving each point.
    std::vector<std::uint8_t> leaving(side * side, 0);
    const auto add = [&](std::size_t row, std::size_t column, Direction direction) {
        leaving[row * side + column] |= static_cast<std::uint8_t>(1U << direction);
    };
    for (std::size_t row = 0; row < count; ++row) {
        for (std::size_t column = 0; column < count; ++column) {
            if (!in(row, column)) {
                continue;
            }
            // A side is an edge only where the neighbour is outside or beyond the grid; sides
            // shared by two inside cells are left out. A lone cell gives four edges, right, down,
            // left and up, that close on themselves.
            if (row == 0 || !in(row - 1, column)) {
                add(row, column, RIGHT);
            }
            if (column + 1 == count || !in(row, column + 1)) {
                add(row, column + 1, DOWN);
            }
            if (row + 1 == count || !in(row + 1, column)) {
                add(row + 1, column + 1, LEFT);
            }
            if (column == 0 || !in(row, column - 1)) {
                add(row + 1, column, UP);
            }
        }
    }

    std::vector<Outline> outlines;
    std::vector<std::pair<std::size_t, Direction>> steps;
    for (std::size_t start = 0; start < leaving.size(); ++start) {
        while (leaving[start] != 0) {
            steps.clear();
            std::size_t point = start;
            auto direction = static_cast<Direction>(std::countr_zero(leaving[start]));
            do {
                // Clearing the bit uses up the edge, so no later loop can take it again and the
                // outer search comes to an end.
                leaving[point] &= static_cast<std::uint8_t>(~(1U << direction));
                steps.emplace_back(point, direction);
                const auto row = static_cast<std::ptrdiff_t>(point / side) + ROW_STEP[direction];
                const auto column =
                    static_cast<std::ptrdiff_t>(point % side) + COLUMN_STEP[direction];
                point = static_cast<std::size_t>(row) * side + static_cast<std::size_t>(column);
                if (point == start) {
                    break;
                }
                // At a point where two cells meet only at their corners, turning right keeps
                // them apart; elsewhere only one way leads on.
                const std::uint8_t ways = leaving[point];
                // Right, straight on, then left: 3 is one step back modulo 4. Coming down (1), a
                // right turn gives 2, left on screen.
                for (const int turn : {1, 0, 3}) {
                    const auto next = static_cast<Direction>((direction + turn) % 4);
                    if ((ways & (1U << next)) != 0) {
                        direction = next;
                        break;
                    }
                }
            } while (true);
            Outline outline;
            for (std::size_t i = 0; i < steps.size(); ++i) {
                // Only points where the direction changes are kept, so straight runs collapse: two
                // cells side by side give 4 corners, not 6. The first step is compared with the
                // last, since the loop is closed.
                const Direction before = steps[(i + steps.size() - 1) % steps.size()].second;
                if (before != steps[i].second) {
                    const std::size_t at = steps[i].first;
                    // The point number splits into column and row, stored as x, then y.
                    outline.push_back({lines[at % side], lines[at / side]});
                }
            }
            outlines.push_back(std::move(outline));
        }
    }
    return outlines;
}

TracedPattern trace_cells(const Field& field, std::size_t cells, std::span<const double> edges,
                          const Palette& palette) {
    if (palette.empty() || edges.size() != palette.size() + 1) {
        throw std::invalid_argument("a pattern of " + std::to_string(palette.size()) +
                                    " colours needs " + std::to_string(palette.size() + 1) +
                                    " band edges, got " + std::to_string(edges.size()));
    }
    const std::vector<int> bands = cell_bands(field, cells, edges);
    std::vector<double> lines(cells + 1);
    for (std::size_t c = 0; c <= cells; ++c) {
        lines[c] = static_cast<double>(cell_start(c, cells, field.size));
    }
    TracedPattern pattern{field.size, palette, {}};
    std::vector<std::uint8_t> inside(bands.size());
    // Region k holds the cells of band k or higher, so each region contains the next. Bands 0, 2,
    // 1 give 0, 1, 1 for k = 1 and 0, 1, 0 for k = 2. Band 0 gets no region.
    for (std::size_t k = 1; k < palette.size(); ++k) {
        for (std::size_t i = 0; i < bands.size(); ++i) {
            inside[i] = static_cast<std::uint8_t>(bands[i] >= static_cast<int>(k));
        }
        // A region without cells is still added, with no outlines, so that entry k - 1 keeps
        // belonging to band k.
        pattern.regions.push_back(trace_cell_region(cells, inside, lines));
    }
    return pattern;
}

}  // namespace tessvane
