// SPDX-License-Identifier: GPL-3.0-or-later
#include "score_calibration.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "made_up_trials.hpp"

namespace tessvane {
namespace {

using testing::made_up_target;

// Tests the fitting of score weights to the times observers took. Trials are made up from this
// known model, in which the log of the seconds is the intercept plus each weight times its term;
// calibrate() then has to find the weights again, with noise and without. The same model serves to
// check rescored(), which replaces scores by predictions. Trials or weights that do not fit
// together must raise CalibrationError with a message saying why.
const ScoreWeights KNOWN{0.5, {{"colour", -0.04}, {"scale", -0.6}, {"edges", 1.5}}};

double unit(std::mt19937_64& generator) {
    // Dropping 11 of the 64 bits leaves 53, as many as a double holds exactly. Scaled by 2^-53
    // they give a value from 0 up to, but not including, 1.
    return static_cast<double>(generator() >> 11) * 0x1.0p-53;
}

/// Targets whose log times the known weights give, plus normal noise of `noise` (Box-Muller),
/// from `observers` observers of 60 targets each.
std::vector<TrialRecord> made_with_known_weights(double noise, int observers) {
    // The fixed seed gives the same trials in each run, so the tolerances below cannot fail by
    // chance.
    std::mt19937_64 generator(2017);
    std::vector<TrialRecord> records;
    for (int o = 0; o < observers; ++o) {
        for (int i = 0; i < 60; ++i) {
            const std::vector<ScoreTerm> terms = {
                {"colour", 30.0 * unit(generator)},
                {"scale", 2.0 * unit(generator)},
                {"edges", unit(generator)}};
            // 1 - unit() lies above 0 and at most at 1, which keeps the logarithm finite; unit()
            // itself can be 0.
            const double gauss = std::sqrt(-2.0 * std::log(1.0 - unit(generator))) *
                                 std::cos(2.0 * M_PI * unit(generator));
            const double log_seconds = KNOWN.predicted_log_seconds(terms) + noise * gauss;
            // Times are kept in whole milliseconds. This rounding is the only error left when the
            // noise is 0.
            const auto ms = static_cast<std::int64_t>(std::lround(1000.0 * std::exp(log_seconds)));
            records.push_back(made_up_target("observer " + std::to_string(o),
                                             "c" + std::to_string(i % 4), ms, true, 0.0, terms));
        }
    }
    return records;
}

TEST(score_calibration, recovers_the_weights_the_times_were_made_with) {
    const Calibration calibration = calibrate(made_with_known_weights(0.1, 3));
    EXPECT_EQ(calibration.targets, 180U);
    EXPECT_EQ(calibration.observers, 3U);
    ASSERT_EQ(calibration.coefficients.size(), 4U);
    // The intercept comes first, then the terms in the order in which the trials list them.
    const double known[] = {KNOWN.intercept, -0.04, -0.6, 1.5};
    const char* names[] = {"intercept", "colour", "scale", "edges"};
    for (std::size_t i = 0; i < 4; ++i) {
        const FittedCoefficient& c = calibration.coefficients[i];
        EXPECT_EQ(c.name, names[i]);
        // The interval is centred on the estimate, narrow at this noise, and reaches the known
        // weight within twice its half-width (a 95 % interval misses now and then; four
        // standard errors almost never).
        const double half = (c.interval.high - c.interval.low) / 2.0;
        EXPECT_NEAR((c.interval.low + c.interval.high) / 2.0, c.value, 1e-12) << c.name;
        EXPECT_GT(half, 0.0) << c.name;
        EXPECT_LT(half, 0.1) << c.name;
        EXPECT_NEAR(c.value, known[i], 2.0 * half) << c.name;
    }
    EXPECT_NEAR(calibration.weights.intercept, KNOWN.intercept, 0.1);
    ASSERT_EQ(calibration.weights.weights.size(), 3U);
    EXPECT_EQ(calibration.weights.weights[1].name, "scale");
    EXPECT_NEAR(calibration.weights.weights[1].value, -0.6, 0.05);
    EXPECT_GT(calibration.correlation, 0.95);
    // Holding an observer out needs others to fit on, which three observers allow.
    ASSERT_TRUE(calibration.held_out_correlation);
    EXPECT_GT(*calibration.held_out_correlation, 0.95);
}

TEST(score_calibration, without_noise_the_fit_is_exact_to_the_millisecond) {
    const Calibration calibration = calibrate(made_with_known_weights(0.0, 1));
    // Not exact, because of the rounded times: the shortest are near exp(0.5 - 1.2 - 1.2), about
    // 0.15 s, where half a millisecond is about 0.3 %.
    EXPECT_NEAR(calibration.weights.weights[0].value, -0.04, 1e-4);
    EXPECT_NEAR(calibration.weights.weights[2].value, 1.5, 1e-3);
    // One observer: nobody to hold out.
    EXPECT_FALSE(calibration.held_out_correlation);
}

TEST(score_calibration, refuses_trials_that_cannot_be_fitted) {
    // Builds targets of one observer with times that cycle through 1000 to 1600 ms; terms_of gives
    // the score terms for each index.
    const auto targets = [](int count, auto terms_of) {
        std::vector<TrialRecord> records;
        for (int i = 0; i < count; ++i) {
            records.push_back(made_up_target("ana", "c", 1000 + 100 * (i % 7), true, 0.0,
                                             terms_of(i)));
        }
        return records;
    };
    struct Case {
        std::vector<TrialRecord> records;
        std::string message;
    };
    std::vector<TrialRecord> mixed = targets(10, [](int i) {
        return std::vector<ScoreTerm>{{"colour", 1.0 * i}};
    });
    // Only the last record names another term, so a check of the first records alone would miss
    // it.
    mixed.back().terms = {{"scale", 1.0}};
    // Two terms and the intercept make three unknowns, so three targets leave nothing to judge the
    // fit by. A term that is 2.0 throughout cannot be told from the intercept, and 3i + 1 follows
    // from the colour term i, so their weights have no single solution.
    const Case cases[] = {
        {{}, "no trials"},
        {targets(3, [](int i) { return std::vector<ScoreTerm>{{"colour", 1.0 * i}, {"scale", 0.5 * (i % 3)}}; }),
         "needs more than 3 targets, got 3"},
        {targets(10, [](int i) { return std::vector<ScoreTerm>{{"colour", 1.0 * i}, {"scale", 2.0}}; }),
         "\"scale\" is the same for every target"},
        {targets(10, [](int i) { return std::vector<ScoreTerm>{{"colour", 1.0 * i}, {"scale", 3.0 * i + 1}}; }),
         "vary together"},
        {mixed, "different score terms (colour and scale)"},
    };
    for (const Case& c : cases) {
        try {
            calibrate(c.records);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const CalibrationError& error) {
            // Only a part of the message is looked for, unlike in the test below, which compares
            // it whole.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << error.what();
        }
    }
}

TEST(score_calibration, rescoring_puts_the_prediction_in_place_of_the_score) {
    const std::vector<TrialRecord> records = {
        made_up_target("ana", "a", 1000, true, 70.0, {{"colour", 10.0}, {"scale", 1.0}, {"edges", 0.5}})};
    const std::vector<TrialRecord> fitted = rescored(records, KNOWN);
    // The old score of 70 plays no part: 0.5 - 0.04 * 10 - 0.6 * 1 + 1.5 * 0.5 gives 0.25, a log
    // time.
    EXPECT_DOUBLE_EQ(fitted[0].score, 0.5 - 0.4 - 0.6 + 0.75);
    // A term missing from the record is refused, not counted as 0.
    const ScoreWeights other{0.0, {{"texture", 1.0}}};
    try {
        rescored(records, other);
        ADD_FAILURE() << "weights of a term the score lacks were used";
    } catch (const CalibrationError& error) {
        EXPECT_STREQ(error.what(),
                     "the weights need the score term \"texture\", which the score does not have "
                     "(it has colour, scale, edges)");
    }
}

}  // namespace
}  // namespace tessvane
