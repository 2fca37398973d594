// SPDX-License-Identifier: GPL-3.0-or-later
#include "extremes.hpp"

#include "vector_clones.hpp"

namespace tessvane {

namespace {

// Folds a run of doubles into a running least and greatest: whole blocks of LANES go through
// separate lanes, the remainder through the caller's pair, and the lanes are merged into that pair
// last.
constexpr std::size_t LANES = 8;

TESSVANE_VECTOR_CLONES
void take_in_lanes(const double* values, std::size_t count, double& low, double& high) {
    double lows[LANES];
    double highs[LANES];
    // Each lane starts from the caller's extremes, so lanes that met no values merge back without
    // effect.
    for (std::size_t lane = 0; lane < LANES; ++lane) {
        lows[lane] = low;
        highs[lane] = high;
    }
    std::size_t i = 0;
    // With count 19, i stops at 16 and the next loop takes the last 3.
    for (; i + LANES <= count; i += LANES) {
        for (std::size_t lane = 0; lane < LANES; ++lane) {
            const double value = values[i + lane];
            lows[lane] = value < lows[lane] ? value : lows[lane];
            highs[lane] = value > highs[lane] ? value : highs[lane];
        }
    }
    for (; i < count; ++i) {
        low = values[i] < low ? values[i] : low;
        high = values[i] > high ? values[i] : high;
    }
    for (std::size_t lane = 0; lane < LANES; ++lane) {
        low = lows[lane] < low ? lows[lane] : low;
        high = highs[lane] > high ? highs[lane] : high;
    }
}

}  // namespace

void Extremes::take_in(const double* values, std::size_t count) {
    take_in_lanes(values, count, low, high);
}

}  // namespace tessvane
