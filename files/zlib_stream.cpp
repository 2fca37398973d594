// SPDX-License-Identifier: GPL-3.0-or-later
#include "zlib_stream.hpp"

#include <libdeflate.h>

#include <array>
#include <memory>
#include <new>
#include <stdexcept>

namespace tessvane {

namespace {

/// Reads a deflate stream's bits, least significant first, as the format stores them.
class BitReader {
public:
    explicit BitReader(std::string_view bytes) : bytes_(bytes) {}

    std::uint32_t bits(unsigned count) {
        std::uint32_t value = 0;
        for (unsigned i = 0; i < count; ++i) {
            value |= bit() << i;
        }
        return value;
    }

    std::uint32_t bit() {
        if (position_ >= bytes_.size() * 8) {
            throw std::invalid_argument("the deflate stream ends in the middle of a block");
        }
        const auto byte = static_cast<unsigned char>(bytes_[position_ / 8]);
        const std::uint32_t value = (byte >> (position_ % 8)) & 1U;
        ++position_;
        return value;
    }

    void skip_to_byte() { position_ = (position_ + 7) / 8 * 8; }
    void skip_bytes(std::size_t count) { position_ += count * 8; }
    std::size_t position() const { return position_; }

private:
    std::string_view bytes_;
    std::size_t position_ = 0;
};

constexpr unsigned MAX_CODE_LENGTH = 15;

/// A canonical Huffman code as deflate defines it, decoded one bit at a time: the stream's codes
/// are few (a long match covers 258 bytes), so tables would cost more than they save.
class HuffmanCode {
public:
    HuffmanCode(const std::uint8_t* lengths, std::size_t count) {
        for (std::size_t s = 0; s < count; ++s) {
            ++count_[lengths[s]];
        }
        count_[0] = 0;
        std::array<std::uint16_t, MAX_CODE_LENGTH + 2> offset{};
        for (unsigned length = 1; length <= MAX_CODE_LENGTH; ++length) {
            offset[length + 1] = static_cast<std::uint16_t>(offset[length] + count_[length]);
        }
        symbols_.resize(count);
        for (std::size_t s = 0; s < count; ++s) {
            if (lengths[s] != 0) {
                symbols_[offset[lengths[s]]++] = static_cast<std::uint16_t>(s);
            }
        }
    }

    std::uint16_t decode(BitReader& reader) const {
        // Codes of one length are consecutive numbers; `first` is the first code of the length
        // and `index` the position of its symbols.
        int code = 0;
        int first = 0;
        int index = 0;
        for (unsigned length = 1; length <= MAX_CODE_LENGTH; ++length) {
            code |= static_cast<int>(reader.bit());
            const int count = count_[length];
            if (code - first < count) {
                return symbols_[static_cast<std::size_t>(index + code - first)];
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        throw std::invalid_argument("the deflate stream holds an invalid code");
    }

private:
    std::array<std::uint16_t, MAX_CODE_LENGTH + 1> count_{};
    std::vector<std::uint16_t> symbols_;
};

/// Extra bits of the length codes 257 ... 285 and of the distance codes 0 ... 29.
unsigned length_extra_bits(unsigned symbol) {
    const unsigned index = symbol - 257;
    return index < 8 || symbol == 285 ? 0 : index / 4 - 1;
}
unsigned distance_extra_bits(unsigned symbol) { return symbol < 4 ? 0 : symbol / 2 - 1; }

void skip_compressed_codes(BitReader& reader, const HuffmanCode& literals,
                           const HuffmanCode& distances) {
    for (;;) {
        const unsigned symbol = literals.decode(reader);
        if (symbol == 256) {
            return;
        }
        if (symbol > 256) {
            if (symbol > 285) {
                throw std::invalid_argument("the deflate stream holds an invalid length");
            }
            reader.bits(length_extra_bits(symbol));
            const unsigned distance = distances.decode(reader);
            if (distance > 29) {
                throw std::invalid_argument("the deflate stream holds an invalid distance");
            }
            reader.bits(distance_extra_bits(distance));
        }
    }
}

void skip_fixed_block(BitReader& reader) {
    std::array<std::uint8_t, 288> literal_lengths{};
    for (std::size_t s = 0; s < literal_lengths.size(); ++s) {
        literal_lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    }
    std::array<std::uint8_t, 30> distance_lengths{};
    distance_lengths.fill(5);
    skip_compressed_codes(reader, HuffmanCode(literal_lengths.data(), literal_lengths.size()),
                          HuffmanCode(distance_lengths.data(), distance_lengths.size()));
}

void skip_dynamic_block(BitReader& reader) {
    const unsigned literal_count = reader.bits(5) + 257;
    const unsigned distance_count = reader.bits(5) + 1;
    const unsigned length_code_count = reader.bits(4) + 4;
    // The header's fields reach 288 and 32, but only 286 literal and length codes and 30
    // distance codes exist; zlib refuses such headers too, and the lengths below have room for no
    // more.
    if (literal_count > 286 || distance_count > 30) {
        throw std::invalid_argument("the deflate stream declares more codes than there are");
    }
    static constexpr std::array<std::uint8_t, 19> LENGTH_CODE_ORDER = {
        16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    std::array<std::uint8_t, 19> length_code_lengths{};
    for (unsigned i = 0; i < length_code_count; ++i) {
        length_code_lengths[LENGTH_CODE_ORDER[i]] = static_cast<std::uint8_t>(reader.bits(3));
    }
    const HuffmanCode length_code(length_code_lengths.data(), length_code_lengths.size());

    std::array<std::uint8_t, 286 + 30> lengths{};
    const unsigned total = literal_count + distance_count;
    for (unsigned i = 0; i < total;) {
        const unsigned symbol = length_code.decode(reader);
        if (symbol < 16) {
            lengths[i++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        std::uint8_t repeated = 0;
        unsigned times = 0;
        if (symbol == 16) {
            if (i == 0) {
                throw std::invalid_argument("the deflate stream repeats a missing code length");
            }
            repeated = lengths[i - 1];
            times = 3 + reader.bits(2);
        } else {
            times = symbol == 17 ? 3 + reader.bits(3) : 11 + reader.bits(7);
        }
        if (i + times > total || i + times > lengths.size()) {
            throw std::invalid_argument("the deflate stream holds too many code lengths");
        }
        for (; times > 0; --times) {
            lengths[i++] = repeated;
        }
    }
    skip_compressed_codes(reader, HuffmanCode(lengths.data(), literal_count),
                          HuffmanCode(lengths.data() + literal_count, distance_count));
}

/// The 4-byte trailer of a zlib stream and the big-endian words of PNG share this.
void append_big_endian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFFU));
    }
}

struct CompressorDeleter {
    void operator()(libdeflate_compressor* compressor) const {
        libdeflate_free_compressor(compressor);
    }
};

}  // namespace

FinalBlock find_final_block(std::string_view blocks) {
    BitReader reader(blocks);
    for (;;) {
        const std::size_t header = reader.position();
        const bool final = reader.bit() != 0;
        const std::uint32_t type = reader.bits(2);
        if (type == 0) {
            reader.skip_to_byte();
            const std::uint32_t length = reader.bits(16);
            const std::uint32_t complement = reader.bits(16);
            if ((length ^ 0xFFFFU) != complement) {
                throw std::invalid_argument("the deflate stream holds a damaged stored block");
            }
            reader.skip_bytes(length);
            if (reader.position() > blocks.size() * 8) {
                throw std::invalid_argument("the deflate stream ends in the middle of a block");
            }
        } else if (type == 1) {
            skip_fixed_block(reader);
        } else if (type == 2) {
            skip_dynamic_block(reader);
        } else {
            throw std::invalid_argument("the deflate stream holds a block of unknown type");
        }
        if (final) {
            return {header, reader.position()};
        }
    }
}

struct PieceCompressor::Tables {
    std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor;
};

PieceCompressor::PieceCompressor(int level)
    : tables_(
          std::make_unique<Tables>(Tables{std::unique_ptr<libdeflate_compressor, CompressorDeleter>(
              libdeflate_alloc_compressor(level))})) {
    if (!tables_->compressor) {
        throw std::bad_alloc();
    }
}

PieceCompressor::~PieceCompressor() = default;

DeflatedPiece deflate_piece(std::span<const std::uint8_t> data, bool last, int level) {
    return PieceCompressor(level).compress(data, last);
}

std::size_t PieceCompressor::bound(std::size_t length) const {
    return libdeflate_deflate_compress_bound(tables_->compressor.get(), length);
}

DeflatedPiece PieceCompressor::compress(std::span<const std::uint8_t> data, bool last) {
    // Compressed into a buffer kept for the next piece, then copied out at its own small size.
    output_.resize(bound(data.size()));
    return compress(data, last,
                    std::span(reinterpret_cast<std::uint8_t*>(output_.data()), output_.size()));
}

DeflatedPiece PieceCompressor::compress(std::span<const std::uint8_t> data, bool last,
                                        std::span<std::uint8_t> room) {
    if (room.size() < bound(data.size())) {
        throw std::invalid_argument("the room for a compressed piece is smaller than its bound");
    }
    DeflatedPiece piece;
    piece.length = data.size();
    piece.adler = libdeflate_adler32(1, data.data(), data.size());
    const std::size_t written = libdeflate_deflate_compress(tables_->compressor.get(), data.data(),
                                                            data.size(), room.data(), room.size());
    piece.blocks.reserve(written + 5);
    piece.blocks.assign(reinterpret_cast<const char*>(room.data()), written);
    piece.last = last;
    if (last) {
        return piece;
    }
    // The compressor always ends in a final block. Cleared, that block's bit lets the next
    // piece's blocks follow; an empty stored block then brings the end to a byte boundary, its
    // three header bits (all zero) taking the place of the zero padding after the end-of-block
    // code when they fit there.
    const FinalBlock final_block = find_final_block(piece.blocks);
    piece.blocks[final_block.header_bit / 8] =
        static_cast<char>(static_cast<unsigned char>(piece.blocks[final_block.header_bit / 8]) &
                          ~(1U << (final_block.header_bit % 8)));
    const std::size_t used_in_last_byte = final_block.end_bit % 8;
    if (used_in_last_byte == 0 || used_in_last_byte > 5) {
        piece.blocks.push_back('\0');
    }
    piece.blocks.append("\x00\x00\xFF\xFF", 4);
    return piece;
}

std::uint32_t adler32_combine(std::uint32_t first, std::uint32_t second,
                              std::size_t second_length) {
    // Adler-32 is a pair of sums modulo 65521; appending n bytes adds n times the first sum of
    // the first stretch to the second sum.
    constexpr std::uint64_t BASE = 65521;
    const std::uint64_t remainder = second_length % BASE;
    const std::uint64_t a = ((first & 0xFFFFU) + (second & 0xFFFFU) + BASE - 1) % BASE;
    const std::uint64_t b =
        (remainder * (first & 0xFFFFU) + (first >> 16) + (second >> 16) + BASE - remainder) % BASE;
    return static_cast<std::uint32_t>(a | (b << 16));
}

std::string zlib_stream(std::span<const DeflatedPiece> pieces) {
    if (pieces.empty()) {
        throw std::invalid_argument("a zlib stream needs at least one piece");
    }
    std::size_t bytes = 6;
    for (const DeflatedPiece& piece : pieces) {
        bytes += piece.blocks.size();
    }
    std::string stream;
    stream.reserve(bytes);
    // Deflate with a 32 KiB window and no preset dictionary, the usual header.
    stream.append("\x78\x9C", 2);
    std::uint32_t adler = 1;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const DeflatedPiece& piece = pieces[i];
        const bool last = i + 1 == pieces.size();
        if (piece.last != last) {
            throw std::invalid_argument("zlib_stream: only the last piece may end the stream");
        }
        stream += piece.blocks;
        adler = i == 0 ? piece.adler : adler32_combine(adler, piece.adler, piece.length);
    }
    append_big_endian(stream, adler);
    return stream;
}

}  // namespace tessvane
