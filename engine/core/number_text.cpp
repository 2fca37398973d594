// SPDX-License-Identifier: GPL-3.0-or-later
#include "number_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace tessvane {

namespace {

// Converts between text and numbers with from_chars and to_chars, adding the rules those lack.
// Both parsers trim blanks and split off the sign, check that the remaining characters have the
// right shape, convert the unsigned part and put the sign back last; text they reject gives an
// empty optional, not an exception. The writer takes the shortest digits and their decimal
// exponent from to_chars and lays them out itself. No state is kept between calls.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Returns a view into the same characters, so nothing is copied; text of blanks alone becomes
// empty, which both parsers then reject.
std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

/// Splits off a leading sign; from_chars accepts "-" but not "+".
std::string_view strip_sign(std::string_view text, bool& negative) {
    negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    return text;
}

// Counts the run of digits starting at `from`; a `from` equal to the text's size is allowed and
// gives 0.
std::size_t count_digits(std::string_view text, std::size_t from) {
    std::size_t end = from;
    while (end < text.size() && is_digit(text[end])) {
        ++end;
    }
    return end - from;
}

/// True when an unsigned decimal that from_chars found out of range is too small rather than too
/// large: its first significant digit lies after the decimal point once the exponent is applied.
bool underflows(std::string_view digits) {
    // For "0.00123e-400" the two zeros after the point make this -2, and the total is -402: too
    // small. For "123e400" it is 3, and the total is 403: too large.
    long long position = 0;  // decimal exponent of the first significant digit, plus one
    bool seen_point = false;
    bool seen_significant = false;
    std::size_t i = 0;
    for (; i < digits.size() && (is_digit(digits[i]) || digits[i] == '.'); ++i) {
        if (digits[i] == '.') {
            seen_point = true;
        } else if (!seen_significant && digits[i] == '0') {
            if (seen_point) {
                --position;
            }
        } else {
            seen_significant = true;
            if (!seen_point) {
                ++position;
            }
        }
    }
    long long exponent = 0;
    // The loop above stopped at the exponent letter, if there is one. parse_real has checked the
    // shape by now, so after the sign only digits follow.
    if (i < digits.size()) {
        bool negative_exponent = false;
        const std::string_view rest = strip_sign(digits.substr(i + 1), negative_exponent);
        // Clamp: only the sign of the total matters here, and a huge exponent must not overflow.
        for (const char c : rest) {
            exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000'000LL);
        }
        if (negative_exponent) {
            exponent = -exponent;
        }
    }
    // The value lies in [10^(total - 1), 10^total), so a total of 0 or less means below 1. Numbers
    // out of a double's range are nowhere near 1, so the exact threshold is not critical.
    return position + exponent <= 0;
}

}  // namespace

std::optional<std::int64_t> parse_integer(std::string_view text) {
    bool negative = false;
    const std::string_view digits = strip_sign(trim_blanks(text), negative);
    // Demanding digits throughout turns away a second sign, as in "+-5", and blanks between
    // digits.
    if (digits.empty() || count_digits(digits, 0) != digits.size()) {
        return std::nullopt;
    }
    // Parse the magnitude unsigned so that -9223372036854775808 is accepted.
    std::uint64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    // With the shape checked, this catches magnitudes beyond 64 unsigned bits; the signed limits
    // are checked below.
    if (error != std::errc{} || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    constexpr std::uint64_t LIMIT = 9223372036854775807ULL;
    if (negative) {
        if (magnitude > LIMIT + 1) {
            return std::nullopt;
        }
        // Negating while still unsigned avoids signed overflow: for 2^63 the subtraction wraps to
        // 2^63 again, which converts to the smallest int64.
        return static_cast<std::int64_t>(0ULL - magnitude);
    }
    if (magnitude > LIMIT) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(magnitude);
}

std::optional<double> parse_real(std::string_view text) {
    bool negative = false;
    const std::string_view digits = strip_sign(trim_blanks(text), negative);
    // Check the shape first: from_chars alone would accept "inf", "nan" and hex digits.
    std::size_t i = count_digits(digits, 0);
    // Counts digits on both sides of the point, so that ".5" and "5." pass while a lone "." fails.
    std::size_t mantissa_digits = i;
    if (i < digits.size() && digits[i] == '.') {
        const std::size_t fraction = count_digits(digits, i + 1);
        mantissa_digits += fraction;
        i += 1 + fraction;
    }
    if (mantissa_digits == 0) {
        return std::nullopt;
    }
    if (i < digits.size() && (digits[i] == 'e' || digits[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < digits.size() && (digits[j] == '+' || digits[j] == '-')) {
            ++j;
        }
        const std::size_t exponent_digits = count_digits(digits, j);
        // An exponent letter needs at least one digit after it: "1e" and "1e+" are rejected.
        if (exponent_digits == 0) {
            return std::nullopt;
        }
        i = j + exponent_digits;
    }
    if (i != digits.size()) {
        return std::nullopt;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars reports overflow and underflow alike and leaves `value` unset by the text, so the
    // two are told apart here: "1e-400" reads as zero, "1e400" is rejected.
    if (error == std::errc::result_out_of_range) {
        if (!underflows(digits)) {
            return std::nullopt;
        }
        value = 0.0;
    } else if (error != std::errc{} || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    // The sign is applied even to zero, so "-0" gives negative zero, which format_real writes as
    // "-0.0".
    return negative ? -value : value;
}

std::string format_real(double value) {
    if (!std::isfinite(value)) {
        throw std::invalid_argument("a real number to be written must be finite");
    }
    // Shortest round-trip digits come from to_chars in scientific form, "d.ddde±XX"; the layout
    // (fixed or exponent form, ".0" on whole numbers) is then chosen by the decimal exponent.
    std::array<char, 64> buffer{};
    // At most a sign, 17 digits, a point and a five-character exponent are written, well within
    // the buffer.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::scientific);
    if (result.ec != std::errc{}) {
        throw std::invalid_argument("a real number could not be written as text");
    }
    const std::string_view scientific(buffer.data(),
                                      static_cast<std::size_t>(result.ptr - buffer.data()));
    const std::size_t e = scientific.find('e');
    std::string_view mantissa = scientific.substr(0, e);
    std::string sign;
    if (mantissa.front() == '-') {
        sign = "-";
        mantissa.remove_prefix(1);
    }
    // The digits without their point: 12.5 arrives as "1.25e+01" and becomes "125" with exponent
    // 1.
    std::string significant;
    for (const char c : mantissa) {
        if (c != '.') {
            significant += c;
        }
    }
    int exponent = 0;
    std::string_view exponent_text = scientific.substr(e + 1);
    if (exponent_text.front() == '+') {
        exponent_text.remove_prefix(1);
    }
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

    if (exponent < -4 || exponent >= 16) {
        std::string text = sign + significant.substr(0, 1);
        if (significant.size() > 1) {
            text += "." + significant.substr(1);
        }
        const int magnitude = exponent < 0 ? -exponent : exponent;
        text += exponent < 0 ? "e-" : "e+";
        // Pads the exponent to two digits, as in "1e-05".
        if (magnitude < 10) {
            text += '0';
        }
        return text + std::to_string(magnitude);
    }
    // Exponents -4 to -1 need zeros after the point: 0.00012 has digits "12" and exponent -4, so
    // three zeros go between "0." and "12".
    if (exponent < 0) {
        return sign + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') +
               significant;
    }
    const auto whole_digits = static_cast<std::size_t>(exponent) + 1;
    // Too few digits to reach the point, so zeros fill up: 1200 has "12" and exponent 3, giving
    // four whole digits, "1200.0". Zero itself comes out as "0.0".
    if (significant.size() <= whole_digits) {
        return sign + significant + std::string(whole_digits - significant.size(), '0') + ".0";
    }
    // Here at least one digit is left for the fraction: "125" with two whole digits gives "12.5".
    return sign + significant.substr(0, whole_digits) + "." + significant.substr(whole_digits);
}

}  // namespace tessvane
