// SPDX-License-Identifier: GPL-3.0-or-later
#include "mersenne_twister.hpp"

#include <algorithm>

#include "vector_clones.hpp"

namespace tessvane {

namespace {

// Produces the MT19937 sequence in blocks: seeding fills the state and marks the outputs as used
// up, the next draw twists the state in place and tempers it into the output block, and draws then
// advance one position through that block. Single and bulk draws share this position, so mixing
// them keeps the sequence.
constexpr std::size_t N = 624;
constexpr std::size_t M = 397;
constexpr std::uint32_t MATRIX_A = 0x9908b0dfU;
constexpr std::uint32_t UPPER_MASK = 0x80000000U;
constexpr std::uint32_t LOWER_MASK = 0x7fffffffU;

constexpr std::uint32_t twist(std::uint32_t upper, std::uint32_t lower, std::uint32_t far) {
    const std::uint32_t y = (upper & UPPER_MASK) | (lower & LOWER_MASK);
    // Branch-free form of "xor MATRIX_A when the low bit is set", so the loops vectorise.
    return far ^ (y >> 1U) ^ (MATRIX_A & (0U - (y & 1U)));
}

constexpr std::uint32_t temper(std::uint32_t y) {
    y ^= y >> 11U;
    y ^= (y << 7U) & 0x9d2c5680U;
    y ^= (y << 15U) & 0xefc60000U;
    y ^= y >> 18U;
    return y;
}

TESSVANE_VECTOR_CLONES
void twist_and_temper(std::uint32_t* state, std::uint32_t* outputs) {
    std::size_t i = 0;
    // Must run upwards in place: state[i + 1] still has to hold its old word here.
    for (; i < N - M; ++i) {
        state[i] = twist(state[i], state[i + 1], state[i + M]);
    }
    // From i = 227 the far word wraps round to state[i - 227], already replaced in this pass, as
    // the recurrence requires.
    for (; i < N - 1; ++i) {
        state[i] = twist(state[i], state[i + 1], state[i + M - N]);
    }
    state[N - 1] = twist(state[N - 1], state[0], state[M - 1]);
    // Tempered words go to a separate block because the next twist needs the untempered state.
    for (std::size_t k = 0; k < N; ++k) {
        outputs[k] = temper(state[k]);
    }
}

TESSVANE_VECTOR_CLONES
void combine_pairs(const std::uint32_t* outputs, double* target, std::size_t pairs) {
    for (std::size_t p = 0; p < pairs; ++p) {
        target[p] = MersenneTwister::combine(outputs[2 * p], outputs[2 * p + 1]);
    }
}

}  // namespace

MersenneTwister::MersenneTwister(std::uint32_t seed) { seed_genrand(seed); }

void MersenneTwister::seed_genrand(std::uint32_t seed) {
    state_[0] = seed;
    for (std::uint32_t i = 1; i < N; ++i) {
        state_[i] = 1812433253U * (state_[i - 1] ^ (state_[i - 1] >> 30U)) + i;
    }
    // Without this, draws after reseeding would still serve outputs of the old state.
    position_ = N;
}

void MersenneTwister::seed_by_array(std::span<const std::uint32_t> key) {
    seed_genrand(19650218U);
    std::uint32_t i = 1;
    std::uint32_t j = 0;
    const auto key_length = static_cast<std::uint32_t>(key.size());
    // Takes enough steps to mix in every key word at least once; a shorter key is repeated.
    for (std::size_t k = std::max<std::size_t>(N, key.size()); k > 0; --k) {
        state_[i] =
            (state_[i] ^ ((state_[i - 1] ^ (state_[i - 1] >> 30U)) * 1664525U)) + key[j] + j;
        ++i;
        ++j;
        // The next step reads state_[i - 1] with i back at 1, so the last word is copied to the
        // front.
        if (i >= N) {
            state_[0] = state_[N - 1];
            i = 1;
        }
        if (j >= key_length) {
            j = 0;
        }
    }
    // Carries on from the i left above: 2 after 624 steps.
    for (std::size_t k = N - 1; k > 0; --k) {
        state_[i] = (state_[i] ^ ((state_[i - 1] ^ (state_[i - 1] >> 30U)) * 1566083941U)) - i;
        ++i;
        if (i >= N) {
            state_[0] = state_[N - 1];
            i = 1;
        }
    }
    // Keeps the state from being all zeros, which twisting would never leave.
    state_[0] = 0x80000000U;
    position_ = N;
}

void MersenneTwister::refill() {
    twist_and_temper(state_.data(), outputs_.data());
    position_ = 0;
}

void MersenneTwister::fill_reals(std::span<double> out) {
    std::size_t done = 0;
    const std::size_t total = out.size();
    // Consume whole pairs straight from the output block; a pair that straddles two blocks goes
    // through next_real().
    while (done < total) {
        if (position_ == N) {
            refill();
        }
        // At position_ 623 one output is left, so pairs is 0 and next_real() joins it to the first
        // of the next block.
        const std::size_t pairs = std::min((N - position_) / 2, total - done);
        if (pairs == 0) {
            out[done++] = next_real();
            continue;
        }
        combine_pairs(outputs_.data() + position_, out.data() + done, pairs);
        position_ += 2 * pairs;
        done += pairs;
    }
}

}  // namespace tessvane
