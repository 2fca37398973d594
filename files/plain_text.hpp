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

}  // namespace tessvane
