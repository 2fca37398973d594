// SPDX-License-Identifier: GPL-3.0-or-later
#include "plate_png.hpp"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "image_file.hpp"
#include "png_writer.hpp"
#include "version.hpp"
#include "zlib_stream.hpp"

namespace tessvane {

namespace {

// Turns one separation mask into the bytes of a black and white PNG and builds the name its file
// takes. The mask is checked first, then packed eight pixels to a byte, deflated as a single piece
// and wrapped in PNG chunks. Nothing here touches the disk; both functions only return values.
constexpr int PLATE_LEVEL = 6;

void append_big_endian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFFU));
    }
}

}  // namespace

// Only the last extension is split off, so "a.b.png" with band 2 gives "a.b-2.png"; the directory
// stays.
std::filesystem::path plate_path(const std::filesystem::path& image, std::size_t band) {
    std::filesystem::path plate = image;
    plate.replace_filename(image.stem().string() + "-" + std::to_string(band) +
                           image.extension().string());
    return plate;
}

std::string encode_plate_png(const SeparationMask& plate, std::optional<int> dots_per_inch) {
    const std::size_t n = plate.size;
    // PNG holds sides in 31 bits, so this bound also keeps the casts to 32 bits below lossless.
    if (n == 0 || n > 0x7FFFFFFF || plate.inked.size() != n * n) {
        throw std::invalid_argument("a plate needs size x size pixels and at least one");
    }
    check_image_notes({std::nullopt, dots_per_inch});
    // Each row: filter byte 0 (none), then eight pixels a byte, the first in the highest bit,
    // 1 for white; a row ends padded with white.
    const std::size_t row_bytes = (n + 7) / 8;
    // Zeros here already set each row's filter byte; the + 1 below steps past it.
    std::vector<std::uint8_t> rows((row_bytes + 1) * n, 0);
    for (std::size_t row = 0; row < n; ++row) {
        const std::uint8_t* inked = plate.inked.data() + row * n;
        std::uint8_t* out = rows.data() + row * (row_bytes + 1) + 1;
        for (std::size_t byte = 0; byte < row_bytes; ++byte) {
            unsigned bits = 0;
            for (std::size_t bit = 0; bit < 8; ++bit) {
                const std::size_t c = byte * 8 + bit;
                // Testing c >= n first keeps the padding from reading beyond the row. With n = 10,
                // a second byte whose two pixels are inked becomes 0x3F.
                bits = (bits << 1U) | (c >= n || inked[c] == 0 ? 1U : 0U);
            }
            out[byte] = static_cast<std::uint8_t>(bits);
        }
    }
    const DeflatedPiece piece = deflate_piece(rows, true, PLATE_LEVEL);
    const std::string stream = zlib_stream(std::span(&piece, 1));

    std::string png(PNG_SIGNATURE);
    std::string header;
    append_big_endian(header, static_cast<std::uint32_t>(n));
    append_big_endian(header, static_cast<std::uint32_t>(n));
    // Bit depth 1, colour type 0 (greyscale), deflate, adaptive filtering, no interlace.
    header.append("\x01\x00\x00\x00\x00", 5);
    append_png_chunk(png, "IHDR", header);
    if (dots_per_inch) {
        std::string resolution;
        const auto per_metre = static_cast<std::uint32_t>(dots_per_metre(*dots_per_inch));
        append_big_endian(resolution, per_metre);
        append_big_endian(resolution, per_metre);
        resolution.push_back('\x01');  // the unit is the metre
        append_png_chunk(png, "pHYs", resolution);
    }
    // The zero byte separates keyword from text, as tEXt requires.
    append_png_chunk(png, "tEXt",
                     std::string(SOFTWARE_KEY) + '\0' + "Tessvane " + std::string(VERSION));
    // pHYs has to precede IDAT, and IEND must come last.
    append_png_chunk(png, "IDAT", stream);
    append_png_chunk(png, "IEND", {});
    return png;
}

}  // namespace tessvane
