// SPDX-License-Identifier: GPL-3.0-or-later
#include "fixed_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace tessvane {

// Writes a double in fixed notation through a stack buffer, rejecting bad arguments before any
// conversion starts.
std::string fixed_text(double value, int decimals) {
    if (!std::isfinite(value) || decimals < 0 || decimals > 17) {
        throw std::invalid_argument("a real number to be written must be finite, with 0 to 17 "
                                    "decimals");
    }
    // The largest double has 309 digits before the point.
    std::array<char, 330> buffer{};
    // The longest text is a sign, 309 digits, a point and 17 decimals, 328 characters in all, so
    // it fits the buffer.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, decimals);
    if (result.ec != std::errc{}) {
        throw std::invalid_argument("a real number could not be written as text");
    }
    return std::string(buffer.data(), result.ptr);
}

}  // namespace tessvane
