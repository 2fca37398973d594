// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "score_calibration.hpp"

namespace tessvane {

/// Weight files larger than this are refused before they are read.
inline constexpr std::uintmax_t MAX_SCORE_WEIGHTS_BYTES = 64 << 10;

/// The weights as text: a comment line saying what they predict, then "intercept X" and one
/// "NAME X" line a term, each number exact.
std::string score_weights_text(const ScoreWeights& weights);

/// Reads score_weights_text's form: lines "NAME NUMBER", blank lines and lines starting with '#'
/// skipped, "intercept" once, the terms in any order. Throws FileError "'SOURCE' line N: REASON"
/// for a line without a name and a finite number, a name given twice, or no intercept.
ScoreWeights parse_score_weights(std::string_view text, std::string_view source);

/// Throws FileError when the file cannot be read (or is larger than MAX_SCORE_WEIGHTS_BYTES), and
/// as parse_score_weights does.
ScoreWeights read_score_weights(const std::filesystem::path& path);

/// Writes the weights, replacing the file at once. Throws FileError when it cannot be written.
void write_score_weights(const std::filesystem::path& path, const ScoreWeights& weights);

}  // namespace tessvane
