// SPDX-License-Identifier: GPL-3.0-or-later
#include "trial_record.hpp"

#include <algorithm>
#include <cmath>

namespace tessvane {

std::vector<ScoreTerm> score_terms(const BlendScore& score) {
    // The edges are the broken share, false / (false + coherent): bounded already. The texture
    // comes after the three that trials recorded first, so that their weights still apply.
    return {{"colour", score.color},
            {"scale", score.scale},
            {"edges", score.edges},
            {"texture", score.texture}};
}

std::string_view outcome_name(TrialOutcome outcome) {
    return outcome == TrialOutcome::hit ? "hit" : "timeout";
}

double log_seconds(const TrialRecord& record) {
    const std::int64_t ms = record.outcome == TrialOutcome::timeout
                                ? std::max(record.time_ms, record.time_limit_ms)
                                : record.time_ms;
    return std::log(static_cast<double>(std::max<std::int64_t>(ms, 1)) / 1000.0);
}

}  // namespace tessvane
