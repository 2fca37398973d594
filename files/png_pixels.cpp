// SPDX-License-Identifier: GPL-3.0-or-later
#include "png_pixels.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tessvane {

namespace {

// Decodes the common 8-bit, non-interlaced PNGs into RGB bytes plus an optional mask of the pixels
// that show. Control runs in one pass over the chunks, which gathers the header, the palette and
// views of the compressed pieces, then inflates them all at once and undoes the row filters from
// top to bottom. That order is fixed, because a filtered row is rebuilt from the finished row
// above it. Unsupported or faulty input yields nullopt, while a decompressor that cannot be
// allocated throws.
constexpr std::string_view SIGNATURE("\x89PNG\r\n\x1a\n", 8);
// Bounds the image's width and height as well as chunk lengths.
constexpr std::uint32_t LONGEST_CHUNK = 0x7FFFFFFF;

enum ColorType : std::uint8_t { GREY = 0, RGB = 2, PALETTE = 3, GREY_ALPHA = 4, RGBA = 6 };

std::uint32_t big_endian(const std::uint8_t* bytes) {
    // Widening comes before the shift: a byte would otherwise be promoted to int, and 0x89 << 24
    // does not fit in a 32-bit int.
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | bytes[3];
}

/// Samples a pixel at 8 bits a sample, or 0 for a colour type PNG does not have.
std::size_t channels_of(std::uint8_t color_type) {
    switch (color_type) {
        case GREY:
        case PALETTE:
            return 1;
        case GREY_ALPHA:
            return 2;
        case RGB:
            return 3;
        case RGBA:
            return 4;
        default:
            return 0;
    }
}

/// Undoes a row's filter in place; `previous` is the row above, already unfiltered (zeros above
/// the first). `bpp` is the bytes a pixel. False for a filter type PNG does not have.
bool unfilter(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* previous,
              std::size_t length, std::size_t bpp) {
    // The filters work on bytes modulo 256, not on pixels. Loops that read row[i - bpp] must run
    // from left to right, since that byte has to be unfiltered already.
    switch (filter) {
        case 0:
            return true;
        case 1:
            for (std::size_t i = bpp; i < length; ++i) {
                row[i] = static_cast<std::uint8_t>(row[i] + row[i - bpp]);
            }
            return true;
        case 2:
            for (std::size_t i = 0; i < length; ++i) {
                row[i] = static_cast<std::uint8_t>(row[i] + previous[i]);
            }
            return true;
        case 3:
            for (std::size_t i = 0; i < bpp; ++i) {
                row[i] = static_cast<std::uint8_t>(row[i] + previous[i] / 2);
            }
            for (std::size_t i = bpp; i < length; ++i) {
                // The sum is taken as int before halving: 200 and 100 give 150, whereas a sum cut
                // to 8 bits would give 44 / 2 = 22.
                row[i] = static_cast<std::uint8_t>(row[i] + (row[i - bpp] + previous[i]) / 2);
            }
            return true;
        case 4:
            // Left of the first pixel is 0, so the predictor is the byte above.
            for (std::size_t i = 0; i < bpp; ++i) {
                row[i] = static_cast<std::uint8_t>(row[i] + previous[i]);
            }
            for (std::size_t i = bpp; i < length; ++i) {
                const int a = row[i - bpp];
                const int b = previous[i];
                const int c = previous[i - bpp];
                const int pa = std::abs(b - c);
                const int pb = std::abs(a - c);
                const int pc = std::abs(a + b - 2 * c);
                // Picks whichever of left, above and above-left is nearest to a + b - c, with ties
                // settled in that order. For a = 10, b = 20, c = 12 the distances are 8, 2 and 6,
                // so 20 is added. Changing the order of the comparisons would decode ties wrongly.
                const int predicted = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
                row[i] = static_cast<std::uint8_t>(row[i] + predicted);
            }
            return true;
        default:
            return false;
    }
}

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t color_type = 0;
    // Also the bytes a pixel, since read_header accepts no depth but 8.
    std::size_t channels = 0;
};

/// The header, if it is one this decoder reads (see png_pixels).
std::optional<Header> read_header(const std::uint8_t* data, std::uint32_t length) {
    if (length != 13) {
        return std::nullopt;
    }
    Header header{big_endian(data), big_endian(data + 4), data[9], channels_of(data[9])};
    const std::uint8_t depth = data[8];
    // The compression method, the filter method and the interlace flag must all be 0.
    const bool plain = data[10] == 0 && data[11] == 0 && data[12] == 0;
    if (header.width == 0 || header.height == 0 || header.width > LONGEST_CHUNK ||
        header.height > LONGEST_CHUNK || depth != 8 || header.channels == 0 || !plain) {
        return std::nullopt;
    }
    return header;
}

using Decompressor =
    std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)>;

}  // namespace

std::optional<PhotoPixels> png_pixels(std::string_view content, std::size_t most_pixels) {
    // substr stops at the end of `content`, so input shorter than the signature simply compares
    // unequal.
    if (content.substr(0, SIGNATURE.size()) != SIGNATURE) {
        return std::nullopt;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(content.data());
    std::optional<Header> header;
    std::vector<std::array<std::uint8_t, 3>> palette;
    std::vector<std::string_view> compressed;
    std::size_t compressed_size = 0;
    bool ended = false;
    for (std::size_t at = SIGNATURE.size(); !ended;) {
        // `at` never passes the end, because a chunk is stepped over after it was found to fit, so
        // the subtraction cannot wrap.
        if (content.size() - at < 12) {
            return std::nullopt;
        }
        const std::uint32_t length = big_endian(bytes + at);
        if (length > LONGEST_CHUNK || content.size() - at - 12 < length) {
            return std::nullopt;
        }
        const std::uint8_t* type = bytes + at + 4;
        const std::uint8_t* data = type + 4;
        if (libdeflate_crc32(0, type, length + 4) != big_endian(data + length)) {
            return std::nullopt;
        }
        const std::string_view name(reinterpret_cast<const char*>(type), 4);
        if (!header && name != "IHDR") {
            return std::nullopt;
        }
        if (name == "IHDR") {
            // A second header is refused as well as an unreadable one; the assignment runs only
            // while none has been read.
            if (header || !(header = read_header(data, length))) {
                return std::nullopt;
            }
        } else if (name == "PLTE") {
            // Entries are three bytes each, so 6 bytes make 2 colours and 7 bytes are refused.
            if (length % 3 != 0 || length == 0 || length > 3 * 256) {
                return std::nullopt;
            }
            palette.resize(length / 3);
            std::memcpy(palette.data(), data, length);
        } else if (name == "IDAT") {
            // Just a view into `content` is kept, so nothing is copied while the chunks are
            // walked.
            compressed.emplace_back(reinterpret_cast<const char*>(data), length);
            compressed_size += length;
        } else if (name == "tRNS") {
            // Transparency by colour or palette entry is left to the plug-in.
            return std::nullopt;
        } else if (name == "IEND") {
            ended = true;
        }
        // The 12 bytes are the length, type and checksum fields around the data.
        at += std::size_t{length} + 12;
    }
    if (!header || compressed.empty() || (header->color_type == PALETTE && palette.empty())) {
        return std::nullopt;
    }
    const std::size_t width = header->width;
    const std::size_t height = header->height;
    // Dividing avoids an overflow in width * height; read_header has ruled out a height of 0. With
    // most_pixels = 100 and a height of 30 the limit is 3, so a width of 4 is refused.
    if (width > most_pixels / height) {
        return std::nullopt;
    }
    // The stream is inflated whole: one IDAT is taken where it lies, several are joined first.
    std::string joined;
    std::string_view stream = compressed.front();
    if (compressed.size() > 1) {
        joined.reserve(compressed_size);
        for (const std::string_view piece : compressed) {
            joined.append(piece);
        }
        // `stream` now points into `joined`, which therefore has to outlive the inflating below.
        stream = joined;
    }
    const std::size_t bpp = header->channels;
    const std::size_t row_bytes = width * bpp;
    // One filter byte precedes each row: a 2 x 2 RGB picture needs 2 * (6 + 1) = 14 bytes.
    std::vector<std::uint8_t> raw(height * (row_bytes + 1));
    const Decompressor decompressor(libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
    if (!decompressor) {
        throw std::bad_alloc();
    }
    std::size_t inflated = 0;
    // Given a place for the output size, libdeflate accepts a stream that ends early, hence the
    // separate comparison with raw.size().
    if (libdeflate_zlib_decompress(decompressor.get(), stream.data(), stream.size(), raw.data(),
                                   raw.size(), &inflated) != LIBDEFLATE_SUCCESS ||
        inflated != raw.size()) {
        return std::nullopt;
    }
    // RGB rows are unfiltered and moved down over the filter bytes where they lie, so that the
    // inflated stream becomes the picture; other kinds are converted into a picture of their own.
    const bool rgb = header->color_type == RGB;
    const bool alpha = header->color_type == RGBA || header->color_type == GREY_ALPHA;
    PhotoPixels picture{width, height, {}, {}};
    if (!rgb) {
        picture.rgb.resize(width * height * 3);
    }
    if (alpha) {
        picture.shown.resize(width * height);
    }
    // Stands in for the row above the first one, so that unfilter needs no special case.
    const std::vector<std::uint8_t> zeros(row_bytes, 0);
    const std::uint8_t* previous = zeros.data();
    for (std::size_t y = 0; y < height; ++y) {
        std::uint8_t* row = raw.data() + y * (row_bytes + 1);
        const std::uint8_t filter = row[0];
        ++row;
        if (!unfilter(filter, row, previous, row_bytes, bpp)) {
            return std::nullopt;
        }
        if (rgb) {
            // Each row moves toward the start by the filter bytes before it, onto bytes already
            // done with; the row above, unfiltered, lies just before it.
            std::uint8_t* out = raw.data() + y * row_bytes;
            // The ranges can overlap, which rules out memcpy. With rows of 6 bytes, row 1 moves
            // from offset 8 to offset 6, and the rows still to come lie beyond what is written.
            std::memmove(out, row, row_bytes);
            previous = out;
            continue;
        }
        // For the other kinds `raw` keeps its layout, so the unfiltered row stays in place for the
        // next one to refer to.
        previous = row;
        std::uint8_t* out = picture.rgb.data() + y * width * 3;
        switch (header->color_type) {
            case RGBA:
                for (std::size_t x = 0; x < width; ++x) {
                    std::memcpy(out + 3 * x, row + 4 * x, 3);
                }
                break;
            case GREY:
            case GREY_ALPHA:
                for (std::size_t x = 0; x < width; ++x) {
                    // The step of bpp passes over the alpha byte of GREY_ALPHA; for GREY it is 1.
                    out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = row[bpp * x];
                }
                break;
            case PALETTE:
                for (std::size_t x = 0; x < width; ++x) {
                    // The palette may have fewer than 256 entries, so the index is checked before
                    // it is used.
                    if (row[x] >= palette.size()) {
                        return std::nullopt;
                    }
                    std::memcpy(out + 3 * x, palette[row[x]].data(), 3);
                }
                break;
        }
        if (alpha) {
            // As every reader of photos takes them: a pixel more than half transparent does
            // not show.
            std::uint8_t* shown = picture.shown.data() + y * width;
            for (std::size_t x = 0; x < width; ++x) {
                // Alpha is the last byte of the pixel: offset 4x + 3 for RGBA and 2x + 1 for
                // GREY_ALPHA. A value of 127 gives 0 and 128 gives 1.
                shown[x] = row[bpp * x + bpp - 1] >= 128 ? 1 : 0;
            }
        }
    }
    if (rgb) {
        // Cuts off the tail left by closing the gaps, one byte a row: 14 bytes become 12 for a 2 x
        // 2 picture.
        raw.resize(height * row_bytes);
        picture.rgb = std::move(raw);
    }
    if (alpha) {
        std::vector<std::uint8_t>& shown = picture.shown;
        if (std::none_of(shown.begin(), shown.end(), [](std::uint8_t s) { return s; })) {
            return std::nullopt;
        }
        // A mask in which all pixels show is emptied, so such a picture looks the same to the
        // caller as one without alpha. This has to follow the test above, as none_of is true for
        // an empty mask.
        if (std::all_of(shown.begin(), shown.end(), [](std::uint8_t s) { return s; })) {
            shown.clear();
        }
    }
    return picture;
}

}  // namespace tessvane
