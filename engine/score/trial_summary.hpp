// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "trial_record.hpp"

namespace tessvane {

/// Resamples drawn for every bootstrap interval, from a generator seeded with BOOTSTRAP_SEED:
/// the same trials always give the same intervals.
inline constexpr std::size_t BOOTSTRAP_SAMPLES = 2000;
inline constexpr std::uint64_t BOOTSTRAP_SEED = 0x7e55'7a9e;

/// A 95 % interval.
struct Interval {
    double low = 0.0;
    double high = 0.0;

    friend bool operator==(const Interval&, const Interval&) = default;
};

/// How one candidate fared over all its targets. Times count a time-out as the limit.
struct CandidateSummary {
    std::string candidate;
    std::size_t shown = 0;
    std::size_t found = 0;
    double share_found = 0.0;
    double median_seconds = 0.0;
    /// The mean of ln(seconds), and its 95 % bootstrap interval (percentiles of the means of
    /// BOOTSTRAP_SAMPLES resamples of its targets).
    double mean_log_seconds = 0.0;
    Interval mean_log_interval;
    /// The mean of the score its targets were recorded with (higher: expected to hide better).
    double score = 0.0;
    /// 1 for the candidate that hid best: the longest mean log time.
    std::size_t rank = 0;
};

/// Spearman's rank correlation between the candidates' scores and their mean log times, with a
/// 95 % bootstrap interval from the same resamples as the candidates' intervals. The interval
/// shows how much the observers' times leave the ranking open; it says nothing of candidates that
/// were not tried.
struct RankAgreement {
    double rho = 0.0;
    /// None when no resample gave a correlation (all means equal in every one).
    std::optional<Interval> interval;
};

struct TrialSummary {
    /// Best hidden first (longest mean log time; then the smaller share found, then the name).
    std::vector<CandidateSummary> candidates;
    std::size_t targets = 0;
    std::size_t observers = 0;
    /// None with fewer than two candidates, or when all scores or all mean times are equal.
    std::optional<RankAgreement> agreement;
};

/// Summarizes the targets of any number of trials and observers, a candidate being known by its
/// name. Throws std::invalid_argument for no records.
TrialSummary summarize_trials(std::span<const TrialRecord> records);

/// Spearman's rho of two equally long series (ties take their mean rank); NaN when either is
/// constant or shorter than two. Throws std::invalid_argument for unequal lengths.
double spearman_rho(std::span<const double> a, std::span<const double> b);

/// Pearson's correlation; NaN when either series is constant or shorter than two. Throws
/// std::invalid_argument for unequal lengths.
double pearson_r(std::span<const double> a, std::span<const double> b);

/// The value below which a share `q` (0..1) of `values` lies, interpolating between neighbours
/// of the sorted values. Throws std::invalid_argument for no values.
double percentile(std::vector<double> values, double q);

}  // namespace tessvane
