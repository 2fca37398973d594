// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>

namespace tessvane {

// Draws from the generator's own output, which the standard fixes, rather than through
// std::uniform_*_distribution, whose results differ between standard libraries: a trial seed
// must give the same trial, and the same bootstrap intervals, everywhere.

/// An index below `count` (at least 1), every one equally likely.
inline std::size_t draw_index(std::mt19937_64& generator, std::size_t count) {
    // Draws at or past the last whole multiple of `count` are drawn again.
    const std::uint64_t limit = generator.max() - generator.max() % count;
    std::uint64_t draw = generator();
    while (draw >= limit) {
        draw = generator();
    }
    return static_cast<std::size_t>(draw % count);
}

/// A real in [0, 1) from the top 53 bits of one draw.
inline double draw_unit(std::mt19937_64& generator) {
    return static_cast<double>(generator() >> 11) * 0x1.0p-53;
}

}  // namespace tessvane
