// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "color.hpp"
#include "render_context.hpp"

namespace tessvane {

/// Fills `count` rows from row `first` on with 8-bit RGB pixels, 3 * width bytes a row, packed,
/// into `rgb`. Called from several threads at once, always for different rows.
using RowPainter = std::function<void(std::size_t first, std::size_t count, std::uint8_t* rgb)>;

/// Fills `count` rows from row `first` on with one palette index a pixel, `width` bytes a row,
/// into `indices`. Called from several threads at once, always for different rows.
using IndexPainter =
    std::function<void(std::size_t first, std::size_t count, std::uint8_t* indices)>;

/// A text chunk: Latin-1 keyword (1 to 79 printable characters, no space at either end or two in
/// a row) and Latin-1 text without zero bytes; `compressed` makes it zTXt.
struct PngText {
    std::string keyword;
    std::string text;
    bool compressed = false;
};

/// The bytes of an 8-bit RGB PNG of `width` x `height` pixels whose rows come from `paint`, with
/// the text chunks and, when given, the resolution in pixels per metre (pHYs), all before the
/// pixels.
///
/// Rows are painted, filtered and compressed a band at a time on every core, so that only a few
/// bands of pixels exist at once, and the compressed bands are joined into one zlib stream. Each
/// row is stored with the "up" filter (the first with none), which turns the large areas of one
/// colour in a pattern into runs of zeros. Throws std::invalid_argument for an empty image, one
/// too large for PNG, a resolution beyond 2^31 - 1, a keyword that PNG does not allow or a text
/// with a zero byte; what `paint` throws is passed on.
std::string encode_png(std::size_t width, std::size_t height, const RowPainter& paint,
                       const std::vector<PngText>& texts = {},
                       std::optional<std::uint32_t> pixels_per_metre = std::nullopt);

/// The same on `context`'s workers, each band's scratch memory from the context's memory.
std::string encode_png(RenderContext& context, std::size_t width, std::size_t height,
                       const RowPainter& paint, const std::vector<PngText>& texts = {},
                       std::optional<std::uint32_t> pixels_per_metre = std::nullopt);

/// The same as an indexed-colour PNG at the smallest bit depth (1, 2, 4 or 8) that holds its
/// palette: index i < colors.size() is colors[i], index colors.size() is `rest`. The rest colour
/// is for the few pixels that have no colour of their own and usually there are none: the depth
/// is first that of `colors` alone, and only when the rest index turns up is the image encoded
/// again with one more palette entry. Decoded, the pixels are those an RGB file of the same
/// colours would hold. Throws std::invalid_argument as encode_png does, for an empty palette or
/// one of more than 256 entries in use, and for an index beyond `rest`.
std::string encode_indexed_png(RenderContext& context, std::size_t width, std::size_t height,
                               const std::vector<Color>& colors, Color rest,
                               const IndexPainter& paint, const std::vector<PngText>& texts = {},
                               std::optional<std::uint32_t> pixels_per_metre = std::nullopt);
/// Appends a PNG chunk to `png`: the data's length, the type, the data and their CRC.
void append_png_chunk(std::string& png, std::string_view type, std::string_view data);

}  // namespace tessvane
