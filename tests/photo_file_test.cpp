// SPDX-License-Identifier: GPL-3.0-or-later
#include "photo_file.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <fstream>

#include "file_error.hpp"
#include "fixtures.hpp"
#include "hostile_files.hpp"

namespace tessvane {
namespace {

// Writes pictures to a temporary folder and checks what `colors_from_photo` makes of them. Sound
// pictures must give their colours darkest first with matching shares, exactly for PNG and within
// a tolerance for JPEG. Pixels that are fully transparent must not count. Files that are damaged,
// unreadable or without an opaque pixel must raise a `FileError` that names the path and the
// reason. These three colours are both what `stripes` paints and what the results are compared
// with.
const Color BARK{74, 58, 41};
const Color MOSS{85, 107, 47};
const Color SAND{196, 180, 140};

/// A 1200 x 900 picture: vertical stripes of sand, bark and moss covering 50, 30 and 20 percent.
/// Large enough that a JPEG of it is decoded at half size.
QImage stripes() {
    QImage image(1200, 900, QImage::Format_RGB888);
    QPainter painter(&image);
    const auto fill = [&](int x, int width, Color c) {
        painter.fillRect(x, 0, width, 900, QColor(c.red, c.green, c.blue));
    };
    // Wide stripes, so that the JPEG's blurring at colour edges touches few pixels.
    fill(0, 300, SAND);
    // The widths add up to 1200: sand 300 + 300 is 50 percent, bark 360 is 30 and moss 240 is 20.
    // Changing one means changing the shares the tests expect.
    fill(300, 360, BARK);
    fill(660, 240, MOSS);
    fill(900, 300, SAND);
    return image;
}

TEST(PhotoFile, recovers_colours_and_shares_from_png_and_jpeg) {
    const testing::TemporaryFolder folder;
    const QImage image = stripes();
    const auto png = folder / "stripes.png";
    const auto jpeg = folder / "stripes.jpg";
    ASSERT_TRUE(image.save(QString::fromStdString(png.string()), "PNG"));
    ASSERT_TRUE(image.save(QString::fromStdString(jpeg.string()), "JPEG", 95));

    const PhotoColors from_png = colors_from_photo(png, 3);
    // PNG loses nothing, so colours and shares can be compared exactly here, unlike the JPEG
    // below.
    EXPECT_EQ(from_png.colors, (std::vector<Color>{BARK, MOSS, SAND}));
    EXPECT_EQ(from_png.shares, (std::vector<double>{0.3, 0.2, 0.5}));

    // The file name says PNG but the content is JPEG: content decides.
    const auto misnamed = folder / "really-a-jpeg.png";
    std::filesystem::copy_file(jpeg, misnamed);
    for (const auto& path : {jpeg, misnamed}) {
        SCOPED_TRACE(path.string());
        const PhotoColors from_jpeg = colors_from_photo(path, 3);
        // Stops the test when the count is wrong, because the loop below indexes three entries.
        ASSERT_EQ(from_jpeg.colors.size(), 3U);
        const Color expected[] = {BARK, MOSS, SAND};
        const double shares[] = {0.3, 0.2, 0.5};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(from_jpeg.colors[i].red, expected[i].red, 3) << i;
            EXPECT_NEAR(from_jpeg.colors[i].green, expected[i].green, 3) << i;
            EXPECT_NEAR(from_jpeg.colors[i].blue, expected[i].blue, 3) << i;
            EXPECT_NEAR(from_jpeg.shares[i], shares[i], 0.01) << i;
        }
    }
}

TEST(PhotoFile, transparent_pixels_do_not_count) {
    const testing::TemporaryFolder folder;
    QImage image(10, 10, QImage::Format_RGBA8888);
    // The hidden pixels carry a strong red, so that counting them would show up as a second
    // colour.
    image.fill(QColor(200, 0, 0, 0));
    for (int x = 0; x < 10; ++x) {
        image.setPixelColor(x, 0, QColor(10, 20, 30, 255));
    }
    const auto path = folder / "mostly-clear.png";
    ASSERT_TRUE(image.save(QString::fromStdString(path.string())));
    // Two colours are asked for, but only the ten opaque pixels count. They share one colour,
    // whose share is 1.0 and not 10 out of 100.
    EXPECT_EQ(colors_from_photo(path, 2),
              (PhotoColors{std::vector<Color>{{10, 20, 30}}, std::vector<double>{1.0}}));
}

TEST(PhotoFile, damaged_pngs_are_refused_in_our_words_alone) {
    // 4 x 4 RGB rows, each led by its filter type.
    const auto rows = [](int count, char filter) {
        std::string data;
        for (int y = 0; y < count; ++y) {
            // A row is one filter byte and 12 sample bytes, 4 pixels of 3 channels. The samples
            // are 0, 40, 80 and 120 for the four rows.
            data += filter;
            data += std::string(12, static_cast<char>(40 * y));
        }
        return data;
    };
    const auto idat = [](const std::string& rows) {
        return std::pair<std::string, std::string>{"IDAT", testing::zlib_compressed(rows)};
    };
    const std::string sound = testing::png_with_chunks(4, 4, {idat(rows(4, '\x01'))});
    std::string flipped = sound;
    // The closing IEND chunk takes 12 bytes and the checksum before it 4, so this byte is among
    // the last four of the IDAT data. The chunk's checksum was computed before the change and no
    // longer matches.
    flipped[flipped.size() - 20] ^= 0x10;
    // Kept apart from `idat` so that the compressed stream can be shortened before it is wrapped;
    // the chunk's own checksum then still holds.
    std::string stream = testing::zlib_compressed(rows(4, '\x00'));
    const struct {
        std::string name;
        std::string content;
        bool refused;
    } cases[] = {
        {"sound.png", sound, false},
        {"cut-in-data.png", sound.substr(0, sound.size() - 20), true},
        {"cut-before-end.png", sound.substr(0, sound.size() - 12), true},
        {"flipped.png", flipped, true},
        // Whole chunks with true checksums around pixel data that is not what the header asks.
        {"too-few-rows.png", testing::png_with_chunks(4, 4, {idat(rows(3, '\x00'))}), true},
        {"no-filter.png", testing::png_with_chunks(4, 4, {idat(rows(4, '\x07'))}), true},
        {"stream-cut.png",
         testing::png_with_chunks(4, 4, {{"IDAT", stream.substr(0, stream.size() - 6)}}), true},
    };
    const testing::TemporaryFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder / c.name;
        // The temporary stream is closed at the end of this statement, so the whole file is on
        // disk before it is read.
        std::ofstream(path, std::ios::binary) << c.content;
        ::testing::internal::CaptureStderr();
        // Stays empty when nothing is thrown, which is what the sound file is checked for.
        std::string message;
        try {
            colors_from_photo(path, 2);
        } catch (const FileError& error) {
            message = error.what();
        }
        // Ends the capture begun before the call. An image library's own messages on the error
        // stream would fail the test even if the right error is thrown.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        if (c.refused) {
            EXPECT_EQ(message, "cannot take colours from '" + path.string() +
                                   "': the picture's data is damaged or cut short");
        } else {
            EXPECT_EQ(message, "");
        }
    }
}

TEST(PhotoFile, refuses_what_is_no_readable_picture) {
    const testing::TemporaryFolder folder;
    std::ofstream(folder / "notes.txt") << "a field of barley";
    const QImage image = stripes();
    ASSERT_TRUE(image.save(QString::fromStdString((folder / "whole.png").string())));
    const std::string png = testing::read_file(folder / "whole.png");
    // Half of a real PNG still starts with a valid signature, so it must be reported as damaged
    // and not as an unknown format.
    std::ofstream(folder / "cut.png", std::ios::binary) << png.substr(0, png.size() / 2);
    QImage clear(4, 4, QImage::Format_RGBA8888);
    clear.fill(Qt::transparent);
    ASSERT_TRUE(clear.save(QString::fromStdString((folder / "clear.png").string())));

    const struct {
        std::string name;
        std::string reason;
    } cases[] = {
        {"notes.txt", "it is no picture in a format this program reads"},
        {"cut.png", "the picture's data is damaged or cut short"},
        {"clear.png", "the picture has no opaque pixel"},
        {"missing.jpg", "No such file or directory"},
    };
    for (const auto& c : cases) {
        const auto path = folder / c.name;
        try {
            colors_from_photo(path, 3);
            ADD_FAILURE() << "no error for " << c.name;
        } catch (const FileError& error) {
            const std::string message = error.what();
            // Path and reason are looked for separately, so the wording around them may change
            // without breaking this test.
            EXPECT_NE(message.find(path.string()), std::string::npos) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
    }
}

}  // namespace
}  // namespace tessvane
