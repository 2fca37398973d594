// SPDX-License-Identifier: GPL-3.0-or-later
#include "min_feature.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <queue>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bands.hpp"

namespace tessvane {

namespace {

constexpr int NO_BAND = -1;

/// A stretch of one band within a row: patterns have long stretches, so labelling runs rather
/// than pixels touches each pixel once, to find the runs, and little else.
struct Run {
    std::uint32_t begin;
    std::uint32_t end;
    int band;
};

/// Two patches meeting along `length` pixel sides.
struct Contact {
    std::uint32_t first;
    std::uint32_t second;
    std::uint32_t length;
};

/// The runs of every row, row by row, and where each row's runs start (one more entry than rows).
struct RunRows {
    std::vector<Run> runs;
    std::vector<std::size_t> row_start;
};

RunRows find_runs(WorkerPool& workers, const Field& field, std::span<const double> edges) {
    const std::size_t size = field.size;
    const BandLookup lookup(edges);
    const std::size_t slices = workers.size();
    std::vector<std::vector<Run>> by_slice(slices);
    std::vector<std::size_t> row_count(size, 0);
    workers.slices(size, 64, slices, [&](std::size_t begin, std::size_t end, std::size_t slice) {
        std::vector<Run>& runs = by_slice[slice];
        for (std::size_t row = begin; row < end; ++row) {
            const double* values = field.values.data() + row * size;
            const std::size_t before = runs.size();
            int band = lookup.band_of(values[0]);
            std::uint32_t start = 0;
            for (std::size_t column = 1; column < size; ++column) {
                const int here = lookup.band_of(values[column]);
                if (here != band) {
                    runs.push_back({start, static_cast<std::uint32_t>(column), band});
                    start = static_cast<std::uint32_t>(column);
                    band = here;
                }
            }
            runs.push_back({start, static_cast<std::uint32_t>(size), band});
            row_count[row] = runs.size() - before;
        }
    });
    RunRows rows;
    rows.row_start.assign(size + 1, 0);
    for (std::size_t row = 0; row < size; ++row) {
        rows.row_start[row + 1] = rows.row_start[row] + row_count[row];
    }
    rows.runs.reserve(rows.row_start[size]);
    // Slices are numbered in the order of their rows, so joining their lists keeps that order.
    for (const std::vector<Run>& runs : by_slice) {
        rows.runs.insert(rows.runs.end(), runs.begin(), runs.end());
    }
    return rows;
}

class DisjointSets {
public:
    explicit DisjointSets(std::size_t count) : parent_(count) {
        for (std::size_t i = 0; i < count; ++i) {
            parent_[i] = static_cast<std::uint32_t>(i);
        }
    }

    std::uint32_t find(std::uint32_t item) {
        while (parent_[item] != item) {
            parent_[item] = parent_[parent_[item]];  // path halving
            item = parent_[item];
        }
        return item;
    }

    /// Joins the sets of `a` and `b` under `root`, which must be one of their roots.
    void join_under(std::uint32_t root, std::uint32_t other) { parent_[other] = root; }

private:
    std::vector<std::uint32_t> parent_;
};

/// Every patch: its pixels, band and neighbours, indexed by a run of it (its root).
struct Patches {
    DisjointSets sets;
    std::vector<std::size_t> area;
    std::vector<int> band;
    /// Neighbour runs (any run of the neighbour patch) and contact lengths; entries may repeat a
    /// patch or, after merges, name the patch itself.
    std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> neighbours;
};

/// Joins the runs of one band that touch, and lists where runs of different bands meet.
Patches label_patches(const RunRows& rows, std::size_t size, Tiling tiling) {
    const std::vector<Run>& runs = rows.runs;
    Patches patches{DisjointSets(runs.size()), {}, {}, {}};
    std::vector<Contact> contacts;
    const auto join = [&](std::uint32_t a, std::uint32_t b) {
        const std::uint32_t ra = patches.sets.find(a);
        const std::uint32_t rb = patches.sets.find(b);
        if (ra != rb) {
            patches.sets.join_under(std::min(ra, rb), std::max(ra, rb));
        }
    };
    const auto meet = [&](std::size_t a, std::size_t b, std::uint32_t length) {
        if (runs[a].band == runs[b].band) {
            join(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b));
        } else {
            contacts.push_back(
                {static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b), length});
        }
    };
    const auto meet_rows = [&](std::size_t upper, std::size_t lower) {
        std::size_t i = rows.row_start[upper];
        std::size_t j = rows.row_start[lower];
        const std::size_t i_end = rows.row_start[upper + 1];
        const std::size_t j_end = rows.row_start[lower + 1];
        while (i < i_end && j < j_end) {
            const std::uint32_t from = std::max(runs[i].begin, runs[j].begin);
            const std::uint32_t to = std::min(runs[i].end, runs[j].end);
            meet(i, j, to - from);
            if (runs[i].end < runs[j].end) {
                ++i;
            } else if (runs[j].end < runs[i].end) {
                ++j;
            } else {
                ++i;
                ++j;
            }
        }
    };
    for (std::size_t row = 0; row < size; ++row) {
        const std::size_t first = rows.row_start[row];
        const std::size_t last = rows.row_start[row + 1] - 1;
        for (std::size_t r = first; r < last; ++r) {
            meet(r, r + 1, 1);
        }
        if (tiling == Tiling::seamless && last > first) {
            meet(last, first, 1);
        }
        if (row > 0) {
            meet_rows(row - 1, row);
        }
    }
    if (tiling == Tiling::seamless && size > 1) {
        meet_rows(size - 1, 0);
    }

    patches.area.assign(runs.size(), 0);
    patches.band.assign(runs.size(), NO_BAND);
    patches.neighbours.resize(runs.size());
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::uint32_t root = patches.sets.find(static_cast<std::uint32_t>(r));
        patches.area[root] += runs[r].end - runs[r].begin;
        patches.band[root] = runs[r].band;
    }
    for (const Contact& contact : contacts) {
        const std::uint32_t a = patches.sets.find(contact.first);
        const std::uint32_t b = patches.sets.find(contact.second);
        patches.neighbours[a].emplace_back(b, contact.length);
        patches.neighbours[b].emplace_back(a, contact.length);
    }
    return patches;
}

/// The value at the middle of band `band`'s range, or a value of the band where the middle
/// rounds onto the next edge.
double value_in_band(std::span<const double> edges, int band) {
    const auto b = static_cast<std::size_t>(band);
    const double middle = edges[b] + (edges[b + 1] - edges[b]) / 2.0;
    return BandLookup(edges).band_of(middle) == band ? middle : edges[b];
}

}  // namespace

std::size_t remove_small_patches(Field& field, std::span<const double> edges, double min_area,
                                 Tiling tiling) {
    WorkerPool alone(1);
    return remove_small_patches(alone, field, edges, min_area, tiling);
}

std::size_t remove_small_patches(WorkerPool& workers, Field& field, std::span<const double> edges,
                                 double min_area, Tiling tiling) {
    if (!(min_area >= 0.0)) {
        throw std::invalid_argument("the minimum feature must be at least 0 pixels");
    }
    if (edges.size() < 2) {
        throw std::invalid_argument("removing small patches needs at least one band");
    }
    if (field.size == 0 || min_area <= 1.0) {
        return 0;
    }
    const RunRows rows = find_runs(workers, field, edges);
    Patches patches = label_patches(rows, field.size, tiling);
    const std::size_t band_count = edges.size() - 1;

    using Entry = std::pair<std::size_t, std::uint32_t>;  // area, root
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> smallest;
    const auto is_small = [&](std::uint32_t root) {
        return patches.band[root] != NO_BAND && static_cast<double>(patches.area[root]) < min_area;
    };
    for (std::uint32_t r = 0; r < rows.runs.size(); ++r) {
        if (patches.sets.find(r) == r && is_small(r)) {
            smallest.emplace(patches.area[r], r);
        }
    }
    std::vector<double> touching(band_count);
    std::vector<std::uint32_t> joined;
    while (!smallest.empty()) {
        const auto [area, patch] = smallest.top();
        smallest.pop();
        if (patches.sets.find(patch) != patch || patches.area[patch] != area) {
            continue;  // merged or grown since it was queued
        }
        std::fill(touching.begin(), touching.end(), 0.0);
        auto& around = patches.neighbours[patch];
        for (auto& [neighbour, length] : around) {
            neighbour = patches.sets.find(neighbour);
            if (neighbour != patch && patches.band[neighbour] != NO_BAND) {
                touching[static_cast<std::size_t>(patches.band[neighbour])] += length;
            }
        }
        const auto most = std::max_element(touching.begin(), touching.end());
        if (*most == 0.0) {
            continue;  // nothing to join
        }
        const int band = static_cast<int>(most - touching.begin());
        // The patch joins every neighbour of that band; the largest of them keeps its root, so
        // that a big patch's long neighbour list is never copied.
        joined.assign(1, patch);
        for (const auto& [neighbour, length] : around) {
            if (neighbour != patch && patches.band[neighbour] == band &&
                std::find(joined.begin(), joined.end(), neighbour) == joined.end()) {
                joined.push_back(neighbour);
            }
        }
        const std::uint32_t root = *std::max_element(
            joined.begin() + 1, joined.end(),
            [&](std::uint32_t a, std::uint32_t b) { return patches.area[a] < patches.area[b]; });
        patches.band[patch] = band;
        for (const std::uint32_t other : joined) {
            if (other == root) {
                continue;
            }
            patches.sets.join_under(root, other);
            patches.area[root] += patches.area[other];
            auto& into = patches.neighbours[root];
            auto& from = patches.neighbours[other];
            into.insert(into.end(), from.begin(), from.end());
            from = {};
        }
        if (is_small(root)) {
            smallest.emplace(patches.area[root], root);
        }
    }

    std::vector<double> band_value(band_count);
    for (std::size_t b = 0; b < band_count; ++b) {
        band_value[b] = value_in_band(edges, static_cast<int>(b));
    }
    std::size_t changed = 0;
    for (std::size_t row = 0; row < field.size; ++row) {
        for (std::size_t r = rows.row_start[row]; r < rows.row_start[row + 1]; ++r) {
            const Run& run = rows.runs[r];
            const int band = patches.band[patches.sets.find(static_cast<std::uint32_t>(r))];
            if (band == run.band) {
                continue;
            }
            double* values = field.values.data() + row * field.size;
            std::fill(values + run.begin, values + run.end,
                      band_value[static_cast<std::size_t>(band)]);
            changed += run.end - run.begin;
        }
    }
    return changed;
}

}  // namespace tessvane
