// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace tessvane {

/// `value` in fixed notation with `decimals` decimals (0 to 17), rounded: "12.50". Throws
/// std::invalid_argument for NaN, infinities and a `decimals` out of range; the text of any finite
/// double fits.
std::string fixed_text(double value, int decimals);

}  // namespace tessvane
