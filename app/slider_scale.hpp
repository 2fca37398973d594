// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace tessvane {

/// How a slider's track stands for a setting: position p of STEPS stands for
/// minv + p / STEPS * (maxv - minv). Qt sliders step in integers; this many steps make them as good
/// as continuous.
struct SliderScale {
    static constexpr int STEPS = 10000;

    double minv = 0.0;
    double maxv = 1.0;

    /// The setting's stored text at `position` (0..STEPS), as format_real writes it.
    std::string value_at(int position) const;

    /// The position that shows `text`: the nearest step, the ends for values beyond them, the left
    /// end for text that is no number.
    int position_of(std::string_view text) const;
};

}  // namespace tessvane
