// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tessvane {

/// The 32-bit Mersenne Twister (MT19937) with both reference seedings.
///
/// Outputs are produced a block of 624 at a time, so that bulk draws (`fill_reals`) run as tight
/// loops; the sequence is exactly the reference one whichever way it is consumed.
class MersenneTwister {
public:
    /// Seeds with the reference `init_genrand(seed)`.
    explicit MersenneTwister(std::uint32_t seed = 5489U);

    /// Reinitialises with the reference `init_genrand(seed)`.
    void seed_genrand(std::uint32_t seed);

    /// Reinitialises with the reference `init_by_array(key)`; `key` must not be empty.
    void seed_by_array(std::span<const std::uint32_t> key);

    /// The next 32-bit output.
    std::uint32_t next_u32() {
        if (position_ == STATE_SIZE) {
            refill();
        }
        return outputs_[position_++];
    }

    /// The next real in [0, 1) with 53 random bits, formed from two consecutive outputs x, y as
    /// ((x >> 5) * 2^26 + (y >> 6)) / 2^53.
    double next_real() {
        const std::uint32_t x = next_u32();
        const std::uint32_t y = next_u32();
        return combine(x, y);
    }

    /// Fills `out` with consecutive `next_real()` values.
    void fill_reals(std::span<double> out);

    static constexpr double combine(std::uint32_t x, std::uint32_t y) {
        // Through signed integers, which the shifts leave in range: vector units convert those
        // to doubles in one instruction, unsigned ones in several.
        return (static_cast<double>(static_cast<std::int32_t>(x >> 5U)) * 67108864.0 +
                static_cast<double>(static_cast<std::int32_t>(y >> 6U))) *
               (1.0 / 9007199254740992.0);
    }

private:
    static constexpr std::size_t STATE_SIZE = 624;

    /// Twists the state and tempers the whole block into `outputs_`.
    void refill();

    std::array<std::uint32_t, STATE_SIZE> state_{};
    std::array<std::uint32_t, STATE_SIZE> outputs_{};
    std::size_t position_ = STATE_SIZE;
};

}  // namespace tessvane
