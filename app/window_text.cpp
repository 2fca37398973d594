// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_text.hpp"

#include <QStringList>

namespace tessvane {

QString tip_with_keys(const QString& purpose, const QList<QKeySequence>& keys) {
    QStringList names;
    for (const QKeySequence& key : keys) {
        names.push_back(key.toString(QKeySequence::NativeText));
    }
    return purpose + QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString menu_text_with_keys(const QString& purpose, const QList<QKeySequence>& keys) {
    if (keys.isEmpty()) {
        return purpose;
    }
    return purpose + QLatin1Char('\t') + keys.front().toString(QKeySequence::NativeText);
}

}  // namespace tessvane
