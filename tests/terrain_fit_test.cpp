// SPDX-License-Identifier: GPL-3.0-or-later
#include "terrain_fit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "errors.hpp"
#include "trial_record.hpp"

namespace tessvane {
namespace {

/// A made-up terrain: blocks of the given colours in an irregular order, `block` pixels a side.
PhotoPixels terrain(std::size_t width, std::size_t height, std::size_t block,
                    const std::vector<Color>& colors) {
    PhotoPixels photo{width, height, std::vector<std::uint8_t>(width * height * 3), {}};
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            // Mixes column and row so that neighbouring blocks differ without plain stripes. Block
            // (1, 1) gives 7 + 13 + 1 = 21, and 21 % 5 = 1 picks the second colour. The remainder
            // by 5 means that no more than the first five colours are used; the one by the size
            // keeps the index in range, so `colors` must not be empty.
            const std::size_t b = (x / block) * 7 + (y / block) * 13 + (x / block) * (y / block);
            const Color c = colors[b % 5 % colors.size()];
            // Rows follow one another without padding, three bytes to a pixel.
            std::uint8_t* pixel = photo.rgb.data() + (y * width + x) * 3;
            pixel[0] = c.red;
            pixel[1] = c.green;
            pixel[2] = c.blue;
        }
    }
    return photo;
}

PhotoPixels flat(std::size_t width, std::size_t height, Color color) {
    // With a single colour the index is 0 whatever the block, so the whole photo has that colour.
    return terrain(width, height, width, {color});
}

const std::vector<Color> MEADOW = {{0x3a, 0x4a, 0x26}, {0x6a, 0x74, 0x3c}, {0xa8, 0x9c, 0x70}};

struct SmallFit {
    // Two photos that differ in size, block size and number of colours; with the two widths below,
    // a pattern gets 2 x 2 = 4 scores.
    std::vector<PhotoPixels> pixels = {terrain(160, 120, 6, MEADOW),
                                       terrain(120, 120, 9, {MEADOW[0], MEADOW[2]})};
    std::vector<double> widths = {0.2, 0.4};
    // Built from the two members above, which must therefore stay declared before it.
    TerrainPhotos photos{pixels, widths};
    FitRequest request;

    explicit SmallFit(std::size_t budget) {
        // The colours come from the same photos the fit is scored on, so the request is valid as
        // it stands. Tests then change what they need.
        request.colors = terrain_colors(photos, 3);
        request.budget = budget;
        // Must not exceed the budget, so a test with a budget below 3 has to lower this too.
        request.best = 3;
    }
};

TEST(TerrainFit, each_photo_weighs_the_same_in_the_colours_whatever_its_size) {
    // 120000 pixels against 400. If the pixels were simply pooled, the red would have a share of
    // about 0.997 instead of a half.
    const std::vector<PhotoPixels> photos = {flat(400, 300, {200, 30, 30}),
                                             flat(20, 20, {30, 30, 200})};
    const std::vector<double> widths = {1.0};
    const PhotoColors colors = terrain_colors(TerrainPhotos(photos, widths), 2);
    ASSERT_EQ(colors.colors.size(), 2u);
    // Darkest first: the blue, then the red; half each although the red has 300 times the pixels.
    EXPECT_EQ(colors.colors[0], (Color{30, 30, 200}));
    EXPECT_EQ(colors.colors[1], (Color{200, 30, 30}));
    EXPECT_EQ(colors.shares, (std::vector<double>{0.5, 0.5}));
}

TEST(TerrainFit, the_colour_count_follows_the_colours_the_photos_hold) {
    const std::vector<double> widths = {0.5};
    const std::vector<Color> five = {{20, 20, 20},   {200, 40, 40}, {40, 180, 40},
                                     {40, 40, 200}, {230, 230, 230}};
    struct Case {
        std::vector<Color> colors;
        std::size_t expected;
    };
    const std::vector<Case> cases = {
        {{{20, 20, 20}, {230, 230, 230}}, 2},
        {{{20, 20, 20}, {200, 40, 40}, {230, 230, 230}}, 3},
        {five, 5},
    };
    for (const Case& c : cases) {
        // Blocks of 5 pixels make 40 x 40 of them, so the colours of a case all appear many times
        // over, and the count must be found from the pixels alone.
        const std::vector<PhotoPixels> photos = {terrain(200, 200, 5, c.colors)};
        EXPECT_EQ(terrain_color_count(TerrainPhotos(photos, widths)), c.expected)
            << c.colors.size() << " colours";
    }
}

TEST(TerrainFit, the_same_photos_and_request_give_the_same_candidates) {
    SmallFit fit(12);
    // The first fit runs with a context made with 2 and an observer, the second with 1 and no
    // observer. Neither may change the result, down to the last byte of the patterns.
    RenderContext context(2);
    std::vector<FitProgress> seen;
    const std::vector<FitCandidate> first =
        fit_terrain(context, fit.photos, fit.request, [&](const FitProgress& progress) {
            seen.push_back(progress);
            // True lets the search go on; false would stop it.
            return true;
        });
    RenderContext single(1);
    const std::vector<FitCandidate> second = fit_terrain(single, fit.photos, fit.request);

    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(second.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(second[i].values, first[i].values) << i;
        EXPECT_EQ(second[i].scores.worst, first[i].scores.worst) << i;
        EXPECT_EQ(second[i].pattern.rgb, first[i].pattern.rgb) << i;
        // Each candidate is the pattern of its settings, scored at every photo and width.
        EXPECT_EQ(first[i].pattern.rgb,
                  fit_pattern(context, RenderableSettings(first[i].values)).rgb)
            << i;
        EXPECT_EQ(first[i].scores.scores.size(), 4u);
        // Scored afresh from the pattern and compared exactly, so the score must belong to this
        // very pattern and not to another one tried along the way.
        EXPECT_EQ(first[i].scores.worst, worst_blend(fit.photos, first[i].pattern).worst);
        // The search varies other settings; the colours stay as requested.
        EXPECT_EQ(first[i].values.colors, fit.request.colors.colors);
        // Neighbours in the list are compared: the scores may tie but must not rise, and the
        // settings must differ.
        if (i > 0) {
            EXPECT_GE(first[i - 1].scores.worst, first[i].scores.worst);
            EXPECT_NE(first[i - 1].values, first[i].values);
        }
    }
    // The whole budget is spent, no more, and the best so far never falls.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().done, 12u);
    EXPECT_EQ(seen.back().best, first.front().scores.worst);
    // The count must rise with each report but may rise by more than one, as several evaluations
    // can be reported together.
    for (std::size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GT(seen[i].done, seen[i - 1].done);
        EXPECT_GE(seen[i].best, seen[i - 1].best);
    }
}

TEST(TerrainFit, weights_fitted_to_observers_rank_the_candidates_in_place_of_the_blend) {
    SmallFit fit(12);
    // A team whose observers found patterns with more colour error and less broken outline
    // faster: the opposite of what the blend favours on edges.
    fit.request.weights = ScoreWeights{0.5, {{"colour", -0.05}, {"edges", -2.0}}};
    RenderContext context(2);
    const std::vector<FitCandidate> found = fit_terrain(context, fit.photos, fit.request);
    ASSERT_EQ(found.size(), 3u);
    for (std::size_t i = 0; i < found.size(); ++i) {
        // Starts above any time that can be predicted, so the first score replaces it. The
        // smallest prediction is kept: a pattern ranks by the place where it is found soonest.
        double shortest = 1e300;
        for (const BlendScore& score : found[i].scores.scores) {
            shortest = std::min(shortest,
                                fit.request.weights->predicted_log_seconds(score_terms(score)));
        }
        EXPECT_DOUBLE_EQ(found[i].scores.ranked, shortest) << i;
        // The plain blend is still reported beside the ranking, unchanged by the weights.
        EXPECT_EQ(found[i].scores.worst, worst_blend(fit.photos, found[i].pattern).worst) << i;
        if (i > 0) {
            EXPECT_GE(found[i - 1].scores.ranked, found[i].scores.ranked) << i;
        }
    }

    // Weights of a term the score does not have are refused before anything is drawn.
    fit.request.weights = ScoreWeights{0.0, {{"shimmer", 1.0}}};
    bool observed = false;
    EXPECT_THROW(fit_terrain(context, fit.photos, fit.request,
                             [&](const FitProgress&) { return observed = true; }),
                 CalibrationError);
    EXPECT_FALSE(observed);
}

TEST(TerrainFit, a_cancelled_fit_keeps_the_best_found_so_far) {
    // The budget lies well above 5, so the stop falls in the middle of the search.
    SmallFit fit(40);
    RenderContext context(2);
    std::size_t calls_after_stop = 0;
    std::optional<FitProgress> stopped_at;
    const std::vector<FitCandidate> kept =
        fit_terrain(context, fit.photos, fit.request, [&](const FitProgress& progress) {
            if (stopped_at) {
                ++calls_after_stop;
            } else if (progress.done >= 5) {
                stopped_at = progress;
            }
            // Already false on the call that sets `stopped_at`, so that report is the last one the
            // fit may make.
            return !stopped_at;
        });
    // Stopped at the first report at or past 5: nothing more was evaluated or reported.
    ASSERT_TRUE(stopped_at);
    EXPECT_LT(stopped_at->done, 40u);
    EXPECT_EQ(calls_after_stop, 0u);
    ASSERT_FALSE(kept.empty());
    // Fewer than the three asked for would be allowed, as the search was cut short.
    EXPECT_LE(kept.size(), 3u);
    // The best kept candidate is the one the last report spoke of; stopping must not lose it.
    EXPECT_EQ(kept.front().scores.worst, stopped_at->best);
}

TEST(TerrainFit, a_digital_fit_keeps_its_cells) {
    SmallFit fit(4);
    fit.request.cells = 24;
    // The budget here is only 4, so two are kept.
    fit.request.best = 2;
    RenderContext context(2);
    for (const FitCandidate& candidate : fit_terrain(context, fit.photos, fit.request)) {
        EXPECT_EQ(candidate.values.cells, std::optional<std::int64_t>(24));
    }
}

TEST(TerrainFit, requests_that_cannot_be_searched_are_refused_before_any_render) {
    struct Case {
        std::string what;
        // A plain function pointer is enough, as the lambdas capture nothing.
        void (*change)(FitRequest&);
        std::string message;
    };
    // The values lie just outside their ranges: 0 below 1, 13 above the budget of 12, 513 above
    // 512. In the first case the three candidates kept also exceed the budget of 0, so the message
    // shows that the budget is checked first.
    const std::vector<Case> cases = {
        {"no budget", [](FitRequest& r) { r.budget = 0; },
         "the budget must be at least 1 evaluation, got 0"},
        {"none kept", [](FitRequest& r) { r.best = 0; },
         "the candidates kept must be from 1 to the budget 12, got 0"},
        {"more kept than evaluated", [](FitRequest& r) { r.best = 13; },
         "the candidates kept must be from 1 to the budget 12, got 13"},
        {"no colours", [](FitRequest& r) { r.colors = {}; }, "a fit needs 1 to 256 colours, got 0"},
        {"no cells", [](FitRequest& r) { r.cells = 0; },
         "a fit's cells must be from 1 to 512, got 0"},
        {"cells finer than scored", [](FitRequest& r) { r.cells = 513; },
         "a fit's cells must be from 1 to 512, got 513"},
    };
    SmallFit fit(12);
    RenderContext context(1);
    for (const Case& c : cases) {
        // A fresh copy of a valid request for each case, so that one change does not carry over
        // into the next.
        FitRequest request = fit.request;
        c.change(request);
        bool observed = false;
        try {
            fit_terrain(context, fit.photos, request, [&](const FitProgress&) {
                observed = true;
                return true;
            });
            // Unlike FAIL, this does not leave the test, so the remaining cases are still tried.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const SettingOutOfRange& error) {
            EXPECT_EQ(std::string(error.what()), c.message) << c.what;
        }
        // The observer must not have been called: the refusal comes before the first evaluation.
        EXPECT_FALSE(observed) << c.what;
    }
}

TEST(TerrainFit, photos_too_small_for_a_width_are_named_by_their_place) {
    // The small photo stands second, so the message must say 2: places count from 1.
    const std::vector<PhotoPixels> photos = {terrain(200, 200, 5, MEADOW),
                                             terrain(30, 30, 5, MEADOW)};
    const std::vector<double> widths = {0.5, 0.1};
    try {
        TerrainPhotos ready(photos, widths);
        FAIL() << "no error";
    } catch (const SizeOutOfRange& error) {
        EXPECT_TRUE(std::string(error.what()).starts_with("photo 2: ")) << error.what();
    }
    // A width above 1 is refused with another type of error, as here the setting is at fault and
    // not the size of a photo.
    const std::vector<double> bad = {0.5, 1.5};
    EXPECT_THROW(TerrainPhotos(photos, bad), SettingOutOfRange);
}

}  // namespace
}  // namespace tessvane
