// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <limits>

namespace tessvane {

/// The least and the greatest of some values. NaN is passed over, as every comparison with it
/// is false: a set of NaN has low > high.
struct Extremes {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();

    /// Takes in `count` values from `values`. Several running extremes are kept side by side,
    /// which the processor compares at once, instead of one chain in which every comparison
    /// waits for the one before: the least and greatest of the same values all the same.
    void take_in(const double* values, std::size_t count);

    void take_in(const Extremes& other) {
        low = other.low < low ? other.low : low;
        high = other.high > high ? other.high : high;
    }
};

}  // namespace tessvane
