// SPDX-License-Identifier: GPL-3.0-or-later
#include "field.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fixtures.hpp"

namespace tessvane {
namespace {

SettingValues field_values(std::int64_t seed, std::int64_t layers, double scale, double angular) {
    SettingValues values;
    values.template_name = "Ocean";
    values.seed = seed;
    values.layers = layers;
    values.scale = scale;
    values.angular_strength = angular;
    values.color_count = 2;
    return values;
}

TEST(MultiLayerField, matches_reference_fields) {
    // Held in a variable: the loop would otherwise walk a document destroyed before its body runs.
    const nlohmann::json fixtures = testing::load_json("fields.json");
    for (const auto& c : fixtures.at("fields")) {
        const auto file = c.at("file").get<std::string>();
        SCOPED_TRACE(file);
        const auto size = c.at("size").get<std::size_t>();
        GeneralGenerator generator(c.at("general_seed").get<std::uint32_t>());
        const Field field = multi_layer_field(
            size,
            field_values(c.at("seed").get<std::int64_t>(), c.at("layers").get<std::int64_t>(),
                         c.at("scale").get<double>(), c.at("angular_strength").get<double>()),
            generator);
        const std::vector<double> expected = testing::load_reals(file);
        ASSERT_EQ(field.values.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_NEAR(field.values[i], expected[i], 1e-9) << "element " << i;
        }
        EXPECT_EQ(generator.next_u32(), c.at("next_raw_u32_after").get<std::uint32_t>());
    }
}

TEST(MultiLayerField, spans_exactly_zero_to_one_and_repeats_for_the_same_state) {
    GeneralGenerator first(5);
    GeneralGenerator second(5);
    const SettingValues values = field_values(3, 3, 6.0, 0.2);
    const Field a = multi_layer_field(64, values, first);
    const Field b = multi_layer_field(64, values, second);
    EXPECT_EQ(a.values, b.values);
    EXPECT_EQ(*std::min_element(a.values.begin(), a.values.end()), 0.0);
    EXPECT_EQ(*std::max_element(a.values.begin(), a.values.end()), 1.0);
}

TEST(MultiLayerField, single_layer_weight_cancels_in_normalisation) {
    GeneralGenerator first(1);
    GeneralGenerator second(2);
    const SettingValues values = field_values(8, 1, 5.0, 0.3);
    const Field a = multi_layer_field(48, values, first);
    const Field b = multi_layer_field(48, values, second);
    for (std::size_t i = 0; i < a.values.size(); ++i) {
        ASSERT_NEAR(a.values[i], b.values[i], 1e-12);
    }
}

TEST(MultiLayerField, rejects_bad_inputs_before_drawing) {
    const SettingValues bad[] = {
        field_values(-1, 3, 6.0, 0.2),
        field_values(4294967296, 3, 6.0, 0.2),
        field_values(1, 0, 6.0, 0.2),
        field_values(1, 3, 0.0, 0.2),
        field_values(1, 3, -6.0, 0.2),
        field_values(1, 3, 1e-9, 0.2),  // a kernel of billions of taps
    };
    for (const SettingValues& values : bad) {
        GeneralGenerator generator(9);
        EXPECT_THROW(multi_layer_field(32, values, generator), SettingOutOfRange);
        GeneralGenerator untouched(9);
        EXPECT_EQ(generator.next_u32(), untouched.next_u32());
    }
}

TEST(AngularGrid, is_normalised_sine_along_columns_plus_cosine_down_rows) {
    const Field grid = angular_grid(5);
    // Columns sample sin(6 pi x) at x = 0, .25, .5, .75, 1 -> 0, -1, 0, 1, 0; rows sample
    // cos(4 pi y) -> 1, -1, 1, -1, 1. The sum spans -2 .. 2.
    EXPECT_NEAR(grid.at(0, 3), 1.0, 1e-12);   // 1 + 1
    EXPECT_NEAR(grid.at(1, 1), 0.0, 1e-12);   // -1 - 1
    EXPECT_NEAR(grid.at(2, 0), 0.75, 1e-12);  // 0 + 1
    EXPECT_NEAR(grid.at(1, 4), 0.25, 1e-12);  // 0 - 1
    EXPECT_NEAR(grid.at(0, 1), 0.5, 1e-12);   // -1 + 1
}

TEST(Normalise, maps_extremes_to_zero_and_one_and_a_constant_to_nan) {
    std::vector<double> values{2.0, 4.0, 3.0};
    normalise(values);
    EXPECT_EQ(values, (std::vector<double>{0.0, 1.0, 0.5}));
    std::vector<double> constant{1.0, 1.0};
    normalise(constant);
    EXPECT_TRUE(std::isnan(constant[0]) && std::isnan(constant[1]));
}

}  // namespace
}  // namespace tessvane
