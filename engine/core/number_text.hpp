// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessvane {

/// Parses plain decimal text as an integer: optional blanks, an optional sign, digits, optional
/// blanks. Leading zeros are decimal. Nothing that overflows 64 bits.
std::optional<std::int64_t> parse_integer(std::string_view text);

/// Parses plain decimal text as a finite real: optional blanks and sign, digits with an optional
/// fraction (".5" and "5." count), an optional exponent, optional blanks. No "nan", "inf" or hex.
std::optional<double> parse_real(std::string_view text);

/// Shortest decimal text that reads back as `value` exactly, with ".0" on whole numbers and
/// exponent form ("4.5e-05", "1e+16") when the decimal exponent is below -4 or at least 16.
/// Throws std::invalid_argument for NaN and infinities.
std::string format_real(double value);

}  // namespace tessvane
