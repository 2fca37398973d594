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
#include "zlib_stream.hpp"

namespace tessvane {

namespace {

/// Filtered bytes per band: small enough that the bands of both cores fit in a cache's worth of
/// memory and balance across the cores, large enough that restarting the compressor's window at
/// every band costs under 1 % of the file.
constexpr std::size_t BAND_BYTES = std::size_t{1} << 19U;
/// Pixels per band of an indexed image, whose packed rows are small: painting, not compressing,
/// is most of a band's work there, and bands of many rows would leave too few to share out.
constexpr std::size_t INDEXED_BAND_PIXELS = std::size_t{1} << 18U;
/// Compression level: the images are large areas of a few colours, where levels above this buy
/// almost nothing and the fast levels cost more (their match finder handles long runs poorly).
constexpr int PIXEL_LEVEL = 6;
constexpr int TEXT_LEVEL = 9;
/// Readers handle any IDAT length; this keeps each chunk's CRC pass short.
constexpr std::size_t IDAT_BYTES = std::size_t{1} << 20U;
/// PNG's largest number in a header or a resolution.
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

/// PNG's rule for keywords: 1 to 79 printable Latin-1 characters, without a space at either end
/// or two in a row.
bool allowed_keyword(std::string_view keyword) {
    if (keyword.empty() || keyword.size() > 79 || keyword.front() == ' ' || keyword.back() == ' ' ||
        keyword.find("  ") != std::string_view::npos) {
        return false;
    }
    return std::all_of(keyword.begin(), keyword.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte >= 32 && byte <= 126) || byte >= 161;
    });
}

std::string text_chunk_data(const PngText& text) {
    if (!allowed_keyword(text.keyword)) {
        throw std::invalid_argument(
            "a PNG text chunk needs a keyword of 1 to 79 printable Latin-1 characters without "
            "leading, trailing or double spaces, got '" +
            text.keyword + "'");
    }
    if (text.text.find('\0') != std::string::npos) {
        throw std::invalid_argument("the text of the PNG text chunk '" + text.keyword +
                                    "' holds a zero byte");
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

/// One worker's memory, in a single block of grid memory: a band's rows (packed as the file
/// stores them) with the row above, the filtered band, and room for its compressed bytes. Several
/// separate buffers of half a megabyte would each cost a page fault per 4 KiB the first time they
/// are filled; one block comes in huge pages, and is kept for the next image of the size.
class BandScratch {
public:
    BandScratch(const GridMemory& memory, std::size_t stride, std::size_t band_rows,
                std::size_t room)
        : stride_(stride),
          memory_((band_rows + 1) * stride + band_rows * (stride + 1) + room,
                  AlignedAllocator<std::uint8_t>(memory)),
          pixels_(memory_.data()),
          filtered_(pixels_ + (band_rows + 1) * stride),
          room_(filtered_ + band_rows * (stride + 1), room) {}
    BandScratch(const BandScratch&) = delete;
    BandScratch& operator=(const BandScratch&) = delete;

    /// Has `rows(first, count, out)` fill rows [first, first + rows) and filters them: a filter
    /// byte and the row's bytes each. The result stays valid until the next call.
    template <typename Rows>
    std::span<const std::uint8_t> filtered_band(Rows& fill, std::size_t first, std::size_t rows) {
        // The "up" filter needs the row above the band, which another band paints: it is
        // painted again here, so that bands never wait for each other.
        const std::size_t above = first > 0 ? 1 : 0;
        fill(first - above, rows + above, pixels_);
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

/// The zlib stream of an image's filtered rows, `stride` bytes each. `make_rows()` is called once
/// by each worker for an object whose call (first, count, out) writes rows [first, first + count)
/// to `out`; each worker has its own, so that it can keep scratch memory of its own.
template <typename MakeRows>
std::string compressed_rows(RenderContext& context, std::size_t height, std::size_t stride,
                            std::size_t most_band_rows, const MakeRows& make_rows) {
    const std::size_t band_rows =
        std::max<std::size_t>(1, std::min(most_band_rows, BAND_BYTES / (stride + 1)));
    const std::size_t bands = (height + band_rows - 1) / band_rows;

    std::vector<DeflatedPiece> pieces(bands);
    std::atomic<std::size_t> next_band{0};
    // Bands are taken one at a time rather than split up front, so that a core slowed by other
    // work takes fewer of them.
    WorkerPool& workers = context.workers();
    workers.slices(std::min(bands, workers.size()), 1, [&](std::size_t, std::size_t, std::size_t) {
        PieceCompressor compressor(PIXEL_LEVEL);
        BandScratch scratch(context.memory(), stride, band_rows,
                            compressor.bound(band_rows * (stride + 1)));
        auto rows_of = make_rows(band_rows + 1);
        for (std::size_t band = next_band++; band < bands; band = next_band++) {
            const std::size_t first = band * band_rows;
            const std::size_t rows = std::min(band_rows, height - first);
            pieces[band] = compressor.compress(scratch.filtered_band(rows_of, first, rows),
                                               band + 1 == bands, scratch.room());
        }
    });
    return zlib_stream(pieces);
}

/// Checks what the header and the resolution chunk will hold: PNG's numbers stop at 2^31 - 1.
void check_image_size(std::size_t width, std::size_t height,
                      std::optional<std::uint32_t> pixels_per_metre) {
    if (width == 0 || height == 0 || width > MAX_SIDE || height > MAX_SIDE) {
        throw std::invalid_argument("a PNG image needs 1 to 2147483647 pixels a side, got " +
                                    std::to_string(width) + " x " + std::to_string(height));
    }
    if (pixels_per_metre && *pixels_per_metre > MAX_SIDE) {
        throw std::invalid_argument(
            "a PNG resolution needs at most 2147483647 pixels per metre, "
            "got " +
            std::to_string(*pixels_per_metre));
    }
}

/// The text chunks, checked and compressed: a bad keyword stops the encoder before the pixels.
std::vector<std::pair<std::string_view, std::string>> text_chunks_of(
    const std::vector<PngText>& texts) {
    std::vector<std::pair<std::string_view, std::string>> chunks;
    for (const PngText& text : texts) {
        chunks.emplace_back(text.compressed ? "zTXt" : "tEXt", text_chunk_data(text));
    }
    return chunks;
}

/// The whole file around a compressed pixel stream: `header_tail` holds the IHDR bytes after the
/// size (depth, colour type, methods), `palette` the PLTE chunk's data or nothing.
std::string png_file(std::size_t width, std::size_t height, std::string_view header_tail,
                     std::string_view palette,
                     const std::vector<std::pair<std::string_view, std::string>>& text_chunks,
                     std::optional<std::uint32_t> pixels_per_metre,
                     const std::string& pixel_stream) {
    std::string png("\x89PNG\r\n\x1A\n", 8);
    std::string header;
    append_big_endian(header, static_cast<std::uint32_t>(width));
    append_big_endian(header, static_cast<std::uint32_t>(height));
    header.append(header_tail);
    append_chunk(png, "IHDR", header);
    if (!palette.empty()) {
        append_chunk(png, "PLTE", palette);
    }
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

/// The fewest bits a pixel that tell `entries` palette entries apart, among those PNG allows.
int bit_depth_for(std::size_t entries) {
    for (const int depth : {1, 2, 4}) {
        if (entries <= (std::size_t{1} << static_cast<unsigned>(depth))) {
            return depth;
        }
    }
    return 8;
}

/// Packs one row of indices, DEPTH bits each, the first pixel in the high bits of the first
/// byte and the last byte padded with zeros, as PNG stores them. Returns the highest index seen.
template <unsigned DEPTH>
std::uint8_t pack_row(const std::uint8_t* indices, std::size_t width, std::uint8_t* out) {
    constexpr unsigned PER_BYTE = 8 / DEPTH;
    constexpr unsigned MASK = (1U << DEPTH) - 1;
    unsigned highest = 0;
    const std::size_t whole = width / PER_BYTE;
    for (std::size_t b = 0; b < whole; ++b) {
        unsigned byte = 0;
        for (unsigned k = 0; k < PER_BYTE; ++k) {
            const unsigned index = indices[b * PER_BYTE + k];
            highest = std::max(highest, index);
            byte = (byte << DEPTH) | (index & MASK);
        }
        out[b] = static_cast<std::uint8_t>(byte);
    }
    if (whole * PER_BYTE < width) {
        unsigned byte = 0;
        for (unsigned k = 0; k < PER_BYTE; ++k) {
            const std::size_t i = whole * PER_BYTE + k;
            const unsigned index = i < width ? indices[i] : 0;
            highest = std::max(highest, index);
            byte = (byte << DEPTH) | (index & MASK);
        }
        out[whole] = static_cast<std::uint8_t>(byte);
    }
    return static_cast<std::uint8_t>(highest);
}

/// One worker's rows of an indexed image: painted as indices into its own buffer, then packed.
class IndexRows {
public:
    /// `highest` is raised to the highest index packed.
    IndexRows(const GridMemory& memory, const IndexPainter& paint, std::size_t width, int depth,
              std::size_t most_rows, std::atomic<unsigned>& highest)
        : paint_(paint),
          width_(width),
          depth_(depth),
          indices_(depth == 8 ? 0 : width * most_rows, AlignedAllocator<std::uint8_t>(memory)),
          highest_(highest) {}

    void operator()(std::size_t first, std::size_t count, std::uint8_t* out) {
        unsigned band_highest = 0;
        if (depth_ == 8) {
            paint_(first, count, out);
            band_highest = *std::max_element(out, out + count * width_);
        } else {
            band_highest = packed(first, count, out);
        }
        unsigned seen = highest_.load();
        while (band_highest > seen && !highest_.compare_exchange_weak(seen, band_highest)) {
        }
    }

private:
    unsigned packed(std::size_t first, std::size_t count, std::uint8_t* out) {
        paint_(first, count, indices_.data());
        unsigned band_highest = 0;
        const std::size_t stride = (width_ * static_cast<std::size_t>(depth_) + 7) / 8;
        for (std::size_t r = 0; r < count; ++r) {
            const std::uint8_t* row = indices_.data() + r * width_;
            std::uint8_t* into = out + r * stride;
            const std::uint8_t highest = depth_ == 1   ? pack_row<1>(row, width_, into)
                                         : depth_ == 2 ? pack_row<2>(row, width_, into)
                                                       : pack_row<4>(row, width_, into);
            band_highest = std::max<unsigned>(band_highest, highest);
        }
        return band_highest;
    }

    const IndexPainter& paint_;
    std::size_t width_;
    int depth_;
    AlignedBytes indices_;
    std::atomic<unsigned>& highest_;
};

}  // namespace

std::string encode_png(std::size_t width, std::size_t height, const RowPainter& paint,
                       const std::vector<PngText>& texts,
                       std::optional<std::uint32_t> pixels_per_metre) {
    RenderContext context;
    return encode_png(context, width, height, paint, texts, pixels_per_metre);
}

std::string encode_png(RenderContext& context, std::size_t width, std::size_t height,
                       const RowPainter& paint, const std::vector<PngText>& texts,
                       std::optional<std::uint32_t> pixels_per_metre) {
    check_image_size(width, height, pixels_per_metre);
    const auto text_chunks = text_chunks_of(texts);
    const std::string pixel_stream =
        compressed_rows(context, height, 3 * width, height, [&](std::size_t) {
            return [&paint](std::size_t first, std::size_t count, std::uint8_t* out) {
                paint(first, count, out);
            };
        });
    // 8 bits a channel, colour type 2 (RGB), deflate, adaptive filtering, no interlace.
    return png_file(width, height, std::string_view("\x08\x02\x00\x00\x00", 5), {}, text_chunks,
                    pixels_per_metre, pixel_stream);
}

std::string encode_indexed_png(RenderContext& context, std::size_t width, std::size_t height,
                               const std::vector<Color>& colors, Color rest,
                               const IndexPainter& paint, const std::vector<PngText>& texts,
                               std::optional<std::uint32_t> pixels_per_metre) {
    check_image_size(width, height, pixels_per_metre);
    if (colors.empty() || colors.size() > 256) {
        throw std::invalid_argument("an indexed PNG needs 1 to 256 colours, got " +
                                    std::to_string(colors.size()));
    }
    const auto text_chunks = text_chunks_of(texts);
    std::vector<Color> entries = colors;
    for (;;) {
        const int depth = bit_depth_for(entries.size());
        const std::size_t stride = (width * static_cast<std::size_t>(depth) + 7) / 8;
        std::atomic<unsigned> highest{0};
        const auto make_rows = [&](std::size_t most_rows) {
            return IndexRows(context.memory(), paint, width, depth, most_rows, highest);
        };
        std::string pixel_stream =
            compressed_rows(context, height, stride,
                            std::max<std::size_t>(1, INDEXED_BAND_PIXELS / width), make_rows);
        if (highest.load() >= entries.size()) {
            if (highest.load() > colors.size() || entries.size() > colors.size()) {
                throw std::invalid_argument("an index of " + std::to_string(highest.load()) +
                                            " lies beyond a palette of " +
                                            std::to_string(colors.size()) + " colours");
            }
            if (colors.size() == 256) {
                throw std::invalid_argument(
                    "an indexed PNG holds at most 256 colours; the image needs 257");
            }
            // Pixels without a colour turned up: once more with an entry for them.
            entries.push_back(rest);
            continue;
        }
        std::string palette;
        for (const Color color : entries) {
            palette.push_back(static_cast<char>(color.red));
            palette.push_back(static_cast<char>(color.green));
            palette.push_back(static_cast<char>(color.blue));
        }
        // Colour type 3 (indexed), deflate, adaptive filtering, no interlace.
        const char header_tail[] = {static_cast<char>(depth), 3, 0, 0, 0};
        return png_file(width, height, std::string_view(header_tail, 5), palette, text_chunks,
                        pixels_per_metre, pixel_stream);
    }
}

void append_png_chunk(std::string& png, std::string_view type, std::string_view data) {
    append_chunk(png, type, data);
}

}  // namespace tessvane
