// SPDX-License-Identifier: GPL-3.0-or-later
#include "image_file.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QString>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "file_error.hpp"
#include "fixtures.hpp"

namespace tessvane {
namespace {

using namespace std::string_literals;

// The eight bytes a PNG starts with. None of them is zero, so building the string from a plain
// literal keeps them all.
const std::string PNG_SIGNATURE = "\x89PNG\r\n\x1a\n";

/// Every byte differs from its neighbours, and an odd side makes rows of 15 bytes, so a writer
/// that assumed 4-byte aligned rows would shear the picture.
Image distinct_pixels(std::size_t side) {
    Image image(side);
    for (std::size_t i = 0; i < image.rgb.size(); ++i) {
        // 37 is odd, so i * 37 + 11 modulo 256 takes each byte value once in 256 steps: 11, 48, 85
        // and so on, with i = 7 giving 270 - 256 = 14. Swapped or shifted channels therefore
        // change the data.
        image.rgb[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    return image;
}

// A default-constructed iterator is the end, which the first position equals only when there is no
// entry. A path that is not a folder throws instead of counting as empty.
bool is_empty_folder(const std::filesystem::path& folder) {
    return std::filesystem::directory_iterator(folder) == std::filesystem::directory_iterator();
}

TEST(WritableImageExtensions, lists_lowercase_names_once_in_order_without_an_application) {
    // A premise rather than a result: with an application object already there, the rest would not
    // show that the list works without one.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    const std::vector<std::string> extensions = writable_image_extensions();
    // The two checks after this lean on the order: adjacent_find sees duplicates only when they
    // are neighbours, and binary_search needs a sorted range.
    EXPECT_TRUE(std::is_sorted(extensions.begin(), extensions.end()));
    EXPECT_EQ(std::adjacent_find(extensions.begin(), extensions.end()), extensions.end());
    for (const std::string& name : extensions) {
        EXPECT_TRUE(std::none_of(name.begin(), name.end(), [](char c) {
            return c >= 'A' && c <= 'Z';
        })) << name;
    }
    // jpg comes from a plugin, so it also shows that plugins load without an application object.
    for (const char* expected : {"bmp", "jpeg", "jpg", "png", "ppm"}) {
        EXPECT_TRUE(std::binary_search(extensions.begin(), extensions.end(), expected)) << expected;
    }
}

TEST(WriteImage, png_is_8_bit_rgb_without_alpha_and_keeps_every_pixel) {
    testing::TemporaryFolder folder;
    const Image image = distinct_pixels(5);
    write_image(folder / "pattern.png", image);

    const std::string bytes = testing::read_file(folder / "pattern.png");
    // The header chunk follows the 8-byte signature: its length at 8, type at 12, width at 16,
    // height at 20, bit depth at 24 and colour type at 25. All the reads below thus need 26 bytes,
    // and the test stops here if they are not there.
    ASSERT_GE(bytes.size(), 26u);
    EXPECT_EQ(bytes.substr(0, 8), PNG_SIGNATURE);
    EXPECT_EQ(bytes.substr(12, 4), "IHDR");
    EXPECT_EQ(testing::big_endian(bytes, 16), 5u);
    EXPECT_EQ(testing::big_endian(bytes, 20), 5u);
    EXPECT_EQ(static_cast<int>(bytes[24]), 8) << "bit depth";
    EXPECT_EQ(static_cast<int>(bytes[25]), 2) << "colour type: RGB";

    EXPECT_EQ(testing::load_png(folder / "pattern.png").rgb, image.rgb);
}

TEST(WriteImage, the_extension_chooses_the_format_whatever_its_case) {
    const struct {
        const char* name;
        std::string magic;
        // JPEG changes pixel values, so for it only the leading bytes and the size can be
        // compared.
        bool lossless;
    } cases[] = {
        {"a.PNG", PNG_SIGNATURE, true},
        {"b.bmp", "BM", true},
        {"c.ppm", "P6", true},
        {"d.jpg", "\xFF\xD8\xFF", false},
        {"e.JpEg", "\xFF\xD8\xFF", false},
    };
    testing::TemporaryFolder folder;
    const Image image = distinct_pixels(7);
    for (const auto& c : cases) {
        write_image(folder / c.name, image);
        // The leading bytes show the format really written; a file merely named after another
        // format would fail here even if it loads well.
        EXPECT_EQ(testing::read_file(folder / c.name).substr(0, c.magic.size()), c.magic) << c.name;
        const QImage loaded(QString::fromStdString((folder / c.name).string()));
        EXPECT_EQ(loaded.size(), QSize(7, 7)) << c.name;
        if (c.lossless) {
            EXPECT_EQ(testing::load_png(folder / c.name).rgb, image.rgb) << c.name;
        }
    }
}

TEST(WriteImage, refuses_names_without_a_writable_format_before_creating_anything) {
    const struct {
        const char* name;
        // Only the last extension counts, so "pattern.PNG.txt" is judged by ".txt". A name that
        // starts with its only dot, as ".png", has no extension for std::filesystem, and a bare
        // final dot is treated as none.
        std::string fault;
    } cases[] = {
        {"pattern.xyz", "the extension '.xyz' names no supported image format"},
        {"pattern.PNG.txt", "the extension '.txt' names no supported image format"},
        {"pattern", "the name has no extension to choose an image format by"},
        {"pattern.", "the name has no extension to choose an image format by"},
        {".png", "the name has no extension to choose an image format by"},
    };
    testing::TemporaryFolder folder;
    for (const auto& c : cases) {
        const auto path = folder / c.name;
        // The comparison stops before the list of supported formats, which depends on the plugins
        // installed; the test asks only that png is somewhere in it.
        const std::string prefix =
            "cannot write '" + path.string() + "': " + c.fault + " (supported: ";
        try {
            write_image(path, distinct_pixels(3));
            ADD_FAILURE() << "no error for " << c.name;
        } catch (const ImageFormatError& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.substr(0, prefix.size()), prefix);
            EXPECT_NE(message.find("png"), std::string::npos) << message;
        }
        // Checked after each case, so a temporary file left behind would show as well as the
        // target itself.
        EXPECT_TRUE(is_empty_folder(folder.path())) << c.name;
    }
}

TEST(WriteImage, failure_leaves_the_previous_file_intact) {
    testing::TemporaryFolder folder;
    // The s suffix keeps the zero byte and what follows it, 16 bytes in all; a plain literal would
    // end at "previous".
    std::ofstream(folder / "old.png", std::ios::binary) << "previous\0content"s;
    // A file cannot take the place of a folder, so the second case fails at its target although
    // its image could be encoded.
    std::filesystem::create_directory(folder / "taken.png");

    const struct {
        const char* name;
        Image image;
    } cases[] = {
        {"old.png", Image()},  // nothing to encode: the encoder refuses
        {"taken.png", distinct_pixels(3)},
    };
    for (const auto& c : cases) {
        const auto path = folder / c.name;
        const std::string prefix = "cannot write '" + path.string() + "': ";
        try {
            write_image(path, c.image);
            ADD_FAILURE() << "no error for " << c.name;
        } catch (const FileError& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.substr(0, prefix.size()), prefix);
            EXPECT_GT(message.size(), prefix.size()) << "no reason given";
        }
        EXPECT_EQ(testing::read_file(folder / "old.png"), "previous\0content"s);
        EXPECT_TRUE(is_empty_folder(folder / "taken.png"));
        // The two entries are old.png and taken.png; a third would be a leftover of the failed
        // write.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);
    }
}

TEST(WriteImage, a_disk_that_fills_midway_leaves_the_previous_file_intact) {
    testing::TemporaryFolder folder;
    const auto path = folder / "pattern.png";
    std::string previous(64 * 1024, '\0');
    for (std::size_t i = 0; i < previous.size(); ++i) {
        // The pattern repeats every 253 bytes, which divides no power of two, so a block of the
        // file overwritten or moved by a buffer's length would not match.
        previous[i] = static_cast<char>(i % 253);
    }
    std::ofstream(path, std::ios::binary) << previous;
    // Noise, so that the PNG cannot be squeezed under the limit.
    Image noise(64);
    // A fixed seed gives the same noise, and so the same file size, in each run.
    std::mt19937 generator(7);
    for (std::uint8_t& byte : noise.rgb) {
        byte = static_cast<std::uint8_t>(generator());
    }

    {
        // The noise is 64 * 64 * 3 = 12288 bytes against a limit of 4096, so the write gets under
        // way and then fails. The braces end the limit before the file is read back and written
        // again.
        const testing::FileSizeLimit limit(4096);
        try {
            write_image(path, noise);
            ADD_FAILURE() << "no error";
        } catch (const FileError& error) {
            // The whole message is compared, so the system's own reason has to reach the caller
            // and not just the fact of a failure.
            EXPECT_EQ(std::string(error.what()),
                      "cannot write '" + path.string() + "': File too large");
        }
    }
    const std::string content = testing::read_file(path);
    EXPECT_EQ(content.size(), previous.size());
    // EXPECT_TRUE rather than EXPECT_EQ, so that a failure does not print 64 KiB of bytes twice.
    EXPECT_TRUE(content == previous);
    EXPECT_EQ(testing::folder_contents(folder.path()).size(), 1u);

    // Succeeding now shows that the limit alone caused the failure, and that the failed attempt
    // left nothing in the way of a later one.
    write_image(path, noise);  // the same write without the limit
    EXPECT_EQ(testing::load_png(path).rgb, noise.rgb);
}

TEST(WriteImage, large_png_is_compressed_in_bands_that_join_into_the_same_pixels) {
    // 1100 pixels a side makes several bands; noise in some rows makes stored blocks, flat areas
    // with a few edges make compressed ones, as in a pattern.
    Image image(1100);
    std::mt19937 generator(11);
    const std::size_t stride = image.size * 3;
    for (std::size_t row = 0; row < image.size; ++row) {
        for (std::size_t i = 0; i < stride; ++i) {
            // Rows 0 to 39, 300 to 339, 600 to 639 and 900 to 939 are noise, so both kinds of
            // content turn up again and again down the image.
            const bool noisy = row % 300 < 40;
            // Outside the noise the value steps every 500 pixels across and every 200 rows down:
            // row 450, byte 1600 gives (1 + 2) * 40 = 120. The largest, (2 + 5) * 40 = 280, wraps
            // to 24.
            image.rgb[row * stride + i] =
                static_cast<std::uint8_t>(noisy ? generator() : (i / 1500 + row / 200) * 40);
        }
    }
    testing::TemporaryFolder folder;
    write_image(folder / "pattern.png", image);
    EXPECT_EQ(testing::load_png(folder / "pattern.png").rgb, image.rgb);
}

TEST(WriteImage, rows_painted_on_demand_are_written_as_an_image_holds_them) {
    testing::TemporaryFolder folder;
    const Image image = distinct_pixels(7);
    const PaintedImage painted{
        image.size, [&image](std::size_t first, std::size_t count, std::uint8_t* rgb) {
            const std::size_t stride = image.size * 3;
            // Row `first` goes to the start of `rgb`: the buffer holds only the rows asked for, so
            // the offset applies to the source and not to the target.
            std::copy_n(image.rgb.data() + first * stride, count * stride, rgb);
        },
        {},
        {}};
    // Two formats, because the rows must come out right whichever encoder asks for them.
    for (const char* name : {"painted.png", "painted.bmp"}) {
        write_image(folder / name, painted);
        EXPECT_EQ(testing::load_png(folder / name).rgb, image.rgb) << name;
    }

    // A painter that fails leaves nothing behind.
    const PaintedImage failing{300, [](std::size_t first, std::size_t count, std::uint8_t*) {
                                   // All 300 rows are needed, so however the writer splits them
                                   // some call reaches past row 100 and throws, possibly after
                                   // earlier rows were painted.
                                   if (first + count > 100) {
                                       throw std::runtime_error("no paint");
                                   }
                               },
                               {},
                               {}};
    EXPECT_THROW(write_image(folder / "failing.png", failing), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(folder / "failing.png"));
}

TEST(WriteImage, indexed_png_takes_the_smallest_depth_and_decodes_to_the_same_colours) {
    // Rows of 13 pixels fill no whole byte at 1, 2 or 4 bits, so a packer that forgot the padding
    // or the order of pixels within a byte would shear or scramble the picture. The rest colour
    // (black, for pixels in no band) costs one more entry, and so a deeper image, only when used.
    const struct {
        std::size_t colors;
        bool rest_used;
        int depth;
    } cases[] = {
        {1, false, 1}, {2, false, 1}, {2, true, 2},  {3, false, 2},   {4, false, 2},
        {4, true, 4},  {16, false, 4}, {16, true, 8}, {17, false, 8}, {255, true, 8},
    };
    constexpr std::size_t SIDE = 13;
    testing::TemporaryFolder folder;
    for (const auto& c : cases) {
        Palette colors;
        for (std::size_t i = 0; i < c.colors; ++i) {
            // The second channel, 255 - i, differs for each entry and stays at 1 or more up to i =
            // 254, so no two entries look alike and none can be mistaken for the black rest
            // colour.
            colors.push_back({static_cast<std::uint8_t>(i * 7 + 3),
                              static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 13)});
        }
        // The depth follows from this sum: 4 colours and the rest make 5 entries, too many for 2
        // bits, and PNG's next depth is 4. With 255 colours and the rest, 256 entries just fit 8
        // bits.
        const std::size_t entries = c.colors + (c.rest_used ? 1 : 0);
        // Used both to paint and to check. The index c.colors, one past the palette, means the
        // rest colour. With 5 entries, pixel 7 gets (35 + 2) % 5 = 2.
        const auto index_at = [&](std::size_t pixel) { return (pixel * 5 + pixel / 3) % entries; };
        PaintedImage painted;
        painted.size = SIDE;
        painted.colors = colors;
        painted.paint_indices = [&](std::size_t first, std::size_t count, std::uint8_t* out) {
            for (std::size_t p = 0; p < count * SIDE; ++p) {
                // The pixel number counts from the top of the picture while `out` starts at the
                // first row asked for; leaving out first * SIDE would repeat the top rows in each
                // later call.
                out[p] = static_cast<std::uint8_t>(index_at(first * SIDE + p));
            }
        };
        // Cases with equal colour counts share a name, so the later one replaces the file of the
        // earlier, which has been checked by then.
        const auto path = folder / ("indexed-" + std::to_string(c.colors) + ".png");
        write_image(path, painted);

        const std::string bytes = testing::read_file(path);
        ASSERT_GE(bytes.size(), 26u);
        EXPECT_EQ(static_cast<int>(bytes[24]), c.depth) << c.colors << " colours";
        EXPECT_EQ(static_cast<int>(bytes[25]), 3) << "colour type: indexed";
        const Image decoded = testing::load_png(path);
        ASSERT_EQ(decoded.size, SIDE);
        for (std::size_t p = 0; p < SIDE * SIDE; ++p) {
            const std::size_t index = index_at(p);
            const Color expected = index < colors.size() ? colors[index] : Color{};
            // Stops at the first wrong pixel, as one slip in the packing would otherwise report
            // nearly the whole picture.
            ASSERT_EQ(decoded.pixel(p / SIDE, p % SIDE), expected)
                << c.colors << " colours, pixel " << p;
        }
    }
}

TEST(WriteImage, indexed_png_refuses_an_index_beyond_the_palette) {
    testing::TemporaryFolder folder;
    PaintedImage painted;
    painted.size = 4;
    painted.colors = {{1, 2, 3}, {4, 5, 6}};
    painted.paint_indices = [](std::size_t, std::size_t count, std::uint8_t* out) {
        // With two colours, 0 and 1 name them and 2 is the rest colour, so 3 is the first index
        // out of range. It still fits in 2 bits, so packing alone would not notice it.
        std::fill_n(out, count * 4, std::uint8_t{3});
    };
    EXPECT_THROW(write_image(folder / "beyond.png", painted), std::invalid_argument);
    EXPECT_FALSE(std::filesystem::exists(folder / "beyond.png"));
}

}  // namespace
}  // namespace tessvane
