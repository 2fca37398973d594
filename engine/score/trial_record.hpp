// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "blend_score.hpp"

namespace tessvane {

/// One named term of a blend score, as a calibration weighs it.
struct ScoreTerm {
    std::string name;
    double value = 0.0;

    friend bool operator==(const ScoreTerm&, const ScoreTerm&) = default;
};

/// The terms of `score` that a calibration fits, in a fixed order: "colour", "scale", "edges"
/// (the broken share, 0 to 1) and "texture", each as the score holds it, all finite. These names
/// head the trial files' term columns; a score with other terms gives other names, and files and
/// weights follow them.
std::vector<ScoreTerm> score_terms(const BlendScore& score);

/// How one target of a trial ended: found with a click inside it, or not found within the time
/// limit.
enum class TrialOutcome { hit, timeout };

std::string_view outcome_name(TrialOutcome outcome);

/// One target shown to one observer, as kept in a trial file.
struct TrialRecord {
    std::string observer;
    /// The seed the trial's order and places were drawn from.
    std::uint64_t trial_seed = 0;
    /// The target's place in the trial's order, from 1.
    std::uint64_t index = 0;
    /// The candidate's name, and its settings (a preset text) or the file it came from.
    std::string candidate;
    std::string candidate_source;
    std::string photo;
    std::string shape;
    /// The target's centre and size on the screen, in pixels.
    double target_x = 0.0;
    double target_y = 0.0;
    double target_width = 0.0;
    double target_height = 0.0;
    int screen_width = 0;
    int screen_height = 0;
    std::int64_t time_limit_ms = 0;
    /// From the first frame that showed the target to the click that found it, or the limit.
    std::int64_t time_ms = 0;
    TrialOutcome outcome = TrialOutcome::hit;
    /// Clicks outside the target before it was found or the time ran out.
    std::int64_t misses = 0;
    /// When the target was shown: ISO 8601 in UTC.
    std::string date;
    /// The candidate's blend against the photo, and the terms it was made of.
    double score = 0.0;
    std::vector<ScoreTerm> terms;

    friend bool operator==(const TrialRecord&, const TrialRecord&) = default;
};

/// The time a target took in seconds, on a log scale: ln(time_ms / 1000) with a time-out counted
/// as the limit (the time is censored there) and times under 1 ms as 1 ms.
double log_seconds(const TrialRecord& record);

}  // namespace tessvane
