// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace tessvane {

// Text forms shared by the plain-text files Tessvane writes and reads besides presets: trial
// files and score weights.

/// A file's name in single quotes, as messages show it.
std::string single_quoted(std::string_view name);

/// The shortest text that reads back as `value` exactly ("0.5", "1", "1e-07"). Throws
/// std::invalid_argument when it cannot be written.
std::string number_text(double value);

/// Appends `value` in fixed notation, never with an exponent, as vector files write numbers:
/// with `decimals` below 0 the fewest decimals that give `value` back, otherwise rounded to
/// `decimals`; trailing zeros and a bare point dropped, and -0 written as 0 ("23.28", "2",
/// "0.0000001"). Throws std::invalid_argument "the number ... is too large for `where`" when the
/// text would not fit its buffer.
void append_fixed(std::string& out, double value, int decimals, std::string_view where);

}  // namespace tessvane
