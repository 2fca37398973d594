// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessvane {

/// A stretch of data compressed on its own, ready to be joined with the stretches before and
/// after it into one zlib stream (see zlib_stream). Stretches can therefore be compressed on
/// several threads at once.
struct DeflatedPiece {
    /// Raw deflate blocks ending on a byte boundary. Only the last piece of a stream ends in a
    /// final block; the others end in an empty stored block, as a sync flush would.
    std::string blocks;
    /// Adler-32 of the uncompressed bytes, and their number.
    std::uint32_t adler = 1;
    std::size_t length = 0;
    /// Whether the blocks end the stream.
    bool last = false;
};

/// Compresses pieces at one level (1 ... 12), reusing its tables and output buffer from piece to
/// piece. One object per thread.
class PieceCompressor {
public:
    /// Throws std::bad_alloc when the compressor cannot be made.
    explicit PieceCompressor(int level);
    ~PieceCompressor();
    PieceCompressor(const PieceCompressor&) = delete;
    PieceCompressor& operator=(const PieceCompressor&) = delete;

    /// `data` as a piece; `last` when nothing follows it in its stream.
    DeflatedPiece compress(std::span<const std::uint8_t> data, bool last);

    /// The same, compressing into `room`, which must hold bound(data.size()) bytes, instead of
    /// the compressor's own buffer.
    DeflatedPiece compress(std::span<const std::uint8_t> data, bool last,
                           std::span<std::uint8_t> room);

    /// The most bytes that compressing `length` bytes can take before they are copied out.
    std::size_t bound(std::size_t length) const;

private:
    struct Tables;
    std::unique_ptr<Tables> tables_;
    std::string output_;
};

/// PieceCompressor(level).compress(data, last), for a single piece.
DeflatedPiece deflate_piece(std::span<const std::uint8_t> data, bool last, int level);

/// The zlib stream of the pieces' data in order: header, the pieces' blocks, and the Adler-32 of
/// all the data combined from the pieces' own. The last piece must be made with `last` set, and
/// only that one. Throws std::invalid_argument otherwise or when there are no pieces.
std::string zlib_stream(std::span<const DeflatedPiece> pieces);

/// The Adler-32 of two stretches one after the other, from the checksums of each and the length
/// of the second.
std::uint32_t adler32_combine(std::uint32_t first, std::uint32_t second, std::size_t second_length);

/// Where the last block of a raw deflate stream starts and where its end-of-block code ends, in
/// bits from the start of `blocks`. Walks the blocks' codes without producing their output. Throws
/// std::invalid_argument when `blocks` is not a whole deflate stream.
struct FinalBlock {
    std::size_t header_bit = 0;
    std::size_t end_bit = 0;
};
FinalBlock find_final_block(std::string_view blocks);

}  // namespace tessvane
