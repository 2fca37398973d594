// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>
#include <cstddef>
#include <span>
#include <string_view>
#include <utility>

namespace tessvane {

/// UTF-8 text as Qt holds it.
inline QString text_of(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

/// "<purpose> (<key>, <key>)", the keys as the platform writes them.
QString tip_with_keys(const QString& purpose, const QList<QKeySequence>& keys);

/// "<purpose>\t<key>" for a menu entry: the first key, after a tab, goes to the menu's key column.
QString menu_text_with_keys(const QString& purpose, const QList<QKeySequence>& keys);

/// The palette strip's notice of bands that read as one colour, numbered from 1: "Bands 1 and 2
/// look alike …", the pairs joined by commas; empty for no pairs.
QString alike_bands_notice(std::span<const std::pair<std::size_t, std::size_t>> pairs);

}  // namespace tessvane
