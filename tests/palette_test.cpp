// SPDX-License-Identifier: GPL-3.0-or-later
#include "palette.hpp"

#include <gtest/gtest.h>

#include "fixtures.hpp"

namespace tessvane {
namespace {

TEST(Palette, matches_reference_for_every_template_and_seed) {
    // `auto` copies the array out of the loaded document; a reference would be left pointing into
    // a temporary destroyed at the end of this statement.
    const auto cases = testing::load_json("palettes.json").at("palettes");
    // With an empty list the loop below would check nothing and still pass.
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        const auto name = c.at("template").get<std::string>();
        const auto seed = c.at("seed").get<std::uint32_t>();
        const auto count = c.at("color_count").get<std::int64_t>();
        SCOPED_TRACE(name + " seed " + std::to_string(seed));
        // The starting seed is fixed and not taken from the case, so the colours match only if
        // generate_palette reseeds the generator itself.
        GeneralGenerator generator(12345);
        const Palette palette = generate_palette(name, count, seed, generator);
        EXPECT_EQ(palette, testing::palette_from_json(c.at("palette")));
        // Pins how many outputs the palette consumed, which later draws from the same generator
        // depend on.
        EXPECT_EQ(generator.next_u32(), c.at("next_raw_u32_after").get<std::uint32_t>());
    }
}

TEST(Palette, covers_every_offered_template) {
    const auto cases = testing::load_json("palettes.json").at("palettes");
    for (const std::string_view name : TERRAIN_TYPES) {
        const bool pinned = std::any_of(cases.begin(), cases.end(), [&](const auto& c) {
            return c.at("template").template get<std::string>() == name;
        });
        EXPECT_TRUE(pinned) << name;
    }
}

TEST(Palette, depends_only_on_its_inputs_and_grows_by_appending) {
    GeneralGenerator fresh(1);
    GeneralGenerator used(2);
    // `used` now differs from `fresh` in both seed and position, and neither may show in the
    // palette.
    for (int i = 0; i < 1000; ++i) {
        used.next_u32();
    }
    const Palette four = generate_palette("Desert", 4, 99, fresh);
    EXPECT_EQ(generate_palette("Desert", 4, 99, used), four);
    const Palette two = generate_palette("Desert", 2, 99, used);
    EXPECT_EQ(two, Palette(four.begin(), four.begin() + 2));
}

TEST(Palette, zebra_draws_nothing_and_alternates_greys) {
    GeneralGenerator generator(0);
    const Palette palette = generate_palette("Zebra", 4, 31337, generator);
    const Color light{220, 220, 220};
    const Color dark{25, 25, 25};
    EXPECT_EQ(palette, (Palette{light, dark, light, dark}));
    GeneralGenerator seeded_only(31337);
    // The generator began at seed 0 and now stands at the very start of seed 31337: it was
    // reseeded, but nothing was drawn.
    EXPECT_EQ(generator.next_u32(), seeded_only.next_u32());
}

TEST(Palette, count_below_one_is_empty_but_still_reseeds) {
    GeneralGenerator generator(0);
    EXPECT_TRUE(generate_palette("Ocean", 0, 5, generator).empty());
    GeneralGenerator seeded_only(5);
    EXPECT_EQ(generator.next_u32(), seeded_only.next_u32());
}

TEST(Palette, template_names_compare_exactly) {
    GeneralGenerator generator(0);
    const Palette lower = generate_palette("ocean", 3, 7, generator);
    const Palette other = generate_palette("Marsh", 3, 7, generator);
    // An unmatched spelling is not an error: "ocean" gives the same palette as "Marsh". Sharing
    // one generator is harmless because every call reseeds it with 7.
    EXPECT_EQ(lower, other);
    EXPECT_NE(lower, generate_palette("Ocean", 3, 7, generator));
}

TEST(Palette, hex_color_is_lowercase_two_digits_per_channel) {
    EXPECT_EQ(hex_color({10, 171, 255}), "#0aabff");
    EXPECT_EQ(hex_color({0, 0, 0}), "#000000");
}

TEST(Palette, hex_colors_parse_back_and_anything_else_is_refused) {
    EXPECT_EQ(parse_hex_color("#0aabff"), (Color{10, 171, 255}));
    EXPECT_EQ(parse_hex_color("#556B2F"), (Color{85, 107, 47}));
    // "#-10000" has the right length, but a number parser that accepts signs would read "-1" as a
    // channel. Blanks are not trimmed either.
    for (const char* bad : {"", "#", "556b2f", "#556b2", "#556b2f0", " #556b2f", "#55 6b2f",
                            "#gg0000", "#-10000", "red"}) {
        EXPECT_EQ(parse_hex_color(bad), std::nullopt) << bad;
    }
}

}  // namespace
}  // namespace tessvane
