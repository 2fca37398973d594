// SPDX-License-Identifier: GPL-3.0-or-later
#include "score_weights_file.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>

#include "atomic_file.hpp"
#include "file_error.hpp"
#include "input_file.hpp"
#include "plain_text.hpp"

namespace tessvane {

namespace {

// Converts score weights to and from a text of one "NAME NUMBER" line each, where the intercept is
// a line like the others but under a reserved name. Reading goes line by line through
// parse_score_weights, which stops with FileError at the first bad line and checks for the
// intercept only once all lines are read. Writing forms the whole text before the file is touched.
constexpr std::string_view INTERCEPT = "intercept";

// Dropping '\r' as well lets files with CRLF line ends parse like those with LF.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

std::string score_weights_text(const ScoreWeights& weights) {
    std::string text =
        "# Tessvane score weights: ln(seconds to find a target) = intercept + the sum of weight x "
        "term\n";
    text += std::string(INTERCEPT) + " " + number_text(weights.intercept) + "\n";
    for (const ScoreTerm& weight : weights.weights) {
        text += weight.name + " " + number_text(weight.value) + "\n";
    }
    return text;
}

ScoreWeights parse_score_weights(std::string_view text, std::string_view source) {
    const auto fail = [&](std::size_t line, const std::string& reason) {
        throw FileError(single_quoted(source) + " line " + std::to_string(line) + ": " +
                        reason);
    };
    ScoreWeights weights;
    bool has_intercept = false;
    std::set<std::string, std::less<>> names;
    std::size_t line_number = 0;
    // A last line without a line break is still read, since `end` then falls on the text's size
    // and `start` goes one past it, ending the loop. Empty text counts as one blank line and fails
    // later for its lack of an intercept.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = trimmed(text.substr(start, end - start));
        ++line_number;
        start = end + 1;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const std::size_t blank = line.find_first_of(" \t");
        const std::string_view name = line.substr(0, blank);
        // For "scale -0.5" the name is "scale" and the number "-0.5". A name alone leaves the
        // number empty, which is refused below.
        const std::string_view number =
            blank == std::string_view::npos ? std::string_view{} : trimmed(line.substr(blank));
        double value = 0.0;
        const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
        // from_chars stops at the first character it cannot use, so the end is compared to refuse
        // "0.5x". It also accepts "inf" and "nan", hence the test for a finite value.
        if (number.empty() || result.ec != std::errc{} ||
            result.ptr != number.data() + number.size() || !std::isfinite(value)) {
            fail(line_number, "expected a term's name and its weight, as \"scale -0.5\", got \"" +
                                  std::string(line.substr(0, 60)) + "\"");
        }
        // Comes before the intercept is told apart, so that a second intercept is refused like any
        // other repeated name.
        if (!names.insert(std::string(name)).second) {
            fail(line_number, "the term \"" + std::string(name) + "\" is given twice");
        }
        if (name == INTERCEPT) {
            weights.intercept = value;
            has_intercept = true;
        } else {
            weights.weights.push_back({std::string(name), value});
        }
    }
    // A flag is needed because an intercept of 0 is a valid value. A file with an intercept and no
    // terms is accepted.
    if (!has_intercept) {
        throw FileError(single_quoted(source) + " holds no \"intercept\" line: it is not a "
                        "file of score weights");
    }
    return weights;
}

ScoreWeights read_score_weights(const std::filesystem::path& path) {
    return parse_score_weights(InputFile(path).read_all(MAX_SCORE_WEIGHTS_BYTES, "weights file"),
                               path.string());
}

void write_score_weights(const std::filesystem::path& path, const ScoreWeights& weights) {
    write_file_atomically(path, score_weights_text(weights));
}

}  // namespace tessvane
