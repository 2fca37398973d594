// SPDX-License-Identifier: GPL-3.0-or-later
#include "linked_qt_parts.hpp"

namespace tessvane {

// Both accessors return function-local statics, built on first use; the source points at the one
// parts object.
const LinkedQtParts& linked_qt_parts() {
    static const LinkedQtParts parts;
    return parts;
}

const QtPartsSource& qt_parts_source() {
    static const QtPartsSource source{&linked_qt_parts(), {}};
    return source;
}

}  // namespace tessvane
