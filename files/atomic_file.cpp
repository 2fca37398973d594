// SPDX-License-Identifier: GPL-3.0-or-later
#include "atomic_file.hpp"

#include <QFile>
#include <QSaveFile>
#include <QString>
#include <string>

#include "file_error.hpp"

namespace tessvane {

namespace {

[[noreturn]] void throw_write_error(const std::filesystem::path& path, const QString& reason) {
    throw FileError("cannot write '" + path.string() + "': " + reason.toStdString());
}

}  // namespace

void write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
    // The direct-write fallback stays off: writing in place when no temporary file can be made
    // would destroy the old file on a failure halfway.
    QSaveFile file(QFile::decodeName(QByteArray::fromStdString(path.native())));
    if (!file.open(QIODevice::WriteOnly)) {
        throw_write_error(path, file.errorString());
    }
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
        static_cast<qint64>(bytes.size())) {
        const QString reason = file.errorString();
        // Dropping `file` then removes the temporary file; cancelWriting makes sure nothing can
        // commit it in between.
        file.cancelWriting();
        throw_write_error(path, reason);
    }
    // commit removes the temporary file itself when the rename fails.
    if (!file.commit()) {
        throw_write_error(path, file.errorString());
    }
}

}  // namespace tessvane
