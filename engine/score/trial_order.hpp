// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tessvane {

/// The candidates a trial compares, the targets of each candidate on each photo, and the time a
/// target stays up at most.
inline constexpr std::size_t MIN_TRIAL_CANDIDATES = 2;
inline constexpr std::size_t MAX_TRIAL_CANDIDATES = 9;
inline constexpr std::size_t DEFAULT_TARGETS_PER_PAIR = 5;
inline constexpr std::size_t MAX_TARGETS_PER_PAIR = 100;
inline constexpr int DEFAULT_TIME_LIMIT_SECONDS = 15;
/// The fixation cross shown before every target.
inline constexpr int FIXATION_MS = 1000;

/// The outlines a target may take. Each fits a box as wide as the target; the pattern fills the
/// box at the scale scoring uses (its width across the target's width).
enum class TargetShape { ellipse, circle, rectangle };

inline constexpr TargetShape TARGET_SHAPES[] = {TargetShape::ellipse, TargetShape::circle,
                                                TargetShape::rectangle};

/// "ellipse", "circle", "rectangle": as trial files keep it.
std::string_view shape_name(TargetShape shape);
std::optional<TargetShape> shape_named(std::string_view name);
/// The box's height over its width.
double shape_aspect(TargetShape shape);
/// Whether the point (dx, dy) from the centre of a box `width` x `height` lies on the shape.
bool shape_covers(TargetShape shape, double width, double height, double dx, double dy);

/// One target of a trial: which candidate on which photo, where, and which part of the pattern.
struct TrialStep {
    std::size_t candidate = 0;
    std::size_t photo = 0;
    /// Where the target's box lies within the room the photo leaves it, 0..1 across and down.
    double place_x = 0.0;
    double place_y = 0.0;
    /// Which rows of the pattern a box lower than it is wide shows, 0 (top) to 1 (bottom).
    double part = 0.0;
    /// The pattern mirrored left to right, and top to bottom: four parts from one pattern.
    bool mirrored_x = false;
    bool mirrored_y = false;

    friend bool operator==(const TrialStep&, const TrialStep&) = default;
};

/// `per_pair` targets of every candidate on every photo in a random order drawn from `seed`,
/// each placed at random: every candidate equally often on every photo, and the same seed gives
/// the same trial. Throws SettingOutOfRange for candidates outside 2..9, no photos, or targets
/// per pair outside 1..100.
std::vector<TrialStep> trial_order(std::size_t candidates, std::size_t photos,
                                   std::size_t per_pair, std::uint64_t seed);

/// A rectangle on the screen, in pixels.
struct ScreenRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

/// Where a target is drawn: its box on the screen, and the rows of the pattern (scaled to the
/// box's width, a square) that the box shows, from `pattern_top` (0..1 of the pattern's side).
struct TargetPlace {
    ScreenRect box;
    double pattern_top = 0.0;
};

/// The place of `step`'s target of `shape` on a photo shown at `photo`: the box
/// `width_fraction` of the photo's width wide (less when the photo is too low for its height),
/// wholly on the photo.
TargetPlace target_place(const TrialStep& step, TargetShape shape, double width_fraction,
                         const ScreenRect& photo);

}  // namespace tessvane
