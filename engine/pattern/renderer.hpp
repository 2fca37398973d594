// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "bands.hpp"
#include "field.hpp"
#include "general_generator.hpp"
#include "palette.hpp"
#include "settings.hpp"

namespace tessvane {

/// A square RGB image, 3 bytes a pixel, row by row from the top, no alpha.
struct Image {
    std::size_t size = 0;
    std::vector<std::uint8_t, AlignedAllocator<std::uint8_t>> rgb;

    Image() = default;
    /// A black image; throws SizeOutOfRange when it cannot be held (see grid_elements).
    explicit Image(std::size_t n) : size(n), rgb(grid_elements(n, 3), 0) {}
    /// The same in `memory`.
    Image(std::size_t n, const GridMemory& memory)
        : size(n), rgb(grid_elements(n, 3), 0, AlignedAllocator<std::uint8_t>(memory)) {}

    Color pixel(std::size_t row, std::size_t column) const {
        const std::size_t i = (row * size + column) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

/// What a render produces: the image and the palette that painted it.
struct Rendering {
    Image image;
    Palette palette;
    /// The weights its layers were summed with (see weighted_layer_field).
    std::vector<double> layer_weights;
};

/// Everything a render knows before it paints: the field, the colours in use (one per band, in
/// band order) and the band edges. edges.size() == palette.size() + 1; band i is
/// edges[i] <= v < edges[i + 1], the last band also takes v == edges[n].
struct BandedField {
    Field field;
    Palette palette;
    std::vector<double> edges;
    /// Cells across a digital field (see apply_cells); 0 for a smooth one.
    std::size_t cells = 0;
    /// The weights its layers were summed with: with the settings and the drawing size, what
    /// draws this field again whatever the generator's state (see weighted_layer_field).
    std::vector<double> layer_weights;
    /// The grid it was drawn on (see drawing_size_for).
    std::size_t drawing_size = 0;
};

/// The band of every pixel, row by row from the top; NO_BAND where the field value is in none.
/// Kept beside a shown image, it lets the image be repainted with other colours without a render
/// (recolouring by colour would be wrong: a palette can hold a colour twice).
struct BandImage {
    static constexpr std::uint16_t NO_BAND = 0xFFFF;

    std::size_t size = 0;
    /// Fresh for each pattern a window shows (its undo history keeps the earlier ones), so from
    /// grid memory: huge pages, and no zeroing before band_image writes every pixel.
    std::vector<std::uint16_t, AlignedAllocator<std::uint16_t>> bands;
};

/// Computes the field of `settings` (its layer weights the settings' own, or drawn from
/// `generator` as it stands), then
/// the colours in use (the template's palette, which reseeds `generator`, with own colours put in)
/// and the band edges (equal, or at the field's quantiles when shares are set). Paints nothing.
/// `progress` is told of each stage it runs, on the calling thread: the field and its enlargement
/// as weighted_layer_field tells them, then WorkStage::bands, and WorkStage::clean_up with a minimum
/// feature, each from 0 to 1 (an exception it throws ends the render). `drawing_size` (0:
/// see drawing_size_for) is the grid the noise is drawn on; see multi_layer_field. The band edges are found at
/// `size` (but see below). A digital pattern (cells set) has its field cut into cells (apply_cells)
/// before the band edges are found, so that the quantiles weigh the cells by their pixels; with a
/// drawing size, the cells' means and the edges are taken on the drawing grid and the cells then
/// laid out at `size` (resized_cells), so that the cells have the same colours at every size. With
/// a minimum feature, the patches smaller than it are then given their neighbours' bands
/// (remove_small_patches). Throws SettingOutOfRange before anything is drawn for more cells than
/// `size` or the drawing size. The work is shared among `context`'s workers.
BandedField render_field(RenderContext& context, std::size_t size,
                         const RenderableSettings& settings, GeneralGenerator& generator,
                         Tiling tiling = Tiling::bounded, const StageProgress& progress = {},
                         std::size_t drawing_size = 0);

/// The same in a context of its own.
BandedField render_field(std::size_t size, const RenderableSettings& settings,
                         GeneralGenerator& generator, Tiling tiling = Tiling::bounded,
                         const StageProgress& progress = {}, std::size_t drawing_size = 0);

/// Paints rows [first_row, first_row + row_count) of `field`: each pixel takes the colour of its
/// band, pixels in no band are black. `out` holds row_count * field.size * 3 bytes and receives
/// those rows. `palette` has edges.size() - 1 colours. Runs on the calling thread only, so that
/// several row ranges can be painted at once.
void paint_rows(const Field& field, std::span<const double> edges, const Palette& palette,
                std::size_t first_row, std::size_t row_count, std::span<std::uint8_t> out);

/// The band of each pixel of rows [first_row, first_row + row_count) of `field`, one byte a pixel
/// into `out` (row_count * field.size bytes): band i is i, a pixel in no band is the band count
/// edges.size() - 1. Throws std::invalid_argument for more than 255 bands, std::out_of_range for
/// rows outside the field. Runs on the calling thread only, as paint_rows does.
void band_index_rows(const Field& field, std::span<const double> edges, std::size_t first_row,
                     std::size_t row_count, std::span<std::uint8_t> out);

/// Paints the whole field by `edges` (see paint_rows), on all of `context`'s workers.
Image paint_bands(RenderContext& context, const Field& field, std::span<const double> edges,
                  const Palette& palette);
/// The same in a context of its own.
Image paint_bands(const Field& field, std::span<const double> edges, const Palette& palette);

/// Paints the field with bands of equal value ranges: band i of n covers
/// [i * (1/n), (i + 1) * (1/n)), the last also takes 1. Values in no band (NaN) stay black.
Image paint_bands(const Field& field, const Palette& palette);

/// The band of every pixel of `field` by `edges`.
BandImage band_image(const Field& field, std::span<const double> edges);

/// The same into `out`, whose memory is reused when it already holds as many pixels: a window
/// that shows one pattern after another touches no fresh memory for them. On `workers`.
void band_image(WorkerPool& workers, const Field& field, std::span<const double> edges,
                BandImage& out);
/// The same on the calling thread.
void band_image(const Field& field, std::span<const double> edges, BandImage& out);

/// Paints a band image: band i takes palette[i]; NO_BAND, and a band without a colour, stays black.
Image paint_bands(const BandImage& bands, const Palette& palette);

/// Paints a band image as paint_bands does, as one 32-bit word 0xFFRRGGBB a pixel (opaque black
/// 0xFF000000 for no colour), row by row: the layout of 32-bit RGB screen images (Qt's
/// Format_RGB32), which a window shows without converting. `out` holds bands.size² words; throws
/// std::invalid_argument otherwise. On all `workers`.
void paint_bands_rgb32(WorkerPool& workers, const BandImage& bands, const Palette& palette,
                       std::span<std::uint32_t> out);
/// The same on the calling thread.
void paint_bands_rgb32(const BandImage& bands, const Palette& palette,
                       std::span<std::uint32_t> out);

/// render_field, then paint_bands. With Tiling::seamless the field, and so the image, is
/// periodic: copies placed side by side join without a seam. The draws, and so the palette and
/// the generator's state after the render, are the same for both tilings.
Rendering render(RenderContext& context, std::size_t size, const RenderableSettings& settings,
                 GeneralGenerator& generator, Tiling tiling = Tiling::bounded,
                 std::size_t drawing_size = 0);

/// The same in a context of its own.
Rendering render(std::size_t size, const RenderableSettings& settings,
                 GeneralGenerator& generator, Tiling tiling = Tiling::bounded,
                 std::size_t drawing_size = 0);

}  // namespace tessvane
