// SPDX-License-Identifier: GPL-3.0-or-later
#include "trial_summary.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "made_up_trials.hpp"

namespace tessvane {
namespace {

using testing::made_up_target;

/// "hidden" is never found, "plain" always in one second, each 10 times by each of two observers.
std::vector<TrialRecord> hidden_and_plain(double hidden_score, double plain_score) {
    std::vector<TrialRecord> records;
    // Two observers with ten rounds of two targets make 40 records, 20 for each candidate.
    for (const char* observer : {"ana", "ben"}) {
        for (int i = 0; i < 10; ++i) {
            records.push_back(made_up_target(observer, "hidden", 0, false, hidden_score));
            records.push_back(made_up_target(observer, "plain", 1000, true, plain_score));
        }
    }
    return records;
}

TEST(trial_summary, a_candidate_never_found_ranks_above_one_always_found_in_a_second) {
    const TrialSummary summary = summarize_trials(hidden_and_plain(80.0, 20.0));
    EXPECT_EQ(summary.targets, 40U);
    EXPECT_EQ(summary.observers, 2U);
    ASSERT_EQ(summary.candidates.size(), 2U);

    const CandidateSummary& hidden = summary.candidates[0];
    EXPECT_EQ(hidden.candidate, "hidden");
    EXPECT_EQ(hidden.rank, 1U);
    EXPECT_EQ(hidden.shown, 20U);
    EXPECT_EQ(hidden.found, 0U);
    EXPECT_DOUBLE_EQ(hidden.share_found, 0.0);
    // A target that was not found counts as 15 seconds here, not as the 0 given to made_up_target.
    // Without that, a candidate that is never found would look like the fastest one to find.
    EXPECT_DOUBLE_EQ(hidden.median_seconds, 15.0);
    EXPECT_DOUBLE_EQ(hidden.mean_log_seconds, std::log(15.0));
    // All 20 times are equal, so each resample has the same mean and the interval shrinks to a
    // point.
    EXPECT_DOUBLE_EQ(hidden.mean_log_interval.low, std::log(15.0));
    EXPECT_DOUBLE_EQ(hidden.mean_log_interval.high, std::log(15.0));
    EXPECT_DOUBLE_EQ(hidden.score, 80.0);

    const CandidateSummary& plain = summary.candidates[1];
    EXPECT_EQ(plain.candidate, "plain");
    EXPECT_EQ(plain.rank, 2U);
    EXPECT_EQ(plain.found, 20U);
    EXPECT_DOUBLE_EQ(plain.share_found, 1.0);
    EXPECT_DOUBLE_EQ(plain.median_seconds, 1.0);
    // The logarithm of one second is 0.
    EXPECT_DOUBLE_EQ(plain.mean_log_seconds, 0.0);

    // The agreement is optional, so it is asserted before it is read. With two candidates, the
    // ranks by score and by time either match, giving 1, or are reversed, giving -1. Resampling
    // equal times cannot change that order, so both ends of the interval are 1 too.
    ASSERT_TRUE(summary.agreement);
    EXPECT_DOUBLE_EQ(summary.agreement->rho, 1.0);
    ASSERT_TRUE(summary.agreement->interval);
    EXPECT_DOUBLE_EQ(summary.agreement->interval->low, 1.0);
    EXPECT_DOUBLE_EQ(summary.agreement->interval->high, 1.0);
}

TEST(trial_summary, a_score_that_ranks_them_the_wrong_way_round_gets_minus_one) {
    const TrialSummary summary = summarize_trials(hidden_and_plain(20.0, 80.0));
    ASSERT_TRUE(summary.agreement);
    EXPECT_DOUBLE_EQ(summary.agreement->rho, -1.0);
    // The order of the candidates follows the times alone. Swapping the scores changes rho but not
    // who comes first.
    EXPECT_EQ(summary.candidates[0].candidate, "hidden");
}

TEST(trial_summary, intervals_are_drawn_from_a_fixed_seed_and_hold_the_mean) {
    // Three candidates whose times overlap: the ranking by score is right on average only.
    std::vector<TrialRecord> records;
    // The geometric means are about 2.37, 2.64 and 5.30 seconds. The first two are close enough to
    // swap when resampled, while the third stands apart.
    const std::int64_t times[3][6] = {{900, 1500, 2100, 2600, 4000, 6000},
                                      {1200, 1800, 2500, 3100, 3900, 5200},
                                      {2000, 3500, 4800, 6100, 9000, 12000}};
    for (int c = 0; c < 3; ++c) {
        for (const std::int64_t time : times[c]) {
            // The scores are 0, 10 and 20, in the same order as the mean times, so rho over the
            // full data is 1.
            records.push_back(made_up_target("ana", "c" + std::to_string(c), time, true, c * 10.0));
        }
    }
    const TrialSummary first = summarize_trials(records);
    const TrialSummary second = summarize_trials(records);
    ASSERT_EQ(first.candidates.size(), 3U);
    for (std::size_t i = 0; i < 3; ++i) {
        const CandidateSummary& c = first.candidates[i];
        // The two calls get the same records, so exact equality holds only if the resampling draws
        // the same numbers each time.
        EXPECT_EQ(c.mean_log_interval, second.candidates[i].mean_log_interval);
        EXPECT_LT(c.mean_log_interval.low, c.mean_log_seconds);
        EXPECT_GT(c.mean_log_interval.high, c.mean_log_seconds);
    }
    EXPECT_EQ(first.candidates[0].candidate, "c2");
    ASSERT_TRUE(first.agreement);
    EXPECT_DOUBLE_EQ(first.agreement->rho, 1.0);
    // Resampled, the first two often change places: the interval reaches well below 1.
    ASSERT_TRUE(first.agreement->interval);
    // With three candidates, swapping two neighbours gives rho = 1 - 6 * 2 / (3 * 8) = 0.5, and a
    // tie between them gives about 0.87. Both lie below 0.9, so the bound tells whether such
    // resamples reach the lower end.
    EXPECT_LT(first.agreement->interval->low, 0.9);
    EXPECT_DOUBLE_EQ(first.agreement->interval->high, 1.0);
    EXPECT_DOUBLE_EQ(first.agreement->interval->low, second.agreement->interval->low);
}

TEST(trial_summary, no_agreement_without_two_candidates_or_with_equal_scores) {
    const std::vector<TrialRecord> one = {made_up_target("ana", "only", 1000, true, 50.0)};
    // One candidate leaves nothing to rank against. Equal scores have no spread, so the
    // correlation would divide by zero; in both cases the agreement is left empty.
    EXPECT_FALSE(summarize_trials(one).agreement);
    EXPECT_FALSE(summarize_trials(hidden_and_plain(50.0, 50.0)).agreement);
    EXPECT_THROW(summarize_trials({}), std::invalid_argument);
}

TEST(trial_summary, spearman_ranks_ties_at_their_mean) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::vector<double> a;
        std::vector<double> b;
        double rho;
    };
    // Only ranks count, so 400 in place of 40 changes nothing. In the tied case the deviations
    // from the mean rank are -1.5, 0, 0, 1.5 and -1.5, -0.5, 0.5, 1.5. Their products sum to 4.5
    // and their squares to 4.5 and 5, which gives about 0.949.
    const Case cases[] = {
        {{1, 2, 3, 4}, {10, 20, 30, 400}, 1.0},
        {{1, 2, 3, 4}, {4, 3, 2, 1}, -1.0},
        // Ranks 1, 2.5, 2.5, 4 against 1, 2, 3, 4.
        {{1, 2, 2, 3}, {1, 2, 3, 4}, 4.5 / std::sqrt(4.5 * 5.0)},
        {{1, 1, 1}, {1, 2, 3}, nan},
        {{1}, {2}, nan},
    };
    for (const Case& c : cases) {
        const double rho = spearman_rho(c.a, c.b);
        // NaN compares unequal to itself, so an expected NaN needs its own check.
        if (std::isnan(c.rho)) {
            EXPECT_TRUE(std::isnan(rho));
        } else {
            EXPECT_NEAR(rho, c.rho, 1e-12);
        }
    }
    // Values are paired by position, so lists of different lengths are refused.
    EXPECT_THROW(spearman_rho(std::vector<double>{1, 2}, std::vector<double>{1}),
                 std::invalid_argument);
}

}  // namespace
}  // namespace tessvane
