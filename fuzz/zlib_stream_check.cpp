// SPDX-License-Identifier: GPL-3.0-or-later
#include "zlib_stream_check.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "input_fault.hpp"
#include "zlib_stream.hpp"

namespace tessvane {

namespace {

/// Deflate's most output per input byte is about 1,032; this bounds what an input of the
/// fuzzer's default length can inflate to, with room to spare.
constexpr std::size_t MAX_INFLATED = std::size_t{64} << 20;

struct Inflated {
    /// Whether zlib reached the end of the stream.
    bool ended = false;
    /// Input bytes zlib took up to there.
    std::size_t consumed = 0;
    std::string data;
    /// zlib's reason when it did not end.
    std::string message;
};

/// Inflates with zlib: raw deflate blocks for `window_bits` -15, a zlib stream for 15.
Inflated inflate_with_zlib(std::string_view input, int window_bits) {
    z_stream stream{};
    if (inflateInit2(&stream, window_bits) != Z_OK) {
        throw std::bad_alloc();
    }
    // zlib's interface takes non-const input it never writes.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    Inflated result;
    std::array<char, 1 << 16> out{};
    int status = Z_OK;
    while (status == Z_OK && result.data.size() <= MAX_INFLATED) {
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        status = inflate(&stream, Z_NO_FLUSH);
        result.data.append(out.data(), out.size() - stream.avail_out);
    }
    result.ended = status == Z_STREAM_END;
    result.consumed = input.size() - stream.avail_in;
    result.message = status == Z_BUF_ERROR   ? "the input ends in the middle of a block"
                     : stream.msg != nullptr ? stream.msg
                                             : "zlib status " + std::to_string(status);
    inflateEnd(&stream);
    return result;
}

/// find_final_block's answer, or its refusal's message; anything else it throws escapes.
struct Walk {
    bool found = false;
    FinalBlock block;
    std::string refusal;
};

Walk walk(std::string_view blocks) {
    Walk result;
    try {
        result.block = find_final_block(blocks);
        result.found = true;
    } catch (const std::invalid_argument& error) {
        result.refusal = error.what();
        require(!result.refusal.empty(), "find_final_block refused without a message");
    }
    return result;
}

/// zlib's reasons for refusing what the walker does not look at: which codes a block's lengths
/// make (too many or too few for a whole code) and where its distances point.
bool beyond_the_walk(const std::string& zlib_message) {
    constexpr std::array<std::string_view, 5> REASONS = {
        "invalid code lengths set", "invalid literal/lengths set", "invalid distances set",
        "invalid distance too far back", "invalid code -- missing end-of-block"};
    return std::find(REASONS.begin(), REASONS.end(), zlib_message) != REASONS.end();
}

void check_walk(std::string_view blocks) {
    const Inflated inflated = inflate_with_zlib(blocks, -15);
    if (inflated.data.size() > MAX_INFLATED) {
        return;
    }
    const Walk found = walk(blocks);
    if (inflated.ended) {
        require(found.found, "zlib inflates the blocks to their end, but find_final_block says: " +
                                 found.refusal);
        const std::size_t end_byte = (found.block.end_bit + 7) / 8;
        require(end_byte == inflated.consumed,
                "find_final_block ends the blocks at bit " + std::to_string(found.block.end_bit) +
                    ", zlib after byte " + std::to_string(inflated.consumed));
    } else if (found.found) {
        require(beyond_the_walk(inflated.message),
                "find_final_block accepts blocks that zlib refuses: " + inflated.message);
    }
    if (!found.found) {
        return;
    }
    require(found.block.header_bit < found.block.end_bit,
            "the final block starts at bit " + std::to_string(found.block.header_bit) +
                " and ends at bit " + std::to_string(found.block.end_bit));
    const std::size_t end_byte = (found.block.end_bit + 7) / 8;
    require(end_byte <= blocks.size(), "find_final_block ends the blocks past their end");
    const Walk cut = walk(blocks.substr(0, end_byte));
    require(cut.found && cut.block.header_bit == found.block.header_bit &&
                cut.block.end_bit == found.block.end_bit,
            "find_final_block reads past the end of the final block");
}

/// The pieces' lengths and the level come from the first bytes: byte 0 the level and the number
/// of pieces, then one byte a length for each piece but the last, which takes what is left.
void check_pieces(std::string_view bytes) {
    if (bytes.empty()) {
        return;
    }
    const auto first = static_cast<unsigned char>(bytes[0]);
    const int level = 1 + first % 12;
    const std::size_t count = 1 + first / 12 % 8;
    const std::size_t header = std::min(bytes.size(), count);
    const std::string_view data = bytes.substr(header);

    std::vector<DeflatedPiece> pieces;
    PieceCompressor compressor(level);
    std::size_t at = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const bool last = i + 1 == count;
        const std::size_t length =
            last ? data.size() - at
                 : std::min<std::size_t>(
                       data.size() - at,
                       i + 1 < header ? static_cast<unsigned char>(bytes[i + 1]) : 0);
        const auto piece =
            std::span(reinterpret_cast<const std::uint8_t*>(data.data()) + at, length);
        pieces.push_back(compressor.compress(piece, last));
        at += length;
    }
    const std::string stream = zlib_stream(pieces);
    const Inflated inflated = inflate_with_zlib(stream, 15);
    require(inflated.ended, "zlib refuses the joined stream of " + std::to_string(count) +
                                " pieces at level " + std::to_string(level) + ": " +
                                inflated.message);
    require(inflated.consumed == stream.size(), "the joined stream goes on after its end");
    require(inflated.data == data, "the joined stream inflates to other data");
}

}  // namespace

std::string examine_zlib_stream_input(std::string_view bytes) {
    return fault_of([bytes] {
        check_walk(bytes);
        check_pieces(bytes);
    });
}

void check_zlib_stream_input(std::string_view bytes) {
    abort_on_fault("zlib stream input", examine_zlib_stream_input(bytes));
}

}  // namespace tessvane
