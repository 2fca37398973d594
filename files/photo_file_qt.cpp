// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding photos, which Qt does (see qt_parts.hpp).
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <string>
#include <vector>

#include "file_error.hpp"
#include "input_file.hpp"
#include "linked_qt_parts.hpp"
#include "photo_file.hpp"

namespace tessvane {

namespace {

/// Enough pixels for colours and shares to be those of the whole photo.
constexpr qint64 MIN_DECODED_PIXELS = 250'000;

[[noreturn]] void refuse(const std::filesystem::path& path, const std::string& reason) {
    throw FileError("cannot take colours from '" + path.string() + "': " + reason);
}

/// Asks a JPEG decoder for the smallest of its exact scalings that keeps enough pixels. Other
/// formats are decoded whole: scaling them would mean resampling after decoding.
void reduce_while_decoding(QImageReader& reader) {
    const QSize size = reader.size();
    if (reader.format() != "jpeg" || !size.isValid()) {
        return;
    }
    for (const int denominator : {8, 4, 2}) {
        // The decoder rounds scaled sizes up; asking for exactly that size leaves Qt nothing to
        // resample.
        const QSize scaled((size.width() + denominator - 1) / denominator,
                           (size.height() + denominator - 1) / denominator);
        if (qint64{scaled.width()} * scaled.height() >= MIN_DECODED_PIXELS) {
            reader.setScaledSize(scaled);
            return;
        }
    }
}

std::string decode_fault(QImageReader::ImageReaderError error) {
    switch (error) {
        case QImageReader::UnsupportedFormatError:
            return "it is no picture in a format this program reads";
        case QImageReader::InvalidDataError:
            return "the picture's data is damaged or cut short";
        default:
            return "the picture cannot be decoded";
    }
}

/// The opaque pixels' RGB bytes.
std::vector<std::uint8_t> opaque_rgb(const QImage& decoded) {
    std::vector<std::uint8_t> rgb;
    if (!decoded.hasAlphaChannel()) {
        const QImage image = decoded.convertToFormat(QImage::Format_RGB888);
        const auto row_bytes = static_cast<std::size_t>(image.width()) * 3;
        rgb.reserve(row_bytes * static_cast<std::size_t>(image.height()));
        for (int y = 0; y < image.height(); ++y) {
            const uchar* row = image.constScanLine(y);
            rgb.insert(rgb.end(), row, row + row_bytes);
        }
        return rgb;
    }
    const QImage image = decoded.convertToFormat(QImage::Format_RGBA8888);
    rgb.reserve(static_cast<std::size_t>(image.width()) * image.height() * 3);
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x, row += 4) {
            if (row[3] >= 128) {
                rgb.insert(rgb.end(), row, row + 3);
            }
        }
    }
    return rgb;
}

}  // namespace

PhotoColors LinkedQtParts::colors_from_photo(const std::filesystem::path& path,
                                             std::size_t count) const {
    const std::string content = InputFile(path).read_all(MAX_PHOTO_FILE_BYTES, "photo");
    QByteArray bytes =
        QByteArray::fromRawData(content.data(), static_cast<qsizetype>(content.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Colours do not depend on which way up the photo is shown.
    reader.setAutoTransform(false);
    reduce_while_decoding(reader);
    const QImage image = reader.read();
    if (image.isNull()) {
        refuse(path, decode_fault(reader.error()));
    }
    const std::vector<std::uint8_t> rgb = opaque_rgb(image);
    if (rgb.empty()) {
        refuse(path, "the picture has no opaque pixel");
    }
    return dominant_colors(rgb, count);
}

}  // namespace tessvane
