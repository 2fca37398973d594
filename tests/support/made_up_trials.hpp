// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "trial_record.hpp"

namespace tessvane::testing {

/// A target of a made-up trial: `candidate` shown to `observer`, found after `time_ms` or, with
/// `found` false, not found within a 15 s limit.
inline TrialRecord made_up_target(std::string observer, std::string candidate, std::int64_t time_ms,
                                  bool found, double score, std::vector<ScoreTerm> terms = {}) {
    TrialRecord record;
    record.observer = std::move(observer);
    record.trial_seed = 7;
    record.index = 1;
    record.candidate = candidate;
    record.candidate_source = "{\"template\": \"" + candidate + "\"}";
    record.photo = "field.jpg";
    record.shape = "ellipse";
    record.target_x = 400.5;
    record.target_y = 300.25;
    record.target_width = 240.0;
    record.target_height = 144.0;
    record.screen_width = 1920;
    record.screen_height = 1080;
    record.time_limit_ms = 15000;
    record.time_ms = found ? time_ms : 15000;
    record.outcome = found ? TrialOutcome::hit : TrialOutcome::timeout;
    record.date = "2026-12-18T04:30:00Z";
    record.score = score;
    record.terms = std::move(terms);
    return record;
}

}  // namespace tessvane::testing
