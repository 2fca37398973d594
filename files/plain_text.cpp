// SPDX-License-Identifier: GPL-3.0-or-later
#include "plain_text.hpp"

#include <charconv>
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

}  // namespace tessvane
