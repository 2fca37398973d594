// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings_file.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "file_error.hpp"
#include "fixtures.hpp"
#include "hostile_files.hpp"
#include "image_file.hpp"
#include "preset_file.hpp"
#include "preset_text.hpp"

namespace tessvane {
namespace {

namespace fs = std::filesystem;

// Shared by the tests below as the settings each valid file holds, so a loaded file can be checked
// against known values.
const SettingValues WOODLAND{"Woodland", 4242, 4, 7.5, 0.3, 3, {}, {}, {}, {}, {}, {}, {}};

// Catches only FileError: another kind of exception escapes and fails the test. A file that loads
// gives a text that matches no expected message.
std::string message_of(const fs::path& path) {
    try {
        load_settings_file(path);
    } catch (const FileError& error) {
        return error.what();
    }
    return "(loaded)";
}

/// A file of `bytes` bytes that starts with `head` and takes no room on disk beyond it.
void write_sparse(const fs::path& path, const std::string& head, std::uintmax_t bytes) {
    // The stream is a temporary, closed and flushed at the end of this statement. That has to
    // happen before the resize, or the late write could come after the file got its size.
    std::ofstream(path, std::ios::binary) << head;
    fs::resize_file(path, bytes);
}

// Each file ends up with the other kind's extension, so a loader that went by the name would take
// both for the wrong kind.
TEST(SettingsFile, tells_presets_and_images_apart_by_content_not_by_name) {
    const testing::TemporaryFolder folder;
    write_image(folder / "image.png", Image(8), {preset_text(WOODLAND), std::nullopt});
    fs::rename(folder / "image.png", folder / "image.json");
    save_preset_file(folder / "preset.png", WOODLAND);

    const LoadedSettings image = load_settings_file(folder / "image.json");
    const LoadedSettings preset = load_settings_file(folder / "preset.png");
    EXPECT_EQ(image.kind, SettingsFileKind::image);
    EXPECT_EQ(preset.kind, SettingsFileKind::preset);
    // The image was written with the text of the same preset, so both routes must arrive at equal
    // settings.
    EXPECT_EQ(image.settings, preset.settings);
    EXPECT_EQ(preset.settings.template_name, "Woodland");
}

// Every one of these once blocked for ever, allocated until the process died, or read hundreds of
// megabytes before refusing them.
TEST(SettingsFile, reads_only_regular_files_and_refuses_what_is_too_large_unread) {
    const testing::TemporaryFolder folder;
    // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a
    // reader that opens before checking the file's type would hang the test.
    ASSERT_EQ(::mkfifo((folder / "pipe.json").c_str(), 0600), 0);
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = folder / "socket.json";
    // sun_path is an array of fixed size. The strict comparison leaves room for the closing null,
    // and a failure ends the test before the unchecked copy below.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socket_path.c_str());
    // Binding is what creates the socket's entry in the folder; nothing needs to listen on it.
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    fs::create_directory(folder / "folder.json");
    // The refusal must describe what the link leads to but name the link, since that is the path
    // the user gave.
    fs::create_symlink(folder / "pipe.json", folder / "link-to-pipe.json");
    write_sparse(folder / "huge.json", "{", std::uintmax_t{400} << 20);
    // After the signature come only zeros, so the first chunk reads as having length 0 and a type
    // of four null bytes, which is not IHDR. The size alone is no reason for refusal here, unlike
    // for the preset above.
    write_sparse(folder / "huge.png", std::string(PNG_SIGNATURE), std::uintmax_t{300} << 20);

    const struct {
        fs::path path;
        std::string message;
    } cases[] = {
        {folder / "pipe.json", "cannot read '#/pipe.json': it is a named pipe, not a file"},
        {folder / "link-to-pipe.json",
         "cannot read '#/link-to-pipe.json': it is a named pipe, not a file"},
        {socket_path, "cannot read '#/socket.json': it is a socket, not a file"},
        {folder / "folder.json", "cannot read '#/folder.json': it is a folder"},
        {"/dev/zero", "cannot read '/dev/zero': it is a device, not a file"},
        {"/dev/null", "cannot read '/dev/null': it is a device, not a file"},
        {folder / "huge.json",
         "cannot load '#/huge.json': it is 400.0 MiB, larger than any preset (at most 16.0 MiB)"},
        // A PNG's chunks are walked, not read whole: this one fails at its first.
        {folder / "huge.png",
         "cannot read '#/huge.png' as a PNG image: it does not start with an image header (IHDR)"},
        {folder / "missing.json", "cannot read '#/missing.json': No such file or directory"},
    };
    for (const auto& c : cases) {
        std::string expected = c.message;
        // `#` stands for the temporary folder, whose path is known only at run time. The device
        // paths contain none and stay as they are.
        if (const auto at = expected.find('#'); at != std::string::npos) {
            expected.replace(at, 1, folder.path().string());
        }
        EXPECT_EQ(message_of(c.path), expected);
        // The same reader serves the preset loader that the tests and the fuzzer use.
        if (c.path.extension() == ".json") {
            // The wording is compared above, so here it is enough that the preset loader refuses
            // the same paths. Those without a .json extension, the devices and the PNG, are left
            // out.
            EXPECT_THROW(load_preset_file(c.path), FileError) << c.path;
        }
    }
    ::close(listening);
}

// The same files go through the command line and the window (cli_test, window_test).
TEST(SettingsFile, hostile_files_are_refused_with_the_true_reason_in_one_line) {
    const testing::TemporaryFolder folder;
    for (const testing::HostileFile& file : testing::write_hostile_files(folder.path())) {
        const fs::path path = folder / file.name;
        try {
            load_settings_file(path);
            // Records the failure without ending the test, so the remaining files are still tried.
            ADD_FAILURE() << "no error for " << file.name;
        } catch (const FileError& error) {
            const std::string message = error.what();
            // The whole path in quotes must appear, not just the file's name, together with the
            // reason listed for that file.
            EXPECT_NE(message.find("'" + path.string() + "'"), std::string::npos) << message;
            EXPECT_NE(message.find(file.reason), std::string::npos) << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
            // The error's type must also tell a fault in the preset from a fault of the file. The
            // check works both ways: a PresetError for a file not marked so fails as well.
            EXPECT_EQ(dynamic_cast<const PresetError*>(&error) != nullptr, file.preset_fault)
                << message;
        }
    }
}

TEST(SettingsFile, prints_of_every_size_load_back_without_their_pixels_being_decoded) {
    const testing::TemporaryFolder folder;
    const std::string preset = preset_text(WOODLAND);
    // A zTXt chunk holds the keyword, a null, a compression method byte (0 for zlib) and the
    // compressed text. The nulls are added as single characters because a string literal would end
    // at them.
    const std::string chunk =
        std::string(PRESET_KEY) + '\0' + '\0' + testing::zlib_compressed(preset);
    // The largest size written, whose pixels (768 MiB) would never be decoded; an export of
    // 6000 pixels, which once failed to load; settings after the pixels, or given twice alike.
    std::ofstream(folder / "largest.png", std::ios::binary)
        << testing::png_with_chunks(16384, 16384, {{"zTXt", chunk}});
    write_image(folder / "export.png",
                PaintedImage{6000,
                             [](std::size_t, std::size_t count, std::uint8_t* rgb) {
                                 // Fills `count` rows of 6000 pixels with three bytes each. The
                                 // first argument goes unused because every row is the same, and
                                 // no buffer for the whole image is needed in the test.
                                 std::fill(rgb, rgb + count * 6000 * 3, std::uint8_t{90});
                             }},
                {preset, std::nullopt});
    // The pixel data is 8 rows of 25 bytes: one filter byte and 8 pixels of three bytes. The
    // settings come after it, so a reader that stops at the first IDAT would find none.
    std::ofstream(folder / "after-pixels.png", std::ios::binary) << testing::png_with_chunks(
        8, 8, {{"IDAT", testing::zlib_compressed(std::string(8 * 25, '\0'))}, {"zTXt", chunk}});
    // The same preset is given once compressed and once as plain text; tEXt has no method byte.
    // Repeated settings are accepted here because they agree.
    std::ofstream(folder / "twice.png", std::ios::binary) << testing::png_with_chunks(
        8, 8, {{"zTXt", chunk}, {"tEXt", std::string(PRESET_KEY) + '\0' + preset}});
    for (const char* name : {"largest.png", "export.png", "after-pixels.png", "twice.png"}) {
        EXPECT_EQ(load_settings_file(folder / name).settings, parse_preset(preset, "x")) << name;
    }
}

TEST(SettingsFile, a_preset_of_the_largest_size_loads_and_one_byte_more_is_refused) {
    const testing::TemporaryFolder folder;
    const std::string preset = preset_text(WOODLAND);
    // Trailing spaces bring the file to exactly the limit without changing the settings in it.
    std::string largest = preset + std::string(MAX_PRESET_FILE_BYTES - preset.size(), ' ');
    std::ofstream(folder / "largest.json", std::ios::binary) << largest;
    EXPECT_EQ(load_settings_file(folder / "largest.json").settings.template_name, "Woodland");

    // One more space makes the file a single byte too long. The content would still parse, so only
    // its size can be the cause of the refusal.
    std::ofstream(folder / "larger.json", std::ios::binary) << largest << ' ';
    EXPECT_NE(message_of(folder / "larger.json").find("larger than any preset"), std::string::npos);
}

}  // namespace
}  // namespace tessvane
