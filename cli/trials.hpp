// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "options.hpp"
#include "standard_output.hpp"
#include "score_calibration.hpp"
#include "trial_summary.hpp"

namespace tessvane::cli {

/// The summary as printed: a line with the counts, a header, one tab-separated line a candidate
/// (rank, name, shown, found, median seconds, mean ln seconds, its interval, score), then
/// Spearman's rho with its interval.
std::string summary_text(const TrialSummary& summary);

/// The calibration as printed: a line with the counts, one line a coefficient with its interval,
/// the correlation over the trials fitted and over held-out observers.
std::string calibration_text(const Calibration& calibration);

/// `--trials`: reads and pools the files (read_trial_files), rescoring them with
/// `--score-weights` when given, prints the summary to `out` and writes it as CSV to -o. Throws
/// FileError for a file that cannot be read or written, CalibrationError for weights whose terms
/// the files lack.
void run_trials(const Options& options, TextOutput& out);

/// `--calibrate`: reads and pools the files, fits the weights (see calibrate), prints them and
/// writes them to -o. Throws FileError as run_trials does, CalibrationError for trials that cannot
/// be fitted.
void run_calibration(const Options& options, TextOutput& out);

}  // namespace tessvane::cli
