// SPDX-License-Identifier: GPL-3.0-or-later
#include "png_writer.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "grid_memory.hpp"
#include "parallel.hpp"
#include "zlib_stream.hpp"

namespace tessvane {

namespace {

/// Filtered bytes per band: small enough that the bands of both cores fit in a cache's worth of
/// memory and balance across the cores, large enough that restarting the compressor's window at
/// every band costs under 1 % of the file.
constexpr std::size_t BAND_BYTES = std::size_t{1} << 19U;
/// Compression level: the images are large areas of a few colours, where levels above this buy
/// almost nothing and the fast levels cost more (their match finder handles long runs poorly).
constexpr int PIXEL_LEVEL = 6;
constexpr int TEXT_LEVEL = 9;
/// Readers handle any IDAT length; this keeps each chunk's CRC pass short.
constexpr std::size_t IDAT_BYTES = std::size_t{1} << 20U;
constexpr std::size_t MAX_SIDE = 0x7FFFFFFF;

constexpr std::uint8_t FILTER_NONE = 0;
constexpr std::uint8_t FILTER_UP = 2;

void append_big_endian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFFU));
    }
}

void append_chunk(std::string& png, std::string_view type, std::string_view data) {
    append_big_endian(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t typed_at = png.size();
    png.append(type);
    png.append(data);
    const std::uint32_t crc = libdeflate_crc32(0, png.data() + typed_at, png.size() - typed_at);
    append_big_endian(png, crc);
}

std::string text_chunk_data(const PngText& text) {
    if (text.keyword.empty() || text.keyword.size() > 79 ||
        text.keyword.find('\0') != std::string::npos || text.text.find('\0') != std::string::npos) {
        throw std::invalid_argument(
            "a PNG text chunk needs a keyword of 1 to 79 characters and "
            "no zero bytes, got '" +
            text.keyword + "'");
    }
    std::string data = text.keyword;
    data.push_back('\0');
    if (!text.compressed) {
        return data + text.text;
    }
    data.push_back('\0');  // compression method: zlib
    const auto bytes =
        std::span(reinterpret_cast<const std::uint8_t*>(text.text.data()), text.text.size());
    const DeflatedPiece piece = deflate_piece(bytes, true, TEXT_LEVEL);
    return data + zlib_stream(std::span(&piece, 1));
}

/// One worker's memory, in a single block of grid memory: a band's rows painted with the row
/// above, the filtered band, and room for its compressed bytes. Several separate buffers of half
/// a megabyte would each cost a page fault per 4 KiB the first time they are filled; one block
/// comes in huge pages, and is kept for the next image of the size.
class BandScratch {
public:
    BandScratch(std::size_t stride, std::size_t band_rows, std::size_t room)
        : stride_(stride),
          memory_((band_rows + 1) * stride + band_rows * (stride + 1) + room),
          pixels_(memory_.data()),
          filtered_(pixels_ + (band_rows + 1) * stride),
          room_(filtered_ + band_rows * (stride + 1), room) {}
    BandScratch(const BandScratch&) = delete;
    BandScratch& operator=(const BandScratch&) = delete;

    /// Paints rows [first, first + rows) and filters them: a filter byte and the row's bytes
    /// each. The result stays valid until the next call.
    std::span<const std::uint8_t> filtered_band(const RowPainter& paint, std::size_t first,
                                                std::size_t rows) {
        // The "up" filter needs the row above the band, which another band paints: it is
        // painted again here, so that bands never wait for each other.
        const std::size_t above = first > 0 ? 1 : 0;
        paint(first - above, rows + above, pixels_);
        for (std::size_t r = 0; r < rows; ++r) {
            const std::uint8_t* row = pixels_ + (r + above) * stride_;
            std::uint8_t* out = filtered_ + r * (stride_ + 1);
            if (r + above == 0) {
                out[0] = FILTER_NONE;
                std::copy(row, row + stride_, out + 1);
                continue;
            }
            out[0] = FILTER_UP;
            const std::uint8_t* up = row - stride_;
            for (std::size_t i = 0; i < stride_; ++i) {
                out[1 + i] = static_cast<std::uint8_t>(row[i] - up[i]);
            }
        }
        return {filtered_, rows * (stride_ + 1)};
    }

    std::span<std::uint8_t> room() { return room_; }

private:
    std::size_t stride_;
    AlignedBytes memory_;
    std::uint8_t* pixels_;
    std::uint8_t* filtered_;
    std::span<std::uint8_t> room_;
};

}  // namespace

std::string encode_png(std::size_t width, std::size_t height, const RowPainter& paint,
                       const std::vector<PngText>& texts,
                       std::optional<std::uint32_t> pixels_per_metre) {
    if (width == 0 || height == 0 || width > MAX_SIDE || height > MAX_SIDE) {
        throw std::invalid_argument("a PNG image needs 1 to 2147483647 pixels a side, got " +
                                    std::to_string(width) + " x " + std::to_string(height));
    }
    // The text is checked and compressed first: a bad keyword stops the encoder before the pixels.
    std::vector<std::pair<std::string_view, std::string>> text_chunks;
    for (const PngText& text : texts) {
        text_chunks.emplace_back(text.compressed ? "zTXt" : "tEXt", text_chunk_data(text));
    }

    const std::size_t stride = 3 * width;
    const std::size_t band_rows = std::max<std::size_t>(1, BAND_BYTES / (stride + 1));
    const std::size_t bands = (height + band_rows - 1) / band_rows;

    std::vector<DeflatedPiece> pieces(bands);
    std::atomic<std::size_t> next_band{0};
    // Bands are taken one at a time rather than split up front, so that a core slowed by other
    // work takes fewer of them.
    parallel_slices(std::min(bands, worker_count()), 1, [&](std::size_t, std::size_t, std::size_t) {
        PieceCompressor compressor(PIXEL_LEVEL);
        BandScratch scratch(stride, band_rows, compressor.bound(band_rows * (stride + 1)));
        for (std::size_t band = next_band++; band < bands; band = next_band++) {
            const std::size_t first = band * band_rows;
            const std::size_t rows = std::min(band_rows, height - first);
            pieces[band] = compressor.compress(scratch.filtered_band(paint, first, rows),
                                               band + 1 == bands, scratch.room());
        }
    });
    const std::string pixel_stream = zlib_stream(pieces);
    pieces.clear();

    std::string png("\x89PNG\r\n\x1A\n", 8);
    std::string header;
    append_big_endian(header, static_cast<std::uint32_t>(width));
    append_big_endian(header, static_cast<std::uint32_t>(height));
    // 8 bits a channel, colour type 2 (RGB), deflate, adaptive filtering, no interlace.
    header.append("\x08\x02\x00\x00\x00", 5);
    append_chunk(png, "IHDR", header);
    if (pixels_per_metre) {
        std::string resolution;
        append_big_endian(resolution, *pixels_per_metre);
        append_big_endian(resolution, *pixels_per_metre);
        resolution.push_back('\x01');  // the unit is the metre
        append_chunk(png, "pHYs", resolution);
    }
    for (const auto& [type, data] : text_chunks) {
        append_chunk(png, type, data);
    }
    png.reserve(png.size() + pixel_stream.size() + (pixel_stream.size() / IDAT_BYTES + 1) * 12 +
                12);
    for (std::size_t at = 0; at < pixel_stream.size(); at += IDAT_BYTES) {
        append_chunk(png, "IDAT", std::string_view(pixel_stream).substr(at, IDAT_BYTES));
    }
    append_chunk(png, "IEND", {});
    return png;
}

}  // namespace tessvane
