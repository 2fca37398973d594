// SPDX-License-Identifier: GPL-3.0-or-later
// Tessvane's Qt module: the Qt parts as a shared object that tessvane-render loads when a job
// needs them (see qt_module_loader.cpp), so that its other jobs never load Qt. Only the entry is
// exported (qt_module.map).
#include "qt_module.hpp"

#include <string_view>
#include <type_traits>

#include "linked_qt_parts.hpp"
#include "version.hpp"

extern "C" const tessvane::QtParts* tessvane_qt_parts(const char* version) {
    return std::string_view(version) == tessvane::VERSION ? &tessvane::linked_qt_parts() : nullptr;
}

// Fails to compile when the entry no longer has the type the loader calls it by.
static_assert(std::is_same_v<decltype(&tessvane_qt_parts), tessvane::QtModuleEntry>);
