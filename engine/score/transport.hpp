// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "oklab.hpp"

namespace tessvane {

/// A colour and how much of a picture has it (a pixel count, or any whole-number weight).
struct WeightedColor {
    Oklab color;
    std::uint64_t weight = 0;
};

/// The earth mover's distance between two colour distributions: the least mean Oklab distance
/// over which the first distribution's mass must be moved to become the second, each normalised
/// to a total of 1. Solved exactly as a transportation problem, with whole-number masses (each
/// side's weights multiplied by the other side's total) so that no mass is lost to rounding.
///
/// Time grows with the product of the entry counts and with the square of the smaller count: a
/// photo's few thousand histogram cells against a pattern's few colours take milliseconds.
/// Throws std::invalid_argument when either side has no weight, SizeOutOfRange when the product
/// of the totals exceeds 2^62.
double earth_movers_distance(std::span<const WeightedColor> from,
                             std::span<const WeightedColor> to);

/// Mass sent from entry `from` of the first side to entry `to` of the second, as a part of the
/// whole (all flows add up to 1).
struct Flow {
    std::size_t from = 0;
    std::size_t to = 0;
    double share = 0.0;
};

/// An optimal transport between two colour distributions: its cost (the earth mover's distance)
/// and the flows that carry it, in order of (from, to).
struct TransportPlan {
    double distance = 0.0;
    std::vector<Flow> flows;
};

/// The earth mover's distance with the flows that reach it. When both sides hold more than
/// FEW_COLORS entries (two histograms), the problem is solved by LEMON's network simplex on the
/// complete bipartite network, with the distances rounded to multiples of 2^-32 for its integer
/// arithmetic (the flow found is optimal for those; the distance is then taken with the exact
/// distances); otherwise as earth_movers_distance describes. Throws as earth_movers_distance.
TransportPlan transport_plan(std::span<const WeightedColor> from,
                             std::span<const WeightedColor> to);

/// Up to this many entries on one side, transport runs by cheapest paths among that side.
inline constexpr std::size_t FEW_COLORS = 64;

}  // namespace tessvane
