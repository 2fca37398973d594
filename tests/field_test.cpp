// SPDX-License-Identifier: GPL-3.0-or-later
#include "field.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "blur.hpp"
#include "fixtures.hpp"
#include "mersenne_twister.hpp"

namespace tessvane {
namespace {

// Checks the noise field built from layered, blurred random values, along with the angular breakup
// grid and the normalisation it relies on. Results are compared with stored reference arrays and
// with a slower sum rebuilt here step by step from the same draws. Two random sources run through
// these tests: the seed in the settings drives the noise, while the generator passed in supplies
// the layer weights. Several tests therefore also look at the generator's next value, since a
// field that drew too many or too few numbers would shift whatever is drawn after it.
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
            RenderableSettings(field_values(
                c.at("seed").get<std::int64_t>(), c.at("layers").get<std::int64_t>(),
                c.at("scale").get<double>(), c.at("angular_strength").get<double>())),
            generator);
        const std::vector<double> expected = testing::load_reals(file);
        ASSERT_EQ(field.values.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // The assertion stops at the first element out of tolerance; otherwise one wrong field
            // would print a failure for nearly every pixel.
            ASSERT_NEAR(field.values[i], expected[i], 1e-9) << "element " << i;
        }
        // Matching values alone would not reveal an extra or missing draw after the last layer;
        // the generator's next raw output does.
        EXPECT_EQ(generator.next_u32(), c.at("next_raw_u32_after").get<std::uint32_t>());
    }
}

TEST(MultiLayerField, spans_exactly_zero_to_one_and_repeats_for_the_same_state) {
    GeneralGenerator first(5);
    GeneralGenerator second(5);
    const RenderableSettings settings(field_values(3, 3, 6.0, 0.2));
    const Field a = multi_layer_field(64, settings, first);
    const Field b = multi_layer_field(64, settings, second);
    EXPECT_EQ(a.values, b.values);
    // Exact comparison is sound here: the smallest element becomes 0 / range and the largest range
    // / range, which are 0 and 1 without rounding.
    EXPECT_EQ(*std::min_element(a.values.begin(), a.values.end()), 0.0);
    EXPECT_EQ(*std::max_element(a.values.begin(), a.values.end()), 1.0);
}

TEST(MultiLayerField, reports_progress_that_never_decreases_and_ends_at_one_without_changing_it) {
    for (const Tiling tiling : {Tiling::bounded, Tiling::seamless}) {
        GeneralGenerator first(5);
        GeneralGenerator second(5);
        const RenderableSettings settings(field_values(3, 4, 6.0, 0.2));
        std::vector<double> reported;
        const Field watched = multi_layer_field(32, settings, first, tiling,
                                                [&](double done) { reported.push_back(done); });
        // One report a layer and one at the end.
        ASSERT_EQ(reported.size(), 5U);
        EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
        EXPECT_GT(reported.front(), 0.0);
        EXPECT_EQ(reported.back(), 1.0);
        // The second run has no callback and an equally seeded generator, so exact equality shows
        // that reporting neither alters the values nor consumes draws.
        EXPECT_EQ(watched.values, multi_layer_field(32, settings, second, tiling).values);
    }
}

// With one layer of weight w, normalising gives (w * v - w * min) / (w * (max - min)), from which
// w drops out. The differently seeded generators thus yield the same field up to rounding, which
// is why the comparison has a tolerance. It works only because the breakup is added after that
// first normalisation.
TEST(MultiLayerField, single_layer_weight_cancels_in_normalisation) {
    GeneralGenerator first(1);
    GeneralGenerator second(2);
    const RenderableSettings settings(field_values(8, 1, 5.0, 0.3));
    const Field a = multi_layer_field(48, settings, first);
    const Field b = multi_layer_field(48, settings, second);
    for (std::size_t i = 0; i < a.values.size(); ++i) {
        ASSERT_NEAR(a.values[i], b.values[i], 1e-12);
    }
}

TEST(MultiLayerField, rejects_bad_inputs_before_drawing) {
    // Each entry breaks one rule and keeps the other values valid. The seed 4294967296 is 2 to the
    // power 32, one more than an unsigned 32-bit integer can hold.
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
        // Building the settings sits inside the expectation with the call, so the refusal may come
        // from either of them.
        EXPECT_THROW(multi_layer_field(32, RenderableSettings(values), generator),
                     SettingOutOfRange);
        GeneralGenerator untouched(9);
        // An equally seeded generator that was never passed on shows what the next draw must be if
        // the refused request took none.
        EXPECT_EQ(generator.next_u32(), untouched.next_u32());
    }
}

TEST(AngularGrid, is_normalised_sine_along_columns_plus_cosine_down_rows) {
    // Five points put the samples on the peaks of both waves, so the sum s reaches -2 and 2 and is
    // normalised as (s + 2) / 4. At row 2, column 0 the sum is 0 + 1, giving 3 / 4.
    const Field grid = angular_grid(5);
    // Columns sample sin(6 pi x) at x = 0, .25, .5, .75, 1 -> 0, -1, 0, 1, 0; rows sample
    // cos(4 pi y) -> 1, -1, 1, -1, 1. The sum spans -2 .. 2.
    EXPECT_NEAR(grid.at(0, 3), 1.0, 1e-12);   // 1 + 1
    EXPECT_NEAR(grid.at(1, 1), 0.0, 1e-12);   // -1 - 1
    EXPECT_NEAR(grid.at(2, 0), 0.75, 1e-12);  // 0 + 1
    EXPECT_NEAR(grid.at(1, 4), 0.25, 1e-12);  // 0 - 1
    EXPECT_NEAR(grid.at(0, 1), 0.5, 1e-12);   // -1 + 1
}

TEST(AngularGrid, seamless_samples_x_at_j_over_size_so_that_it_repeats) {
    // x = 0, .25, .5, .75: the bounded grid of 5 points without its last row and column, which
    // repeat the first.
    const Field seamless = angular_grid(4, Tiling::seamless);
    const Field bounded = angular_grid(5);
    for (std::size_t r = 0; r < 4; ++r) {
        for (std::size_t c = 0; c < 4; ++c) {
            // The values can be compared directly because both grids contain the extremes -2 and
            // 2, and so are normalised by the same range.
            EXPECT_NEAR(seamless.at(r, c), bounded.at(r, c), 1e-12) << r << ", " << c;
        }
    }
    // Every seamless grid samples the same periodic function: size 12 (which, like 24, meets the
    // extremes of both waves) is every other point of 24.
    const Field coarse = angular_grid(12, Tiling::seamless);
    const Field fine = angular_grid(24, Tiling::seamless);
    for (std::size_t r = 0; r < 12; ++r) {
        for (std::size_t c = 0; c < 12; ++c) {
            EXPECT_NEAR(coarse.at(r, c), fine.at(2 * r, 2 * c), 1e-12) << r << ", " << c;
        }
    }
}

TEST(MultiLayerField, seamless_is_the_sum_of_circularly_blurred_layers_with_the_same_draws) {
    // The reference: the same noise and weights, blurred by the direct circular sum, normalised,
    // plus the seamless breakup, normalised again.
    const struct {
        // The cases cover an even size, an odd size whose blur wraps round more than once, and a
        // single layer with no breakup.
        std::size_t size;
        SettingValues values;
    } cases[] = {{24, field_values(7, 3, 6.0, 0.2)},
                 // The first kernel (radius 42) is longer than the grid; odd size.
                 {21, field_values(12, 3, 2.0, 0.5)},
                 {16, field_values(3, 1, 6.0, 0.0)}};
    for (const auto& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        const std::size_t n = c.size;
        GeneralGenerator generator(31);
        const Field field =
            multi_layer_field(n, RenderableSettings(c.values), generator, Tiling::seamless);

        GeneralGenerator reference_generator(31);
        // One noise generator runs on through all the layers, so layer i depends on the n * n
        // values drawn for each layer before it. Reseeding per layer would give every layer the
        // same noise.
        MersenneTwister noise(static_cast<std::uint32_t>(c.values.seed));
        std::vector<double> expected(n * n, 0.0);
        for (std::int64_t i = 0; i < c.values.layers; ++i) {
            Field layer(n);
            noise.fill_reals(layer.values);
            // Each further layer is blurred less: size 24 at scale 6 gives sigmas of 4, 2 and
            // about 1.33.
            const double sigma =
                static_cast<double>(n) / (c.values.scale * static_cast<double>(i + 1));
            const Field blurred = gaussian_blur_direct(layer, sigma, Tiling::seamless);
            // One weight is drawn per layer, in layer order, and from the other generator, so the
            // noise sequence is undisturbed.
            const double weight = reference_generator.uniform(0.7, 1.3);
            for (std::size_t p = 0; p < expected.size(); ++p) {
                expected[p] += weight * blurred.values[p];
            }
        }
        // Normalising before the breakup is added makes the angular strength relative to a 0 to 1
        // field, whatever the weights summed to. Leaving this step out would change the balance
        // between noise and breakup.
        normalise(expected);
        const Field breakup = angular_grid(n, Tiling::seamless);
        for (std::size_t p = 0; p < expected.size(); ++p) {
            expected[p] += c.values.angular_strength * breakup.values[p];
        }
        // Adding the breakup can push values past 1, up to 1.5 at strength 0.5, so the range is
        // stretched back to 0 to 1.
        normalise(expected);

        for (std::size_t p = 0; p < expected.size(); ++p) {
            ASSERT_NEAR(field.values[p], expected[p], 1e-12) << "element " << p;
        }
        // Both generators must have advanced by the same number of draws, one per layer.
        EXPECT_EQ(generator.next_u32(), reference_generator.next_u32());
    }
}

TEST(Normalise, maps_extremes_to_zero_and_one_and_a_constant_to_nan) {
    std::vector<double> values{2.0, 4.0, 3.0};
    normalise(values);
    // The range is 4 - 2, so the middle value 3 becomes (3 - 2) / 2 = 0.5.
    EXPECT_EQ(values, (std::vector<double>{0.0, 1.0, 0.5}));
    std::vector<double> constant{1.0, 1.0};
    normalise(constant);
    // A constant has a range of zero, and 0 / 0 is NaN. NaN is unequal even to itself, so it needs
    // isnan rather than a comparison of vectors.
    EXPECT_TRUE(std::isnan(constant[0]) && std::isnan(constant[1]));
}

}  // namespace
}  // namespace tessvane
