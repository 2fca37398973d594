// SPDX-License-Identifier: GPL-3.0-or-later
#include "trial_summary.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <stdexcept>

#include "seeded_draw.hpp"

namespace tessvane {

namespace {

// Condenses trial records into one summary per candidate, plus a rank correlation between the
// candidates' scores and their mean log times. Records are first grouped by candidate name. Seeded
// bootstrap resampling then gives an interval for each mean and for the correlation, and a final
// sort assigns the ranks. The small statistics functions build on each other: Spearman is Pearson
// applied to tied ranks, and every interval is a pair of percentiles. Until the final sort,
// candidates, their times, scores and resampled means are matched by position alone.
constexpr double LOWER_PERCENTILE = 0.025;
constexpr double UPPER_PERCENTILE = 0.975;

// Needs at least one value, as an empty series would divide zero by zero; the callers here rule
// that out first.
double mean_of(std::span<const double> values) {
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

// Sorts indices instead of values so that each rank can be written back to its value's original
// position. For 5, 3, 5 the 3 gets rank 1 and both fives get (1 + 3 + 1) / 2 = 2.5.
std::vector<double> ranks_of(std::span<const double> values) {
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
    std::vector<double> ranks(values.size());
    for (std::size_t start = 0; start < order.size();) {
        std::size_t end = start + 1;
        while (end < order.size() && values[order[end]] == values[order[start]]) {
            ++end;
        }
        // Tied values share the mean of the ranks they span (ranks counted from 1).
        const double rank = (static_cast<double>(start + end) + 1.0) / 2.0;
        for (std::size_t i = start; i < end; ++i) {
            ranks[order[i]] = rank;
        }
        start = end;
    }
    return ranks;
}

Interval interval_of(const std::vector<double>& values) {
    return {percentile(values, LOWER_PERCENTILE), percentile(values, UPPER_PERCENTILE)};
}

// Both vectors gain one element per record, so the length of either is the number of targets
// shown.
struct CandidateTimes {
    std::vector<double> log_seconds;
    std::vector<double> seconds;
    std::size_t found = 0;
    double score_sum = 0.0;
};

}  // namespace

double percentile(std::vector<double> values, double q) {
    if (values.empty()) {
        throw std::invalid_argument("a percentile of no values");
    }
    std::sort(values.begin(), values.end());
    // For 1, 2, 3, 10 and q = 0.5 the position is 1.5, halfway between the 2 and the 3, which
    // gives 2.5.
    const double position = q * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(position));
    // At q = 1 the position is the last index, so the upper neighbour is held there instead of
    // running past the end.
    const std::size_t above = std::min(below + 1, values.size() - 1);
    const double part = position - static_cast<double>(below);
    return values[below] + part * (values[above] - values[below]);
}

double pearson_r(std::span<const double> a, std::span<const double> b) {
    if (a.size() != b.size()) {
        throw std::invalid_argument("a correlation of series of different lengths");
    }
    if (a.size() < 2) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const double mean_a = mean_of(a);
    const double mean_b = mean_of(b);
    double ab = 0.0;
    double aa = 0.0;
    double bb = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - mean_a) * (b[i] - mean_b);
        aa += (a[i] - mean_a) * (a[i] - mean_a);
        bb += (b[i] - mean_b) * (b[i] - mean_b);
    }
    // A constant series has no spread, and the division below would be zero by zero.
    if (aa == 0.0 || bb == 0.0) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // Rounding can carry a perfect correlation a hair past 1.
    return std::clamp(ab / std::sqrt(aa * bb), -1.0, 1.0);
}

double spearman_rho(std::span<const double> a, std::span<const double> b) {
    if (a.size() != b.size()) {
        throw std::invalid_argument("a correlation of series of different lengths");
    }
    return pearson_r(ranks_of(a), ranks_of(b));
}

TrialSummary summarize_trials(std::span<const TrialRecord> records) {
    if (records.empty()) {
        throw std::invalid_argument("a summary of no trials");
    }
    // Ordered by name, so the order in which candidates consume random draws does not depend on
    // which one appears first in the records.
    std::map<std::string, CandidateTimes> by_name;
    std::set<std::string> observers;
    for (const TrialRecord& record : records) {
        CandidateTimes& times = by_name[record.candidate];
        const double log_time = log_seconds(record);
        times.log_seconds.push_back(log_time);
        // Taken back from the log time so that the median sees the same time-out and 1 ms rules as
        // the mean.
        times.seconds.push_back(std::exp(log_time));
        times.found += record.outcome == TrialOutcome::hit ? 1 : 0;
        times.score_sum += record.score;
        observers.insert(record.observer);
    }

    TrialSummary summary;
    summary.targets = records.size();
    summary.observers = observers.size();
    std::vector<const CandidateTimes*> times;
    for (const auto& [name, candidate] : by_name) {
        CandidateSummary entry;
        entry.candidate = name;
        entry.shown = candidate.log_seconds.size();
        entry.found = candidate.found;
        entry.share_found = static_cast<double>(entry.found) / static_cast<double>(entry.shown);
        entry.median_seconds = percentile(candidate.seconds, 0.5);
        entry.mean_log_seconds = mean_of(candidate.log_seconds);
        entry.score = candidate.score_sum / static_cast<double>(entry.shown);
        summary.candidates.push_back(std::move(entry));
        // The pointer stays valid because the map is not changed after the grouping loop.
        times.push_back(&candidate);
    }

    // One resample draws every candidate's targets anew (each candidate from its own), so that the
    // correlation's interval comes from the same resamples as the candidates' means.
    const std::size_t count = summary.candidates.size();
    std::vector<std::vector<double>> resampled_means(count);
    std::vector<double> resampled_rhos;
    std::vector<double> scores(count);
    for (std::size_t c = 0; c < count; ++c) {
        scores[c] = summary.candidates[c].score;
        resampled_means[c].reserve(BOOTSTRAP_SAMPLES);
    }
    // One generator serves all candidates in turn, so adding a candidate or a target shifts the
    // draws of those that follow.
    std::mt19937_64 generator(BOOTSTRAP_SEED);
    std::vector<double> means(count);
    for (std::size_t sample = 0; sample < BOOTSTRAP_SAMPLES; ++sample) {
        for (std::size_t c = 0; c < count; ++c) {
            const std::vector<double>& values = times[c]->log_seconds;
            double sum = 0.0;
            for (std::size_t i = 0; i < values.size(); ++i) {
                // Draws with replacement: a target may count several times in one resample and
                // another not at all.
                sum += values[draw_index(generator, values.size())];
            }
            means[c] = sum / static_cast<double>(values.size());
            resampled_means[c].push_back(means[c]);
        }
        const double rho = spearman_rho(scores, means);
        // A resample whose means all tie has no correlation; a NaN kept here would also upset the
        // sorting in percentile.
        if (!std::isnan(rho)) {
            resampled_rhos.push_back(rho);
        }
    }
    std::vector<double> observed_means(count);
    for (std::size_t c = 0; c < count; ++c) {
        // Must happen before the candidates are sorted, while index c still means the same
        // candidate in both vectors.
        summary.candidates[c].mean_log_interval = interval_of(resampled_means[c]);
        observed_means[c] = summary.candidates[c].mean_log_seconds;
    }
    const double rho = spearman_rho(scores, observed_means);
    if (!std::isnan(rho)) {
        RankAgreement agreement{rho, std::nullopt};
        if (!resampled_rhos.empty()) {
            agreement.interval = interval_of(resampled_rhos);
        }
        summary.agreement = agreement;
    }

    std::sort(summary.candidates.begin(), summary.candidates.end(),
              [](const CandidateSummary& a, const CandidateSummary& b) {
                  if (a.mean_log_seconds != b.mean_log_seconds) {
                      return a.mean_log_seconds > b.mean_log_seconds;
                  }
                  if (a.share_found != b.share_found) {
                      return a.share_found < b.share_found;
                  }
                  // Names are unique map keys, so this last comparison settles every remaining tie
                  // and no two candidates share a rank.
                  return a.candidate < b.candidate;
              });
    for (std::size_t i = 0; i < count; ++i) {
        summary.candidates[i].rank = i + 1;
    }
    return summary;
}

}  // namespace tessvane
