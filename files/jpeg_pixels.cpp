// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpeg_pixels.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <vector>

// After <cstddef> and <cstdio>: jpeglib.h needs size_t and FILE declared.
#include <jpeglib.h>

namespace tessvane {

namespace {

/// libjpeg reports errors by calling error_exit, which must not return: it jumps back to the
/// decoding function's setjmp. Warnings are counted: any of them means pixels made up.
struct ErrorManager {
    jpeg_error_mgr manager;
    std::jmp_buf back;
    int warnings = 0;
};

[[noreturn]] void jump_back(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->back, 1);
}

void count_warning(j_common_ptr info, int level) {
    if (level < 0) {
        ++reinterpret_cast<ErrorManager*>(info->err)->warnings;
    }
}

void say_nothing(j_common_ptr) {}

/// Destroys the decompressor however decode() leaves (nothing before it was created).
struct Decompressor {
    jpeg_decompress_struct info{};
    ~Decompressor() { jpeg_destroy_decompress(&info); }
};

/// The decoding proper, between the setjmp and libjpeg's calls; it holds no object that a jump
/// back would skip the destruction of (`pixels` is sized before and outlives the jump).
bool decode(Decompressor& jpeg, ErrorManager& errors, std::string_view content,
            std::size_t long_side, std::size_t most_pixels, PhotoPixels& pixels) {
    jpeg_decompress_struct& info = jpeg.info;
    if (setjmp(errors.back) != 0) {
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(content.data()),
                 static_cast<unsigned long>(content.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        return false;
    }
    if (info.jpeg_color_space != JCS_GRAYSCALE && info.jpeg_color_space != JCS_YCbCr &&
        info.jpeg_color_space != JCS_RGB) {
        return false;
    }
    info.out_color_space = JCS_RGB;
    const std::size_t width = info.image_width;
    const std::size_t height = info.image_height;
    for (const unsigned denominator : {8U, 4U, 2U}) {
        const std::size_t scaled = (std::max(width, height) + denominator - 1) / denominator;
        if (scaled >= long_side) {
            info.scale_num = 1;
            info.scale_denom = denominator;
            break;
        }
    }
    jpeg_calc_output_dimensions(&info);
    const std::size_t out_width = info.output_width;
    const std::size_t out_height = info.output_height;
    if (out_width == 0 || out_height == 0 || out_width > most_pixels / out_height ||
        info.output_components != 3) {
        return false;
    }
    pixels.width = out_width;
    pixels.height = out_height;
    pixels.rgb.resize(out_width * out_height * 3);
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.rgb.data() + std::size_t{info.output_scanline} * out_width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return errors.warnings == 0;
}

}  // namespace

bool jpeg_is_whole(std::string_view content) {
    const auto last_scan = content.rfind("\xFF\xDA");
    return last_scan != std::string_view::npos &&
           content.find("\xFF\xD9", last_scan + 2) != std::string_view::npos;
}

std::optional<PhotoPixels> jpeg_pixels(std::string_view content, std::size_t long_side,
                                       std::size_t most_pixels) {
    if (content.substr(0, 3) != "\xFF\xD8\xFF" || !jpeg_is_whole(content)) {
        return std::nullopt;
    }
    ErrorManager errors;
    Decompressor jpeg;
    jpeg.info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jump_back;
    errors.manager.emit_message = count_warning;
    errors.manager.output_message = say_nothing;
    PhotoPixels pixels;
    if (!decode(jpeg, errors, content, long_side, most_pixels, pixels)) {
        return std::nullopt;
    }
    return pixels;
}

}  // namespace tessvane
