// SPDX-License-Identifier: GPL-3.0-or-later
#include "score_calibration.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string_view>

namespace tessvane {

// Turns trial records into a linear model of log search time and judges how well that model
// predicts. calibrate first checks that the records share one list of terms, then solves the
// least-squares fit, wraps the coefficients as named weights and measures correlation over the
// same trials. It then refits once per observer with that observer's trials left out. Inside the
// fit terms are matched by position, which is why the check on names and order must come first;
// prediction matches them by name instead. Input that cannot be fitted is reported by throwing
// CalibrationError, and calibrate catches it only during the held-out refits.
CalibrationError::~CalibrationError() = default;

namespace {

/// 95 % of a normal distribution lies within this many standard deviations of its mean.
constexpr double NORMAL_95 = 1.959963984540054;

using Matrix = std::vector<std::vector<double>>;

// Serves the error messages. An empty list gives "none", so a message never ends in a blank where
// the names belong.
std::string term_names(std::span<const ScoreTerm> terms) {
    std::string names;
    for (const ScoreTerm& term : terms) {
        names += (names.empty() ? "" : ", ") + term.name;
    }
    return names.empty() ? "none" : names;
}

/// The names of every record's terms, which must be the first record's.
std::vector<std::string> common_terms(std::span<const TrialRecord> records) {
    std::vector<std::string> names;
    // Reading the front record requires at least one record; calibrate rejects an empty span
    // before it gets here.
    for (const ScoreTerm& term : records.front().terms) {
        names.push_back(term.name);
    }
    for (const TrialRecord& record : records) {
        // The four-iterator form of std::equal also compares lengths, so a record with a missing
        // or extra term fails as surely as one with a renamed or reordered term. The fit relies on
        // this, since it indexes record.terms[k] for each name without a bounds check.
        const bool same =
            std::equal(record.terms.begin(), record.terms.end(), names.begin(), names.end(),
                       [](const ScoreTerm& term, const std::string& name) {
                           return term.name == name;
                       });
        if (!same) {
            throw CalibrationError("the trials hold different score terms (" +
                                   term_names(records.front().terms) + " and " +
                                   term_names(record.terms) +
                                   "): only trials scored alike can be fitted together");
        }
    }
    return names;
}

/// The inverse of a symmetric positive matrix by Gauss-Jordan elimination with partial pivoting,
/// or nothing when a pivot vanishes against the matrix's size.
std::optional<Matrix> inverse(Matrix a) {
    const std::size_t n = a.size();
    // Taken once from the untouched input, so every pivot is judged against the same size while
    // elimination changes the entries of a.
    double largest = 0.0;
    for (const auto& row : a) {
        for (const double value : row) {
            largest = std::max(largest, std::abs(value));
        }
    }
    Matrix result(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i) {
        result[i][i] = 1.0;
    }
    for (std::size_t column = 0; column < n; ++column) {
        std::size_t pivot = column;
        for (std::size_t row = column + 1; row < n; ++row) {
            if (std::abs(a[row][column]) > std::abs(a[pivot][column])) {
                pivot = row;
            }
        }
        // The limit is relative, so multiplying the whole matrix by a constant does not change the
        // verdict. Using <= rather than < also catches a matrix of zeros, where both sides are 0.
        if (std::abs(a[pivot][column]) <= 1e-10 * largest) {
            return std::nullopt;
        }
        // Both matrices must go through the same row operations: result starts as the identity and
        // becomes the inverse as a is reduced to the identity.
        std::swap(a[pivot], a[column]);
        std::swap(result[pivot], result[column]);
        // Copied out because the loop overwrites a[column][column] with 1 on the way; dividing by
        // the element itself would leave the later entries unscaled.
        const double scale = a[column][column];
        for (std::size_t k = 0; k < n; ++k) {
            a[column][k] /= scale;
            result[column][k] /= scale;
        }
        for (std::size_t row = 0; row < n; ++row) {
            // Rows above the pivot are cleared as well as those below, so no back substitution is
            // needed afterwards.
            if (row == column || a[row][column] == 0.0) {
                continue;
            }
            const double factor = a[row][column];
            for (std::size_t k = 0; k < n; ++k) {
                a[row][k] -= factor * a[column][k];
                result[row][k] -= factor * result[column][k];
            }
        }
    }
    return result;
}

// Index 0 is the intercept and index k + 1 is term k, in the coefficients and in both directions
// of the covariance.
struct LeastSquares {
    /// Intercept first, then one a term, in the terms' own units.
    std::vector<double> coefficients;
    /// Their covariance.
    Matrix covariance;
};

/// Least squares of log time on the terms. The terms are centred and scaled to unit spread
/// before the normal equations are formed, so that a term in hundreds (colour) and one in
/// fractions (edges) are solved with the same precision; the result is turned back.
LeastSquares least_squares(std::span<const TrialRecord> records,
                           const std::vector<std::string>& names) {
    const std::size_t n = records.size();
    const std::size_t terms = names.size();
    const std::size_t p = terms + 1;
    // One record more than coefficients is the least that leaves n - p above zero for the variance
    // below. With 3 terms p is 4, so 4 records are refused and 5 accepted.
    if (n <= p) {
        throw CalibrationError("fitting " + std::to_string(terms) + " score terms needs more than " +
                               std::to_string(p) + " targets, got " + std::to_string(n));
    }
    std::vector<double> means(terms, 0.0);
    std::vector<double> spreads(terms, 0.0);
    for (const TrialRecord& record : records) {
        for (std::size_t k = 0; k < terms; ++k) {
            means[k] += record.terms[k].value / static_cast<double>(n);
        }
    }
    for (const TrialRecord& record : records) {
        for (std::size_t k = 0; k < terms; ++k) {
            const double d = record.terms[k].value - means[k];
            spreads[k] += d * d / static_cast<double>(n);
        }
    }
    for (std::size_t k = 0; k < terms; ++k) {
        spreads[k] = std::sqrt(spreads[k]);
        // The limit grows with the mean, so rounding noise on a large constant term does not pass
        // for variation: around a mean of 500 the spread must exceed 5e-10. Written as a negated >
        // so that a NaN spread is refused too.
        if (!(spreads[k] > 1e-12 * std::max(1.0, std::abs(means[k])))) {
            throw CalibrationError("the score term \"" + names[k] +
                                   "\" is the same for every target: its weight cannot be fitted; "
                                   "try candidates that differ in it");
        }
    }

    Matrix normal(p, std::vector<double>(p, 0.0));
    std::vector<double> right(p, 0.0);
    std::vector<double> row(p);
    for (const TrialRecord& record : records) {
        row[0] = 1.0;
        for (std::size_t k = 0; k < terms; ++k) {
            row[k + 1] = (record.terms[k].value - means[k]) / spreads[k];
        }
        const double y = log_seconds(record);
        // Accumulates X^T X in normal and X^T y in right one record at a time, so the full design
        // matrix is never stored.
        for (std::size_t i = 0; i < p; ++i) {
            right[i] += row[i] * y;
            for (std::size_t j = 0; j < p; ++j) {
                normal[i][j] += row[i] * row[j];
            }
        }
    }
    // Each term varies by now, so a vanishing pivot means that some term is nearly a linear mix of
    // the others.
    const std::optional<Matrix> inverted = inverse(normal);
    if (!inverted) {
        throw CalibrationError("the score terms " + term_names(records.front().terms) +
                               " vary together in these trials, so their weights cannot be told "
                               "apart; try candidates that differ in one but not the others");
    }
    std::vector<double> scaled(p, 0.0);
    for (std::size_t i = 0; i < p; ++i) {
        for (std::size_t j = 0; j < p; ++j) {
            scaled[i] += (*inverted)[i][j] * right[j];
        }
    }
    double residual_sum = 0.0;
    for (const TrialRecord& record : records) {
        double predicted = scaled[0];
        for (std::size_t k = 0; k < terms; ++k) {
            predicted += scaled[k + 1] * (record.terms[k].value - means[k]) / spreads[k];
        }
        const double residual = log_seconds(record) - predicted;
        residual_sum += residual * residual;
    }
    // Divides by the degrees of freedom, not by n, because p coefficients were already fitted to
    // these same records.
    const double variance = residual_sum / static_cast<double>(n - p);

    // Back to the terms' own units: b = T g, with T mapping the scaled coefficients g.
    Matrix transform(p, std::vector<double>(p, 0.0));
    transform[0][0] = 1.0;
    // Expanding g * (x - mean) / spread gives a slope of g / spread and moves -g * mean / spread
    // into the intercept. With mean 200, spread 50 and g = 0.5, the weight is 0.01 per unit and
    // the intercept changes by -2.
    for (std::size_t k = 0; k < terms; ++k) {
        transform[k + 1][k + 1] = 1.0 / spreads[k];
        transform[0][k + 1] = -means[k] / spreads[k];
    }
    LeastSquares fit;
    fit.coefficients.assign(p, 0.0);
    fit.covariance.assign(p, std::vector<double>(p, 0.0));
    for (std::size_t i = 0; i < p; ++i) {
        for (std::size_t j = 0; j < p; ++j) {
            fit.coefficients[i] += transform[i][j] * scaled[j];
        }
    }
    // Covariance: T (variance * inverse) T^T.
    for (std::size_t i = 0; i < p; ++i) {
        for (std::size_t j = 0; j < p; ++j) {
            double sum = 0.0;
            for (std::size_t a = 0; a < p; ++a) {
                for (std::size_t b = 0; b < p; ++b) {
                    sum += transform[i][a] * (*inverted)[a][b] * transform[j][b];
                }
            }
            fit.covariance[i][j] = variance * sum;
        }
    }
    return fit;
}

// names must be the list the fit was made with, in the same order, since coefficients carry no
// names of their own.
ScoreWeights weights_of(const LeastSquares& fit, const std::vector<std::string>& names) {
    ScoreWeights weights;
    weights.intercept = fit.coefficients[0];
    for (std::size_t k = 0; k < names.size(); ++k) {
        weights.weights.push_back({names[k], fit.coefficients[k + 1]});
    }
    return weights;
}

}  // namespace

double ScoreWeights::predicted_log_seconds(std::span<const ScoreTerm> terms) const {
    double predicted = intercept;
    for (const ScoreTerm& weight : weights) {
        // Looks terms up by name, so their order does not matter and terms without a weight are
        // ignored.
        const auto term = std::find_if(terms.begin(), terms.end(), [&](const ScoreTerm& t) {
            return t.name == weight.name;
        });
        if (term == terms.end()) {
            throw CalibrationError("the weights need the score term \"" + weight.name +
                                   "\", which the score does not have (it has " +
                                   term_names(terms) + ")");
        }
        predicted += weight.value * term->value;
    }
    return predicted;
}

Calibration calibrate(std::span<const TrialRecord> records) {
    if (records.empty()) {
        throw CalibrationError("there are no trials to fit");
    }
    const std::vector<std::string> names = common_terms(records);
    const LeastSquares fit = least_squares(records, names);

    Calibration calibration;
    calibration.weights = weights_of(fit, names);
    calibration.targets = records.size();
    for (std::size_t i = 0; i < fit.coefficients.size(); ++i) {
        // Rounding can leave a tiny negative diagonal, whose square root would be NaN; it is
        // clamped to zero. A variance of 0.04 gives a standard error of 0.2 and a half width of
        // about 0.392.
        const double half = NORMAL_95 * std::sqrt(std::max(0.0, fit.covariance[i][i]));
        calibration.coefficients.push_back({i == 0 ? std::string("intercept") : names[i - 1],
                                            fit.coefficients[i],
                                            {fit.coefficients[i] - half, fit.coefficients[i] + half}});
    }
    std::vector<double> measured;
    std::vector<double> predicted;
    for (const TrialRecord& record : records) {
        measured.push_back(log_seconds(record));
        predicted.push_back(calibration.weights.predicted_log_seconds(record.terms));
    }
    calibration.correlation = pearson_r(predicted, measured);

    std::map<std::string, std::vector<std::size_t>> by_observer;
    for (std::size_t i = 0; i < records.size(); ++i) {
        by_observer[records[i].observer].push_back(i);
    }
    calibration.observers = by_observer.size();
    // With a single observer, leaving that one out would leave nothing to fit, so the held-out
    // figure stays empty.
    if (by_observer.size() < 2) {
        return calibration;
    }
    std::vector<double> held_predicted;
    std::vector<double> held_measured;
    for (const auto& [observer, indices] : by_observer) {
        std::vector<TrialRecord> others;
        for (const TrialRecord& record : records) {
            if (record.observer != observer) {
                others.push_back(record);
            }
        }
        ScoreWeights without;
        try {
            without = weights_of(least_squares(others, names), names);
        } catch (const CalibrationError&) {
            // The others alone cannot be fitted: there is no held-out figure to give.
            return calibration;
        }
        // Predictions from all the refits are pooled into one pair of lists, so a single
        // correlation covers every trial, each predicted by weights that never saw its observer.
        for (const std::size_t i : indices) {
            held_predicted.push_back(without.predicted_log_seconds(records[i].terms));
            held_measured.push_back(log_seconds(records[i]));
        }
    }
    const double r = pearson_r(held_predicted, held_measured);
    // A NaN correlation is reported as no figure rather than passed on as a number.
    if (!std::isnan(r)) {
        calibration.held_out_correlation = r;
    }
    return calibration;
}

std::vector<TrialRecord> rescored(std::span<const TrialRecord> records,
                                  const ScoreWeights& weights) {
    // Works on a copy, so the caller's records keep their old scores, even when a missing term
    // makes the prediction throw partway through.
    std::vector<TrialRecord> result(records.begin(), records.end());
    for (TrialRecord& record : result) {
        record.score = weights.predicted_log_seconds(record.terms);
    }
    return result;
}

}  // namespace tessvane
