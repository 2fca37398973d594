// SPDX-License-Identifier: GPL-3.0-or-later
#include "number_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "fixed_text.hpp"

namespace tessvane {
namespace {

TEST(ParseInteger, reads_plain_decimal_only) {
    // Surrounding blanks and a single sign are accepted, and leading zeros do not mean octal. One
    // past the largest value is refused, not wrapped or clamped. The smallest value comes from
    // numeric_limits because its digits without the minus do not fit a signed 64-bit literal.
    const struct {
        const char* text;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"12", 12},
        {"  -7\t", -7},
        {"+42", 42},
        {"007", 7},
        {"-0", 0},
        {"9223372036854775807", 9223372036854775807LL},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {"12.7", std::nullopt},
        {"0x10", std::nullopt},
        {"1_000", std::nullopt},
        {"1 2", std::nullopt},
        {"abc", std::nullopt},
        {"+-1", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_integer(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(ParseReal, reads_plain_decimal_and_exponents_but_no_special_forms) {
    // The two ends of the range differ: a number too small for a double, such as 1e-400, reads as
    // 0.0, while one too large, such as 1e400, is refused. More digits than a double holds are
    // rounded, so twenty nines give 1e20.
    const struct {
        const char* text;
        std::optional<double> expected;
    } cases[] = {
        {"6.0", 6.0},
        {" 12.7 ", 12.7},
        {"-0.5", -0.5},
        {"+3", 3.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"4.5e-05", 4.5e-05},
        {"1E+16", 1e16},
        {"1e-400", 0.0},
        {"0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "00000000000000000000000000000000000000000000000000000000000000000000000000000000000001",
         0.0},
        {"99999999999999999999", 1e20},
        {"1e400", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"-Infinity", std::nullopt},
        {"0x1p3", std::nullopt},
        {"1e", std::nullopt},
        {".", std::nullopt},
        {"", std::nullopt},
        {"1.2.3", std::nullopt},
        {"12,5", std::nullopt},
    };
    for (const auto& c : cases) {
        // The quotes make empty and blank inputs visible in a failure message.
        EXPECT_EQ(parse_real(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(FormatReal, writes_shortest_round_trip_text) {
    // The cases pin where the notation changes: 0.0001 and 1e15 are written out, 4.5e-05 and 1e16
    // take an exponent with a sign and at least two digits. Whole numbers written out keep ".0".
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {6.0, "6.0"},
        {0.2, "0.2"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {3.0000000000000004, "3.0000000000000004"},
        {0.0001, "0.0001"},
        {4.5e-05, "4.5e-05"},
        {123456789012345.67, "123456789012345.67"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {1.5e300, "1.5e+300"},
        {-2.5e-7, "-2.5e-07"},
        {0.1 + 0.2, "0.30000000000000004"},
        {5e-324, "5e-324"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_real(c.value), c.expected);
        // Zero and minus zero compare equal, so the sign of -0.0 is held only by the text
        // comparison above.
        EXPECT_EQ(parse_real(format_real(c.value)), c.value) << c.expected;
    }
    EXPECT_THROW(format_real(std::nan("")), std::invalid_argument);
}

}  // namespace
TEST(FixedText, writes_every_finite_number_whole_and_refuses_the_rest) {
    const struct {
        double value;
        int decimals;
        // Left empty for numbers too long to spell out here; those are checked by length and by
        // reading them back.
        std::string text;
    } cases[] = {
        {12.5, 2, "12.50"},
        {-0.005, 2, "-0.01"},
        {0.0, 0, "0"},
        // Exactly the double's value, every digit.
        {0x1p100, 2, "1267650600228229401496703205376.00"},
        // Longer than a buffer of 64 characters.
        {1e300, 2, ""},
        {-1.7976931348623157e308, 1, ""},
    };
    for (const auto& c : cases) {
        const std::string text = fixed_text(c.value, c.decimals);
        if (c.text.empty()) {
            // For 1e300 the logarithm is 300, so 301 digits, and with the point and 2 decimals 304
            // characters. The largest negative double has 309 digits and, with sign, point and one
            // decimal, 312. The formula counts a point, so these cases need at least one decimal.
            const auto digits = static_cast<std::size_t>(std::log10(std::abs(c.value))) + 1;
            const std::size_t sign = c.value < 0 ? 1 : 0;
            EXPECT_EQ(text.size(), sign + digits + 1 + static_cast<std::size_t>(c.decimals))
                << text;
            EXPECT_EQ(std::stod(text), c.value);
        } else {
            EXPECT_EQ(text, c.text);
        }
    }
    for (const double bad : {std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_THROW(fixed_text(bad, 2), std::invalid_argument);
    }
    // The value is fine here; it is the 18 decimals that are refused.
    EXPECT_THROW(fixed_text(1.0, 18), std::invalid_argument);
}

}  // namespace tessvane
