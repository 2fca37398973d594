// SPDX-License-Identifier: GPL-3.0-or-later
#include "plain_text.hpp"

#include <charconv>
#include <string>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace tessvane {

std::string single_quoted(std::string_view name) {
    // Built up in place: GCC 12 warns falsely of overlapping copies when a one-character literal
    // is added to a string.
    std::string text(1, '\'');
    text += name;
    text += '\'';
    return text;
}

std::string number_text(double value) {
    char text[32];
    const auto result = std::to_chars(std::begin(text), std::end(text), value);
    if (result.ec != std::errc{}) {
        throw std::invalid_argument("a real number could not be written as text");
    }
    return std::string(text, result.ptr);
}

void append_fixed(std::string& out, double value, int decimals, std::string_view where) {
    // Room for the fixed notation of any finite double.
    char buffer[400];
    const auto result =
        decimals < 0
            ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
            : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                            decimals);
    if (result.ec != std::errc{}) {
        // Coordinates lie within the image and strokes are as wide as a trap, which options
        // bound; this is the last guard against writing what the buffer does not hold.
        throw std::invalid_argument("the number " + std::to_string(value) + " is too large for " +
                                    std::string(where));
    }
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    if (text.find('.') != std::string_view::npos) {
        while (text.back() == '0') {
            text.remove_suffix(1);
        }
        if (text.back() == '.') {
            text.remove_suffix(1);
        }
    }
    if (text == "-0") {
        text = "0";
    }
    out += text;
}

}  // namespace tessvane
