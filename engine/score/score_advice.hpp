// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "blend_score.hpp"
#include "palette.hpp"
#include "renderer.hpp"
#include "settings.hpp"

namespace tessvane {

/// A grain this close to the photo's (as a ratio either way) needs no advice, and grain advice
/// must bring the grain at least this close.
inline constexpr double GRAIN_TOLERANCE = 1.2;
/// A band whose colour moves farther than this on average (Oklab units x 100) to reach the
/// photo's colours has no match in the photo.
inline constexpr double UNMATCHED_COLOR = 8.0;
/// A band whose share is off by more than this (a part of the whole) is worth changing.
inline constexpr double SHARE_OFF = 0.05;
/// Share advice leaves every band at least this share.
inline constexpr double MIN_ADVISED_SHARE = 0.05;
/// Contrast outside these multiples of the photo's is worth changing.
inline constexpr double LOW_CONTRAST = 0.7;
inline constexpr double HIGH_CONTRAST = 1.4;

/// The pattern of some settings as it was scored (the same size and drawing size).
using PatternRenderer = std::function<Image(const SettingValues&)>;

/// What was scored: the settings, the pattern they gave, its palette, and where it was scored.
struct ScoredSettings {
    const SettingValues& values;
    const Image& pattern;
    const Palette& palette;
    /// Each photo at each width, in the order of `scores`.
    std::span<const ScoringPhoto> photos;
    std::span<const BlendScore> scores;
};

/// The grain over all photos and widths: 2 to the mean of the signed grains (above 1 coarser).
double mean_grain_ratio(std::span<const BlendScore> scores);

/// "1.9× too coarse", "1.4× too fine".
std::string grain_words(double ratio);

/// Plain sentences, each an action the user can take, each checked to help before it is given:
/// - the grain, when it is more than GRAIN_TOLERANCE off (over all photos and widths, see
///   mean_grain_ratio) and the pattern is not digital: the Region Scale that brings it within
///   GRAIN_TOLERANCE, found by rendering (`render`) with the scale the measured relation between
///   scale and grain asks for, a few times at most; when none gets there, the closest found, said
///   so, if it takes the grain at least half the way (in doublings);
/// - the colours, against the photo whose colour distance is largest: a band that has no match
///   in the photo (its colour's mass moves farther than UNMATCHED_COLOR on average in the optimal
///   transport), with the colour that the transport sends to it in its place, given when that
///   lowers the colour distance; else the band whose share is most off the share of the photo's
///   colours nearest it, given when that share lowers the colour distance;
/// - the contrast, when the pattern's is outside LOW_CONTRAST..HIGH_CONTRAST times the photo's
///   on some photo and width: taking the pattern's colours from that photo, given when it
///   raises the texture fit there.
/// Empty when nothing needs changing or nothing checked helps.
std::vector<std::string> score_advice(const ScoredSettings& scored, const PatternRenderer& render);

}  // namespace tessvane
