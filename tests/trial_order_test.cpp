// SPDX-License-Identifier: GPL-3.0-or-later
#include "trial_order.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "errors.hpp"

namespace tessvane {
namespace {

// Checks how trial_order lays out a session and how target_place and the shape functions turn one
// step into a target on screen. trial_order pairs each candidate with each photo a fixed number of
// times, in an order set by the seed, and gives each step fractions for its position. target_place
// scales those fractions to a photo's rectangle. The tests cover counts, repeatability, refused
// settings, the extremes of placement and points near the shapes' outlines.
TEST(trial_order, every_candidate_comes_equally_often_on_every_photo) {
    struct Case {
        std::size_t candidates, photos, per_pair;
    };
    // The cases give 2, 40 and 54 steps; 2 and 9 candidates are the least and the most that are
    // accepted.
    for (const Case c : {Case{2, 1, 1}, Case{4, 2, 5}, Case{9, 3, 2}}) {
        const std::vector<TrialStep> steps = trial_order(c.candidates, c.photos, c.per_pair, 42);
        ASSERT_EQ(steps.size(), c.candidates * c.photos * c.per_pair);
        std::map<std::pair<std::size_t, std::size_t>, std::size_t> counts;
        for (const TrialStep& step : steps) {
            ++counts[{step.candidate, step.photo}];
            for (const double unit : {step.place_x, step.place_y, step.part}) {
                EXPECT_GE(unit, 0.0);
                EXPECT_LT(unit, 1.0);
            }
        }
        // A pair that never came has no entry in the map, so the loop below would miss it. The
        // number of entries shows that none is absent.
        EXPECT_EQ(counts.size(), c.candidates * c.photos);
        for (const auto& [pair, count] : counts) {
            EXPECT_EQ(count, c.per_pair);
        }
    }
}

TEST(trial_order, the_seed_decides_the_order_and_places) {
    EXPECT_EQ(trial_order(4, 2, 5, 1234), trial_order(4, 2, 5, 1234));
    EXPECT_NE(trial_order(4, 2, 5, 1234), trial_order(4, 2, 5, 1235));
    // Shuffled: not in the order the pairs were listed in.
    const std::vector<TrialStep> steps = trial_order(4, 1, 5, 1234);
    // Four candidates come five times each. Steps listed candidate by candidate would be sorted by
    // this comparison.
    EXPECT_FALSE(std::is_sorted(steps.begin(), steps.end(), [](const auto& a, const auto& b) {
        return a.candidate < b.candidate;
    }));
}

TEST(trial_order, refuses_a_trial_out_of_bounds) {
    struct Case {
        std::size_t candidates, photos, per_pair;
        const char* message;
    };
    const Case cases[] = {
        {1, 1, 5, "a trial compares 2 to 9 candidates, got 1"},
        {10, 1, 5, "a trial compares 2 to 9 candidates, got 10"},
        {2, 0, 5, "a trial needs at least one photo"},
        {2, 1, 0, "the targets per candidate and photo must be from 1 to 100, got 0"},
    };
    for (const Case& c : cases) {
        try {
            trial_order(c.candidates, c.photos, c.per_pair, 1);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const SettingOutOfRange& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(trial_order, a_target_lies_wholly_on_the_photo_at_the_chosen_width) {
    const ScreenRect photo{100.0, 50.0, 1200.0, 800.0};
    for (const TargetShape shape : TARGET_SHAPES) {
        // 0 and 1 are the two ends of the placement range. trial_order stays below 1, so 1 is
        // slightly stricter than what it hands out.
        for (const double corner : {0.0, 1.0}) {
            TrialStep step;
            step.place_x = corner;
            step.place_y = corner;
            step.part = corner;
            const TargetPlace place = target_place(step, shape, 0.25, photo);
            // A quarter of the photo's width: 0.25 * 1200 = 300.
            EXPECT_DOUBLE_EQ(place.box.width, 300.0);
            EXPECT_DOUBLE_EQ(place.box.height, 300.0 * shape_aspect(shape));
            EXPECT_GE(place.box.x, photo.x);
            EXPECT_GE(place.box.y, photo.y);
            // The far edges are sums of rounded doubles, so they get a small tolerance. The near
            // edges are compared exactly.
            EXPECT_LE(place.box.x + place.box.width, photo.x + photo.width + 1e-9);
            EXPECT_LE(place.box.y + place.box.height, photo.y + photo.height + 1e-9);
            EXPECT_LE(place.pattern_top + shape_aspect(shape), 1.0 + 1e-12);
        }
    }
    // A photo too low for the box's height gets a narrower target.
    const TargetPlace low = target_place({}, TargetShape::circle, 0.5, {0.0, 0.0, 1000.0, 200.0});
    // Half the width would be 500, and a circle is as high as it is wide, so it would not fit into
    // a height of 200. The width shrinks to 200 with it.
    EXPECT_DOUBLE_EQ(low.box.width, 200.0);
}

TEST(trial_order, shapes_cover_their_own_outline) {
    struct Case {
        TargetShape shape;
        double dx, dy;
        bool covered;
    };
    // dx and dy are offsets from the centre of a box 100 wide. For the ellipse at (40, 20), even a
    // half height of 31 gives 0.8^2 + (20/31)^2 = 1.06, which is above 1 and so outside, although
    // the point is inside the box. The circle at (40, 40) gives 0.64 + 0.64 = 1.28.
    const Case cases[] = {
        {TargetShape::ellipse, 0.0, 0.0, true},     {TargetShape::ellipse, 49.0, 0.0, true},
        {TargetShape::ellipse, 0.0, 31.0, false},   {TargetShape::ellipse, 40.0, 20.0, false},
        {TargetShape::rectangle, 49.0, 29.0, true}, {TargetShape::rectangle, 0.0, 31.0, false},
        {TargetShape::circle, 0.0, 49.0, true},     {TargetShape::circle, 40.0, 40.0, false},
    };
    for (const Case& c : cases) {
        const double height = 100.0 * shape_aspect(c.shape);
        EXPECT_EQ(shape_covers(c.shape, 100.0, height, c.dx, c.dy), c.covered)
            << shape_name(c.shape) << " " << c.dx << "," << c.dy;
    }
    for (const TargetShape shape : TARGET_SHAPES) {
        EXPECT_EQ(shape_named(shape_name(shape)), shape);
    }
    // An unknown name gives an empty result, not an exception.
    EXPECT_FALSE(shape_named("blob"));
}

}  // namespace
}  // namespace tessvane
