// SPDX-License-Identifier: GPL-3.0-or-later
#include "png_decoder.hpp"

#include <png.h>

#include <cstring>
#include <new>

namespace tessvane {

namespace {

/// What libpng's callbacks reach: the file, and the result filled as it is read.
struct Reading {
    std::string_view png;
    std::size_t at = 0;
    DecodedPng decoded;
    /// Where each row goes; here rather than in read_png's frame, which a jump leaves without
    /// running destructors.
    std::vector<png_bytep> rows;
};

void read_bytes(png_structp png, png_bytep out, std::size_t count) {
    auto& reading = *static_cast<Reading*>(png_get_io_ptr(png));
    if (reading.png.size() - reading.at < count) {
        png_error(png, "the file is cut short");
    }
    std::memcpy(out, reading.png.data() + reading.at, count);
    reading.at += count;
}

void on_error(png_structp png, png_const_charp message) {
    static_cast<Reading*>(png_get_error_ptr(png))->decoded.trouble = message;
    png_longjmp(png, 1);
}

void on_warning(png_structp png, png_const_charp message) {
    auto& trouble = static_cast<Reading*>(png_get_error_ptr(png))->decoded.trouble;
    trouble += (trouble.empty() ? "warning: " : "; warning: ") + std::string(message);
}

void add_texts(png_structp png, png_infop info, DecodedPng& decoded) {
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(png, info, &texts, &count);
    for (int i = 0; i < count; ++i) {
        decoded.texts.push_back({texts[i].key, std::string(texts[i].text, texts[i].text_length),
                                 texts[i].compression == PNG_TEXT_COMPRESSION_zTXt});
    }
}

/// Reads the whole file into `reading.decoded`. libpng reports errors by a long jump back to
/// here: no object with a destructor lives in the frames it jumps over, and what was read is kept
/// in `reading`, which outlives the jump.
void read_png(Reading& reading, png_structp png, png_infop info, png_infop end) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return;
    }
    png_set_read_fn(png, &reading, read_bytes);
    png_set_benign_errors(png, 0);
    png_read_info(png, info);

    DecodedPng& decoded = reading.decoded;
    int interlace = 0;
    png_get_IHDR(png, info, &decoded.width, &decoded.height, &decoded.bit_depth,
                 &decoded.color_type, &interlace, nullptr, nullptr);
    decoded.interlaced = interlace != PNG_INTERLACE_NONE;
    decoded.transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_PLTE(png, info, &palette, &entries) != 0) {
        for (int i = 0; i < entries; ++i) {
            decoded.palette.push_back({palette[i].red, palette[i].green, palette[i].blue});
        }
    }
    png_uint_32 x = 0;
    png_uint_32 y = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &x, &y, &unit) != 0) {
        decoded.per_unit_x = x;
        decoded.per_unit_y = y;
        decoded.unit_is_metre = unit == PNG_RESOLUTION_METER;
    }
    add_texts(png, info, decoded);

    if (decoded.bit_depth < 8) {
        png_set_packing(png);
    }
    png_read_update_info(png, info);
    const std::size_t stride = png_get_rowbytes(png, info);
    decoded.samples.resize(stride * decoded.height);
    reading.rows.resize(decoded.height);
    for (std::size_t r = 0; r < reading.rows.size(); ++r) {
        reading.rows[r] = decoded.samples.data() + r * stride;
    }
    png_read_image(png, reading.rows.data());
    png_read_end(png, end);
    add_texts(png, end, decoded);
}

}  // namespace

DecodedPng decode_png(std::string_view png) {
    Reading reading{png, 0, {}, {}};
    png_structp reader =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, on_error, on_warning);
    png_infop info = reader != nullptr ? png_create_info_struct(reader) : nullptr;
    png_infop end = info != nullptr ? png_create_info_struct(reader) : nullptr;
    if (end == nullptr) {
        png_destroy_read_struct(&reader, &info, nullptr);
        throw std::bad_alloc();
    }
    read_png(reading, reader, info, end);
    png_destroy_read_struct(&reader, &info, &end);
    return std::move(reading.decoded);
}

}  // namespace tessvane
