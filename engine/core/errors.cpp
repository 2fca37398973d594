// SPDX-License-Identifier: GPL-3.0-or-later
#include "errors.hpp"

namespace tessvane {

// Defines the error classes' destructors out of line; each does no more than the default.
UnreadableSetting::~UnreadableSetting() = default;
SettingOutOfRange::~SettingOutOfRange() = default;
SizeOutOfRange::~SizeOutOfRange() = default;
TooDetailedForOutlines::~TooDetailedForOutlines() = default;

}  // namespace tessvane
