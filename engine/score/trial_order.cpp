// SPDX-License-Identifier: GPL-3.0-or-later
#include "trial_order.hpp"

#include <algorithm>
#include <random>
#include <string>

#include "errors.hpp"
#include "seeded_draw.hpp"

namespace tessvane {

// Builds the seeded, shuffled sequence of targets for a trial and turns each step into a box on
// the screen. One generator drives first the shuffle and then the placements, so the order of its
// draws is part of the result. Steps hold only fractions, without pixels or shape; target_place
// later combines them with a shape and the photo's rectangle.
std::string_view shape_name(TargetShape shape) {
    switch (shape) {
        case TargetShape::circle:
            return "circle";
        case TargetShape::rectangle:
            return "rectangle";
        case TargetShape::ellipse:
            break;
    }
    return "ellipse";
}

std::optional<TargetShape> shape_named(std::string_view name) {
    // Compares with shape_name's own output, so both directions stay in step; the match is exact,
    // and "Circle" finds nothing.
    for (const TargetShape shape : TARGET_SHAPES) {
        if (shape_name(shape) == name) {
            return shape;
        }
    }
    return std::nullopt;
}

double shape_aspect(TargetShape shape) {
    // An ellipse and a rectangle lie down, as most things hidden on the ground do.
    return shape == TargetShape::circle ? 1.0 : 0.6;
}

bool shape_covers(TargetShape shape, double width, double height, double dx, double dy) {
    // Offsets are measured in half boxes, so the edges lie at -1 and 1 and count as covered. Width
    // and height must not be zero.
    const double u = 2.0 * dx / width;
    const double v = 2.0 * dy / height;
    if (shape == TargetShape::rectangle) {
        return u >= -1.0 && u <= 1.0 && v >= -1.0 && v <= 1.0;
    }
    return u * u + v * v <= 1.0;
}

std::vector<TrialStep> trial_order(std::size_t candidates, std::size_t photos,
                                   std::size_t per_pair, std::uint64_t seed) {
    if (candidates < MIN_TRIAL_CANDIDATES || candidates > MAX_TRIAL_CANDIDATES) {
        throw SettingOutOfRange("a trial compares " + std::to_string(MIN_TRIAL_CANDIDATES) +
                                " to " + std::to_string(MAX_TRIAL_CANDIDATES) +
                                " candidates, got " + std::to_string(candidates));
    }
    if (photos == 0) {
        throw SettingOutOfRange("a trial needs at least one photo");
    }
    if (per_pair < 1 || per_pair > MAX_TARGETS_PER_PAIR) {
        throw SettingOutOfRange("the targets per candidate and photo must be from 1 to " +
                                std::to_string(MAX_TARGETS_PER_PAIR) + ", got " +
                                std::to_string(per_pair));
    }
    std::vector<TrialStep> steps;
    // Equal shares are settled here, before the shuffle, which only swaps steps: 2 candidates, 3
    // photos and 5 per pair give 30.
    for (std::size_t photo = 0; photo < photos; ++photo) {
        for (std::size_t candidate = 0; candidate < candidates; ++candidate) {
            for (std::size_t i = 0; i < per_pair; ++i) {
                steps.push_back({candidate, photo});
            }
        }
    }
    std::mt19937_64 generator(seed);
    // A Fisher-Yates shuffle from the back; it relies on the drawn index being below i.
    for (std::size_t i = steps.size(); i > 1; --i) {
        std::swap(steps[i - 1], steps[draw_index(generator, i)]);
    }
    for (TrialStep& step : steps) {
        step.place_x = draw_unit(generator);
        step.place_y = draw_unit(generator);
        step.part = draw_unit(generator);
        // One draw of four values sets both flips: 2 mirrors top to bottom only, 3 both ways.
        const std::size_t mirror = draw_index(generator, 4);
        step.mirrored_x = (mirror & 1) != 0;
        step.mirrored_y = (mirror & 2) != 0;
    }
    return steps;
}

TargetPlace target_place(const TrialStep& step, TargetShape shape, double width_fraction,
                         const ScreenRect& photo) {
    const double aspect = shape_aspect(shape);
    // The second limit keeps the height within the photo: at 1000 x 300, a fraction of 0.6 and an
    // aspect of 0.6, the width drops from 600 to 500 and the height is 300.
    const double width = std::min(width_fraction * photo.width, photo.height / aspect);
    const double height = width * aspect;
    TargetPlace place;
    place.box = {photo.x + step.place_x * (photo.width - width),
                 photo.y + step.place_y * (photo.height - height), width, height};
    // The box shows `aspect` of the pattern's side, leaving 1 - aspect to slide over: 0.6 with a
    // part of 0.5 starts at 0.2 and ends at 0.8. A circle starts at 0.
    place.pattern_top = step.part * (1.0 - aspect);
    return place;
}

}  // namespace tessvane
