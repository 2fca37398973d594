// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <filesystem>

namespace tessvane {

/// A path as Qt names it, decoded from the file system's own encoding (not UTF-8 by assumption),
/// so that a name in another encoding still opens the same file.
inline QString path_text(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

/// A name from Qt as a path in the file system's own encoding; the inverse of path_text.
inline std::filesystem::path path_of(const QString& name) {
    return std::filesystem::path(QFile::encodeName(name).toStdString());
}

}  // namespace tessvane
