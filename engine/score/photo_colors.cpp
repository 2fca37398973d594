// SPDX-License-Identifier: GPL-3.0-or-later
#include "photo_colors.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>

#include "oklab.hpp"

namespace tessvane {

namespace {

/// Five bits a channel: cells small enough (8 levels a side) that clustering cells instead of
/// pixels loses nothing visible, few enough (32768) that k-means on them is quick.
constexpr std::size_t CELL_BITS = 5;
constexpr std::size_t CELLS = std::size_t{1} << (3 * CELL_BITS);

/// Lloyd iterations at most; clusters of a photo settle long before.
constexpr int MAX_ITERATIONS = 100;

using Lab = Oklab;

/// An occupied histogram cell: its pixels' count and channel sums, and their mean in Oklab.
struct Cell {
    std::uint64_t count = 0;
    std::array<std::uint64_t, 3> sums{};
    Lab lab;
};

std::vector<Cell> occupied_cells(std::span<const std::uint8_t> rgb) {
    std::vector<Cell> grid(CELLS);
    constexpr unsigned SHIFT = 8 - CELL_BITS;
    for (std::size_t p = 0; p + 2 < rgb.size(); p += 3) {
        const std::size_t index = (std::size_t{rgb[p]} >> SHIFT) << (2 * CELL_BITS) |
                                  (std::size_t{rgb[p + 1]} >> SHIFT) << CELL_BITS |
                                  (std::size_t{rgb[p + 2]} >> SHIFT);
        Cell& cell = grid[index];
        ++cell.count;
        cell.sums[0] += rgb[p];
        cell.sums[1] += rgb[p + 1];
        cell.sums[2] += rgb[p + 2];
    }
    std::vector<Cell> cells;
    for (Cell& cell : grid) {
        if (cell.count > 0) {
            const auto n = static_cast<double>(cell.count);
            cell.lab = oklab_from_srgb(static_cast<double>(cell.sums[0]) / n,
                                       static_cast<double>(cell.sums[1]) / n,
                                       static_cast<double>(cell.sums[2]) / n);
            cells.push_back(cell);
        }
    }
    return cells;
}

/// The weighted Oklab mean of each cluster; clusters without cells keep their centre.
void update_centres(const std::vector<Cell>& cells, const std::vector<std::size_t>& cluster_of,
                    std::vector<Lab>& centres) {
    std::vector<Lab> sums(centres.size());
    std::vector<double> weights(centres.size(), 0.0);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::size_t k = cluster_of[i];
        const auto w = static_cast<double>(cells[i].count);
        sums[k].l += w * cells[i].lab.l;
        sums[k].a += w * cells[i].lab.a;
        sums[k].b += w * cells[i].lab.b;
        weights[k] += w;
    }
    for (std::size_t k = 0; k < centres.size(); ++k) {
        if (weights[k] > 0.0) {
            centres[k] = {sums[k].l / weights[k], sums[k].a / weights[k], sums[k].b / weights[k]};
        }
    }
}

/// Gives every cell its nearest centre (the lowest-numbered on a tie); returns whether any moved.
bool assign(const std::vector<Cell>& cells, const std::vector<Lab>& centres,
            std::vector<std::size_t>& cluster_of) {
    bool moved = false;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        std::size_t best = 0;
        double best_distance = std::numeric_limits<double>::infinity();
        for (std::size_t k = 0; k < centres.size(); ++k) {
            const double d = squared_distance(cells[i].lab, centres[k]);
            if (d < best_distance) {
                best_distance = d;
                best = k;
            }
        }
        moved = moved || cluster_of[i] != best;
        cluster_of[i] = best;
    }
    return moved;
}

/// Moves the centre of each empty cluster onto the cell that its own cluster fits worst (largest
/// weighted squared distance, the first on a tie), taken from a cluster of several cells.
/// Returns whether any centre moved.
bool refill_empty_clusters(const std::vector<Cell>& cells, std::vector<std::size_t>& cluster_of,
                           std::vector<Lab>& centres) {
    bool refilled = false;
    std::vector<std::size_t> sizes(centres.size(), 0);
    for (const std::size_t k : cluster_of) {
        ++sizes[k];
    }
    for (std::size_t empty = 0; empty < centres.size(); ++empty) {
        if (sizes[empty] > 0) {
            continue;
        }
        std::size_t worst = cells.size();
        double worst_cost = -1.0;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (sizes[cluster_of[i]] < 2) {
                continue;
            }
            const double cost = static_cast<double>(cells[i].count) *
                                squared_distance(cells[i].lab, centres[cluster_of[i]]);
            if (cost > worst_cost) {
                worst_cost = cost;
                worst = i;
            }
        }
        if (worst == cells.size()) {
            break;
        }
        --sizes[cluster_of[worst]];
        cluster_of[worst] = empty;
        sizes[empty] = 1;
        centres[empty] = cells[worst].lab;
        refilled = true;
    }
    return refilled;
}

}  // namespace

PhotoColors dominant_colors(std::span<const std::uint8_t> rgb, std::size_t count) {
    const std::vector<Cell> cells = occupied_cells(rgb);
    const std::size_t k_count = std::min(count, cells.size());
    if (k_count == 0) {
        return {};
    }
    const std::uint64_t total =
        std::accumulate(cells.begin(), cells.end(), std::uint64_t{0},
                        [](std::uint64_t sum, const Cell& cell) { return sum + cell.count; });

    // Start from slices of equal weight along lightness: a cell goes to the slice that holds the
    // middle of its weight. Light and dark are what a camouflage pattern is built on, so the
    // start already separates them.
    std::vector<std::size_t> by_lightness(cells.size());
    std::iota(by_lightness.begin(), by_lightness.end(), std::size_t{0});
    std::stable_sort(by_lightness.begin(), by_lightness.end(),
                     [&](std::size_t i, std::size_t j) { return cells[i].lab.l < cells[j].lab.l; });
    std::vector<std::size_t> cluster_of(cells.size(), 0);
    std::uint64_t before = 0;
    for (const std::size_t i : by_lightness) {
        // (before + count / 2) * k / total, in integers: 2^64 is far beyond any picture.
        const std::uint64_t middle_twice = 2 * before + cells[i].count;
        cluster_of[i] = std::min<std::size_t>(
            k_count - 1, static_cast<std::size_t>(middle_twice * k_count / (2 * total)));
        before += cells[i].count;
    }
    std::vector<Lab> centres(k_count);
    update_centres(cells, cluster_of, centres);
    refill_empty_clusters(cells, cluster_of, centres);

    for (int iteration = 0; iteration < MAX_ITERATIONS; ++iteration) {
        update_centres(cells, cluster_of, centres);
        const bool moved = assign(cells, centres, cluster_of);
        const bool refilled = refill_empty_clusters(cells, cluster_of, centres);
        if (!moved && !refilled) {
            break;
        }
    }
    update_centres(cells, cluster_of, centres);

    struct Cluster {
        std::uint64_t count = 0;
        std::array<std::uint64_t, 3> sums{};
        double lightness = 0.0;
    };
    std::vector<Cluster> clusters(k_count);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        Cluster& cluster = clusters[cluster_of[i]];
        cluster.count += cells[i].count;
        for (std::size_t c = 0; c < 3; ++c) {
            cluster.sums[c] += cells[i].sums[c];
        }
    }
    std::vector<std::pair<Color, std::uint64_t>> found;
    std::vector<double> lightness;
    for (std::size_t k = 0; k < k_count; ++k) {
        const Cluster& cluster = clusters[k];
        if (cluster.count == 0) {
            continue;
        }
        const auto mean = [&](std::size_t c) {
            return static_cast<std::uint8_t>((cluster.sums[c] + cluster.count / 2) / cluster.count);
        };
        found.push_back({Color{mean(0), mean(1), mean(2)}, cluster.count});
        lightness.push_back(centres[k].l);
    }
    std::vector<std::size_t> order(found.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t i, std::size_t j) { return lightness[i] < lightness[j]; });

    PhotoColors result;
    for (const std::size_t i : order) {
        result.colors.push_back(found[i].first);
        result.shares.push_back(static_cast<double>(found[i].second) / static_cast<double>(total));
    }
    return result;
}

}  // namespace tessvane
