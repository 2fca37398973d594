// SPDX-License-Identifier: GPL-3.0-or-later
#include "seed_search.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "errors.hpp"
#include "general_generator.hpp"
#include "render_context.hpp"

namespace tessvane {
namespace {

/// Blocks of 6 pixels in two greens and a sand, at random.
PhotoPixels terrain() {
    // A grid of 40 by 27 blocks covers the photo: 240 / 6 is 40 columns, while 160 / 6 is 26.7, so
    // the 27th row of blocks is cut to 4 pixels high.
    PhotoPixels photo{240, 160, {}};
    // The engine's sequence is fixed by the standard, and taking it modulo 3 avoids a library
    // distribution, whose results may differ between platforms. The photo is therefore the same on
    // every run.
    std::mt19937 random(3);
    const Color colors[] = {{0x3a, 0x4a, 0x26}, {0x60, 0x54, 0x38}, {0x9a, 0x8c, 0x64}};
    std::vector<Color> blocks(40 * 27);
    for (Color& block : blocks) {
        block = colors[random() % 3];
    }
    for (std::size_t y = 0; y < photo.height; ++y) {
        for (std::size_t x = 0; x < photo.width; ++x) {
            // The last pixel, x 239 and y 159, reads block 26 * 40 + 39 = 1079, the last of the
            // 1080.
            const Color c = blocks[(y / 6) * 40 + x / 6];
            photo.rgb.insert(photo.rgb.end(), {c.red, c.green, c.blue});
        }
    }
    return photo;
}

RenderableSettings woodland() {
    PatternSettings settings;
    settings.template_name = "Woodland";
    settings.color_count = "3";
    return read_renderable(settings);
}

TEST(SeedSearch, finds_the_same_best_on_any_workers_and_their_weights_draw_them_again) {
    const ScoringPhoto photo(terrain(), DEFAULT_PATTERN_WIDTH);
    // An image's fixed weights and grid: another seed's pattern, which the search must not use.
    SettingValues fixed = woodland().values();
    fixed.layer_weights = {1.2, 0.8, 1.1};
    fixed.drawing_size = 300;
    const RenderableSettings settings(fixed);
    constexpr std::size_t SIZE = 96;

    RenderContext one(1);
    RenderContext two(2);
    // Seeds 40 to 50 are searched and the best four kept. Both calls differ only in their context,
    // so any difference comes from how the work was shared.
    const std::vector<ScoredSeed> alone = best_seeds(one, settings, 40, 11, SIZE, photo, 4);
    const std::vector<ScoredSeed> shared = best_seeds(two, settings, 40, 11, SIZE, photo, 4);
    ASSERT_EQ(alone.size(), 4u);
    ASSERT_EQ(shared.size(), alone.size());
    for (std::size_t i = 0; i < alone.size(); ++i) {
        EXPECT_EQ(shared[i].seed, alone[i].seed);
        EXPECT_EQ(shared[i].score, alone[i].score);
        EXPECT_TRUE(shared[i].pattern.rgb == alone[i].pattern.rgb);
        // Results come best first by blend; equal blends are allowed.
        if (i > 0) {
            EXPECT_GE(alone[i - 1].score.blend, alone[i].score.blend);
        }
        // Each is the seed's settled pattern at the size searched, and its score is that
        // pattern's.
        const RenderableSettings seeded = woodland().with_seed(alone[i].seed);
        EXPECT_TRUE(settled_pattern(seeded, SIZE).rgb == alone[i].pattern.rgb) << alone[i].seed;
        EXPECT_EQ(photo.score(alone[i].pattern), alone[i].score);
        // Its weights draw it again from any state of the general generator.
        SettingValues pinned = seeded.values();
        // With the weights pinned, the picture must not depend on the generator, so one started at
        // an unrelated state has to give the same bytes.
        pinned.layer_weights = alone[i].layer_weights;
        GeneralGenerator elsewhere(77);
        EXPECT_TRUE(render(SIZE, RenderableSettings(pinned), elsewhere).image.rgb ==
                    alone[i].pattern.rgb);
    }
}

TEST(SeedSearch, stopped_it_keeps_the_best_of_the_seeds_done) {
    const ScoringPhoto photo(terrain(), DEFAULT_PATTERN_WIDTH);
    RenderContext context(2);
    std::vector<std::size_t> asked;
    const std::vector<ScoredSeed> stopped =
        best_seeds(context, woodland(), 0, 40, 64, photo, 3, [&asked](std::size_t done) {
            // The counts reported are kept so that the test can learn where the search really
            // stopped. Returning false asks it to stop, which happens at the first report of 5 or
            // more.
            asked.push_back(done);
            return done < 5;
        });
    // At least one report must have let the search go on and a later one stopped it; the last
    // count below 40 shows that it did not run to the end.
    ASSERT_GE(asked.size(), 2u);
    EXPECT_LT(asked.back(), 40u);
    // The last count reported serves as the length of a new, uninterrupted search. The two agree
    // only if the seeds done are an unbroken run from the first one, with none finished but left
    // out of the count.
    const std::vector<ScoredSeed> done_alone =
        best_seeds(context, woodland(), 0, asked.back(), 64, photo, 3);
    ASSERT_EQ(stopped.size(), done_alone.size());
    for (std::size_t i = 0; i < stopped.size(); ++i) {
        EXPECT_EQ(stopped[i].seed, done_alone[i].seed);
    }
    // Seven seeds from 4294967290 would end at 4294967296, one past the largest 32-bit value. Six
    // would still fit.
    EXPECT_THROW(best_seeds(context, woodland(), 4294967290u, 7, 64, photo, 3),
                 SettingOutOfRange);
}

}  // namespace
}  // namespace tessvane
