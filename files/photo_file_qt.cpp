// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding photos, which Qt does (see qt_parts.hpp).
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <string>
#include <vector>

#include "file_error.hpp"
#include "input_file.hpp"
#include "jpeg_pixels.hpp"
#include "linked_qt_parts.hpp"
#include "photo_file.hpp"
#include "png_check.hpp"
#include "quiet_qt_messages.hpp"

namespace tessvane {

namespace {

/// Enough pixels for colours and shares to be those of the whole photo.
constexpr qint64 MIN_DECODED_PIXELS = 250'000;

/// What is done with a photo, for messages: "cannot DOING 'PATH': REASON".
constexpr const char* TAKING_COLORS = "take colours from";
constexpr const char* SCORING = "score against";
constexpr const char* SCORING_PATTERN = "score";

[[noreturn]] void refuse(const char* doing, const std::filesystem::path& path,
                         const std::string& reason) {
    throw FileError(std::string("cannot ") + doing + " '" + path.string() + "': " + reason);
}

/// Asks a JPEG decoder for the smallest of its exact scalings whose size is `enough`. Other
/// formats are decoded whole: scaling them would mean resampling after decoding.
template <typename Enough>
void reduce_while_decoding(QImageReader& reader, Enough enough) {
    const QSize size = reader.size();
    if (reader.format() != "jpeg" || !size.isValid()) {
        return;
    }
    for (const int denominator : {8, 4, 2}) {
        // The decoder rounds scaled sizes up; asking for exactly that size leaves Qt nothing to
        // resample.
        const QSize scaled((size.width() + denominator - 1) / denominator,
                           (size.height() + denominator - 1) / denominator);
        if (enough(scaled)) {
            reader.setScaledSize(scaled);
            return;
        }
    }
}

/// Refuses a picture whose decoded pixels would pass the decoders' allocation limit, naming its
/// size; the decoder would only fail with a message of its own.
void check_decoded_size(const char* doing, const std::filesystem::path& path,
                        const QImageReader& reader) {
    const QSize size = reader.size();
    const int limit_mib = QImageReader::allocationLimit();
    if (!size.isValid() || limit_mib <= 0) {
        return;
    }
    const QSize decoded = reader.scaledSize().isValid() ? reader.scaledSize() : size;
    const int depth = QImage::toPixelFormat(reader.imageFormat()).bitsPerPixel();
    const qint64 bytes_per_pixel = depth > 0 ? (depth + 7) / 8 : 4;
    const qint64 limit = qint64{limit_mib} << 20;
    if (qint64{decoded.width()} * decoded.height() * bytes_per_pixel <= limit) {
        return;
    }
    // The largest picture of this kind that can be decoded, counted as the file has it: a JPEG
    // is decoded at an eighth of its size at most.
    const qint64 reduction = reader.format() == "jpeg" ? 64 : 1;
    const qint64 allowed = limit / bytes_per_pixel * reduction;
    refuse(doing, path,
           "the picture is " + std::to_string(size.width()) + " × " +
               std::to_string(size.height()) + " pixels, more than the " +
               std::to_string(allowed / 1'000'000) + " million pixels allowed");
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

/// Whether a pixel of this alpha counts as part of the photo: every reader of photos leaves out
/// the pixels more than half transparent, so that colours and scores see the same picture.
bool shows(uchar alpha) { return alpha >= 128; }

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
            if (shows(row[3])) {
                rgb.insert(rgb.end(), row, row + 3);
            }
        }
    }
    return rgb;
}

/// The photo at `path`, decoded at the smallest of the decoder's scalings that is `enough`.
template <typename Enough>
QImage decoded_photo(const char* doing, const std::filesystem::path& path, Enough enough) {
    const std::string content = InputFile(path).read_all(MAX_PHOTO_FILE_BYTES, "photo");
    QByteArray bytes =
        QByteArray::fromRawData(content.data(), static_cast<qsizetype>(content.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // From the first look at the header on, the decoders' own messages are this error's to tell.
    const QuietQtMessages quiet;
    QImageReader reader(&buffer);
    // Colours do not depend on which way up the photo is shown; the scores' targets sit on a
    // symmetric grid, so they hardly do either, and the photo is measured as stored.
    reader.setAutoTransform(false);
    reduce_while_decoding(reader, enough);
    check_decoded_size(doing, path, reader);
    // Asked before reading: the reader forgets the format it found once it has read.
    const bool jpeg = reader.format() == "jpeg";
    // libpng prints what it finds wrong on the standard error stream, past any handler of Qt's,
    // before the reader reports it: a damaged or cut PNG is refused before libpng sees it.
    if (reader.format() == "png" && !png_is_sound(content)) {
        refuse(doing, path, decode_fault(QImageReader::InvalidDataError));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        refuse(doing, path, decode_fault(reader.error()));
    }
    // The JPEG decoder makes up the rest of a cut or damaged picture (in grey), at most with a
    // warning; colours or scores taken from that would not be the photo's.
    if (jpeg && (quiet.faults() > 0 || !jpeg_is_whole(content))) {
        refuse(doing, path, decode_fault(QImageReader::InvalidDataError));
    }
    return image;
}

}  // namespace

PhotoColors LinkedQtParts::colors_from_photo(const std::filesystem::path& path,
                                             std::size_t count) const {
    const QImage image = decoded_photo(TAKING_COLORS, path, [](QSize scaled) {
        return qint64{scaled.width()} * scaled.height() >= MIN_DECODED_PIXELS;
    });
    const std::vector<std::uint8_t> rgb = opaque_rgb(image);
    if (rgb.empty()) {
        refuse(TAKING_COLORS, path, "the picture has no opaque pixel");
    }
    return dominant_colors(rgb, count);
}

PhotoPixels LinkedQtParts::picture_for_scoring(const std::filesystem::path& path,
                                               std::size_t long_side, ScoredPicture role) const {
    const char* doing = role == ScoredPicture::photo ? SCORING : SCORING_PATTERN;
    const QImage decoded = decoded_photo(doing, path, [long_side](QSize scaled) {
        return static_cast<std::size_t>(std::max(scaled.width(), scaled.height())) >= long_side;
    });
    if (!decoded.hasAlphaChannel()) {
        const QImage image = decoded.convertToFormat(QImage::Format_RGB888);
        PhotoPixels photo{static_cast<std::size_t>(image.width()),
                          static_cast<std::size_t>(image.height()), {}, {}};
        const std::size_t row_bytes = photo.width * 3;
        photo.rgb.resize(row_bytes * photo.height);
        for (int y = 0; y < image.height(); ++y) {
            const uchar* row = image.constScanLine(y);
            std::copy(row, row + row_bytes,
                      photo.rgb.begin() + static_cast<std::ptrdiff_t>(y) * row_bytes);
        }
        return photo;
    }
    // Straight (not premultiplied) colours: a pixel that shows keeps its colour as stored.
    const QImage image = decoded.convertToFormat(QImage::Format_RGBA8888);
    PhotoPixels photo{static_cast<std::size_t>(image.width()),
                      static_cast<std::size_t>(image.height()), {}, {}};
    photo.rgb.reserve(photo.width * photo.height * 3);
    photo.shown.reserve(photo.width * photo.height);
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x, row += 4) {
            photo.rgb.insert(photo.rgb.end(), row, row + 3);
            photo.shown.push_back(shows(row[3]) ? 1 : 0);
        }
    }
    if (std::none_of(photo.shown.begin(), photo.shown.end(), [](std::uint8_t s) { return s; })) {
        refuse(doing, path, "the picture has no opaque pixel");
    }
    if (std::all_of(photo.shown.begin(), photo.shown.end(), [](std::uint8_t s) { return s; })) {
        photo.shown.clear();
    }
    return photo;
}

}  // namespace tessvane
