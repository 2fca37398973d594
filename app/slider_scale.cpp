// SPDX-License-Identifier: GPL-3.0-or-later
#include "slider_scale.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "number_text.hpp"

namespace tessvane {

std::string SliderScale::value_at(int position) const {
    const double fraction = static_cast<double>(position) / STEPS;
    return format_real(minv + fraction * (maxv - minv));
}

int SliderScale::position_of(std::string_view text) const {
    const std::optional<double> value = parse_real(text);
    if (!value) {
        return 0;
    }
    // Clamping before rounding keeps the result within 0..STEPS. With minv 0 and maxv 1, "0.25"
    // gives fraction 0.25 and step 2500, while "7" is held at 1.0 and gives step 10000.
    const double fraction = std::clamp((*value - minv) / (maxv - minv), 0.0, 1.0);
    return static_cast<int>(std::lround(fraction * STEPS));
}

}  // namespace tessvane
