// SPDX-License-Identifier: GPL-3.0-or-later
#include "grid_size.hpp"

#include <limits>
#include <string>

#include "errors.hpp"

namespace tessvane {

std::size_t grid_elements(std::size_t side, std::size_t channels) {
    // Room for the widest element, a double, so that the byte count of any grid of this many
    // elements fits too.
    constexpr std::size_t LIMIT = std::numeric_limits<std::size_t>::max() / sizeof(double);
    const bool fits = channels > 0 && (side == 0 || side <= LIMIT / side / channels);
    if (!fits) {
        throw SizeOutOfRange("a grid of " + std::to_string(side) + " x " + std::to_string(side) +
                             " pixels is too large to hold in memory");
    }
    return side * side * channels;
}

void check_transform_length(std::size_t length) {
    if (length > MAX_TRANSFORM_LENGTH) {
        throw SizeOutOfRange("a Fourier transform of " + std::to_string(length) +
                             " samples is too long: at most " +
                             std::to_string(MAX_TRANSFORM_LENGTH) + " are possible");
    }
}

}  // namespace tessvane
