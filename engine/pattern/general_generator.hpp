// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "mersenne_twister.hpp"

namespace tessvane {

/// The program-wide random generator: palettes reseed it, and the initial seed, Randomize Seed and
/// the layer weights of every field draw from it. Every result is defined by its successive 32-bit
/// outputs, so a seed yields the same draws on every machine.
class GeneralGenerator {
public:
    /// Seeds with `seed(s)`.
    explicit GeneralGenerator(std::uint32_t s) { seed(s); }

    /// Reinitialises with the reference `init_by_array` on the one-word key {s}.
    void seed(std::uint32_t s);

    std::uint32_t next_u32() { return twister_.next_u32(); }

    /// An integer in [0, n), by rejection on the top k bits of each output, k being the bit length
    /// of n itself (so for a power of two half the tries are rejected). n must be at least 1 and
    /// below 2^32.
    std::uint32_t integer_below(std::uint32_t n);

    /// I(a, b): an integer from a to b inclusive; requires a <= b and b - a < 2^32 - 1.
    std::int64_t integer_between(std::int64_t a, std::int64_t b);

    /// A real in [0, 1) from two consecutive outputs.
    double real() { return twister_.next_real(); }

    /// U(a, b) = a + (b - a) * real(), rounded at each step; may equal b.
    double uniform(double a, double b);

    /// Fisher-Yates from the back: for i = m-1 down to 1, swap items i and integer_below(i + 1).
    template <typename T>
    void shuffle(std::span<T> items) {
        for (std::size_t i = items.size(); i-- > 1;) {
            const std::size_t j = integer_below(static_cast<std::uint32_t>(i + 1));
            std::swap(items[i], items[j]);
        }
    }

private:
    MersenneTwister twister_;
};

}  // namespace tessvane
