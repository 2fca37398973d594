// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_text.hpp"

#include <QStringList>

namespace tessvane {

// Lists every key, joined by commas. Expects at least one: an empty list would still add the
// brackets, with nothing between them.
QString tip_with_keys(const QString& purpose, const QList<QKeySequence>& keys) {
    QStringList names;
    for (const QKeySequence& key : keys) {
        names.push_back(key.toString(QKeySequence::NativeText));
    }
    return purpose + QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString menu_text_with_keys(const QString& purpose, const QList<QKeySequence>& keys) {
    // Returns before front() is called, which needs a list that is not empty; the text then has no
    // tab either.
    if (keys.isEmpty()) {
        return purpose;
    }
    return purpose + QLatin1Char('\t') + keys.front().toString(QKeySequence::NativeText);
}

QString alike_bands_notice(std::span<const std::pair<std::size_t, std::size_t>> pairs) {
    if (pairs.empty()) {
        return {};
    }
    QStringList named;
    for (const auto& [first, second] : pairs) {
        // The pairs hold indices from 0: {0, 1} and {2, 3} become "1 and 2, 3 and 4".
        named << QStringLiteral("%1 and %2").arg(first + 1).arg(second + 1);
    }
    return QStringLiteral("Bands %1 look alike (colour difference \u0394E2000 below 2): they "
                          "read as one colour")
        .arg(named.join(QStringLiteral(", ")));
}

}  // namespace tessvane
