// SPDX-License-Identifier: GPL-3.0-or-later
#include "blend_score.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>

#include "errors.hpp"
#include "general_generator.hpp"
#include "oklab.hpp"
#include "photo_colors.hpp"
#include "renderer.hpp"
#include "score_advice.hpp"
#include "seed_search.hpp"
#include "worker_pool.hpp"

namespace tessvane {
namespace {

// Tests blend scoring on photos and patterns painted from a few named colours, so the expected
// numbers are known or two scores can be ranked. A photo becomes a ScoringPhoto for a given
// pattern width, an image is scored against it, and the test reads the colour, scale, edges, fit
// or blend of the result. Block layouts come from fixed seeds, so a run repeats exactly. The later
// tests reach the helpers around scoring: scoring from bands, sharing work among workers,
// combining fits, and the advice drawn from scores, which is taken and scored again.
PhotoPixels plain_photo(std::size_t width, std::size_t height, Color color) {
    PhotoPixels photo{width, height, {}, {}};
    for (std::size_t i = 0; i < width * height; ++i) {
        photo.rgb.insert(photo.rgb.end(), {color.red, color.green, color.blue});
    }
    return photo;
}

/// Random blocks of `block` pixels, each one of `colors` (equal chances).
template <typename Picture>
void fill_blocks(Picture& rgb, std::size_t width, std::size_t height, std::size_t block,
                 const std::vector<Color>& colors, unsigned seed) {
    // The generator's raw output is taken modulo the colour count instead of going through a
    // distribution, whose results may differ between standard libraries, so a seed gives the same
    // blocks everywhere.
    std::mt19937 random(seed);
    // Rounded up so that a partial block at the right edge has its own entry: 512 pixels in blocks
    // of 3 give 171 blocks, the last only 2 pixels wide. The row count in the next line is rounded
    // the same way.
    const std::size_t across = (width + block - 1) / block;
    std::vector<std::size_t> chosen(across * ((height + block - 1) / block));
    for (std::size_t& c : chosen) {
        // `colors` must not be empty, since the modulo would then divide by zero.
        c = random() % colors.size();
    }
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            // Integer division maps a pixel to its block, and blocks are stored row by row. With a
            // width of 128 and blocks of 3, `across` is 43, so pixel (4, 7) reads entry 2 * 43 + 1
            // = 87.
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
    // The bytes are allocated at full size here because fill_blocks writes by index and never
    // grows the buffer.
    PhotoPixels photo{width, height, std::vector<std::uint8_t>(width * height * 3), {}};
    fill_blocks(photo.rgb, width, height, block, colors, seed);
    return photo;
}

// Two calls that differ only in `seed` give the same grain and colours in another layout; two that
// differ only in `colors` give the same layout painted differently. The tests below use both to
// change one property at a time.
Image block_image(std::size_t size, std::size_t block, const std::vector<Color>& colors,
                  unsigned seed) {
    Image image(size);
    fill_blocks(image.rgb, size, size, block, colors, seed);
    return image;
}

// Template and seed are fixed, so two patterns of equal size and colour count made here differ
// only through the colours and shares passed in.
Image rendered(std::size_t size, const PhotoColors& colors) {
    PatternSettings settings;
    settings.template_name = "Woodland";
    settings.seed = "12";
    // The count follows the colours actually passed, so the settings agree with themselves
    // whatever number dominant_colors returned.
    settings.color_count = std::to_string(colors.colors.size());
    settings.colors = colors.colors;
    settings.shares = colors.shares;
    // A new generator for each call keeps anything one render leaves behind from reaching the
    // next.
    GeneralGenerator generator(0);
    return render(size, read_renderable(settings), generator).image;
}

// squared_distance gives the square, so the root is needed before the result can be scaled
// linearly, as the two-colour test does.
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
    // The first 64 of 256 pixels, the top four rows of 16, are bark in the second image: exactly a
    // quarter.
    for (std::size_t p = 0; p < 256; ++p) {
        const Color c = p < 64 ? BARK : MOSS;
        for (Image* image : {&all_moss, &quarter_bark}) {
            // The loop tells the two images apart by address: the first gets moss everywhere, the
            // second the colour chosen for this pixel.
            const Color shown = image == &all_moss ? MOSS : c;
            image->rgb[3 * p] = shown.red;
            image->rgb[3 * p + 1] = shown.green;
            image->rgb[3 * p + 2] = shown.blue;
        }
    }
    // The colour measure is in hundredths of an Oklab unit and weighs distance by the share of
    // pixels that must change. The photo is half bark: an all-moss image lacks all of that half,
    // giving 0.5, and one with a quarter bark lacks the remaining 0.25.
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
    // A lower colour measure is closer. Checking both photos rules out one pattern simply scoring
    // lower against everything.
    EXPECT_LT(on_forest.score(from_forest).color, on_forest.score(from_winter).color);
    EXPECT_LT(on_winter.score(from_winter).color, on_winter.score(from_forest).color);
}

TEST(BlendScore, a_pattern_of_the_photos_grain_scores_a_lower_scale_than_one_four_times_coarser) {
    const std::vector<Color> colors{MOSS, BARK, SNOW};
    // A 512-wide photo of 3-pixel blocks; the targets are 128 wide, so a 128 pattern of 3-pixel
    // blocks matches its grain, one of 12-pixel blocks is four times coarser.
    const ScoringPhoto photo(block_photo(512, 384, 3, colors, 4), DEFAULT_PATTERN_WIDTH);
    // The block sizes below match or miss the photo's grain only at this target size, so the test
    // stops if it differs.
    ASSERT_EQ(photo.target_side(), 128u);
    // The seed differs from the photo's, so the match comes from grain and colours and not from a
    // copied layout.
    const BlendScore matched = photo.score(block_image(128, 3, colors, 5));
    const BlendScore coarse = photo.score(block_image(128, 12, colors, 5));
    EXPECT_LT(matched.scale, 0.3);
    // The scale measure counts doublings: blocks of 12 against 3 are a ratio of 4, and log2 of 4
    // is 2. Equal grain is close to 0.
    EXPECT_NEAR(coarse.scale, 2.0, 0.4);
    EXPECT_GT(matched.blend, coarse.blend);
    // Matching grain and colours also hide the outline better than a plain target does.
    Image plain(128);
    for (std::size_t i = 0; i < plain.rgb.size(); i += 3) {
        plain.rgb[i] = SNOW.red;
        plain.rgb[i + 1] = SNOW.green;
        plain.rgb[i + 2] = SNOW.blue;
    }
    // Unlike colour and scale, a larger edges value is the better one.
    EXPECT_GT(matched.edges, photo.score(plain).edges);
}

TEST(BlendScore, the_same_inputs_give_the_same_numbers) {
    const PhotoPixels forest = block_photo(700, 500, 4, {MOSS, BARK, SNOW}, 6);
    const Image pattern = rendered(256, dominant_colors(forest.rgb, 3));
    // Each score prepares its own ScoringPhoto, so the preparation has to repeat exactly as well
    // as the scoring.
    const BlendScore first = ScoringPhoto(forest, 0.3).score(pattern);
    const BlendScore second = ScoringPhoto(forest, 0.3).score(pattern);
    EXPECT_EQ(first, second);
    // The blend is made of the fits that count.
    std::vector<double> fits;
    // Each fit is paired with the flag that says whether it counts. One that does not is left out
    // of the mean; entering it as 0 would pull the blend down.
    for (const auto& [counts, fit] : {std::pair{first.color_counts, first.color_fit},
                                      std::pair{first.texture_counts, first.texture_fit},
                                      std::pair{first.edges_count, first.edges_fit}}) {
        if (counts) {
            fits.push_back(fit);
        }
    }
    // blend_of throws on an empty list, so the test stops here first.
    ASSERT_FALSE(fits.empty());
    EXPECT_DOUBLE_EQ(first.blend, blend_of(fits));
}

TEST(BlendScore, the_photo_made_ready_on_several_workers_gives_the_numbers_of_one) {
    // Targets, squares and references are shared out among workers and summed in one order, so
    // the photo's numbers, and every score against it, cannot depend on how many there are.
    const PhotoPixels forest = block_photo(700, 500, 3, {MOSS, BARK, SNOW, ROCK}, 8);
    const Image pattern = rendered(256, dominant_colors(forest.rgb, 4));
    const std::array<double, 2> widths{0.1, 0.3};
    WorkerPool one(1);
    const std::vector<ScoringPhoto> alone = scoring_widths(forest, widths, one);
    for (const std::size_t workers : {2, 3}) {
        WorkerPool pool(workers);
        const std::vector<ScoringPhoto> shared = scoring_widths(forest, widths, pool);
        ASSERT_EQ(shared.size(), alone.size());
        // Compared exactly, without a tolerance: floating-point addition depends on its order, so
        // sums grouped by worker would show up as differences in the last bits.
        EXPECT_EQ(shared[0].correlation_length(), alone[0].correlation_length());
        EXPECT_EQ(shared[0].photo().channels()[2].values, alone[0].photo().channels()[2].values);
        for (std::size_t i = 0; i < widths.size(); ++i) {
            SCOPED_TRACE(testing::Message() << workers << " workers, width " << widths[i]);
            EXPECT_EQ(shared[i].band_powers(), alone[i].band_powers());
            for (const auto& [a, b] : {std::pair{shared[i].own_texture(), alone[i].own_texture()},
                                       std::pair{shared[i].mean_color(), alone[i].mean_color()}}) {
                EXPECT_EQ(a.color, b.color);
                EXPECT_EQ(a.texture, b.texture);
                EXPECT_EQ(a.edges, b.edges);
            }
            EXPECT_EQ(shared[i].score(pattern), alone[i].score(pattern));
        }
        // A rendered pattern scored where it lies scores as its copy does.
        EXPECT_EQ(scores_of(shared, pattern), scores_of(alone, rendered_pattern(pattern)));
    }
}

TEST(BlendScore, a_pattern_scored_from_its_bands_scores_as_painted) {
    // A seed search scores the bands of each field without painting them: every number must be
    // the painted image's, at a size whose reduction runs on whole numbers and at one whose
    // does not.
    const PhotoPixels forest = block_photo(600, 420, 3, {MOSS, BARK, SNOW, ROCK}, 8);
    const std::array<double, 2> widths{0.1, 0.3};
    const std::vector<ScoringPhoto> photos = scoring_widths(forest, widths);
    PatternSettings settings;
    settings.template_name = "Woodland";
    settings.seed = "31";
    settings.color_count = "3";
    for (const std::size_t size : {256, 200}) {
        SCOPED_TRACE(size);
        // Created anew for each size, so the second field does not depend on the first having been
        // drawn.
        GeneralGenerator generator(0);
        const BandedField banded =
            render_field(size, read_renderable(settings), generator, Tiling::bounded);
        // Both forms come from the same field and edges, so a difference in score can only come
        // from how the bands are read or coloured.
        const BandImage bands = band_image(banded.field, banded.edges);
        const Image painted = paint_bands(banded.field, banded.edges, banded.palette);
        EXPECT_EQ(scores_of(photos, bands, banded.palette), scores_of(photos, painted));
    }
    // Colours of pixels without a band (black) and of bands that share a colour count as the
    // painted image's do.
    BandImage bands;
    bands.size = 4;
    bands.bands.assign({0, 0, 1, BandImage::NO_BAND, 2, 2, 2, 0, 1, 1, BandImage::NO_BAND, 0, 2,
                        2, 2, 2});
    // Bands 0 and 2 are both moss, so their 4 and 7 pixels must merge into one entry of 11, beside
    // 3 of bark and 2 of black.
    const std::vector<Color> colors{MOSS, BARK, MOSS};
    Image painted(4);
    for (std::size_t i = 0; i < bands.bands.size(); ++i) {
        // NO_BAND is no index into `colors`; the bounds check turns it into the default colour
        // instead of reading past the end.
        const Color color = bands.bands[i] < colors.size() ? colors[bands.bands[i]] : Color{};
        painted.rgb[3 * i] = color.red;
        painted.rgb[3 * i + 1] = color.green;
        painted.rgb[3 * i + 2] = color.blue;
    }
    const std::vector<WeightedColor> expected = image_colors(painted);
    const std::vector<WeightedColor> got = band_image_colors(bands, colors);
    // Listing moss once per band would make the lists differ in length. The loop then compares
    // entry by entry, so the order has to agree too.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].weight, expected[i].weight);
        EXPECT_EQ(got[i].color.l, expected[i].color.l);
    }
}

TEST(BlendScore, blend_is_the_square_of_the_mean_root_of_the_fits) {
    struct Case {
        std::vector<double> fits;
        double blend;
    };
    // For 100, 100, 0 the roots are 10, 10, 0, their mean is 20/3 and its square 400/9, about
    // 44.4, where a plain mean would give 66.7. For -5 and 120 clamping gives 0 and 100, roots 0
    // and 10, mean 5, square 25.
    const Case cases[] = {
        {{100.0, 100.0, 100.0}, 100.0},
        {{0.0, 0.0, 0.0}, 0.0},
        {{25.0, 25.0, 25.0}, 25.0},
        {{100.0, 100.0, 0.0}, 400.0 / 9.0},  // one term at 0 costs more than a third
        {{100.0, 0.0}, 25.0},
        {{-5.0, 120.0}, 25.0},  // fits are clamped to 0..100
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(blend_of(c.fits), c.blend, 1e-9) << c.fits.size();
    }
    // No fits means no mean to take, so an empty list is an error and not a score of 0.
    EXPECT_THROW(blend_of({}), std::invalid_argument);
}

TEST(BlendScore, the_worst_takes_each_measure_on_its_own) {
    const BlendScore summer{2.0, 0.5, 1.2, 30.0};
    const BlendScore winter{9.0, 0.1, 0.7, 20.0};
    const BlendScore scores[] = {summer, winter};
    // The first two measures are worse when larger, the last two when smaller: 9.0 over 2.0, 0.5
    // over 0.1, 0.7 under 1.2, 20.0 under 30.0. The result may therefore match neither input, and
    // its blend is the lower of the two, not one worked out again from the other measures.
    EXPECT_EQ(worst_of(scores), (BlendScore{9.0, 0.5, 0.7, 20.0}));
    EXPECT_THROW(worst_of({}), std::invalid_argument);
}

TEST(BlendScore, refuses_pattern_widths_outside_zero_to_one_and_too_small_photos) {
    // Zero is excluded and one included. NaN is listed because each ordered comparison with it is
    // false, so a check that only looks for values too low or too high would let it pass.
    for (const double width : {0.0, -0.25, 1.0001, std::nan("")}) {
        EXPECT_THROW(check_pattern_width(width), SettingOutOfRange) << width;
    }
    EXPECT_NO_THROW(check_pattern_width(1.0));
    const PhotoPixels tiny = plain_photo(24, 24, MOSS);
    // What counts is the size of the target in the photo: a quarter of 24 pixels is 6 and is
    // refused, while half is 12 and is accepted.
    EXPECT_THROW(ScoringPhoto(tiny, 0.25), SizeOutOfRange);
    EXPECT_NO_THROW(ScoringPhoto(tiny, 0.5));
    EXPECT_THROW(ScoringPhoto(PhotoPixels{}, 0.25), SizeOutOfRange);
}

TEST(BlendScore, a_large_photo_is_measured_at_its_reduction) {
    const ScoringPhoto photo(plain_photo(2000, 1000, ROCK), 0.25);
    EXPECT_EQ(photo.reduced().width, 512u);
    EXPECT_EQ(photo.reduced().height, 256u);
    EXPECT_EQ(photo.target_side(), 128u);
    // A single colour makes a plain 300-pixel pattern, larger than the 128-pixel target, so the
    // composite also has to resize it.
    const RgbPicture composite = photo.composite(block_image(300, 10, {SNOW}, 1));
    // A target's centre shows the pattern, a corner of the photo stays the photo.
    const std::size_t centre = (32 * 512 + 64) * 3;
    EXPECT_NEAR(composite.rgb[centre], SNOW.red, 1e-9);
    EXPECT_NEAR(composite.rgb[0], ROCK.red, 1e-9);
}

/// A square of `side` cut from `photo` with its top-left corner at (left, top).
PhotoPixels cut(const PhotoPixels& photo, std::size_t left, std::size_t top, std::size_t side) {
    // The square must lie wholly inside the photo, as the copy below checks no bounds; callers
    // keep `left` and `top` at most the photo's size less `side`. Rows are copied one at a time
    // because the photo's rows are longer than the square's.
    PhotoPixels square{side, side, std::vector<std::uint8_t>(side * side * 3), {}};
    for (std::size_t y = 0; y < side; ++y) {
        const auto from = photo.rgb.begin() +
                          static_cast<std::ptrdiff_t>(((top + y) * photo.width + left) * 3);
        std::copy(from, from + static_cast<std::ptrdiff_t>(side * 3),
                  square.rgb.begin() + static_cast<std::ptrdiff_t>(y * side * 3));
    }
    return square;
}

Image plain_image(std::size_t size, Color color) {
    Image image(size);
    for (std::size_t i = 0; i < image.rgb.size(); i += 3) {
        image.rgb[i] = color.red;
        image.rgb[i + 1] = color.green;
        image.rgb[i + 2] = color.blue;
    }
    return image;
}

Color from_oklab(const Oklab& lab) {
    const Srgb rgb = srgb_from_oklab(lab);
    const auto channel = [](double v) {
        // A colour moved about in Oklab can leave the sRGB range. Without the clamp the cast to a
        // byte would wrap, turning 260 into 4.
        return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
    };
    return {channel(rgb.red), channel(rgb.green), channel(rgb.blue)};
}

const Color MEADOW{0x5a, 0x7a, 0x30};
const Color SOIL{0x7a, 0x5a, 0x3c};
const Color DRY{0xa8, 0x9c, 0x6a};

TEST(BlendScore, a_patch_of_the_photo_scores_near_100_and_its_mean_colour_near_0) {
    const PhotoPixels meadow = block_photo(480, 320, 4, {MEADOW, SOIL, DRY, MOSS}, 7);
    const ScoringPhoto photo(meadow, DEFAULT_PATTERN_WIDTH);
    const std::size_t side = photo.target_side();
    // Patches cut from anywhere, the targets' places included: corners, middle, edges.
    const std::pair<std::size_t, std::size_t> places[] = {
        {0, 0}, {480 - side, 0}, {0, 320 - side}, {480 - side, 320 - side}, {190, 110}, {77, 151}};
    for (const auto& [left, top] : places) {
        // The patch is cut at the target's own side, so its blocks appear at the size of those
        // around it.
        const BlendScore own = photo.score(picture_pattern(cut(meadow, left, top, side)));
        EXPECT_GE(own.blend, 85.0) << left << "," << top;
    }
    // The mean is on the 0 to 255 scale and is rounded to the nearest byte to make a paintable
    // colour.
    const std::array<double, 3>& mean = photo.photo().mean_color();
    const Color mean_color{static_cast<std::uint8_t>(std::lround(mean[0])),
                           static_cast<std::uint8_t>(std::lround(mean[1])),
                           static_cast<std::uint8_t>(std::lround(mean[2]))};
    // A plain square of the mean colour is right on average but has no grain, so it must land at
    // the bottom of the scale.
    EXPECT_LE(photo.score(plain_image(256, mean_color)).blend, 3.0);
    // Another plain colour is no better.
    EXPECT_LE(photo.score(plain_image(256, MEADOW)).blend, 3.0);
}

TEST(BlendScore, the_right_grain_at_a_tenth_of_the_contrast_scores_clearly_below_full_contrast) {
    const std::vector<Color> colors{MEADOW, DRY};
    const ScoringPhoto photo(block_photo(512, 384, 4, colors, 8), DEFAULT_PATTERN_WIDTH);
    // The same two colours drawn a tenth of the way apart, about their middle.
    const Oklab dark = oklab_from_srgb(MEADOW.red, MEADOW.green, MEADOW.blue);
    const Oklab light = oklab_from_srgb(DRY.red, DRY.green, DRY.blue);
    const Oklab middle{(dark.l + light.l) / 2, (dark.a + light.a) / 2, (dark.b + light.b) / 2};
    // Moves a colour to a tenth of its distance from the middle on each axis: with a middle
    // lightness of 0.5, 0.6 becomes 0.51.
    const auto toward_middle = [&](const Oklab& c) {
        return from_oklab({middle.l + 0.1 * (c.l - middle.l), middle.a + 0.1 * (c.a - middle.a),
                           middle.b + 0.1 * (c.b - middle.b)});
    };
    const BlendScore full = photo.score(block_image(128, 4, colors, 9));
    // Same block size and seed as the full pattern, so only the contrast differs.
    const BlendScore faint =
        photo.score(block_image(128, 4, {toward_middle(dark), toward_middle(light)}, 9));
    // Both have the photo's grain: the correlation length cannot tell them apart.
    EXPECT_LT(full.scale, 0.3);
    EXPECT_LT(faint.scale, 0.3);
    EXPECT_GT(full.texture_fit, 80.0);
    EXPECT_LT(faint.texture_fit, full.texture_fit - 40.0);
    // Contrast is relative to the photo's: 1 is equal and 0.1 a tenth. The tolerances leave room
    // for another layout and for colours rounded to bytes.
    EXPECT_NEAR(full.contrast, 1.0, 0.15);
    EXPECT_NEAR(faint.contrast, 0.1, 0.05);
    EXPECT_LT(faint.blend, full.blend - 20.0);
}

TEST(BlendScore, the_right_lightness_in_the_wrong_hue_scores_clearly_worse) {
    const std::vector<Color> colors{MEADOW, SOIL, DRY};
    const ScoringPhoto photo(block_photo(512, 384, 6, colors, 10), DEFAULT_PATTERN_WIDTH);
    // Each colour turned half way round the hue circle, its lightness kept.
    std::vector<Color> swapped;
    for (const Color c : colors) {
        const Oklab lab = oklab_from_srgb(c.red, c.green, c.blue);
        // Negating both a and b turns the hue by 180 degrees at the same chroma; from_oklab then
        // clamps whatever sRGB cannot show.
        swapped.push_back(from_oklab({lab.l, -lab.a, -lab.b}));
    }
    const BlendScore right = photo.score(block_image(128, 6, colors, 11));
    const BlendScore wrong = photo.score(block_image(128, 6, swapped, 11));
    EXPECT_LT(wrong.blend, right.blend - 20.0);
    EXPECT_GT(wrong.color, right.color + 5.0);
    // Hue alone draws the outline: the edges see it too.
    EXPECT_LT(wrong.edges, right.edges);
}

TEST(BlendScore, a_pattern_image_is_scored_from_its_centred_square_and_its_colours_as_shown) {
    const PhotoPixels forest = block_photo(400, 300, 4, {MOSS, BARK}, 12);
    const ScoringPhoto photo(forest, DEFAULT_PATTERN_WIDTH);
    // A wide scan: only its centred square counts, so a border of snow outside it changes
    // nothing.
    PhotoPixels scan = block_photo(300, 100, 1, {SNOW}, 1);
    const PhotoPixels inner = block_photo(100, 100, 1, {MOSS, BARK}, 13);
    for (std::size_t y = 0; y < 100; ++y) {
        // The centred square of a 300 by 100 scan starts at column (300 - 100) / 2 = 100. The
        // offset into `inner` is in bytes, 100 pixels of 3 per row, while in the scan 300 is the
        // row's width in pixels, hence the extra factor of 3.
        std::copy_n(inner.rgb.begin() + static_cast<std::ptrdiff_t>(y * 300),
                    300, scan.rgb.begin() + static_cast<std::ptrdiff_t>((y * 300 + 100) * 3));
    }
    // Exact equality, because even one column of snow taken into the square would shift the
    // numbers.
    EXPECT_EQ(photo.score(picture_pattern(scan)), photo.score(picture_pattern(inner)));
    EXPECT_THROW(picture_pattern(PhotoPixels{}), SizeOutOfRange);
}

TEST(ScoreAdvice, a_coarse_patterns_advice_brings_its_grain_within_tolerance_once_taken) {
    // The photo is itself a fine pattern; the same settings at half its region scale draw it
    // about 1.5 times coarser.
    SettingValues values = read_settings(PatternSettings{});
    values.template_name = "Woodland";
    values.color_count = 3;
    values.seed = 5;
    values.scale = 12.0;
    const Image fine = settled_pattern(RenderableSettings(values), 512);
    const PhotoPixels terrain{512, 512, std::vector<std::uint8_t>(fine.rgb.begin(), fine.rgb.end()),
                              {}};
    const std::vector<ScoringPhoto> photos = [&] {
        std::vector<ScoringPhoto> widths;
        auto prepared = std::make_shared<const PreparedPhoto>(terrain);
        // A width of 1.0 makes the pattern as wide as the photo, so the two 512-pixel pictures are
        // compared at the same size.
        widths.emplace_back(prepared, 1.0);
        return widths;
    }();
    values.scale = 6.0;
    // The same function draws the test's patterns and is handed to score_advice, so anything drawn
    // through it is comparable with them.
    const auto render = [](const SettingValues& v) {
        return settled_pattern(RenderableSettings(v), 512);
    };
    const Image coarse = render(values);
    const std::vector<BlendScore> scores = scores_of(photos, rendered_pattern(coarse));
    // A ratio above 1 is coarser than the photo. The rest of the test needs a pattern clearly off
    // in grain, so it stops if this one is not.
    ASSERT_GT(mean_grain_ratio(scores), 1.4);

    GeneralGenerator generator(0);
    // Template, count and seed match `values`. Only the scale changes later, so this palette also
    // serves the matched pattern at the end.
    const Palette palette = palette_in_use(values.template_name, values.color_count, 5, {}, generator);
    const std::vector<std::string> advice =
        score_advice({values, coarse, palette, photos, scores}, render);
    ASSERT_FALSE(advice.empty());
    // The grain advice is expected first, ahead of any other line.
    const std::string& grain = advice.front();
    EXPECT_NE(grain.find("too coarse: Region Scale 6.0 \u2192 "), std::string::npos) << grain;
    // The new value starts after the arrow and its space. The length is taken from the string
    // because the arrow is several bytes long in UTF-8; std::stod then reads the number and
    // ignores the text behind it.
    const std::size_t arrow = grain.find("\u2192 ") + std::string("\u2192 ").size();
    values.scale = std::stod(grain.substr(arrow));
    // Halving the scale made the pattern coarser, so the remedy has to raise it.
    EXPECT_GT(values.scale, 6.0);
    const std::vector<BlendScore> taken = scores_of(photos, rendered_pattern(render(values)));
    const double ratio = mean_grain_ratio(taken);
    // The bounds are reciprocal, as a ratio of 2 is as far off as one of 1/2. The lower one
    // catches advice that overshoots into too fine a grain.
    EXPECT_LE(ratio, GRAIN_TOLERANCE) << grain;
    EXPECT_GE(ratio, 1.0 / GRAIN_TOLERANCE) << grain;
    EXPECT_GT(taken.front().texture_fit, scores.front().texture_fit);

    // A pattern of the photo's own grain gets no grain advice.
    values.scale = 12.0;
    const Image matched = render(values);
    const std::vector<BlendScore> matched_scores = scores_of(photos, rendered_pattern(matched));
    // Every line is searched, not just the first; advice on other matters may still appear.
    for (const std::string& line :
         score_advice({values, matched, palette, photos, matched_scores}, render)) {
        EXPECT_EQ(line.find("Grain"), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace tessvane
