// SPDX-License-Identifier: GPL-3.0-or-later
// The seamless (tileable) render: no seam when tiled, the same draws as the bounded render, and a
// bounded render unchanged by the option.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "field.hpp"
#include "renderer.hpp"

namespace tessvane {
namespace {

PatternSettings pattern(const char* seed, const char* layers = "3", const char* scale = "6.0",
                        const char* angular = "0.2", const char* colours = "2",
                        const char* template_name = "Ocean") {
    PatternSettings settings;
    settings.seed = seed;
    settings.layers = layers;
    settings.scale = scale;
    settings.angular_strength = angular;
    settings.color_count = colours;
    settings.template_name = template_name;
    return settings;
}

std::string describe(std::size_t size, const PatternSettings& settings) {
    return "size " + std::to_string(size) + " seed " + settings.seed + " layers " +
           settings.layers + " scale " + settings.scale + " angular " + settings.angular_strength;
}

/// The largest difference between horizontal or vertical neighbours of a field inside the grid,
/// and across its edges when it wraps around (row n-1 to row 0, column n-1 to column 0).
struct Steps {
    double inside = 0.0;
    double across_edges = 0.0;
};

Steps neighbour_steps(const Field& field) {
    const std::size_t n = field.size;
    Steps steps;
    for (std::size_t r = 0; r < n; ++r) {
        for (std::size_t c = 0; c < n; ++c) {
            const double right = std::abs(field.at(r, (c + 1) % n) - field.at(r, c));
            const double down = std::abs(field.at((r + 1) % n, c) - field.at(r, c));
            double& horizontal = c + 1 == n ? steps.across_edges : steps.inside;
            horizontal = std::max(horizontal, right);
            double& vertical = r + 1 == n ? steps.across_edges : steps.inside;
            vertical = std::max(vertical, down);
        }
    }
    return steps;
}

/// Four copies of `image`, two by two.
Image tiled_2x2(const Image& image) {
    const std::size_t n = image.size;
    Image tiled(2 * n);
    for (std::size_t r = 0; r < 2 * n; ++r) {
        for (std::size_t c = 0; c < 2 * n; ++c) {
            const Color color = image.pixel(r % n, c % n);
            const std::size_t i = (r * 2 * n + c) * 3;
            tiled.rgb[i] = color.red;
            tiled.rgb[i + 1] = color.green;
            tiled.rgb[i + 2] = color.blue;
        }
    }
    return tiled;
}

/// For every line between two neighbouring columns, or rows, of `tiled` (copies of a tile of
/// `tile` pixels): how many pixel pairs across it differ in colour. The largest such count over
/// the lines where copies meet, and over all other lines.
struct ColourChanges {
    std::size_t inside = 0;
    std::size_t where_copies_meet = 0;
};

ColourChanges colour_changes(const Image& tiled, std::size_t tile) {
    const std::size_t n = tiled.size;
    ColourChanges changes;
    for (std::size_t line = 0; line + 1 < n; ++line) {
        std::size_t between_columns = 0;
        std::size_t between_rows = 0;
        for (std::size_t i = 0; i < n; ++i) {
            between_columns +=
                static_cast<std::size_t>(tiled.pixel(i, line) != tiled.pixel(i, line + 1));
            between_rows +=
                static_cast<std::size_t>(tiled.pixel(line, i) != tiled.pixel(line + 1, i));
        }
        std::size_t& largest = (line + 1) % tile == 0 ? changes.where_copies_meet : changes.inside;
        largest = std::max({largest, between_columns, between_rows});
    }
    return changes;
}

const std::size_t SIZES[] = {64, 96, 127};
const PatternSettings PATTERNS[] = {pattern("1"), pattern("7"), pattern("4242"),
                                    pattern("4", "5", "3.0", "0.6"),
                                    pattern("19", "1", "8.0", "0")};

TEST(Seamless, field_has_no_seam_where_the_bounded_field_has_one) {
    for (const std::size_t size : SIZES) {
        for (const PatternSettings& settings : PATTERNS) {
            SCOPED_TRACE(describe(size, settings));
            const RenderableSettings values = read_renderable(settings);
            GeneralGenerator generator(1);
            const Field seamless = multi_layer_field(size, values, generator, Tiling::seamless);
            GeneralGenerator same_generator(1);
            const Field bounded = multi_layer_field(size, values, same_generator);

            const Steps wrapped = neighbour_steps(seamless);
            EXPECT_LE(wrapped.across_edges, wrapped.inside);
            // The measure can tell: the bounded field's opposite edges are unrelated, and jump
            // by several times its largest step inside.
            const Steps cut = neighbour_steps(bounded);
            EXPECT_GT(cut.across_edges, 2.0 * cut.inside);

            EXPECT_EQ(*std::min_element(seamless.values.begin(), seamless.values.end()), 0.0);
            EXPECT_EQ(*std::max_element(seamless.values.begin(), seamless.values.end()), 1.0);
        }
    }
}

TEST(Seamless, painted_image_tiled_two_by_two_shows_no_seam) {
    for (const std::size_t size : SIZES) {
        for (const PatternSettings& settings : PATTERNS) {
            SCOPED_TRACE(describe(size, settings));
            GeneralGenerator generator(1);
            const Rendering seamless = render(size, read_renderable(settings), generator, Tiling::seamless);
            GeneralGenerator same_generator(1);
            const Rendering bounded = render(size, read_renderable(settings), same_generator);

            // Where the copies meet, colours change no more often than across any line inside.
            const ColourChanges joined = colour_changes(tiled_2x2(seamless.image), size);
            EXPECT_LE(joined.where_copies_meet, joined.inside);
            // The bounded image shows its seam by the same count.
            const ColourChanges cut = colour_changes(tiled_2x2(bounded.image), size);
            EXPECT_GT(cut.where_copies_meet, cut.inside);
        }
    }
}

TEST(Seamless, default_render_is_the_bounded_render_bit_for_bit) {
    for (const PatternSettings& settings : PATTERNS) {
        SCOPED_TRACE(describe(100, settings));
        GeneralGenerator by_default(3);
        GeneralGenerator bounded(3);
        GeneralGenerator seamless(3);
        const Rendering a = render(100, read_renderable(settings), by_default);
        const Rendering b = render(100, read_renderable(settings), bounded, Tiling::bounded);
        const Rendering c = render(100, read_renderable(settings), seamless, Tiling::seamless);
        EXPECT_TRUE(a.image.rgb == b.image.rgb);
        EXPECT_EQ(a.palette, b.palette);
        EXPECT_EQ(by_default.next_u32(), bounded.next_u32());
        EXPECT_FALSE(a.image.rgb == c.image.rgb) << "the option must change the image";

        const RenderableSettings values = read_renderable(settings);
        GeneralGenerator field_by_default(3);
        GeneralGenerator field_bounded(3);
        const Field d = multi_layer_field(100, values, field_by_default);
        const Field e = multi_layer_field(100, values, field_bounded, Tiling::bounded);
        EXPECT_TRUE(std::equal(d.values.begin(), d.values.end(), e.values.begin(), e.values.end(),
                               [](double x, double y) { return x == y; }));
    }
}

TEST(Seamless, draws_as_the_bounded_render_and_paints_with_the_same_palette) {
    const PatternSettings with_colours[] = {
        pattern("11", "2", "6.0", "0.2", "6", "Desert"),
        pattern("4242"),
        pattern("4", "5", "3.0", "0.6"),
        pattern("19", "1", "8.0", "0"),
    };
    for (const PatternSettings& settings : with_colours) {
        SCOPED_TRACE(describe(80, settings));
        GeneralGenerator seamless_generator(21);
        GeneralGenerator bounded_generator(21);
        const Rendering seamless = render(80, read_renderable(settings), seamless_generator, Tiling::seamless);
        const Rendering bounded = render(80, read_renderable(settings), bounded_generator);
        EXPECT_EQ(seamless.palette, bounded.palette);
        for (int draw = 0; draw < 4; ++draw) {
            EXPECT_EQ(seamless_generator.next_u32(), bounded_generator.next_u32());
        }

        // The field alone: the layer weights are the same draws.
        const RenderableSettings values = read_renderable(settings);
        GeneralGenerator seamless_field(5);
        GeneralGenerator bounded_field(5);
        multi_layer_field(80, values, seamless_field, Tiling::seamless);
        multi_layer_field(80, values, bounded_field);
        EXPECT_EQ(seamless_field.next_u32(), bounded_field.next_u32());
    }
}

}  // namespace
}  // namespace tessvane
