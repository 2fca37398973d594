// SPDX-License-Identifier: GPL-3.0-or-later
#include "zlib_stream.hpp"

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes random_bytes(std::size_t count, std::uint32_t seed) {
    std::mt19937 generator(seed);
    Bytes bytes(count);
    for (std::uint8_t& b : bytes) {
        b = static_cast<std::uint8_t>(generator());
    }
    return bytes;
}

/// Long runs and a few distinct bytes, like filtered pattern rows.
Bytes runs(std::size_t count, std::uint32_t seed) {
    std::mt19937 generator(seed);
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = generator() % 97 == 0 ? static_cast<std::uint8_t>(generator()) : 0;
    }
    return bytes;
}

/// Inflates a whole zlib stream, checking its Adler-32; fails the test when it is not valid.
Bytes inflated(const std::string& stream, std::size_t expected_size) {
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    Bytes out(expected_size);
    std::size_t size = 0;
    const libdeflate_result result = libdeflate_zlib_decompress(
        decompressor, stream.data(), stream.size(), out.data(), out.size(), &size);
    libdeflate_free_decompressor(decompressor);
    EXPECT_EQ(result, LIBDEFLATE_SUCCESS);
    out.resize(size);
    return out;
}

std::string joined(const std::vector<Bytes>& stretches, int level) {
    std::vector<DeflatedPiece> pieces;
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        pieces.push_back(deflate_piece(stretches[i], i + 1 == stretches.size(), level));
    }
    return zlib_stream(pieces);
}

TEST(ZlibStream, pieces_compressed_apart_join_into_one_valid_stream) {
    // Stored blocks (random bytes), dynamic ones (runs) and fixed ones (short), empty pieces, and
    // pieces of up to 120 letters, so that the final block ends at every bit position.
    std::vector<Bytes> stretches{
        random_bytes(70000, 1), runs(300000, 2), {}, runs(5000, 3), random_bytes(1, 4)};
    for (std::size_t length = 0; length <= 120; ++length) {
        Bytes letters = random_bytes(length, static_cast<std::uint32_t>(length));
        for (std::uint8_t& b : letters) {
            b = static_cast<std::uint8_t>('a' + b % 4);
        }
        stretches.push_back(letters);
    }
    stretches.push_back(runs(1000, 5));
    Bytes all;
    std::set<std::size_t> end_bits;
    for (const Bytes& s : stretches) {
        all.insert(all.end(), s.begin(), s.end());
        const DeflatedPiece last = deflate_piece(s, true, 6);
        end_bits.insert(find_final_block(last.blocks).end_bit % 8);
    }
    EXPECT_EQ(end_bits.size(), 8u) << "the pieces do not end at every bit position";

    for (const int level : {1, 6, 12}) {
        EXPECT_EQ(inflated(joined(stretches, level), all.size()), all) << "level " << level;
    }
    EXPECT_EQ(inflated(joined({runs(1000, 6)}, 6), 1000), runs(1000, 6)) << "a single piece";
}

TEST(ZlibStream, adler_of_joined_stretches_is_combined_from_their_own) {
    const Bytes data = random_bytes(200000, 7);
    const std::uint32_t whole = libdeflate_adler32(1, data.data(), data.size());
    for (const std::size_t split :
         {std::size_t{0}, std::size_t{1}, std::size_t{65521}, std::size_t{70000}, data.size()}) {
        const std::uint32_t first = libdeflate_adler32(1, data.data(), split);
        const std::uint32_t second =
            libdeflate_adler32(1, data.data() + split, data.size() - split);
        EXPECT_EQ(adler32_combine(first, second, data.size() - split), whole) << split;
    }
}

TEST(ZlibStream, refuses_pieces_that_end_the_stream_in_the_wrong_place) {
    const Bytes data = runs(100, 8);
    const DeflatedPiece middle = deflate_piece(data, false, 6);
    const DeflatedPiece last = deflate_piece(data, true, 6);
    for (const std::vector<DeflatedPiece>& pieces :
         std::vector<std::vector<DeflatedPiece>>{{}, {middle}, {last, last}, {middle, middle}}) {
        EXPECT_THROW(zlib_stream(pieces), std::invalid_argument) << pieces.size();
    }
}

TEST(ZlibStream, compressing_into_the_callers_room_gives_the_same_piece_and_checks_its_size) {
    const Bytes data = runs(5000, 10);
    PieceCompressor compressor(6);
    const DeflatedPiece own = compressor.compress(data, false);
    Bytes room(compressor.bound(data.size()));
    const DeflatedPiece in_room = compressor.compress(data, false, room);
    EXPECT_EQ(in_room.blocks, own.blocks);
    EXPECT_EQ(in_room.adler, own.adler);
    room.pop_back();
    EXPECT_THROW(compressor.compress(data, false, room), std::invalid_argument);
}

TEST(ZlibStream, final_block_search_refuses_what_is_no_whole_deflate_stream) {
    const std::string whole = deflate_piece(random_bytes(300, 9), true, 6).blocks;
    const std::string compressed = deflate_piece(runs(3000, 9), true, 6).blocks;
    for (const std::string& blocks :
         {std::string(), whole.substr(0, whole.size() - 1), compressed.substr(0, 4),
          std::string("\x07", 1) /* final block of the reserved type 3 */,
          std::string("\x01\x05\x00\x05\x00", 5) /* stored length without its complement */}) {
        EXPECT_THROW(find_final_block(blocks), std::invalid_argument) << blocks.size();
    }
}

/// Bits least significant first, as deflate stores them; Huffman codes most significant first.
class BitWriter {
public:
    void bits(std::uint32_t value, unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            bit((value >> i) & 1U);
        }
    }
    void code(std::uint32_t value, unsigned length) {
        for (unsigned i = length; i-- > 0;) {
            bit((value >> i) & 1U);
        }
    }
    std::string bytes() const { return bytes_; }

private:
    void bit(std::uint32_t value) {
        if (count_ % 8 == 0) {
            bytes_.push_back('\0');
        }
        bytes_.back() = static_cast<char>(bytes_.back() | (value << (count_ % 8)));
        ++count_;
    }
    std::string bytes_;
    std::size_t count_ = 0;
};

/// A final dynamic block of `literals` literal and `distances` distance codes holding one literal:
/// literal 0 and the end of block have length 1, every other code length is 0. The lengths up to
/// the 316th come in runs; those beyond it one by one.
std::string dynamic_block(unsigned literals, unsigned distances) {
    BitWriter writer;
    writer.bits(1, 1);
    writer.bits(2, 2);
    writer.bits(literals - 257, 5);
    writer.bits(distances - 1, 5);
    writer.bits(18 - 4, 4);
    // Code length code: 18 -> 0, 0 -> 10, 1 -> 11, in the header's order of symbols.
    for (const unsigned symbol : {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1}) {
        writer.bits(symbol == 18 ? 1 : symbol == 0 || symbol == 1 ? 2 : 0, 3);
    }
    const auto zeros = [&writer](unsigned count) {
        writer.code(0, 1);
        writer.bits(count - 11, 7);
    };
    writer.code(3, 2);  // literal 0
    zeros(138);
    zeros(117);
    writer.code(3, 2);  // end of block
    zeros(59);
    for (unsigned i = 316; i < literals + distances; ++i) {
        writer.code(2, 2);
    }
    writer.code(0, 1);  // literal 0
    writer.code(1, 1);  // end of block
    return writer.bytes();
}

TEST(ZlibStream, final_block_search_refuses_headers_declaring_more_codes_than_exist) {
    EXPECT_NO_THROW(find_final_block(dynamic_block(286, 30)));
    for (const auto& [literals, distances] : {std::pair{288U, 32U}, {287U, 30U}, {286U, 31U}}) {
        EXPECT_THROW(find_final_block(dynamic_block(literals, distances)), std::invalid_argument)
            << literals << " " << distances;
    }
}

}  // namespace
}  // namespace tessvane
