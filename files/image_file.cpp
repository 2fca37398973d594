// SPDX-License-Identifier: GPL-3.0-or-later
#include "image_file.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <string_view>

#include "atomic_file.hpp"
#include "file_error.hpp"
#include "preset_file.hpp"
#include "version.hpp"

namespace tessvane {

namespace {

std::string ascii_lowercase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

QString latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

constexpr double METERS_PER_INCH = 0.0254;

/// The formats write_vector_image writes, for the messages that list the raster formats.
constexpr const char* VECTOR_FORMATS_NOTE = "; and svg, pdf as traced outlines";

}  // namespace

std::string image_format_for(const std::filesystem::path& path) {
    const std::string dotted = path.extension().string();  // "" for "name" and ".hidden"
    const std::string format = ascii_lowercase(dotted.empty() ? dotted : dotted.substr(1));
    const std::vector<std::string> formats = writable_image_extensions();
    if (format.empty()) {
        throw ImageFormatError("cannot write '" + path.string() +
                               "': the name has no extension to choose an image format by "
                               "(supported: " +
                               joined(formats) + VECTOR_FORMATS_NOTE + ")");
    }
    if (!std::binary_search(formats.begin(), formats.end(), format)) {
        throw ImageFormatError("cannot write '" + path.string() + "': the extension '" + dotted +
                               "' names no supported image format (supported: " + joined(formats) +
                               VECTOR_FORMATS_NOTE + ")");
    }
    return format;
}

std::vector<std::string> writable_image_extensions() {
    // Formats served by plugins (jpg, ico) are found without an application object too: Qt then
    // looks in its installed plugin folder.
    std::vector<std::string> extensions;
    for (const QByteArray& format : QImageWriter::supportedImageFormats()) {
        extensions.push_back(ascii_lowercase(format.toStdString()));
    }
    std::sort(extensions.begin(), extensions.end());
    extensions.erase(std::unique(extensions.begin(), extensions.end()), extensions.end());
    return extensions;
}

void write_image(const std::filesystem::path& path, const Image& image, const ImageNotes& notes) {
    const std::string format = image_format_for(path);
    if (image.size > INT_MAX / 3 || image.rgb.size() != image.size * image.size * 3) {
        throw std::invalid_argument("write_image: the pixel buffer does not match the image size");
    }
    if (notes.dots_per_inch &&
        (*notes.dots_per_inch < MIN_DOTS_PER_INCH || *notes.dots_per_inch > MAX_DOTS_PER_INCH)) {
        throw std::invalid_argument("the resolution must be between " +
                                    std::to_string(MIN_DOTS_PER_INCH) + " and " +
                                    std::to_string(MAX_DOTS_PER_INCH) + " dots per inch, got " +
                                    std::to_string(*notes.dots_per_inch));
    }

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
        const int per_meter = static_cast<int>(std::lround(*notes.dots_per_inch / METERS_PER_INCH));
        picture.setDotsPerMeterX(per_meter);
        picture.setDotsPerMeterY(per_meter);
    }

    // Encoding into memory first means an encoder failure never touches the file system; the
    // bytes then go through the same atomic write as presets.
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, QByteArray::fromStdString(format));
    if (!writer.write(picture)) {
        throw FileError("cannot write '" + path.string() +
                        "': " + writer.errorString().toStdString());
    }
    buffer.close();
    write_file_atomically(
        path, std::string_view(encoded.constData(), static_cast<std::size_t>(encoded.size())));
}

PatternSettings image_preset(std::string_view png, std::string_view source) {
    QByteArray bytes = QByteArray::fromRawData(png.data(), static_cast<qsizetype>(png.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    // The whole image is read: QImageReader::text() would hand back the text with its white space
    // collapsed, which can change a template name.
    const QImage image = reader.read();
    if (image.isNull()) {
        throw FileError("cannot read '" + std::string(source) +
                        "' as a PNG image: " + reader.errorString().toStdString());
    }
    const QString text = image.text(latin1(PRESET_KEY));
    if (text.isEmpty()) {
        throw PresetError("cannot load settings from '" + std::string(source) +
                          "': the image carries no Tessvane settings (only PNG images exported "
                          "by Tessvane do)");
    }
    return parse_preset(text.toStdString(), source);
}

}  // namespace tessvane
