// SPDX-License-Identifier: GPL-3.0-or-later
// The raster image work that Qt does (see qt_parts.hpp).
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <algorithm>

#include "file_error.hpp"
#include "image_file.hpp"
#include "linked_qt_parts.hpp"
#include "quiet_qt_messages.hpp"
#include "version.hpp"

namespace tessvane {

namespace {

QString latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

std::vector<std::string> LinkedQtParts::writable_image_extensions() const {
    // Formats served by plugins (jpg, ico) are found without an application object too: Qt then
    // looks in its installed plugin folder.
    std::vector<std::string> extensions;
    for (const QByteArray& format : QImageWriter::supportedImageFormats()) {
        extensions.push_back(format.toLower().toStdString());
    }
    std::sort(extensions.begin(), extensions.end());
    extensions.erase(std::unique(extensions.begin(), extensions.end()), extensions.end());
    return extensions;
}

std::string LinkedQtParts::encoded_image(const Image& image, const std::string& format,
                                         const ImageNotes& notes,
                                         const std::filesystem::path& path) const {
    const int side = static_cast<int>(image.size);
    // Borrows the pixels; rows are packed, so the row stride is given rather than Qt's 4-byte
    // aligned default.
    QImage picture(image.rgb.data(), side, side, static_cast<qsizetype>(image.size * 3),
                   QImage::Format_RGB888);
    // Encoders that have no place for text (BMP, JPEG...) skip it.
    picture.setText(latin1(SOFTWARE_KEY), QStringLiteral("Tessvane ") + QLatin1String(VERSION));
    if (notes.preset) {
        picture.setText(latin1(PRESET_KEY), QString::fromStdString(*notes.preset));
    }
    if (notes.dots_per_inch) {
        const int per_meter = dots_per_metre(*notes.dots_per_inch);
        picture.setDotsPerMeterX(per_meter);
        picture.setDotsPerMeterY(per_meter);
    }
    const QuietQtMessages quiet;
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, QByteArray::fromStdString(format));
    if (!writer.write(picture)) {
        throw FileError("cannot write '" + path.string() +
                        "': " + writer.errorString().toStdString());
    }
    buffer.close();
    return encoded.toStdString();
}

}  // namespace tessvane
