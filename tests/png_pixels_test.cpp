// SPDX-License-Identifier: GPL-3.0-or-later
#include "png_pixels.hpp"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <random>
#include <string>

namespace tessvane {
namespace {

constexpr std::size_t ANY_SIZE = std::size_t{1} << 30;

/// Noise with some flat runs: the encoder's adaptive filtering then takes every filter type,
/// and a picture this large is written as several IDAT chunks. Pixels of every opacity, when the
/// format keeps it.
QImage noisy(int width, int height, QImage::Format format) {
    QImage image(width, height, QImage::Format_ARGB32);
    std::mt19937 random(5);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool flat = (x / 16 + y / 16) % 3 == 0;
            const auto v = static_cast<int>(random() % 256);
            image.setPixel(x, y, flat ? qRgba(40, 90, 30, 255)
                                      : qRgba(v, (v * 7 + y) % 256, (x + y) % 256, v));
        }
    }
    if (!QImage(1, 1, format).hasAlphaChannel()) {
        // Opaque first, so that no colour is blended with what lies behind it.
        image.reinterpretAsFormat(QImage::Format_RGB32);
    }
    return image.convertToFormat(format);
}

std::string png_of(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "PNG"));
    return bytes.toStdString();
}

/// The straight RGB bytes the image plug-in decodes `png` to, and which pixels are at least
/// half opaque.
std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> plug_in_pixels(
    const std::string& png) {
    const QImage image = QImage::fromData(QByteArray::fromStdString(png), "PNG")
                             .convertToFormat(QImage::Format_RGBA8888);
    std::vector<std::uint8_t> rgb;
    std::vector<std::uint8_t> opaque;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* pixel = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x, pixel += 4) {
            rgb.insert(rgb.end(), pixel, pixel + 3);
            opaque.push_back(pixel[3] >= 128 ? 1 : 0);
        }
    }
    return {rgb, opaque};
}

TEST(PngPixels, decodes_each_colour_type_to_the_bytes_the_image_plug_in_gives) {
    const struct {
        const char* name;
        QImage::Format format;
    } cases[] = {
        {"RGB", QImage::Format_RGB888},
        {"RGBA", QImage::Format_ARGB32},
        {"grey", QImage::Format_Grayscale8},
        {"palette", QImage::Format_Indexed8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string png = png_of(noisy(301, 203, c.format));
        const std::optional<PhotoPixels> pixels = png_pixels(png, ANY_SIZE);
        ASSERT_TRUE(pixels);
        EXPECT_EQ(pixels->width, 301U);
        EXPECT_EQ(pixels->height, 203U);
        const auto [rgb, opaque] = plug_in_pixels(png);
        EXPECT_EQ(pixels->rgb, rgb);
        // Every pixel shows, or the pixels that show are marked.
        EXPECT_EQ(
            pixels->shown.empty() ? std::vector<std::uint8_t>(opaque.size(), 1) : pixels->shown,
            opaque);
        EXPECT_EQ(pixels->shown.empty(), c.format != QImage::Format_ARGB32);
    }
}

TEST(PngPixels, leaves_to_the_plug_in_what_it_does_not_decode_or_finds_at_fault) {
    const std::string png = png_of(noisy(64, 48, QImage::Format_RGB888));
    QImage clear(8, 8, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    std::string bad_checksum = png;
    bad_checksum[40] = static_cast<char>(bad_checksum[40] ^ 1);  // in the first IDAT's data
    const struct {
        const char* name;
        std::string content;
        std::size_t most_pixels;
    } cases[] = {
        {"no PNG", "GIF89a, not a PNG at all", ANY_SIZE},
        {"cut short", png.substr(0, png.size() / 2), ANY_SIZE},
        {"without its end", png.substr(0, png.size() - 12), ANY_SIZE},
        {"a checksum that fails", bad_checksum, ANY_SIZE},
        {"16 bits a sample", png_of(noisy(16, 16, QImage::Format_RGBA64)), ANY_SIZE},
        {"more pixels than allowed", png, 64 * 48 - 1},
        {"no pixel that shows", png_of(clear), ANY_SIZE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(png_pixels(c.content, c.most_pixels));
    }
    EXPECT_TRUE(png_pixels(png, 64 * 48));
}

}  // namespace
}  // namespace tessvane
