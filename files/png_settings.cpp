// SPDX-License-Identifier: GPL-3.0-or-later
#include "png_settings.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "file_error.hpp"
#include "no_settings_error.hpp"
#include "image_file.hpp"
#include "input_file.hpp"
#include "settings_file.hpp"

namespace tessvane {

namespace {

/// PNG limits chunk lengths to 2^31 - 1.
constexpr std::uint32_t MAX_CHUNK_LENGTH = 0x7FFFFFFFU;
/// A keyword has 1 to 79 Latin-1 characters, then a zero byte.
constexpr std::size_t MAX_KEYWORD_BYTES = 80;
/// What a file reader reads at once: many chunks' headers, so that a file of tiny chunks does not
/// cost a system call each.
constexpr std::size_t FILE_WINDOW = std::size_t{64} << 10;

std::uint32_t big_endian(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

std::string latin1_as_utf8(std::string_view text) {
    std::string utf8;
    utf8.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8.push_back(c);
        } else {
            utf8.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return utf8;
}

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* decompressor) const {
        libdeflate_free_decompressor(decompressor);
    }
};

class PresetChunkReader {
public:
    PresetChunkReader(const ByteReader& read, std::string_view source)
        : read_(read), source_(source) {}

    std::string text() {
        if (read_(0, PNG_SIGNATURE.size()) != PNG_SIGNATURE) {
            no_png("it does not start with the PNG signature");
        }
        std::uint64_t at = PNG_SIGNATURE.size();
        for (bool first = true;; first = false) {
            const std::string header = read_(at, 8);
            if (header.size() < 8) {
                cut_short();
            }
            const std::uint32_t length = big_endian(header, 0);
            const std::string type = header.substr(4);
            if (length > MAX_CHUNK_LENGTH) {
                no_png("the chunk at byte " + std::to_string(at) + " claims " +
                       std::to_string(length) + " bytes, more than PNG allows");
            }
            if (first && (type != "IHDR" || length != 13)) {
                no_png("it does not start with an image header (IHDR)");
            }
            if (type == "IEND") {
                break;
            }
            if (type == "tEXt" || type == "zTXt" || type == "iTXt") {
                text_chunk(at, type, length);
            }
            at += std::uint64_t{12} + length;
        }
        if (!found_) {
            constexpr const char* NONE = "the image carries no Tessvane settings";
            throw NoSettingsError("cannot load settings from '" + std::string(source_) +
                                      "': " + NONE + " (only PNG images exported by Tessvane do)",
                                  NONE);
        }
        return *found_;
    }

private:
    [[noreturn]] void no_png(const std::string& reason) const {
        throw FileError("cannot read '" + std::string(source_) + "' as a PNG image: " + reason);
    }

    [[noreturn]] void cut_short() const {
        no_png("it is cut short (it ends before its end-of-image chunk)");
    }

    [[noreturn]] void no_settings(const std::string& reason) const {
        throw PresetError("cannot load settings from '" + std::string(source_) + "': " + reason);
    }

    [[noreturn]] void too_large() const {
        no_settings("its Tessvane settings are larger than " + size_text(MAX_PRESET_FILE_BYTES) +
                    ", more than any preset holds");
    }

    /// Reads the chunk at `at` when it holds the settings.
    void text_chunk(std::uint64_t at, const std::string& type, std::uint32_t length) {
        const std::string start = read_(at + 8, std::min<std::size_t>(length, MAX_KEYWORD_BYTES));
        if (start.find('\0') == std::string::npos ||
            std::string_view(start).substr(0, start.find('\0')) != PRESET_KEY) {
            return;
        }
        // The keyword, the other fields of zTXt and iTXt and the framing of deflate's stored
        // blocks (5 bytes in 65535) take a few kilobytes beside the text at most: a chunk longer
        // than that whose text must pass the bound is refused unread.
        if (length > budget_ + budget_ / 8192 + 4096) {
            too_large();
        }
        const std::string chunk = read_(at + 4, std::size_t{length} + 8);
        if (chunk.size() < std::size_t{length} + 8) {
            cut_short();
        }
        const std::uint32_t stored = big_endian(chunk, length + 4);
        if (libdeflate_crc32(0, chunk.data(), length + 4) != stored) {
            no_settings("its Tessvane settings are damaged (the checksum of their chunk at byte " +
                        std::to_string(at) + " does not match)");
        }
        std::string_view data = std::string_view(chunk).substr(4, length);
        data.remove_prefix(PRESET_KEY.size() + 1);
        std::string text = type == "tEXt"   ? latin1_as_utf8(data)
                           : type == "zTXt" ? latin1_as_utf8(compressed_text(data))
                                            : international_text(data);
        if (text.size() > budget_) {
            too_large();
        }
        budget_ -= text.size();
        if (found_ && *found_ != text) {
            no_settings(
                "it holds two different Tessvane settings, and which of them is meant cannot be "
                "told");
        }
        found_ = std::move(text);
    }

    /// zTXt after the keyword: the method byte (0, zlib), then the stream.
    std::string compressed_text(std::string_view data) {
        if (data.empty() || data[0] != '\0') {
            no_settings("its Tessvane settings are compressed in a way PNG does not define");
        }
        return inflated(data.substr(1));
    }

    /// iTXt after the keyword: the compression flag and method, the language tag and the
    /// translated keyword (each ending in a zero byte), then the UTF-8 text.
    std::string international_text(std::string_view data) {
        if (data.size() < 2) {
            no_settings("its Tessvane settings chunk is cut short");
        }
        const bool compressed = data[0] != '\0';
        if (compressed && data[1] != '\0') {
            no_settings("its Tessvane settings are compressed in a way PNG does not define");
        }
        data.remove_prefix(2);
        for (int field = 0; field < 2; ++field) {
            const auto end = data.find('\0');
            if (end == std::string_view::npos) {
                no_settings("its Tessvane settings chunk is cut short");
            }
            data.remove_prefix(end + 1);
        }
        return compressed ? inflated(data) : std::string(data);
    }

    /// The zlib stream's content, at most budget_ bytes of it: the room doubles until the text
    /// fits or passes the bound.
    std::string inflated(std::string_view stream) {
        const std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(
            libdeflate_alloc_decompressor());
        if (!decompressor) {
            throw std::bad_alloc();
        }
        std::size_t room = std::min<std::size_t>(budget_ + 1, stream.size() * 4 + 4096);
        for (;;) {
            std::string text(room, '\0');
            std::size_t size = 0;
            const libdeflate_result result = libdeflate_zlib_decompress(
                decompressor.get(), stream.data(), stream.size(), text.data(), text.size(), &size);
            if (result == LIBDEFLATE_SUCCESS) {
                text.resize(size);
                return text;
            }
            if (result != LIBDEFLATE_INSUFFICIENT_SPACE) {
                no_settings(
                    "its Tessvane settings are damaged (their compressed text cannot be "
                    "inflated)");
            }
            if (room > budget_) {
                too_large();
            }
            room = std::min(budget_ + 1, room * 2);
        }
    }

    const ByteReader& read_;
    std::string_view source_;
    std::optional<std::string> found_;
    /// What the settings texts read so far leave of the bound.
    std::size_t budget_ = MAX_PRESET_FILE_BYTES;
};

}  // namespace

std::string png_preset_text(const ByteReader& read, std::string_view source) {
    return PresetChunkReader(read, source).text();
}

std::string png_preset_text(std::string_view png, std::string_view source) {
    return png_preset_text(
        [png](std::uint64_t offset, std::size_t count) {
            return offset >= png.size() ? std::string() : std::string(png.substr(offset, count));
        },
        source);
}

std::string png_preset_text(const InputFile& file, std::string_view source) {
    // Headers come from a window read ahead; the few large reads (a settings chunk) go straight
    // to the file.
    std::string window;
    std::uint64_t window_at = 0;
    return png_preset_text(
        [&](std::uint64_t offset, std::size_t count) {
            if (count > FILE_WINDOW) {
                return file.read_at(offset, count);
            }
            if (offset < window_at || offset + count > window_at + window.size()) {
                window = file.read_at(offset, FILE_WINDOW);
                window_at = offset;
            }
            const std::uint64_t skip = offset - window_at;
            return skip >= window.size() ? std::string() : window.substr(skip, count);
        },
        source);
}

}  // namespace tessvane
