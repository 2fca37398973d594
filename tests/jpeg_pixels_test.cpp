// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpeg_pixels.hpp"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <string>

namespace tessvane {
namespace {

// 2^30 pixels, far above the 1600 * 1200 = 1920000 of the largest scene, so the limit plays no
// part where this is passed.
constexpr std::size_t ANY_SIZE = std::size_t{1} << 30;

/// Smooth gradients and a few hard edges: a photo's kind of content.
QImage scene(int width, int height, QImage::Format format) {
    // Drawn in RGB and converted at the end, so a grey scene has the same shapes as a coloured
    // one.
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Blocks of 40 x 56 pixels, every fourth one flat: at (120, 60) 3 + 1 = 4 makes a
            // patch, at (100, 60) 2 + 1 = 3 a gradient.
            const bool patch = (x / 40 + y / 56) % 4 == 0;
            image.setPixel(x, y, patch ? qRgb(60, 80, 40) : qRgb(x % 256, y % 256, (x + y) % 256));
        }
    }
    return image.convertToFormat(format);
}

std::string jpeg_of(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
    EXPECT_TRUE(image.save(&buffer, "JPEG", 90));
    return bytes.toStdString();
}

/// The RGB bytes the image plug-in decodes `jpeg` to at `width` x `height`.
std::vector<std::uint8_t> plug_in_rgb(const std::string& jpeg, int width, int height) {
    QByteArray bytes = QByteArray::fromStdString(jpeg);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "JPEG");
    // Has to be set before read(), which then delivers the image at this size.
    reader.setScaledSize(QSize(width, height));
    const QImage image = reader.read().convertToFormat(QImage::Format_RGB888);
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < image.height(); ++y) {
        // Row by row, because QImage pads its rows to multiples of 4 bytes and the padding must
        // not get into the result.
        rgb.insert(rgb.end(), image.constScanLine(y), image.constScanLine(y) + 3 * image.width());
    }
    return rgb;
}

TEST(JpegPixels, decodes_at_the_smallest_scaling_that_keeps_the_long_side_as_the_plug_in_does) {
    const struct {
        int width;
        int height;
        QImage::Format format;
        // The least the longer side may shrink to. For the tall photo 1/4 gives 300 x 400, and 400
        // covers the 300 asked for; 1/8 would leave only 200.
        std::size_t long_side;
        std::size_t scaled_width;
        std::size_t scaled_height;
    } cases[] = {
        {1600, 1200, QImage::Format_RGB888, 512, 800, 600},      // 1/4 would be 400 across
        {1600, 1200, QImage::Format_RGB888, 200, 200, 150},      // 1/8
        {1200, 1600, QImage::Format_Grayscale8, 300, 300, 400},  // tall, grey
        {480, 320, QImage::Format_RGB888, 512, 480, 320},        // smaller than asked: whole
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " for " << c.long_side);
        const std::string jpeg = jpeg_of(scene(c.width, c.height, c.format));
        const std::optional<PhotoPixels> pixels = jpeg_pixels(jpeg, c.long_side, ANY_SIZE);
        // Stops the test here, as the lines below dereference the result.
        ASSERT_TRUE(pixels);
        EXPECT_EQ(pixels->width, c.scaled_width);
        EXPECT_EQ(pixels->height, c.scaled_height);
        // Byte for byte, and three bytes a pixel for the grey photo too.
        EXPECT_EQ(pixels->rgb, plug_in_rgb(jpeg, static_cast<int>(c.scaled_width),
                                           static_cast<int>(c.scaled_height)));
    }
}

TEST(JpegPixels, leaves_to_the_plug_in_what_it_finds_at_fault) {
    const std::string jpeg = jpeg_of(scene(160, 120, QImage::Format_RGB888));
    std::string damaged = jpeg;
    // The first marker after the start of image made into no marker: the header is unreadable.
    damaged[3] = '\x00';
    const struct {
        const char* name;
        std::string content;
        std::size_t most_pixels;
    } cases[] = {
        {"no JPEG", "\x89PNG and so on", ANY_SIZE},
        {"cut short", jpeg.substr(0, jpeg.size() * 2 / 3), ANY_SIZE},
        {"a damaged header", damaged, ANY_SIZE},
        {"more pixels than allowed", jpeg, 20 * 15 - 1},  // decoded at 1/8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A long side of 1 allows the strongest scaling, 1/8, so 160 x 120 becomes 20 x 15 = 300
        // pixels. The limit applies to these and not to the 19200 of the full photo: 299 is
        // refused.
        EXPECT_FALSE(jpeg_pixels(c.content, 1, c.most_pixels));
    }
    // Exactly 300 is allowed, and the undamaged photo decodes, so the refusals above come from the
    // faults.
    EXPECT_TRUE(jpeg_pixels(jpeg, 1, 20 * 15));
    EXPECT_TRUE(jpeg_is_whole(jpeg));
    // The last two bytes are the end-of-image marker; without it the photo does not count as
    // whole.
    EXPECT_FALSE(jpeg_is_whole(jpeg.substr(0, jpeg.size() - 2)));
}

}  // namespace
}  // namespace tessvane
