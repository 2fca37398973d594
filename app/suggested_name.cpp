// SPDX-License-Identifier: GPL-3.0-or-later
#include "suggested_name.hpp"

#include <QChar>
#include <QList>

namespace tessvane {

namespace {

qsizetype utf8_length(char32_t character) {
    return character < 0x80 ? 1 : character < 0x800 ? 2 : character < 0x10000 ? 3 : 4;
}

}  // namespace

QString file_name_part(std::string_view text) {
    // Invalid UTF-8 decodes to U+FFFD, which is no letter and so becomes a separator.
    const QList<uint> characters =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUcs4();
    QString part;
    qsizetype bytes = 0;
    bool separate = false;
    for (const uint character : characters) {
        if (!QChar::isLetterOrNumber(character)) {
            separate = !part.isEmpty();
            continue;
        }
        const char32_t lower = QChar::toLower(character);
        // The separator is written only before a following letter, so none ends the part.
        const qsizetype added = utf8_length(lower) + (separate ? 1 : 0);
        if (bytes + added > MAX_NAME_PART_BYTES) {
            break;
        }
        if (separate) {
            part += QLatin1Char('-');
            separate = false;
        }
        part += QString::fromUcs4(&lower, 1);
        bytes += added;
    }
    return part;
}

QString suggested_file_name(std::string_view template_name, std::string_view seed,
                            const QString& suffix) {
    QString name = QStringLiteral("tessvane");
    for (const std::string_view setting : {template_name, seed}) {
        const QString part = file_name_part(setting);
        if (!part.isEmpty()) {
            name += QLatin1Char('-') + part;
        }
    }
    return name + QLatin1Char('.') + suffix;
}

}  // namespace tessvane
