// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "qt_parts.hpp"

namespace tessvane {

/// The one function Tessvane's Qt module exports, by this name: the module's Qt parts when
/// `version` is the VERSION it was built as, else nullptr. A module and a program of different
/// builds may not agree on QtParts.
using QtModuleEntry = const QtParts* (*)(const char* version);
inline constexpr const char* QT_MODULE_ENTRY = "tessvane_qt_parts";

}  // namespace tessvane
