// SPDX-License-Identifier: GPL-3.0-or-later
#include "cell_outlines.hpp"

#include <array>
#include <stdexcept>
#include <string>
#include <utility>

#include "cells.hpp"

namespace tessvane {

namespace {

/// Directions along the grid lines, in clockwise order on screen (y down), so that d + 1 turns
/// right.
enum Direction : std::uint8_t { RIGHT, DOWN, LEFT, UP };
// Both step tables are indexed by Direction, so their entries must stay in the enum's order: DOWN
// is column +0, row +1.
constexpr std::array<int, 4> COLUMN_STEP = {1, 0, -1, 0};
constexpr std::array<int, 4> ROW_STEP = {0, 1, 0, -1};

}  // namespace

std::vector<Outline> trace_cell_region(std::size_t count, std::span<const std::uint8_t> inside,
                                       std::span<const double> lines) {
    // A count of 0 with a single line passes and gives no outlines.
    if (inside.size() != count * count || lines.size() != count + 1) {
        throw std::invalid_argument("a grid of " + std::to_string(count) + " x " +
                                    std::to_string(count) + " cells needs as many entries and " +
                                    std::to_string(count + 1) + " lines");
    }
    // Points are numbered row * side + column, one more each way than the cells.
    const std::size_t side = count + 1;
    const auto in = [&](std::size_t row, std::size_t column) {
        return inside[row * count + column] != 0;
    };
    // The boundary as directed edges between grid points, the region on their right: one bit per
    // direction leaving each point.
    std::vector<std::uint8_t> leaving(side * side, 0);
    // Bits are OR-ed in because two edges leave a point where two inside cells touch only at a
    // corner.
    const auto add = [&](std::size_t row, std::size_t column, Direction direction) {
        leaving[row * side + column] |= static_cast<std::uint8_t>(1U << direction);
    };
    // Each side of an inside cell that faces an outside cell or the grid's border becomes one
    // edge, clockwise round the cell. As many edges therefore arrive at a point as leave it, which
    // is why every walk below closes. A lone cell with count 1 gives points 0, 1, 3, 2 and back to
    // 0.
    for (std::size_t row = 0; row < count; ++row) {
        for (std::size_t column = 0; column < count; ++column) {
            if (!in(row, column)) {
                continue;
            }
            // The border test comes first, as row - 1 would wrap around at row 0.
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
    // Scanning in point order makes each outline start at its topmost, then leftmost point. No
    // edge can arrive there from above or from the left, so it is a corner with a single way out.
    for (std::size_t start = 0; start < leaving.size(); ++start) {
        while (leaving[start] != 0) {
            steps.clear();
            std::size_t point = start;
            auto direction = static_cast<Direction>(std::countr_zero(leaving[start]));
            do {
                // Clearing the edge as it is walked puts it in exactly one outline and lets the
                // outer loop end.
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
                // Right, straight on, then left: 3 stands for -1 modulo 4, so from UP (3) a right
                // turn gives 4 % 4 = RIGHT.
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
                // Adding steps.size() before subtracting 1 makes the first step compare with the
                // last, so a corner at the start is found too.
                const Direction before = steps[(i + steps.size() - 1) % steps.size()].second;
                if (before != steps[i].second) {
                    const std::size_t at = steps[i].first;
                    // The column gives x and the row y; points passed straight through are
                    // dropped.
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
    // The regions nest: with three colours a cell of band 2 is in both regions, one of band 1 only
    // in the first, and one of band 0 in neither. A single colour gives no regions.
    for (std::size_t k = 1; k < palette.size(); ++k) {
        for (std::size_t i = 0; i < bands.size(); ++i) {
            // Every entry is rewritten for each k, so the buffer can be reused.
            inside[i] = static_cast<std::uint8_t>(bands[i] >= static_cast<int>(k));
        }
        pattern.regions.push_back(trace_cell_region(cells, inside, lines));
    }
    return pattern;
}
}  // namespace tessvane
