// SPDX-License-Identifier: GPL-3.0-or-later
#include "general_generator.hpp"

#include <array>
#include <bit>

namespace tessvane {

void GeneralGenerator::seed(std::uint32_t s) {
    const std::array<std::uint32_t, 1> key{s};
    twister_.seed_by_array(key);
}

std::uint32_t GeneralGenerator::integer_below(std::uint32_t n) {
    const int bits = std::bit_width(n);
    for (;;) {
        // A 32-bit shift is undefined in C++, so n >= 2^31 (bits == 32) takes the output whole.
        const std::uint32_t x = next_u32();
        const std::uint32_t r = bits >= 32 ? x : x >> (32 - bits);
        if (r < n) {
            return r;
        }
    }
}

std::int64_t GeneralGenerator::integer_between(std::int64_t a, std::int64_t b) {
    return a + integer_below(static_cast<std::uint32_t>(b - a + 1));
}

double GeneralGenerator::uniform(double a, double b) {
    // Three separately rounded operations: the engine is built with -ffp-contract=off so that no
    // fused multiply-add changes the last bit on machines that have one.
    return a + (b - a) * real();
}

}  // namespace tessvane
