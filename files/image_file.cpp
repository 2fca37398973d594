// SPDX-License-Identifier: GPL-3.0-or-later
#include "image_file.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string_view>

#include "atomic_file.hpp"
#include "file_error.hpp"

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

}  // namespace

std::string image_format_for(const std::filesystem::path& path) {
    const std::string dotted = path.extension().string();  // "" for "name" and ".hidden"
    const std::string format = ascii_lowercase(dotted.empty() ? dotted : dotted.substr(1));
    const std::vector<std::string> formats = writable_image_extensions();
    if (format.empty()) {
        throw ImageFormatError("cannot write '" + path.string() +
                               "': the name has no extension to choose an image format by "
                               "(supported: " +
                               joined(formats) + ")");
    }
    if (!std::binary_search(formats.begin(), formats.end(), format)) {
        throw ImageFormatError("cannot write '" + path.string() + "': the extension '" + dotted +
                               "' names no supported image format (supported: " + joined(formats) +
                               ")");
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

void write_image(const std::filesystem::path& path, const Image& image) {
    const std::string format = image_format_for(path);
    if (image.size > INT_MAX / 3 || image.rgb.size() != image.size * image.size * 3) {
        throw std::invalid_argument("write_image: the pixel buffer does not match the image size");
    }

    const int side = static_cast<int>(image.size);
    // Borrows the pixels; rows are packed, so the row stride is given rather than Qt's 4-byte
    // aligned default.
    const QImage picture(image.rgb.data(), side, side, static_cast<qsizetype>(image.size * 3),
                         QImage::Format_RGB888);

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

}  // namespace tessvane
