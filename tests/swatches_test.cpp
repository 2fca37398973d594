// SPDX-License-Identifier: GPL-3.0-or-later
// Swatch files: what is written reads back, and what cannot be read says where and why.
#include "swatches.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "file_error.hpp"
#include "fixtures.hpp"

namespace tessvane {
namespace {

// The three swatches cover what both formats must cope with: a share that is given or missing,
// names beyond ASCII with one character that takes two UTF-16 units, and channels at 0, 1, 254 and
// 255, where a rounding slip would show.
const std::vector<Swatch> SWATCHES = {
    {"Woodland 4242 band 1", {85, 107, 47}, 0.351},
    {"Océan 🌊 band 2", {0, 0, 0}, std::nullopt},
    {"Woodland 4242 band 3", {255, 254, 1}, 0.2},
};

// Loading a swatch file yields colours without names or shares, so a round trip is compared on the
// colours alone, in the order they were written.
std::vector<Color> colors_of(const std::vector<Swatch>& swatches) {
    std::vector<Color> colors;
    for (const Swatch& swatch : swatches) {
        colors.push_back(swatch.color);
    }
    return colors;
}

TEST(Swatches, both_formats_read_back_the_colours_written) {
    const testing::TemporaryFolder folder;
    // The second ending is in capitals: neither writing nor loading may fail on the case of the
    // ending.
    for (const char* name : {"palette.gpl", "palette.ASE"}) {
        write_swatch_file(folder / name, "Woodland 4242", SWATCHES);
        EXPECT_EQ(load_swatch_file(folder / name), colors_of(SWATCHES)) << name;
    }
}

// A share comes as a comment line before its colour, 0.351 as 35.1 and 0.2 as 20.0. Band 2 has no
// share and so gets no such line.
TEST(Swatches, a_gimp_palette_names_each_colour_and_notes_its_share) {
    EXPECT_EQ(gimp_palette("Woodland 4242", SWATCHES),
              "GIMP Palette\nName: Woodland 4242\nColumns: 3\n#\n"
              "# Woodland 4242 band 1: 35.1 % of the pattern\n"
              " 85 107  47\tWoodland 4242 band 1\n"
              "  0   0   0\tOcéan 🌊 band 2\n"
              "# Woodland 4242 band 3: 20.0 % of the pattern\n"
              "255 254   1\tWoodland 4242 band 3\n");
}

TEST(Swatches, an_ase_file_holds_global_rgb_colours_with_utf16_names) {
    // The block's length 0x1C is 28 bytes: 2 for the unit count, 8 for the name, 4 for the model,
    // 12 for the floats and 2 for the type. The channel 51 becomes 51 / 255 = 0.2, stored as
    // 3E4CCCCD. The expected pieces are built with explicit lengths because a plain literal would
    // end at its first zero byte.
    const std::string ase = adobe_swatch_exchange(std::vector<Swatch>{{"A🌊", {255, 0, 51}, {}}});
    // Header, one colour block: name of 4 units (A, a surrogate pair, the zero), "RGB ", three
    // floats, the global type.
    const std::string expected = std::string("ASEF\0\1\0\0\0\0\0\1", 12) +
                                 std::string("\0\1\0\0\0\x1C", 6) +
                                 std::string("\0\4\0A\xD8\x3C\xDF\x0A\0\0", 10) + "RGB " +
                                 std::string("\x3F\x80\0\0\0\0\0\0\x3E\x4C\xCC\xCD\0\0", 14);
    EXPECT_EQ(ase, expected);
}

/// An ASE file of one colour block, unnamed, in `model` with `channels`, whose length field is
/// `length_error` bytes off; the global mode is written.
std::string ase_colour(const std::string& model, const std::vector<float>& channels,
                       int length_error = 0) {
    std::string block("\0\0", 2);  // a name of no UTF-16 units
    block += model;
    for (const float channel : channels) {
        // Shifting the bits out from the top writes the highest byte first whatever the byte order
        // of the machine: 0.5 is 0x3F000000 and goes out as 3F 00 00 00.
        const auto bits = std::bit_cast<std::uint32_t>(channel);
        for (int shift = 24; shift >= 0; shift -= 8) {
            block.push_back(static_cast<char>((bits >> shift) & 0xFFU));
        }
    }
    block += std::string("\0\0", 2);
    // Added as signed numbers so that a negative error shortens the field. An RGB block holds 2 +
    // 4 + 12 + 2 = 20 bytes, so -4 writes 16 and 100 writes 120, while the content itself stays
    // whole.
    const auto length = static_cast<std::uint32_t>(static_cast<int>(block.size()) + length_error);
    std::string ase("ASEF\0\1\0\0\0\0\0\1\0\1", 14);
    for (int shift = 24; shift >= 0; shift -= 8) {
        ase.push_back(static_cast<char>((length >> shift) & 0xFFU));
    }
    return ase + block;
}

TEST(Swatches, files_that_hold_no_readable_colours_are_refused_with_the_reason) {
    struct Case {
        std::string bytes;
        std::string fault;
    };
    const std::vector<Case> cases = {
        {"", "it is neither a GIMP palette"},
        {"GIMP Palette\nName: x\n# only comments\n", "it holds no colour"},
        {"GIMP Palette\n0 0 0 black\n256 0 0 red\n", "line 3 is no colour"},
        {"GIMP Palette\n12 34\n", "line 2 is no colour"},
        {std::string("ASEF\0\2\0\0\0\0\0\0", 12), "ASE version 2 is not supported"},
        {std::string("ASEF\0\1\0\0\0\0\0\1\0\1\0\0\0\x20\0\1\0\0LAB ", 26),
         "colour model \"LAB \""},
        {std::string("ASEF\0\1\0\0\0\0\0\1\0\1\0\0", 16), "the file ends at byte 16"},
        {std::string("ASEF\0\1\0\0\0\0\0\1\0\7\0\0\0\0", 18), "unknown type 7"},
        // Channels that are no number from 0 to 1, named by the colour's place.
        {ase_colour("RGB ", {0.5F, std::numeric_limits<float>::quiet_NaN(), 0.0F}),
         "colour 1 has a channel of no number, not a number from 0 to 1"},
        {ase_colour("Gray", {std::numeric_limits<float>::infinity()}),
         "colour 1 has a channel of no number"},
        {ase_colour("CMYK", {0.0F, 0.0F, 1.5F, 0.0F}),
         "colour 1 has a channel of 1.5, not a number from 0 to 1"},
        {ase_colour("RGB ", {-0.25F, 0.0F, 0.0F}), "colour 1 has a channel of -0.25"},
        // Length fields that do not fit the content, which is all there.
        {ase_colour("RGB ", {0.0F, 0.0F, 0.0F}, -4),
         "block 1 has a wrong length field: 16 bytes, fewer than the 18 its content takes"},
        {ase_colour("RGB ", {0.0F, 0.0F, 0.0F}, 100),
         "block 1 has a wrong length field: 120 bytes, more than the 20 left in the file"},
    };
    for (const Case& c : cases) {
        try {
            parse_swatches(c.bytes, "in.ase");
            // FAIL leaves the whole test, so cases after one that is wrongly read are not tried.
            FAIL() << "read: " << c.fault;
        } catch (const FileError& error) {
            const std::string message = error.what();
            // The opening is checked in full, the fault as a part, so text may follow the fault
            // without breaking the test.
            EXPECT_TRUE(message.starts_with("cannot read swatches from 'in.ase': ")) << message;
            EXPECT_NE(message.find(c.fault), std::string::npos) << message;
        }
    }
}

}  // namespace
}  // namespace tessvane
