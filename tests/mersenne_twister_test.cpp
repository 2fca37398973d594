// SPDX-License-Identifier: GPL-3.0-or-later
#include "mersenne_twister.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "general_generator.hpp"

namespace tessvane {
namespace {

using testing::load_json;

// The reference reals are JSON strings, and get<std::string>() throws if an entry is a bare
// number. The parsed double is compared with EXPECT_EQ, so a result that is off in its last bit
// fails.
double exact_real(const nlohmann::json& text) { return std::stod(text.get<std::string>()); }

TEST(GeneralGenerator, matches_reference_draws_for_each_seed) {
    // Held in a variable: the loop would otherwise walk a document destroyed before its body runs.
    const nlohmann::json fixtures = load_json("generators.json");
    for (const auto& c : fixtures.at("general")) {
        const auto seed = c.at("seed").get<std::uint32_t>();
        SCOPED_TRACE("seed " + std::to_string(seed));

        // Every kind of draw gets a generator of its own: a draw advances the state, and each
        // reference list starts from the freshly seeded position.
        GeneralGenerator raw(seed);
        for (const auto& expected : c.at("raw_u32")) {
            EXPECT_EQ(raw.next_u32(), expected.get<std::uint32_t>());
        }
        GeneralGenerator reals(seed);
        for (const auto& expected : c.at("reals")) {
            EXPECT_EQ(reals.real(), exact_real(expected));
        }
        GeneralGenerator integers(seed);
        for (const auto& expected : c.at("I_0_9999")) {
            EXPECT_EQ(integers.integer_between(0, 9999), expected.get<std::int64_t>());
        }
        GeneralGenerator uniforms(seed);
        for (const auto& expected : c.at("U_07_13")) {
            EXPECT_EQ(uniforms.uniform(0.7, 1.3), exact_real(expected));
        }
        GeneralGenerator shuffler(seed);
        std::array<int, 4> items{25, 90, 160, 220};
        shuffler.shuffle(std::span<int>(items));
        EXPECT_EQ(std::vector<int>(items.begin(), items.end()),
                  c.at("shuffle_25_90_160_220").get<std::vector<int>>());
    }
}

TEST(GeneralGenerator, reseeding_restarts_the_sequence) {
    GeneralGenerator generator(731);
    const std::uint32_t first = generator.next_u32();
    generator.next_u32();
    // Two draws have moved the state on by now, so the next output equals the first only if
    // seeding discards the old position completely.
    generator.seed(731);
    EXPECT_EQ(generator.next_u32(), first);
}

TEST(GeneralGenerator, integer_below_uses_the_bit_length_of_n) {
    // For n = 4 the top 3 bits are taken, so every output whose top bits are 4..7 is rejected and
    // consumed; the result is the top bits of the first output below 4 << 29.
    GeneralGenerator generator(1);
    GeneralGenerator raw(1);
    const std::uint32_t r = generator.integer_below(4);
    std::uint32_t x = raw.next_u32();
    // An output of 0xA0000000 has top bits 5 and is skipped; 0x60000000 has top bits 3 and is the
    // result.
    while ((x >> 29U) >= 4) {
        x = raw.next_u32();
    }
    EXPECT_EQ(r, x >> 29U);
    // Equal results alone would not show how many outputs were used. The next output agrees only
    // if the rejected ones were consumed too, and nothing beyond the accepted one.
    EXPECT_EQ(generator.next_u32(), raw.next_u32());
}

TEST(NoiseGenerator, matches_reference_doubles_for_each_seed) {
    const nlohmann::json fixtures = load_json("generators.json");
    for (const auto& c : fixtures.at("noise")) {
        const auto seed = c.at("seed").get<std::uint32_t>();
        SCOPED_TRACE("seed " + std::to_string(seed));
        MersenneTwister one_by_one(seed);
        MersenneTwister in_bulk(seed);
        std::vector<double> bulk(c.at("doubles").size());
        in_bulk.fill_reals(bulk);
        for (std::size_t i = 0; i < bulk.size(); ++i) {
            const double expected = exact_real(c.at("doubles").at(i));
            EXPECT_EQ(one_by_one.next_real(), expected);
            EXPECT_EQ(bulk[i], expected);
        }
    }
}

TEST(NoiseGenerator, bulk_fill_continues_the_stream_across_blocks_and_odd_offsets) {
    // 624 outputs make a block; start one output in so that pairs straddle block boundaries.
    MersenneTwister single(42);
    MersenneTwister bulk(42);
    single.next_u32();
    bulk.next_u32();
    // At two outputs a double, 1500 doubles take 3000 outputs. With the one already drawn, the
    // stream passes the block boundaries at 624, 1248, 1872 and 2496.
    std::vector<double> filled(1500);
    // The first fill ends after 1 + 2 * 700 = 1401 outputs, in the middle of the third block, so
    // the second has to resume inside a block.
    bulk.fill_reals(std::span<double>(filled).first(700));
    bulk.fill_reals(std::span<double>(filled).subspan(700));
    for (const double value : filled) {
        ASSERT_EQ(value, single.next_real());
    }
    // A fill that generated ahead and dropped the rest of its block would pass the loop but fail
    // here.
    EXPECT_EQ(bulk.next_u32(), single.next_u32());
}

}  // namespace
}  // namespace tessvane
