// SPDX-License-Identifier: GPL-3.0-or-later
#include "png_check.hpp"

#include <libdeflate.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessvane {

namespace {

// Judges whether a PNG held in memory can be decoded in full, without keeping its pixels. The
// entry point at the end walks the chunks once, checks a chunk's length and checksum before
// looking at its type, and fills a Header from the first chunk. Image data is gathered into one
// string and inflated when the end chunk is reached. That last step works out from the Header how
// many bytes the passes need, so the Header must have been accepted before row sizes are computed
// from it.
constexpr std::string_view SIGNATURE = "\x89PNG\r\n\x1a\n";
/// PNG's bound on a chunk's length and on either side of the image.
constexpr std::uint32_t MAX_PNG_NUMBER = 0x7FFF'FFFF;

// The caller must have made sure that four bytes exist from `at` on. The bytes 00 00 01 02 give 1
// * 256 + 2 = 258.
std::uint32_t big_endian(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // The cast matters where char is signed: 0x89 would otherwise widen to 0xFFFFFF89 and
        // overwrite the bits gathered so far.
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    }
    return value;
}

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    unsigned depth = 0;
    unsigned color_type = 0;
    bool interlaced = false;
};

// The fields are stored before they are judged, so `header` can hold unchecked values when this
// returns false.
bool header_is_sound(std::string_view data, Header& header) {
    if (data.size() != 13) {
        return false;
    }
    header.width = big_endian(data, 0);
    header.height = big_endian(data, 4);
    header.depth = static_cast<std::uint8_t>(data[8]);
    header.color_type = static_cast<std::uint8_t>(data[9]);
    const auto compression = static_cast<std::uint8_t>(data[10]);
    const auto filter = static_cast<std::uint8_t>(data[11]);
    const auto interlace = static_cast<std::uint8_t>(data[12]);
    header.interlaced = interlace == 1;
    const unsigned d = header.depth;
    bool depth_allowed = false;
    // Palette indices stop at 8 bits, since a palette has at most 256 entries, and the types with
    // several samples a pixel start at 8.
    switch (header.color_type) {
        case 0:
            depth_allowed = d == 1 || d == 2 || d == 4 || d == 8 || d == 16;
            break;
        case 3:
            depth_allowed = d == 1 || d == 2 || d == 4 || d == 8;
            break;
        case 2:
        case 4:
        case 6:
            depth_allowed = d == 8 || d == 16;
            break;
        default:
            return false;
    }
    return depth_allowed && header.width > 0 && header.width <= MAX_PNG_NUMBER &&
           header.height > 0 && header.height <= MAX_PNG_NUMBER && compression == 0 &&
           filter == 0 && interlace <= 1;
}

/// A pass of the image: its size in pixels (the whole image, or one of Adam7's seven).
struct Pass {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

std::vector<Pass> passes(const Header& header) {
    if (!header.interlaced) {
        return {{header.width, header.height}};
    }
    // Adam7: each pass's first column and row and its steps across and down.
    constexpr std::array<std::array<std::uint64_t, 4>, 7> ADAM7 = {{{0, 0, 8, 8},
                                                                   {4, 0, 8, 8},
                                                                   {0, 4, 4, 8},
                                                                   {2, 0, 4, 4},
                                                                   {0, 2, 2, 4},
                                                                   {1, 0, 2, 2},
                                                                   {0, 1, 1, 2}}};
    std::vector<Pass> result;
    for (const auto& [x0, y0, dx, dy] : ADAM7) {
        const auto count = [](std::uint64_t length, std::uint64_t first, std::uint64_t step) {
            // Rounds up so that a partial last step still counts. In a width of 5, the pass
            // starting at column 4 with step 8 has (5 - 4 + 7) / 8 = 1 column; in a width of 4 it
            // has none.
            return length > first ? (length - first + step - 1) / step : 0;
        };
        result.push_back({count(header.width, x0, dx), count(header.height, y0, dy)});
    }
    return result;
}

unsigned channels(unsigned color_type) {
    switch (color_type) {
        case 2:
            return 3;
        case 4:
            return 2;
        case 6:
            return 4;
        default:
            return 1;
    }
}

std::uint64_t row_bytes(const Pass& pass, const Header& header) {
    // Rows are padded to whole bytes, after one filter byte. Five grey pixels at 1 bit take 1 + (5
    // + 7) / 8 = 2 bytes.
    const std::uint64_t bits = pass.width * channels(header.color_type) * header.depth;
    return 1 + (bits + 7) / 8;
}

/// Whether the image data inflates to exactly the rows the header asks for, each starting with
/// a filter type from 0 to 4.
bool image_data_is_sound(const std::string& compressed, const Header& header) {
    std::uint64_t size = 0;
    for (const Pass& pass : passes(header)) {
        // A pass without columns or rows has no bytes in the stream, not even filter bytes, though
        // row_bytes would still give 1 for a width of 0.
        if (pass.width > 0 && pass.height > 0) {
            size += pass.height * row_bytes(pass, header);
        }
    }
    std::vector<std::uint8_t> rows;
    try {
        rows.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        // Pictures this large are refused by their size before they are checked.
        return false;
    }
    const std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)>
        decompressor(libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
    if (!decompressor) {
        throw std::bad_alloc();
    }
    // libpng passes over bytes after the stream's end with a warning, so they are allowed here.
    std::size_t used = 0;
    // With a null pointer for the output size, libdeflate reports success only if the stream fills
    // `rows` exactly; too little or too much output is an error.
    if (libdeflate_zlib_decompress_ex(decompressor.get(), compressed.data(), compressed.size(),
                                      rows.data(), rows.size(), &used, nullptr) !=
        LIBDEFLATE_SUCCESS) {
        return false;
    }
    std::size_t at = 0;
    for (const Pass& pass : passes(header)) {
        // This skip must match the one in the sum above, or `at` would stop landing on filter
        // bytes.
        if (pass.width == 0 || pass.height == 0) {
            continue;
        }
        const std::uint64_t length = row_bytes(pass, header);
        for (std::uint64_t y = 0; y < pass.height; ++y, at += static_cast<std::size_t>(length)) {
            if (rows[at] > 4) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

bool png_is_sound(std::string_view png) {
    if (!png.starts_with(SIGNATURE)) {
        return false;
    }
    Header header;
    bool have_header = false;
    bool have_palette = false;
    bool data_ended = false;
    std::string image_data;
    for (std::size_t at = SIGNATURE.size(); at + 12 <= png.size();) {
        const std::uint32_t length = big_endian(png, at);
        // The loop condition keeps this subtraction from wrapping.
        if (length > MAX_PNG_NUMBER || png.size() - at - 12 < length) {
            return false;
        }
        const std::string_view typed = png.substr(at + 4, std::size_t{length} + 4);
        // The checksum covers the type and the data, but not the length field before them.
        if (libdeflate_crc32(0, typed.data(), typed.size()) != big_endian(png, at + 8 + length)) {
            return false;
        }
        const std::string_view type = typed.substr(0, 4);
        const std::string_view data = typed.substr(4);
        at += std::size_t{length} + 12;
        if (!have_header) {
            if (type != "IHDR" || !header_is_sound(data, header)) {
                return false;
            }
            have_header = true;
        } else if (type == "PLTE") {
            have_palette = true;
        } else if (type == "IDAT") {
            // Image data may not resume after another chunk has interrupted it.
            if (data_ended || (header.color_type == 3 && !have_palette)) {
                return false;
            }
            // The zlib stream may be split between chunks at any byte, so the pieces are joined
            // before inflating.
            image_data += data;
        } else if (type == "IEND") {
            return !image_data.empty() && image_data_is_sound(image_data, header);
        } else if (!image_data.empty()) {
            data_ended = true;
        }
    }
    // The bytes ran out before an end chunk was met.
    return false;
}

}  // namespace tessvane
