// SPDX-License-Identifier: GPL-3.0-or-later
// Images that carry their settings: the PNG text chunks and resolution written, and the settings
// read back from them.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "file_error.hpp"
#include "fixtures.hpp"
#include "image_file.hpp"
#include "preset_file.hpp"
#include "preset_text.hpp"
#include "settings_file.hpp"

namespace tessvane {
namespace {

// The empty braces leave the optional settings unset, among them the own colours and shares that a
// later case fills in.
const SettingValues WOODLAND{"Woodland", 4242, 5, 7.5, 0.35, 3, {}, {}, {}, {}, {}, {}, {}};

Image gradient(std::size_t side) {
    Image image(side);
    for (std::size_t i = 0; i < image.rgb.size(); ++i) {
        // 7 is odd, so no value repeats within 256 bytes; the 9 x 9 image of 243 bytes has no two
        // alike.
        image.rgb[i] = static_cast<std::uint8_t>(i * 7);
    }
    return image;
}

/// The PNG's chunks in file order: type and data.
std::vector<std::pair<std::string, std::string>> png_chunks(const std::string& bytes) {
    std::vector<std::pair<std::string, std::string>> chunks;
    // Starts after the 8-byte signature. A chunk is a 4-byte length, a 4-byte type, the data and a
    // 4-byte checksum, hence the 12: a header of 13 data bytes at 8 puts the next chunk at 33. The
    // bound keeps the length and type readable, and substr cuts short any data that would run past
    // the end.
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t length = testing::big_endian(bytes, at);
        chunks.emplace_back(bytes.substr(at + 4, 4), bytes.substr(at + 8, length));
        at += 12 + length;
    }
    return chunks;
}

/// The keyword of a tEXt, zTXt or iTXt chunk: the data up to its first zero byte.
std::string text_keyword(const std::string& data) { return data.substr(0, data.find('\0')); }

std::string png_text(const std::filesystem::path& path, std::string_view key) {
    const QImage image(QString::fromStdString(path.string()));
    // The key goes over with its length because a string_view need not end in a zero byte. A key
    // the image lacks gives an empty string, not an error.
    return image.text(QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size())))
        .toStdString();
}

TEST(ImageNotes, png_carries_the_program_the_settings_and_the_resolution_before_its_pixels) {
    testing::TemporaryFolder folder;
    const auto path = folder / "pattern.png";
    const Image image = gradient(9);
    // 9 x 9 pixels are enough, since the notes and their place are what is examined here.
    write_image(path, image, {preset_text(WOODLAND), 300});

    const auto chunks = png_chunks(testing::read_file(path));
    std::map<std::string, std::size_t> text_at;
    // 0 means that no pixel chunk was seen yet, which is free for that use because a PNG's first
    // chunk is its header. If none turned up, the order checks below would fail against 0.
    std::size_t pixels_at = 0;
    std::string resolution;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const auto& [type, data] = chunks[i];
        if (type == "tEXt" || type == "zTXt" || type == "iTXt") {
            // A keyword that occurred twice would keep its later position, the harder one to pass
            // in the order check.
            text_at[text_keyword(data)] = i;
        } else if (type == "IDAT" && pixels_at == 0) {
            pixels_at = i;
        } else if (type == "pHYs") {
            resolution = data;
        }
    }
    // These have to come before the lookups with [], which would add a missing keyword at position
    // 0 and so make it seem to stand before the pixels.
    ASSERT_TRUE(text_at.contains("Software"));
    ASSERT_TRUE(text_at.contains("Tessvane Preset"));
    // Before the pixels, so that a reader finds them without decoding the image.
    EXPECT_LT(text_at["Software"], pixels_at);
    EXPECT_LT(text_at["Tessvane Preset"], pixels_at);

    // Read back through QImage, so the text must make sense to an ordinary PNG reader and not only
    // to the chunk walk above.
    EXPECT_EQ(png_text(path, SOFTWARE_KEY), "Tessvane 1.2.0");
    EXPECT_EQ(png_text(path, PRESET_KEY), preset_text(WOODLAND));

    // 300 dots per inch is 11811.02 dots per metre, stored rounded, unit 1 (the metre).
    ASSERT_EQ(resolution.size(), 9u);
    // The chunk's 9 bytes are the dots across at 0, the dots down at 4 and the unit at 8; equal
    // counts mean square pixels.
    EXPECT_EQ(testing::big_endian(resolution, 0), 11811u);
    EXPECT_EQ(testing::big_endian(resolution, 4), 11811u);
    EXPECT_EQ(resolution[8], 1);

    EXPECT_EQ(testing::load_png(path).rgb, image.rgb);
}

TEST(ImageNotes, resolution_is_refused_outside_its_range_before_anything_is_written) {
    testing::TemporaryFolder folder;
    // Zero, a negative number and the first value above the range, each refused with no file
    // created.
    for (const int dpi : {0, -72, MAX_DOTS_PER_INCH + 1}) {
        EXPECT_THROW(write_image(folder / "pattern.png", gradient(3), {std::nullopt, dpi}),
                     std::invalid_argument)
            << dpi;
        EXPECT_FALSE(std::filesystem::exists(folder / "pattern.png")) << dpi;
    }
    // Both ends belong to the range. The settings are left out, so this also shows that a
    // resolution can be written alone.
    for (const int dpi : {MIN_DOTS_PER_INCH, MAX_DOTS_PER_INCH}) {
        write_image(folder / "pattern.png", gradient(3), {std::nullopt, dpi});
        const QImage loaded(QString::fromStdString((folder / "pattern.png").string()));
        // An inch is 0.0254 m, so the dots per metre are dpi / 0.0254, rounded to a whole number
        // as the file holds them.
        EXPECT_EQ(loaded.dotsPerMeterX(), std::lround(dpi / 0.0254)) << dpi;
    }
}

TEST(ImageSettings, an_exported_png_gives_back_its_settings_as_a_preset_file_would) {
    testing::TemporaryFolder folder;
    // A template outside the list and a non-ASCII one survive the trip too.
    for (const SettingValues& values :
         {WOODLAND, SettingValues{"Ocean  &  Sky", 4294967295, 1, 0.5, 0.0, 2, {}, {}, {}, {}, {}, {}, {}},
          SettingValues{"Wüste \"Nacht\"", 0, 64, 1e-3, 2.5, 4, {}, {}, {}, {}, {}, {}, {}},
          SettingValues{"Zebra", 5, 3, 6.0, 0.2, 3, {{85, 107, 47}}, {2.0, 0.25}, {}, {}, {}, {}, {}}}) {
        // The same values go out twice, as text inside a PNG and as a preset file. The cases hold
        // what a text form easily loses: double spaces, quotes, the largest 32-bit number
        // 4294967295 and a small fraction.
        write_image(folder / "pattern.png", gradient(4), {preset_text(values), std::nullopt});
        save_preset_file(folder / "pattern.json", values);

        const LoadedSettings from_image = load_settings_file(folder / "pattern.png");
        const LoadedSettings from_preset = load_settings_file(folder / "pattern.json");
        EXPECT_EQ(from_image.kind, SettingsFileKind::image);
        EXPECT_EQ(from_preset.kind, SettingsFileKind::preset);
        EXPECT_EQ(from_image.settings, from_preset.settings) << values.template_name;
        // The general loader must agree with the one for presets alone.
        EXPECT_EQ(from_preset.settings, load_preset_file(folder / "pattern.json"));
        // Compared with the input as well, because the two loaded results would still be equal if
        // both ways had dropped the colours or shares.
        EXPECT_EQ(from_image.settings.colors, values.colors);
        EXPECT_EQ(from_image.settings.shares, values.shares);
    }
}

TEST(ImageSettings, files_without_settings_are_refused_with_a_reason) {
    testing::TemporaryFolder folder;
    write_image(folder / "plain.png", gradient(4));
    // The image itself is whole and only the text in it breaks off, so the fault has to be
    // reported as one of the preset.
    write_image(folder / "broken-settings.png", gradient(4), {"{\"template\": ", std::nullopt});
    // Writing succeeds although the settings find no place in this format; their absence shows
    // only on loading.
    write_image(folder / "picture.bmp", gradient(4), {preset_text(WOODLAND), std::nullopt});
    const std::string png = testing::read_file(folder / "plain.png");
    // 20 bytes end inside the header chunk, after the width and before the height. The 8 bytes of
    // the next file are the signature alone, enough to be taken for a PNG and nothing more.
    std::ofstream(folder / "truncated.png", std::ios::binary) << png.substr(0, 20);
    std::ofstream(folder / "signature-only.png", std::ios::binary) << png.substr(0, 8);

    const struct {
        const char* name;
        bool preset_fault;  // PresetError rather than a plain FileError
        const char* reason;
    } cases[] = {
        {"plain.png", true, "the image carries no Tessvane settings"},
        {"broken-settings.png", true, "cannot load preset"},
        // A BMP has no place for settings; what it is is said rather than "not valid JSON".
        {"picture.bmp", true, "it is a BMP image without Tessvane settings"},
        {"truncated.png", false, "as a PNG image"},
        {"signature-only.png", false, "as a PNG image"},
        {"missing.png", false, "No such file or directory"},
    };
    for (const auto& c : cases) {
        const auto path = folder / c.name;
        try {
            load_settings_file(path);
            ADD_FAILURE() << "no error for " << c.name;
        } catch (const FileError& error) {
            const std::string message = error.what();
            // A PresetError is caught here too, being a kind of FileError; the cast tells them
            // apart, and the comparison fails in either direction.
            EXPECT_EQ(dynamic_cast<const PresetError*>(&error) != nullptr, c.preset_fault)
                << message;
            EXPECT_NE(message.find(path.string()), std::string::npos) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
    }
}

}  // namespace
}  // namespace tessvane
