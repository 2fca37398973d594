// SPDX-License-Identifier: GPL-3.0-or-later
#include "trials.hpp"

#include <cstdio>
#include <string>

#include "atomic_file.hpp"
#include "fixed_text.hpp"
#include "score_weights_file.hpp"
#include "trial_file.hpp"

namespace tessvane::cli {

namespace {

// Turns trial files into printed reports along two paths. run_trials reads the records, optionally
// rescores them and summarizes them; run_calibration fits score weights to them. Both write their
// result file before the report goes to the output, so an exception from reading, computing or
// writing that file leaves nothing of the report printed. The text builders only format values
// computed elsewhere.
std::string fixed(double value, int decimals) { return fixed_text(value, decimals); }

std::string interval_text(const Interval& interval, int decimals) {
    return fixed(interval.low, decimals) + " to " + fixed(interval.high, decimals);
}

// Only a count of exactly 1 takes the singular, so zero reads "0 targets".
std::string count_text(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string summary_text(const TrialSummary& summary) {
    std::string text = count_text(summary.candidates.size(), "candidate", "candidates") + ", " +
                       count_text(summary.targets, "target", "targets") + ", " +
                       count_text(summary.observers, "observer", "observers") + "\n";
    text += "rank\tcandidate\tshown\tfound\tmedian s\tmean ln s\t95 % interval\tscore\n";
    // Lines keep the order of summary.candidates; the rank is printed as stored and does not sort
    // anything here.
    for (const CandidateSummary& c : summary.candidates) {
        text += std::to_string(c.rank) + "\t" + c.candidate + "\t" + std::to_string(c.shown) +
                "\t" + std::to_string(c.found) + "\t" + fixed(c.median_seconds, 2) + "\t" +
                fixed(c.mean_log_seconds, 2) + "\t" + interval_text(c.mean_log_interval, 2) +
                "\t" + fixed(c.score, 2) + "\n";
    }
    text += "Spearman's rho\t";
    if (!summary.agreement) {
        text += "none: fewer than two candidates, or all their scores or times are equal\n";
    } else {
        text += fixed(summary.agreement->rho, 2);
        // The coefficient can be known without an interval; the line then ends after rho.
        if (summary.agreement->interval) {
            text += "\t95 % interval " + interval_text(*summary.agreement->interval, 2);
        }
        text += "\n";
    }
    return text;
}

std::string calibration_text(const Calibration& calibration) {
    std::string text = count_text(calibration.targets, "target", "targets") + ", " +
                       count_text(calibration.observers, "observer", "observers") +
                       "; predicted ln(seconds) = intercept + the sum of weight x term\n";
    text += "term\tweight\t95 % interval\n";
    for (const FittedCoefficient& c : calibration.coefficients) {
        text += c.name + "\t" + fixed(c.value, 4) + "\t" + interval_text(c.interval, 4) + "\n";
    }
    text += "correlation\t" + fixed(calibration.correlation, 3) + "\n";
    text += "held-out observers\t";
    text += calibration.held_out_correlation
                ? fixed(*calibration.held_out_correlation, 3) + "\n"
                : std::string("none: it needs trials of two observers or more\n");
    return text;
}

void run_trials(const Options& options, TextOutput& out) {
    std::vector<TrialRecord> records = read_trial_files(options.trial_files);
    if (options.score_weights) {
        // Rescoring comes before the summary, so that ranks and rho rest on the new scores.
        records = rescored(records, read_score_weights(*options.score_weights));
    }
    const TrialSummary summary = summarize_trials(records);
    // The CSV file is optional here: without an image path the summary is only printed.
    if (options.image) {
        write_file_atomically(*options.image, summary_csv(summary));
    }
    out << summary_text(summary);
}

void run_calibration(const Options& options, TextOutput& out) {
    const Calibration calibration = calibrate(read_trial_files(options.calibration_files));
    // The output path is dereferenced without a test, so options.image must be set before this is
    // called.
    write_score_weights(*options.image, calibration.weights);
    out << calibration_text(calibration);
}

}  // namespace tessvane::cli
