// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "trial_record.hpp"
#include "trial_summary.hpp"

namespace tessvane {

/// Trials that cannot be fitted: too few, terms that differ between them, or a term that does
/// not vary. The message says what the trials lack.
class CalibrationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    ~CalibrationError() override;
};

/// A score fitted to observers: the predicted ln(seconds to find a target) is the intercept plus
/// each weight times its term. Higher predicts a pattern that hides longer.
struct ScoreWeights {
    double intercept = 0.0;
    std::vector<ScoreTerm> weights;

    /// Throws CalibrationError naming a weighted term that `terms` lacks.
    double predicted_log_seconds(std::span<const ScoreTerm> terms) const;

    friend bool operator==(const ScoreWeights&, const ScoreWeights&) = default;
};

/// A fitted coefficient ("intercept" or a term's name) with its 95 % interval (± 1.96 standard
/// errors of least squares).
struct FittedCoefficient {
    std::string name;
    double value = 0.0;
    Interval interval;
};

struct Calibration {
    ScoreWeights weights;
    /// The intercept first, then the terms in their order.
    std::vector<FittedCoefficient> coefficients;
    std::size_t targets = 0;
    std::size_t observers = 0;
    /// Pearson's r between predicted and measured log times over the trials fitted.
    double correlation = 0.0;
    /// The same with each observer's trials predicted by a fit to the other observers' trials;
    /// none with a single observer, or when a fit without one of them cannot be made.
    std::optional<double> held_out_correlation;
};

/// Fits the records' terms to their log times (see log_seconds) by least squares. A time-out
/// counts as the limit, so a fit to trials with many time-outs understates how much the terms
/// matter. Throws CalibrationError when the records' terms differ in name or order, when there
/// are no more records than coefficients, or when a term does not vary or is a mix of others.
Calibration calibrate(std::span<const TrialRecord> records);

/// The records with each score replaced by what `weights` predict from its terms. Throws
/// CalibrationError as predicted_log_seconds does.
std::vector<TrialRecord> rescored(std::span<const TrialRecord> records,
                                  const ScoreWeights& weights);

}  // namespace tessvane
