// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fixtures.hpp"

namespace tessvane {
namespace {

/// Puts `generator` where one palette generation for `settings` leaves it.
void settle(const PatternSettings& settings, GeneralGenerator& generator) {
    const SettingValues values = read_settings(settings);
    generate_palette(values.template_name, values.color_count,
                     static_cast<std::uint32_t>(values.seed), generator);
}

TEST(Render, settled_renders_match_reference_images) {
    // Held in a variable: the loop would otherwise walk a document destroyed before its body runs.
    const nlohmann::json fixtures = testing::load_json("renders.json");
    for (const auto& c : fixtures.at("renders")) {
        const auto file = c.at("file").get<std::string>();
        SCOPED_TRACE(file);
        const PatternSettings settings = testing::settings_from_json(c.at("settings"));
        GeneralGenerator generator(0);
        settle(settings, generator);
        const Rendering rendering = render(c.at("size").get<std::size_t>(), settings, generator);
        EXPECT_EQ(rendering.palette, testing::palette_from_json(c.at("palette")));
        EXPECT_EQ(testing::rgb_sha256(rendering.image), c.at("rgb_sha256").get<std::string>());
        const Image expected = testing::load_png(testing::data_path(file));
        EXPECT_TRUE(rendering.image.rgb == expected.rgb) << "pixels differ from " << file;
    }
}

TEST(Render, start_up_sequence_draws_weights_from_the_previous_palette) {
    const auto sequence = testing::load_json("sequence.json");
    GeneralGenerator generator(sequence.at("general_seed").get<std::uint32_t>());
    EXPECT_EQ(generator.integer_between(0, 9999), sequence.at("initial_seed").get<std::int64_t>());
    for (const auto& step : sequence.at("steps")) {
        const auto action = step.at("action").get<std::string>();
        SCOPED_TRACE(action);
        if (step.contains("drawn_seed")) {
            EXPECT_EQ(generator.integer_between(0, 9999),
                      step.at("drawn_seed").get<std::int64_t>());
        }
        const Rendering rendering =
            render(SIZE_PREVIEW, testing::settings_from_json(step.at("settings")), generator);
        EXPECT_EQ(rendering.palette, testing::palette_from_json(step.at("palette")));
        EXPECT_EQ(testing::rgb_sha256(rendering.image), step.at("rgb_sha256").get<std::string>());
    }
}

TEST(Render, errors_come_before_any_draw) {
    const struct {
        const char* seed;
        const char* layers;
        const char* color_count;
    } cases[] = {{"abc", "3", "2"}, {"-1", "3", "2"}, {"4294967296", "3", "2"},
                 {"1", "0", "2"},   {"1", "65", "2"}, {"1", "3", "0"},
                 {"1", "3", "257"}, {"1", "x", "2"},  {"1", "3", ""}};
    for (const auto& c : cases) {
        PatternSettings settings;
        settings.seed = c.seed;
        settings.layers = c.layers;
        settings.color_count = c.color_count;
        for (const Tiling tiling : {Tiling::bounded, Tiling::seamless}) {
            GeneralGenerator generator(77);
            EXPECT_THROW(render(32, settings, generator, tiling), std::runtime_error);
            GeneralGenerator untouched(77);
            EXPECT_EQ(generator.next_u32(), untouched.next_u32());
        }
    }
}

TEST(Render, uses_every_palette_colour_and_nothing_else) {
    PatternSettings settings;
    settings.seed = "4";
    settings.color_count = "4";
    settings.template_name = "Woodland";
    GeneralGenerator generator(1);
    const Rendering rendering = render(128, settings, generator);
    std::vector<std::size_t> counts(rendering.palette.size(), 0);
    for (std::size_t r = 0; r < rendering.image.size; ++r) {
        for (std::size_t c = 0; c < rendering.image.size; ++c) {
            const Color pixel = rendering.image.pixel(r, c);
            const auto found = std::find(rendering.palette.begin(), rendering.palette.end(), pixel);
            ASSERT_NE(found, rendering.palette.end());
            ++counts[static_cast<std::size_t>(found - rendering.palette.begin())];
        }
    }
    for (const std::size_t count : counts) {
        EXPECT_GT(count, 0U);
    }
}

TEST(PaintBands, boundaries_belong_to_the_upper_band_and_one_to_the_last) {
    const Palette palette{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
    const double third = 1.0 / 3.0;
    Field field(3);
    field.values = {0.0,
                    std::nextafter(third, 0.0),
                    third,
                    std::nextafter(2.0 * third, 0.0),
                    2.0 * third,
                    1.0,
                    std::numeric_limits<double>::quiet_NaN(),
                    0.5,
                    0.9};
    const Image image = paint_bands(field, palette);
    const std::uint8_t expected[] = {1, 1, 2, 2, 3, 3, 0, 2, 3};
    for (std::size_t p = 0; p < 9; ++p) {
        EXPECT_EQ(image.rgb[3 * p], expected[p]) << "value " << field.values[p];
    }
}

TEST(PaintBands, two_bands_split_at_one_half) {
    const Palette palette{{10, 10, 10}, {20, 20, 20}};
    Field field(2);
    field.values = {0.0, std::nextafter(0.5, 0.0), 0.5, 1.0};
    const Image image = paint_bands(field, palette);
    EXPECT_EQ(image.pixel(0, 0), palette[0]);
    EXPECT_EQ(image.pixel(0, 1), palette[0]);
    EXPECT_EQ(image.pixel(1, 0), palette[1]);
    EXPECT_EQ(image.pixel(1, 1), palette[1]);
}

}  // namespace
}  // namespace tessvane
