// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>
#include <string_view>

namespace tessvane {

/// UTF-8 text as Qt holds it.
inline QString text_of(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

/// "<purpose> (<key>, <key>)", the keys as the platform writes them.
QString tip_with_keys(const QString& purpose, const QList<QKeySequence>& keys);

/// "<purpose>\t<key>" for a menu entry: the first key, after a tab, goes to the menu's key column.
QString menu_text_with_keys(const QString& purpose, const QList<QKeySequence>& keys);

}  // namespace tessvane
