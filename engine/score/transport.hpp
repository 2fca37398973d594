// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>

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

}  // namespace tessvane
