// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "worker_pool.hpp"

namespace tessvane {

/// Band edges: for n bands, n + 1 non-decreasing values from 0 to 1. Band i holds the values v with
/// edges[i] <= v < edges[i + 1]; the last band also takes v == edges[n]. Values outside
/// [edges[0], edges[n]], and NaN, are in no band.
using BandEdges = std::vector<double>;

/// Bands of equal value ranges: edge k is k * (1/n) and the last edge exactly 1, so a value on an
/// inner edge falls in the upper band. No bands gives the single edge 0.
BandEdges equal_edges(std::size_t band_count);

/// The weights of `band_count` bands: shares[i] where given, the mean of the given shares for a
/// band without an entry; entries beyond the count are dropped. Empty when `shares` is. Shares so
/// large that their sum would overflow (1e308, 1e308) are all scaled by one power of two, so that
/// the weights and their sum stay finite in the same ratios.
std::vector<double> shares_in_use(std::span<const double> shares, std::size_t band_count);

/// The edges of `band_count` bands over `values` (the elements of a field in [0, 1]).
///
/// Without shares these are equal_edges. With shares (each positive), inner edge k is the value of
/// rank round(N * (w_0 + ... + w_(k-1)) / (sum of w)) among the N values in [0, 1] (rank 0 the
/// smallest; NaN and values outside are not counted), so that band i covers its share of them.
/// Ties: every value equal to an edge goes to the upper band, like a value on an equal edge, so
/// where many values are equal the band below an edge can come out smaller and the one above
/// larger; nothing is split between bands. A rank of N (the bands above it would get less than
/// half a value) gives the edge 1. With no value in [0, 1] the edges are equal_edges.
/// Costs two passes over `values` (on all workers) and a selection within one histogram bin per
/// edge.
BandEdges band_edges(WorkerPool& workers, std::span<const double> values, std::size_t band_count,
                     std::span<const double> shares);
/// The same on the calling thread.
BandEdges band_edges(std::span<const double> values, std::size_t band_count,
                     std::span<const double> shares);

/// Finds the band of a value for fixed edges.
class BandLookup {
public:
    /// `edges` as described for BandEdges, at least one.
    explicit BandLookup(std::span<const double> edges);

    /// The band holding `value`, or -1 when it is in none.
    int band_of(double value) const {
        if (!(value >= lowest_ && value <= highest_)) {
            return -1;
        }
        if (inner_.size() <= LINEAR_LIMIT) {
            // A branch-free count for the usual few bands.
            int band = 0;
            for (const double edge : inner_) {
                band += static_cast<int>(value >= edge);
            }
            return band;
        }
        return count_inner_edges_up_to(value);
    }

private:
    static constexpr std::size_t LINEAR_LIMIT = 8;
    int count_inner_edges_up_to(double value) const;

    double lowest_;
    double highest_;
    std::vector<double> inner_;
};

}  // namespace tessvane
