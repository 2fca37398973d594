// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_choice.hpp"

#include <QByteArray>
#include <QDir>
#include <QImageReader>
#include <QLocale>
#include <QStringList>
#include <cstdint>
#include <system_error>

#include "path_text.hpp"

namespace tessvane {

// Small helpers for the app's file dialogs and save notices: a filter of the picture formats Qt
// can read at run time, the message shown after a file is written, and a dialog's starting folder.
// They are independent functions that keep no state between calls.
QString picture_patterns() {
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        patterns.push_back(QStringLiteral("*.") + QString::fromLatin1(format));
    }
    return patterns.join(QLatin1Char(' '));
}

QString written_message(const std::filesystem::path& path, std::optional<std::size_t> pixels) {
    // With an error code, file_size reports a failure here instead of throwing, so the notice
    // still appears without the bytes.
    std::error_code unknown;
    const std::uintmax_t bytes = std::filesystem::file_size(path, unknown);
    QString message = QStringLiteral("Saved ") + path_text(path);
    QStringList sizes;
    if (pixels) {
        sizes.push_back(QStringLiteral("%1 \u00d7 %1 pixels").arg(*pixels));
    }
    if (!unknown) {
        sizes.push_back(QLocale().toString(static_cast<qulonglong>(bytes)) +
                        QStringLiteral(" bytes"));
    }
    if (!sizes.isEmpty()) {
        message += QStringLiteral(": ") + sizes.join(QStringLiteral(", "));
    }
    return message;
}

std::filesystem::path start_folder(const std::filesystem::path& last) {
    return last.empty() ? path_of(QDir::currentPath()) : last;
}

}  // namespace tessvane
