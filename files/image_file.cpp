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

namespace {

int dots_per_metre(int dots_per_inch) {
    return static_cast<int>(std::lround(dots_per_inch / METERS_PER_INCH));
}

/// PNG goes through our own encoder, which is several times faster than Qt's on these images and
/// paints the rows as it compresses them.
std::string encoded_png(const PaintedImage& image, const ImageNotes& notes) {
    std::vector<PngText> texts{
        {std::string(SOFTWARE_KEY), std::string("Tessvane ") + VERSION, false}};
    if (notes.preset) {
        texts.push_back({std::string(PRESET_KEY), *notes.preset, true});
    }
    std::optional<std::uint32_t> per_metre;
    if (notes.dots_per_inch) {
        per_metre = static_cast<std::uint32_t>(dots_per_metre(*notes.dots_per_inch));
    }
    return encode_png(image.size, image.size, image.paint, texts, per_metre);
}

std::string encoded_by_qt(const Image& image, const std::string& format, const ImageNotes& notes,
                          const std::filesystem::path& path) {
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

}  // namespace

void check_image_notes(const ImageNotes& notes) {
    if (notes.dots_per_inch &&
        (*notes.dots_per_inch < MIN_DOTS_PER_INCH || *notes.dots_per_inch > MAX_DOTS_PER_INCH)) {
        throw std::invalid_argument("the resolution must be between " +
                                    std::to_string(MIN_DOTS_PER_INCH) + " and " +
                                    std::to_string(MAX_DOTS_PER_INCH) + " dots per inch, got " +
                                    std::to_string(*notes.dots_per_inch));
    }
}

void write_image(const std::filesystem::path& path, const Image& image, const ImageNotes& notes) {
    if (image.rgb.size() != image.size * image.size * 3) {
        throw std::invalid_argument("write_image: the pixel buffer does not match the image size");
    }
    const std::size_t stride = image.size * 3;
    write_image(
        path,
        PaintedImage{image.size,
                     [&image, stride](std::size_t first, std::size_t count, std::uint8_t* rgb) {
                         const auto* from = image.rgb.data() + first * stride;
                         std::copy(from, from + count * stride, rgb);
                     }},
        notes);
}

std::string encode_image(const std::filesystem::path& path, const PaintedImage& image,
                         const ImageNotes& notes) {
    const std::string format = image_format_for(path);
    if (image.size == 0 || image.size > INT_MAX / 3) {
        throw FileError("cannot write '" + path.string() + "': an image needs 1 to " +
                        std::to_string(INT_MAX / 3) + " pixels a side, this one has " +
                        std::to_string(image.size));
    }
    check_image_notes(notes);
    if (format == "png") {
        return encoded_png(image, notes);
    }
    Image whole(image.size);
    image.paint(0, image.size, whole.rgb.data());
    return encoded_by_qt(whole, format, notes, path);
}

void write_image(const std::filesystem::path& path, const PaintedImage& image,
                 const ImageNotes& notes) {
    // Encoding into memory first means an encoder failure never touches the file system; the
    // bytes then go through the same atomic write as presets.
    write_file_atomically(path, encode_image(path, image, notes));
}

PaintedImage painted_image(const BandedField& banded) {
    const std::size_t stride = banded.field.size * 3;
    return {banded.field.size,
            [&banded, stride](std::size_t first, std::size_t count, std::uint8_t* rgb) {
                paint_rows(banded.field, banded.edges, banded.palette, first, count,
                           std::span(rgb, count * stride));
            }};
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
