// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt_parts.hpp"

namespace tessvane {

// Hands out the Qt parts that qt_parts_source finds: qt_parts turns their absence into a
// MissingPartError, while available_qt_parts passes the null pointer on.
QtParts::~QtParts() = default;

MissingPartError::~MissingPartError() = default;

const QtParts& qt_parts(std::string_view need) {
    const QtPartsSource& source = qt_parts_source();
    if (source.parts == nullptr) {
        throw MissingPartError(std::string(need) + " needs " + source.missing);
    }
    return *source.parts;
}

const QtParts* available_qt_parts() { return qt_parts_source().parts; }

}  // namespace tessvane
