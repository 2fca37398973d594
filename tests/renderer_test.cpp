// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>

#include "fixtures.hpp"

namespace tessvane {
namespace {

/// Puts `generator` where one palette generation for `settings` leaves it.
void settle(const PatternSettings& settings, GeneralGenerator& generator) {
    const SettingValues values = read_settings(settings);
    // The palette is dropped: the call is made for the state in which it leaves the generator.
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
        // render() draws the layer weights from the generator it is given, so the reference images
        // can be met only from the state they were made in. Without this step the weights, and
        // with them the pixels, would differ.
        settle(settings, generator);
        const Rendering rendering = render(c.at("size").get<std::size_t>(), read_renderable(settings), generator);
        EXPECT_EQ(rendering.palette, testing::palette_from_json(c.at("palette")));
        EXPECT_EQ(testing::rgb_sha256(rendering.image), c.at("rgb_sha256").get<std::string>());
        const Image expected = testing::load_png(testing::data_path(file));
        // Compared inside EXPECT_TRUE, so that a mismatch names the file instead of printing the
        // bytes of both images.
        EXPECT_TRUE(rendering.image.rgb == expected.rgb) << "pixels differ from " << file;
    }
}

TEST(Render, start_up_sequence_draws_weights_from_the_previous_palette) {
    const auto sequence = testing::load_json("sequence.json");
    // One generator runs through the whole sequence, and each step starts from the state the one
    // before left. Steps cannot be skipped, reordered or run on their own.
    GeneralGenerator generator(sequence.at("general_seed").get<std::uint32_t>());
    // This draw is part of the sequence as well as a check: leaving it out would shift every later
    // number.
    EXPECT_EQ(generator.integer_between(0, 9999), sequence.at("initial_seed").get<std::int64_t>());
    for (const auto& step : sequence.at("steps")) {
        const auto action = step.at("action").get<std::string>();
        SCOPED_TRACE(action);
        // Such a step takes its seed from the same generator, and it must do so before the render,
        // which draws from it too.
        if (step.contains("drawn_seed")) {
            EXPECT_EQ(generator.integer_between(0, 9999),
                      step.at("drawn_seed").get<std::int64_t>());
        }
        const Rendering rendering =
            render(SIZE_PREVIEW, read_renderable(testing::settings_from_json(step.at("settings"))),
                   generator);
        EXPECT_EQ(rendering.palette, testing::palette_from_json(step.at("palette")));
        EXPECT_EQ(testing::rgb_sha256(rendering.image), step.at("rgb_sha256").get<std::string>());
    }
}

TEST(Render, errors_come_before_any_draw) {
    // Each case spoils one field and leaves the other two valid. 4294967296 is 2^32, one more than
    // an unsigned 32-bit seed can hold.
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
            EXPECT_THROW(render(32, read_renderable(settings), generator, tiling), std::runtime_error);
            // A fresh generator with the same seed serves as the reference: if the failed call had
            // drawn even one number, the next numbers would differ.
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
    const Rendering rendering = render(128, read_renderable(settings), generator);
    std::vector<std::size_t> counts(rendering.palette.size(), 0);
    for (std::size_t r = 0; r < rendering.image.size; ++r) {
        for (std::size_t c = 0; c < rendering.image.size; ++c) {
            const Color pixel = rendering.image.pixel(r, c);
            const auto found = std::find(rendering.palette.begin(), rendering.palette.end(), pixel);
            // Has to be an ASSERT: after a miss, the index computed below would lie past the end
            // of the counts.
            ASSERT_NE(found, rendering.palette.end());
            ++counts[static_cast<std::size_t>(found - rendering.palette.begin())];
        }
    }
    // A palette colour that no pixel has would mean a band was lost.
    for (const std::size_t count : counts) {
        EXPECT_GT(count, 0U);
    }
}

TEST(PaintBands, boundaries_belong_to_the_upper_band_and_one_to_the_last) {
    const Palette palette{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
    const double third = 1.0 / 3.0;
    Field field(3);
    // nextafter(third, 0.0) is the largest double below the edge and belongs to band 0, while the
    // edge itself opens band 1. 1.0 has no band above it and falls into the last one. NaN belongs
    // to no band.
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
    // The palette's red values are the band index plus one, which leaves 0 to mean a pixel in no
    // band, painted black.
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

TEST(RenderField, own_colours_repaint_bands_and_leave_field_edges_and_draws_alone) {
    // Zebra repeats its greys, so a colour that moved by band cannot be mistaken for one that
    // moved by colour.
    PatternSettings settings;
    settings.template_name = "Zebra";
    settings.seed = "9";
    settings.color_count = "3";
    PatternSettings own = settings;
    const Color red{200, 0, 0};
    const Color blue{0, 0, 200};
    own.colors = {red, blue, {220, 220, 220}, {1, 2, 3}};  // the last is unused

    GeneralGenerator generator(3);
    // Both generators start from the same seed, so the two renders can differ only through the own
    // colours. Comparing their next numbers afterwards shows that own colours do not change how
    // much is drawn either.
    GeneralGenerator own_generator(3);
    const BandedField plain = render_field(64, read_renderable(settings), generator);
    const BandedField recoloured = render_field(64, read_renderable(own), own_generator);
    EXPECT_TRUE(plain.field.values == recoloured.field.values);
    EXPECT_EQ(plain.edges, recoloured.edges);
    EXPECT_EQ(generator.next_u32(), own_generator.next_u32());
    EXPECT_EQ(plain.palette, (Palette{{220, 220, 220}, {25, 25, 25}, {220, 220, 220}}));
    // Three colours are asked for, so the first three own colours replace the palette band by band
    // and the fourth is dropped.
    EXPECT_EQ(recoloured.palette, (Palette{red, blue, {220, 220, 220}}));

    // A third generator, because the other two have moved on and would give other weights.
    GeneralGenerator image_generator(3);
    const Image image = render(64, read_renderable(own), image_generator).image;
    // The bands come from the field without own colours, the pixels from the render with them.
    // They can agree only if recolouring moved no pixel to another band.
    const BandImage bands = band_image(plain.field, plain.edges);
    std::vector<bool> seen(3, false);
    for (std::size_t p = 0; p < bands.bands.size(); ++p) {
        // Guards the two lookups below, which would otherwise run past their ends for a pixel in
        // no band.
        ASSERT_LT(bands.bands[p], 3U);
        seen[bands.bands[p]] = true;
        EXPECT_EQ(image.pixel(p / 64, p % 64), recoloured.palette[bands.bands[p]]) << "pixel " << p;
    }
    // A band without pixels would have passed the loop unchecked.
    EXPECT_EQ(seen, std::vector<bool>(3, true));
}

TEST(RenderField, the_weights_and_drawing_size_it_reports_draw_it_again_from_any_state) {
    const struct {
        const char* name;
        std::size_t size;
        std::size_t drawing_size;  // 0: the image's own
        bool seamless;
        std::optional<std::int64_t> cells;
    } cases[] = {
        {"own size", 96, 0, false, std::nullopt},
        {"drawn smaller", 96, 64, false, std::nullopt},
        {"drawn larger, seamless", 64, 96, true, std::nullopt},
        {"drawn smaller, cells", 96, 64, false, 12},
    };
    for (const auto& c : cases) {
        PatternSettings settings;
        settings.seed = "77";
        settings.layers = "4";
        settings.cells = c.cells;
        const Tiling tiling = c.seamless ? Tiling::seamless : Tiling::bounded;
        GeneralGenerator generator(5);  // no palette's state: weights no settings would settle on
        // No weights are set yet, so they are drawn here; the drawing size comes in as an
        // argument, 0 standing for the image's own size.
        const BandedField first =
            render_field(c.size, read_renderable(settings), generator, tiling, {}, c.drawing_size);
        ASSERT_EQ(first.layer_weights.size(), 4U) << c.name;
        EXPECT_EQ(first.drawing_size, c.drawing_size == 0 ? c.size : c.drawing_size) << c.name;

        // The second render gets the reported weights and drawing size through the settings and
        // starts from another seed. It can match only if it uses them and draws no weights of its
        // own.
        settings.layer_weights = first.layer_weights;
        settings.drawing_size = static_cast<std::int64_t>(first.drawing_size);
        GeneralGenerator other(6);
        // Copied before `other` is used, so that the check of the field alone can start from a
        // state no render has touched.
        const GeneralGenerator untouched = other;
        const BandedField again = render_field(c.size, read_renderable(settings), other, tiling);
        EXPECT_TRUE(again.field.values == first.field.values) << c.name;
        EXPECT_EQ(again.edges, first.edges) << c.name;
        EXPECT_EQ(again.palette, first.palette) << c.name;
        EXPECT_EQ(again.layer_weights, first.layer_weights) << c.name;
        // Given weights are not drawn: the field leaves the generator as it found it.
        GeneralGenerator field_only = untouched;
        // Run for its effect on the generator; the field it returns is not needed.
        multi_layer_field(c.size, read_renderable(settings), field_only, tiling);
        GeneralGenerator expected = untouched;
        EXPECT_EQ(field_only.next_u32(), expected.next_u32()) << c.name;
    }
}

TEST(RenderField, shares_move_only_the_edges) {
    PatternSettings settings;
    settings.template_name = "Woodland";
    settings.seed = "4";
    settings.color_count = "3";
    PatternSettings shared = settings;
    // The shares are relative: 6, 1 and 1 add up to 8, so the bands should get 0.75, 0.125 and
    // 0.125 of the pixels.
    shared.shares = {6.0, 1.0, 1.0};
    GeneralGenerator generator(8);
    GeneralGenerator shared_generator(8);
    const BandedField plain = render_field(128, read_renderable(settings), generator);
    const BandedField banded = render_field(128, read_renderable(shared), shared_generator);
    EXPECT_TRUE(plain.field.values == banded.field.values);
    EXPECT_EQ(plain.palette, banded.palette);
    // Without shares the bands are equally wide in value, whatever number of pixels falls into
    // each.
    EXPECT_EQ(plain.edges, equal_edges(3));
    EXPECT_EQ(generator.next_u32(), shared_generator.next_u32());

    const BandImage bands = band_image(banded.field, banded.edges);
    std::vector<double> counts(3, 0.0);
    for (const std::uint16_t band : bands.bands) {
        // at() throws for an index past the three bands, so a pixel in no band fails the test
        // instead of being lost from the counts.
        counts.at(band) += 1.0;
    }
    const double pixels = 128.0 * 128.0;
    // Of 16384 pixels, 12288, 2048 and 2048 are expected; the tolerance is a single pixel either
    // way.
    EXPECT_NEAR(counts[0], 0.75 * pixels, 1.0);
    EXPECT_NEAR(counts[1], 0.125 * pixels, 1.0);
    EXPECT_NEAR(counts[2], 0.125 * pixels, 1.0);
}

TEST(Paint, row_ranges_and_band_images_give_the_whole_painted_image) {
    PatternSettings settings;
    settings.template_name = "Dazzle";
    settings.seed = "11";
    settings.color_count = "4";
    settings.shares = {1.0, 2.0};
    GeneralGenerator generator(2);
    const BandedField banded = render_field(61, read_renderable(settings), generator);
    const Image whole = paint_bands(banded.field, banded.edges, banded.palette);

    // Filled with 7 so that bytes a call fails to write do not pass for black.
    std::vector<std::uint8_t> rows(whole.rgb.size(), 7);
    for (std::size_t first = 0; first < 61; first += 9) {
        // 61 is not a multiple of 9: six ranges of nine rows leave a last one of seven, which
        // tests a shorter range at the end.
        const std::size_t count = std::min<std::size_t>(9, 61 - first);
        // A row takes 61 * 3 bytes, and each call gets a span of just its own rows, with the first
        // of them at the span's start.
        paint_rows(banded.field, banded.edges, banded.palette, first, count,
                   std::span(rows).subspan(first * 61 * 3, count * 61 * 3));
    }
    EXPECT_TRUE(std::equal(rows.begin(), rows.end(), whole.rgb.begin(), whole.rgb.end()));
    EXPECT_TRUE(paint_bands(band_image(banded.field, banded.edges), banded.palette).rgb ==
                whole.rgb);

    std::vector<std::uint8_t> out(3 * 61 * 2);
    // Rows 60 and 61 are asked for, but the last row is 60. The buffer has the right size for two
    // rows, so the range alone is at fault.
    EXPECT_THROW(paint_rows(banded.field, banded.edges, banded.palette, 60, 2, out),
                 std::out_of_range);
    // One row into a buffer for two is refused: the output has to fit exactly, not just be large
    // enough.
    EXPECT_THROW(paint_rows(banded.field, banded.edges, banded.palette, 0, 1, out),
                 std::invalid_argument);
    const Palette short_palette(banded.palette.begin(), banded.palette.end() - 1);
    // Here the range and buffer are right, and the palette has one colour fewer than there are
    // bands.
    EXPECT_THROW(paint_rows(banded.field, banded.edges, short_palette, 0, 2, out),
                 std::invalid_argument);
}

TEST(Paint, band_images_mark_pixels_in_no_band_and_stay_black_there) {
    Field field(2);
    // Stored row by row: NaN is pixel (0, 1), 0.7 is pixel (1, 0), and 1.5 lies above the last
    // edge, so it is in no band rather than in the last.
    field.values = {0.2, std::numeric_limits<double>::quiet_NaN(), 0.7, 1.5};
    const BandImage bands = band_image(field, equal_edges(2));
    EXPECT_EQ(std::vector<std::uint16_t>(bands.bands.begin(), bands.bands.end()),
              (std::vector<std::uint16_t>{0, BandImage::NO_BAND, 1, BandImage::NO_BAND}));
    const Image image = paint_bands(bands, Palette{{9, 9, 9}, {5, 5, 5}});
    EXPECT_EQ(image.pixel(0, 1), (Color{0, 0, 0}));
    EXPECT_EQ(image.pixel(1, 0), (Color{5, 5, 5}));
}

TEST(Paint, band_images_and_painted_rows_find_the_bands_band_lookup_finds) {
    // Every count of bands, the few that get unrolled comparisons and more, with repeated edges
    // as shares can give; the values lie on, beside and outside the edges.
    const std::vector<BandEdges> cases = {
        {0.0, 1.0},           {0.0, 0.5, 1.0},           {0.0, 0.25, 0.25, 1.0},
        {0.1, 0.3, 0.6, 0.9}, {0.0, 0.2, 0.4, 0.6, 1.0}, {0.0, 0.1, 0.2, 0.2, 0.5, 0.7, 1.0},
        equal_edges(9),
    };
    for (const BandEdges& edges : cases) {
        SCOPED_TRACE(::testing::Message() << edges.size() - 1 << " bands");
        std::vector<double> values = {std::numeric_limits<double>::quiet_NaN(), -0.5, 1.5,
                                      std::nextafter(1.0, 2.0)};
        for (const double edge : edges) {
            // The edge itself and the doubles directly below and above it, where a comparison with
            // the wrong strictness would show.
            values.insert(values.end(),
                          {edge, std::nextafter(edge, -1.0), std::nextafter(edge, 2.0)});
        }
        // A field is square, so the side is rounded up and the rest filled. The edges {0.0, 1.0}
        // give 4 + 2 * 3 = 10 values, hence a side of 4 and six fillers.
        const std::size_t side = static_cast<std::size_t>(std::ceil(std::sqrt(values.size())));
        values.resize(side * side, 0.75);
        Field field(side);
        std::copy(values.begin(), values.end(), field.values.begin());

        // The lookup serves as the reference for both faster paths: the band image and the painted
        // rows have to agree with band_of() for every value.
        const BandLookup lookup(edges);
        const BandImage bands = band_image(field, edges);
        Palette palette;
        for (std::size_t band = 0; band + 1 < edges.size(); ++band) {
            // Red holds the band index plus one, so that band 0 can be told from the black of a
            // pixel in no band.
            palette.push_back({static_cast<std::uint8_t>(band + 1), 0, 0});
        }
        std::vector<std::uint8_t> rows(side * side * 3);
        paint_rows(field, edges, palette, 0, side, rows);
        for (std::size_t p = 0; p < values.size(); ++p) {
            // A negative result means no band, which the band image stores as NO_BAND and the
            // painted rows show as 0.
            const int expected = lookup.band_of(values[p]);
            EXPECT_EQ(bands.bands[p], expected < 0 ? BandImage::NO_BAND : expected)
                << "value " << values[p];
            EXPECT_EQ(rows[3 * p], expected < 0 ? 0 : expected + 1) << "value " << values[p];
        }
    }
}

TEST(Paint, rgb32_words_and_reused_band_images_paint_what_paint_bands_paints) {
    PatternSettings settings;
    settings.template_name = "Dazzle";
    settings.seed = "11";
    settings.color_count = "4";
    GeneralGenerator generator(2);
    BandedField banded = render_field(61, read_renderable(settings), generator);
    // Pixels in no band: black in both.
    banded.field.values[5] = std::numeric_limits<double>::quiet_NaN();
    banded.field.values[70] = 1.5;
    // A band image that held a larger pattern before is refilled, not appended to.
    BandImage bands = band_image(Field(64), equal_edges(2));
    band_image(banded.field, banded.edges, bands);
    // The reused image shrinks from 64 * 64 = 4096 entries to 61 * 61 = 3721; entries left over
    // would make the comparison below fail.
    EXPECT_EQ(bands.size, 61U);
    EXPECT_EQ(bands.bands, band_image(banded.field, banded.edges).bands);

    // The last band without a colour paints black too.
    const Palette short_palette(banded.palette.begin(), banded.palette.end() - 1);
    for (const Palette& palette : {banded.palette, short_palette}) {
        const Image rgb = paint_bands(bands, palette);
        // The top byte of this filler is not 0xFF, so a word that was never written cannot match.
        std::vector<std::uint32_t> words(61 * 61, 0x12345678U);
        paint_bands_rgb32(bands, palette, words);
        for (std::size_t p = 0; p < words.size(); ++p) {
            const Color color = rgb.pixel(p / 61, p % 61);
            // The top byte is 0xFF throughout, then come red, green and blue: {1, 2, 3} gives
            // 0xFF010203, and black gives 0xFF000000, not 0.
            const std::uint32_t expected = 0xFF000000U | (std::uint32_t{color.red} << 16U) |
                                           (std::uint32_t{color.green} << 8U) | color.blue;
            ASSERT_EQ(words[p], expected) << "pixel " << p;
        }
    }
    // Just the two values altered above are in no band, so the rendered field itself lies within
    // its edges.
    EXPECT_EQ(std::count(bands.bands.begin(), bands.bands.end(), BandImage::NO_BAND), 2);
    std::vector<std::uint32_t> short_out(61 * 61 - 1);
    // One word too few is refused.
    EXPECT_THROW(paint_bands_rgb32(bands, banded.palette, short_out), std::invalid_argument);
}

}  // namespace
}  // namespace tessvane
