// SPDX-License-Identifier: GPL-3.0-or-later
#include "bands.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <numeric>
#include <utility>


namespace tessvane {

namespace {

/// Histogram bins over [0, 1]: few enough that the counts stay in the first-level cache (the
/// counting pass is bound by them), and the values of the one bin an edge falls in are few enough
/// for a quick selection.
constexpr std::size_t BINS = std::size_t{1} << 12;

/// The bin of a value in [0, 1]. Monotone in the value (a product with a positive constant rounds
/// monotonically), so every value of a lower bin is smaller than every value of a higher one.
std::size_t bin_of(double value) {
    return std::min(static_cast<std::size_t>(value * static_cast<double>(BINS)), BINS - 1);
}

/// Values per worker below which the passes run on one thread.
constexpr std::size_t MINIMUM_SLICE = std::size_t{1} << 16;

/// Values counted into 32-bit counters before they are added to the totals.
constexpr std::size_t FLUSH_EVERY = std::size_t{1} << 31;

bool in_unit_range(double value) { return value >= 0.0 && value <= 1.0; }

}  // namespace

BandEdges equal_edges(std::size_t band_count) {
    // k * (1/n) rather than k / n: the two differ in the last place for some k and n, and a value
    // on such a boundary would change band against the reference renders.
    BandEdges edges(band_count + 1, 0.0);
    if (band_count == 0) {
        return edges;
    }
    const double width = 1.0 / static_cast<double>(band_count);
    for (std::size_t k = 0; k < band_count; ++k) {
        edges[k] = static_cast<double>(k) * width;
    }
    edges[band_count] = 1.0;
    return edges;
}

std::vector<double> shares_in_use(std::span<const double> shares, std::size_t band_count) {
    if (shares.empty()) {
        return {};
    }
    // Shares near the largest double would add up to infinity, and the bands' edges with it. Such
    // shares are scaled by a power of two first, which keeps every ratio between them exact;
    // shares that can be added as they are stay as they are.
    const double largest = *std::max_element(shares.begin(), shares.end());
    const double room = std::numeric_limits<double>::max() /
                        static_cast<double>(std::max(shares.size(), band_count) + 1);
    const double scale = largest > room ? std::ldexp(1.0, -std::ilogb(largest) - 1) : 1.0;
    double sum = 0.0;
    for (const double share : shares) {
        sum += share * scale;
    }
    std::vector<double> weights(band_count, sum / static_cast<double>(shares.size()));
    for (std::size_t i = 0; i < std::min(shares.size(), band_count); ++i) {
        weights[i] = shares[i] * scale;
    }
    return weights;
}

BandEdges band_edges(std::span<const double> values, std::size_t band_count,
                     std::span<const double> shares) {
    WorkerPool alone(1);
    return band_edges(alone, values, band_count, shares);
}

BandEdges band_edges(WorkerPool& pool, std::span<const double> values, std::size_t band_count,
                     std::span<const double> shares) {
    if (shares.empty() || band_count < 2) {
        return equal_edges(band_count);
    }
    // counts[b] becomes the number of values in bins below b. Each worker counts its slice in
    // 32-bit counters that fit the first-level cache, flushed before they could overflow.
    std::vector<std::size_t> counts(BINS + 1, 0);
    std::mutex merge;
    pool.slices(values.size(), MINIMUM_SLICE,
                    [&](std::size_t begin, std::size_t end, std::size_t) {
                        std::vector<std::uint32_t> local(BINS, 0);
                        std::vector<std::size_t> total(BINS, 0);
                        for (std::size_t chunk = begin; chunk < end; chunk += FLUSH_EVERY) {
                            const std::size_t chunk_end = std::min(end, chunk + FLUSH_EVERY);
                            for (std::size_t i = chunk; i < chunk_end; ++i) {
                                const double value = values[i];
                                if (in_unit_range(value)) {
                                    ++local[bin_of(value)];
                                }
                            }
                            for (std::size_t b = 0; b < BINS; ++b) {
                                total[b] += std::exchange(local[b], 0U);
                            }
                        }
                        const std::lock_guard lock(merge);
                        for (std::size_t b = 0; b < BINS; ++b) {
                            counts[b + 1] += total[b];
                        }
                    });
    std::partial_sum(counts.begin(), counts.end(), counts.begin());
    const std::size_t value_count = counts[BINS];
    if (value_count == 0) {
        return equal_edges(band_count);
    }

    const std::vector<double> weights = shares_in_use(shares, band_count);
    const double weight_sum = std::accumulate(weights.begin(), weights.end(), 0.0);
    BandEdges edges(band_count + 1, 1.0);
    edges[0] = 0.0;

    // The rank of each inner edge, and the bin that rank falls in.
    struct Cut {
        std::size_t edge;
        std::size_t bin;
        std::size_t rank_in_bin;
    };
    std::vector<Cut> cuts;
    std::vector<std::int32_t> slot_of_bin(BINS, -1);
    std::size_t slots = 0;
    double below = 0.0;
    for (std::size_t k = 1; k < band_count; ++k) {
        below += weights[k - 1];
        const double wanted = std::round(static_cast<double>(value_count) * (below / weight_sum));
        const auto rank = std::min(static_cast<std::size_t>(wanted), value_count);
        if (rank == value_count) {
            continue;  // stays 1
        }
        // The last bin whose values start at or below `rank`.
        const auto past = std::upper_bound(counts.begin(), counts.end(), rank);
        const auto bin = static_cast<std::size_t>(past - counts.begin()) - 1;
        cuts.push_back({k, bin, rank - counts[bin]});
        if (slot_of_bin[bin] < 0) {
            slot_of_bin[bin] = static_cast<std::int32_t>(slots++);
        }
    }

    // Gather the values of the bins that hold a cut, each worker into its own lists.
    const std::size_t workers = pool.size();
    std::vector<std::vector<std::vector<double>>> gathered_by_worker(
        workers, std::vector<std::vector<double>>(slots));
    pool.slices(values.size(), MINIMUM_SLICE, workers,
                    [&](std::size_t begin, std::size_t end, std::size_t worker) {
                        auto& gathered = gathered_by_worker[worker];
                        for (std::size_t i = begin; i < end; ++i) {
                            const double value = values[i];
                            if (in_unit_range(value)) {
                                const std::int32_t slot = slot_of_bin[bin_of(value)];
                                if (slot >= 0) {
                                    gathered[static_cast<std::size_t>(slot)].push_back(value);
                                }
                            }
                        }
                    });
    std::vector<std::vector<double>> gathered(slots);
    for (auto& by_worker : gathered_by_worker) {
        for (std::size_t slot = 0; slot < slots; ++slot) {
            gathered[slot].insert(gathered[slot].end(), by_worker[slot].begin(),
                                  by_worker[slot].end());
        }
    }
    // Selection finds the value of a rank whatever order the workers delivered the bin in.
    for (const Cut& cut : cuts) {
        auto& bin_values = gathered[static_cast<std::size_t>(slot_of_bin[cut.bin])];
        const auto nth = bin_values.begin() + static_cast<std::ptrdiff_t>(cut.rank_in_bin);
        std::nth_element(bin_values.begin(), nth, bin_values.end());
        edges[cut.edge] = *nth;
    }
    return edges;
}

BandLookup::BandLookup(std::span<const double> edges) : lowest_(1.0), highest_(0.0) {
    // With no bands the range stays empty (1 <= v <= 0 never holds), so nothing is painted.
    if (edges.size() >= 2) {
        lowest_ = edges.front();
        highest_ = edges.back();
        inner_.assign(edges.begin() + 1, edges.end() - 1);
    }
}

int BandLookup::count_inner_edges_up_to(double value) const {
    return static_cast<int>(std::upper_bound(inner_.begin(), inner_.end(), value) - inner_.begin());
}

}  // namespace tessvane
