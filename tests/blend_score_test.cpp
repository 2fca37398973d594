// SPDX-License-Identifier: GPL-3.0-or-later
#include "blend_score.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "errors.hpp"
#include "general_generator.hpp"
#include "oklab.hpp"
#include "photo_colors.hpp"
#include "renderer.hpp"

namespace tessvane {
namespace {

PhotoPixels plain_photo(std::size_t width, std::size_t height, Color color) {
    PhotoPixels photo{width, height, {}};
    for (std::size_t i = 0; i < width * height; ++i) {
        photo.rgb.insert(photo.rgb.end(), {color.red, color.green, color.blue});
    }
    return photo;
}

/// Random blocks of `block` pixels, each one of `colors` (equal chances).
template <typename Picture>
void fill_blocks(Picture& rgb, std::size_t width, std::size_t height, std::size_t block,
                 const std::vector<Color>& colors, unsigned seed) {
    std::mt19937 random(seed);
    const std::size_t across = (width + block - 1) / block;
    std::vector<std::size_t> chosen(across * ((height + block - 1) / block));
    for (std::size_t& c : chosen) {
        c = random() % colors.size();
    }
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            const Color color = colors[chosen[(y / block) * across + x / block]];
            const std::size_t i = (y * width + x) * 3;
            rgb[i] = color.red;
            rgb[i + 1] = color.green;
            rgb[i + 2] = color.blue;
        }
    }
}

PhotoPixels block_photo(std::size_t width, std::size_t height, std::size_t block,
                        const std::vector<Color>& colors, unsigned seed) {
    PhotoPixels photo{width, height, std::vector<std::uint8_t>(width * height * 3)};
    fill_blocks(photo.rgb, width, height, block, colors, seed);
    return photo;
}

Image block_image(std::size_t size, std::size_t block, const std::vector<Color>& colors,
                  unsigned seed) {
    Image image(size);
    fill_blocks(image.rgb, size, size, block, colors, seed);
    return image;
}

Image rendered(std::size_t size, const PhotoColors& colors) {
    PatternSettings settings;
    settings.template_name = "Woodland";
    settings.seed = "12";
    settings.color_count = std::to_string(colors.colors.size());
    settings.colors = colors.colors;
    settings.shares = colors.shares;
    GeneralGenerator generator(0);
    return render(size, read_settings(settings), generator).image;
}

double oklab_distance(Color p, Color q) {
    return std::sqrt(squared_distance(oklab_from_srgb(p.red, p.green, p.blue),
                                      oklab_from_srgb(q.red, q.green, q.blue)));
}

const Color MOSS{0x4a, 0x5d, 0x23};
const Color BARK{0x6b, 0x4f, 0x36};
const Color SNOW{0xee, 0xf0, 0xf2};
const Color ROCK{0x80, 0x84, 0x88};

TEST(BlendScore, a_two_colour_photo_gives_the_known_colour_distance) {
    // Left half moss, right half bark; no reduction at this size, so the histogram holds
    // exactly these two colours, half and half.
    PhotoPixels photo = plain_photo(64, 32, MOSS);
    for (std::size_t y = 0; y < 32; ++y) {
        for (std::size_t x = 32; x < 64; ++x) {
            const std::size_t i = (y * 64 + x) * 3;
            photo.rgb[i] = BARK.red;
            photo.rgb[i + 1] = BARK.green;
            photo.rgb[i + 2] = BARK.blue;
        }
    }
    const ScoringPhoto scoring(photo, 0.25);
    Image all_moss(16);
    Image quarter_bark(16);
    for (std::size_t p = 0; p < 256; ++p) {
        const Color c = p < 64 ? BARK : MOSS;
        for (Image* image : {&all_moss, &quarter_bark}) {
            const Color shown = image == &all_moss ? MOSS : c;
            image->rgb[3 * p] = shown.red;
            image->rgb[3 * p + 1] = shown.green;
            image->rgb[3 * p + 2] = shown.blue;
        }
    }
    const double apart = 100.0 * oklab_distance(MOSS, BARK);
    EXPECT_NEAR(scoring.score(all_moss).color, 0.5 * apart, 1e-9);
    EXPECT_NEAR(scoring.score(quarter_bark).color, 0.25 * apart, 1e-9);
}

TEST(BlendScore, a_pattern_coloured_from_a_photo_is_closer_in_colour_to_it_than_to_another) {
    const PhotoPixels forest =
        block_photo(600, 400, 5, {MOSS, BARK, MOSS, Color{0x2e, 0x3a, 0x1c}}, 1);
    const PhotoPixels winter =
        block_photo(600, 400, 5, {SNOW, ROCK, SNOW, Color{0xc8, 0xcc, 0xd0}}, 2);
    const Image from_forest = rendered(256, dominant_colors(forest.rgb, 3));
    const Image from_winter = rendered(256, dominant_colors(winter.rgb, 3));
    const ScoringPhoto on_forest(forest, DEFAULT_PATTERN_WIDTH);
    const ScoringPhoto on_winter(winter, DEFAULT_PATTERN_WIDTH);
    EXPECT_LT(on_forest.score(from_forest).color, on_forest.score(from_winter).color);
    EXPECT_LT(on_winter.score(from_winter).color, on_winter.score(from_forest).color);
}

TEST(BlendScore, a_pattern_of_the_photos_grain_scores_a_lower_scale_than_one_four_times_coarser) {
    const std::vector<Color> colors{MOSS, BARK, SNOW};
    // A 512-wide photo of 3-pixel blocks; the targets are 128 wide, so a 128 pattern of 3-pixel
    // blocks matches its grain, one of 12-pixel blocks is four times coarser.
    const ScoringPhoto photo(block_photo(512, 384, 3, colors, 4), DEFAULT_PATTERN_WIDTH);
    ASSERT_EQ(photo.target_side(), 128u);
    const BlendScore matched = photo.score(block_image(128, 3, colors, 5));
    const BlendScore coarse = photo.score(block_image(128, 12, colors, 5));
    EXPECT_LT(matched.scale, 0.3);
    EXPECT_NEAR(coarse.scale, 2.0, 0.4);
    EXPECT_GT(matched.blend, coarse.blend);
    // Matching grain and colours also hide the outline better than a plain target does.
    Image plain(128);
    for (std::size_t i = 0; i < plain.rgb.size(); i += 3) {
        plain.rgb[i] = SNOW.red;
        plain.rgb[i + 1] = SNOW.green;
        plain.rgb[i + 2] = SNOW.blue;
    }
    EXPECT_GT(matched.edges, photo.score(plain).edges);
}

TEST(BlendScore, the_same_inputs_give_the_same_numbers) {
    const PhotoPixels forest = block_photo(700, 500, 4, {MOSS, BARK, SNOW}, 6);
    const Image pattern = rendered(256, dominant_colors(forest.rgb, 3));
    const BlendScore first = ScoringPhoto(forest, 0.3).score(pattern);
    const BlendScore second = ScoringPhoto(forest, 0.3).score(pattern);
    EXPECT_EQ(first, second);
    EXPECT_DOUBLE_EQ(first.blend, blend_of(first.color, first.scale, first.edges));
}

TEST(BlendScore, blend_is_a_product_of_factors_that_fall_from_one) {
    EXPECT_DOUBLE_EQ(blend_of(0.0, 0.0, std::numeric_limits<double>::infinity()), 100.0);
    EXPECT_DOUBLE_EQ(blend_of(0.0, 0.0, 1.0), 50.0);
    EXPECT_DOUBLE_EQ(blend_of(10.0, 1.0, 1.0), 50.0 * std::exp(-2.0));
    EXPECT_DOUBLE_EQ(blend_of(0.0, 0.0, 0.0), 0.0);
}

TEST(BlendScore, the_worst_takes_each_measure_on_its_own) {
    const BlendScore summer{2.0, 0.5, 1.2, 30.0};
    const BlendScore winter{9.0, 0.1, 0.7, 20.0};
    const BlendScore scores[] = {summer, winter};
    EXPECT_EQ(worst_of(scores), (BlendScore{9.0, 0.5, 0.7, 20.0}));
    EXPECT_THROW(worst_of({}), std::invalid_argument);
}

TEST(BlendScore, refuses_pattern_widths_outside_zero_to_one_and_too_small_photos) {
    for (const double width : {0.0, -0.25, 1.0001, std::nan("")}) {
        EXPECT_THROW(check_pattern_width(width), SettingOutOfRange) << width;
    }
    EXPECT_NO_THROW(check_pattern_width(1.0));
    const PhotoPixels tiny = plain_photo(24, 24, MOSS);
    EXPECT_THROW(ScoringPhoto(tiny, 0.25), SizeOutOfRange);
    EXPECT_NO_THROW(ScoringPhoto(tiny, 0.5));
    EXPECT_THROW(ScoringPhoto(PhotoPixels{}, 0.25), SizeOutOfRange);
}

TEST(BlendScore, a_large_photo_is_measured_at_its_reduction) {
    const ScoringPhoto photo(plain_photo(2000, 1000, ROCK), 0.25);
    EXPECT_EQ(photo.reduced().width, 512u);
    EXPECT_EQ(photo.reduced().height, 256u);
    EXPECT_EQ(photo.target_side(), 128u);
    const RgbPicture composite = photo.composite(block_image(300, 10, {SNOW}, 1));
    // A target's centre shows the pattern, a corner of the photo stays the photo.
    const std::size_t centre = (32 * 512 + 64) * 3;
    EXPECT_NEAR(composite.rgb[centre], SNOW.red, 1e-9);
    EXPECT_NEAR(composite.rgb[0], ROCK.red, 1e-9);
}

}  // namespace
}  // namespace tessvane
