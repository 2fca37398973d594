// SPDX-License-Identifier: GPL-3.0-or-later
#include "plain_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tessvane {
namespace {

// Checks that `append_fixed` adds a plain decimal number to the text already in a string.
TEST(PlainText, fixed_numbers_have_no_exponent_trailing_zeros_or_negative_zero) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    // 1234.5678 is rounded to two decimals, while -0.001 rounds to zero and loses its sign. With
    // -1 decimals, 1e-7 keeps its digits.
    for (const Case& c : {Case{23.28, -1, "23.28"}, Case{491.52, -1, "491.52"},
                          Case{2.0, 2, "2"}, Case{0.5, 4, "0.5"}, Case{1234.5678, 2, "1234.57"},
                          Case{1e-7, -1, "0.0000001"}, Case{-0.001, 2, "0"}, Case{-0.0, -1, "0"},
                          Case{-12.5, 3, "-12.5"}, Case{100.0, 0, "100"}}) {
        std::string text = "x=";
        append_fixed(text, c.value, c.decimals, "a test");
        EXPECT_EQ(text, std::string("x=") + c.text) << c.value << ", " << c.decimals;
    }
    // The largest double still fits, in full.
    std::string huge;
    append_fixed(huge, 1.7976931348623157e308, 2, "a test");
    // 309 digits stand before the point; the zero decimals are dropped.
    EXPECT_EQ(huge.size(), 309u);
    EXPECT_EQ(huge.substr(0, 5), "17976");
}

}  // namespace
}  // namespace tessvane
