// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderer.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "cells.hpp"
#include "errors.hpp"
#include "min_feature.hpp"

namespace tessvane {

namespace {

/// Pixels per slice when painting on several workers.
constexpr std::size_t PAINT_SLICE = std::size_t{1} << 16;

// Run before painting, so that every band found in the edges has a palette entry to index. The
// empty test comes first because size() - 1 would wrap round to the largest size_t there.
void check_palette_fits(std::span<const double> edges, const Palette& palette) {
    if (edges.empty() || palette.size() != edges.size() - 1) {
        throw std::invalid_argument("a palette of " + std::to_string(palette.size()) +
                                    " colours needs " + std::to_string(palette.size() + 1) +
                                    " band edges, got " + std::to_string(edges.size()));
    }
}

/// BandLookup for a fixed count of inner edges: the usual two to five bands, whose comparisons
/// the compiler unrolls. Finds the same bands.
template <std::size_t INNER>
class FixedBands {
public:
    // `edges` must hold exactly INNER + 2 entries: the outer two are kept apart and the INNER
    // between them are copied. with_band_finder picks INNER from the edge count to match.
    explicit FixedBands(std::span<const double> edges)
        : lowest_(edges.front()), highest_(edges.back()) {
        std::copy_n(edges.begin() + 1, INNER, inner_.begin());
    }

    // Counts the inner edges at or below the value, which is the band index as long as the edges
    // ascend. With edges 0, 0.3, 0.6, 1 the value 0.6 passes both inner edges and lands in band 2,
    // and 0.59 passes one and lands in band 1.
    int band_of(double value) const {
        int band = 0;
        for (const double edge : inner_) {
            band += static_cast<int>(value >= edge);
        }
        // The top edge itself belongs to the last band. NaN fails both comparisons and so gets -1,
        // like a value outside the edges.
        return value >= lowest_ && value <= highest_ ? band : -1;
    }

private:
    double lowest_;
    double highest_;
    std::array<double, INNER> inner_;
};

/// Calls work(finder) with an object whose band_of(value) finds bands as BandLookup(edges) does,
/// the fastest one for the count of edges.
template <typename Work>
void with_band_finder(std::span<const double> edges, Work&& work) {
    // The cases are edge counts, one more than the bands: 3 edges make two bands with one inner
    // edge. Each case passes a different type, so `work` must be a generic callable; it is called
    // once per run rather than once per value, which keeps the choice out of the pixel loop.
    switch (edges.size()) {
        case 2:
            return work(FixedBands<0>(edges));
        case 3:
            return work(FixedBands<1>(edges));
        case 4:
            return work(FixedBands<2>(edges));
        case 5:
            return work(FixedBands<3>(edges));
        default:
            return work(BandLookup(edges));
    }
}

// Writes three bytes per value, so `out` needs room for 3 * values.size(). A value in no band
// leaves its three bytes as they were, which makes their earlier content the caller's concern.
template <typename Finder>
void paint_values(std::span<const double> values, const Finder& finder, const Palette& palette,
                  std::uint8_t* out) {
    for (const double value : values) {
        const int band = finder.band_of(value);
        if (band >= 0) {
            const Color color = palette[static_cast<std::size_t>(band)];
            out[0] = color.red;
            out[1] = color.green;
            out[2] = color.blue;
        }
        // Advances for unpainted pixels too, or all later colours would shift.
        out += 3;
    }
}

}  // namespace

BandedField render_field(std::size_t size, const RenderableSettings& settings,
                         GeneralGenerator& generator, Tiling tiling, const StageProgress& progress,
                         std::size_t drawing_size) {
    // This context serves one call; a caller that renders repeatedly can pass its own to the
    // overload below.
    RenderContext context;
    return render_field(context, size, settings, generator, tiling, progress, drawing_size);
}

// Draws the weighted layers, averages them into cells if asked, takes the palette, derives the
// band edges from the field's values, and last removes small patches. Each step works on what the
// one before left in the field, so the order shapes the result.
BandedField render_field(RenderContext& context, std::size_t size,
                         const RenderableSettings& settings, GeneralGenerator& generator,
                         Tiling tiling, const StageProgress& progress, std::size_t drawing_size) {
    const SettingValues& values = settings.values();
    const auto tell = [&progress](WorkStage stage, double fraction) {
        // `progress` may be empty, as when render calls this, and is then skipped.
        if (progress) {
            progress(stage, fraction);
        }
    };
    // Zero stands for no cells from here on, and is returned as such in the BandedField.
    const auto cells = static_cast<std::size_t>(values.cells.value_or(0));
    const std::size_t drawn_size = drawing_size_for(size, values, drawing_size);
    // Cells must fit both grids: with an output of 500 and a drawing size of 200, 300 cells are
    // refused. The message names the smaller grid, and nothing has been drawn from the generator
    // yet.
    if (cells > std::min(size, drawn_size)) {
        throw SettingOutOfRange(std::string("cells must be between 1 and the ") +
                                (drawn_size < size ? "drawing size " : "image size ") +
                                std::to_string(std::min(size, drawn_size)) + ", got " +
                                std::to_string(cells));
    }
    // The field draws its layer weights before the palette reseeds the generator.
    WeightedField drawn;
    if (cells > 0 && drawn_size != size) {
        // The cells' means and the bands' quantiles are taken on the drawing grid, and the cells
        // then laid out at the output size: the same cells get the same colours at every size.
        drawn = weighted_layer_field(context, drawn_size, settings, generator, tiling, progress,
                                     drawn_size);
        apply_cells(context.workers(), drawn.field, cells);
    } else {
        drawn = weighted_layer_field(context, size, settings, generator, tiling, progress,
                                     drawn_size);
        if (cells > 0) {
            apply_cells(context.workers(), drawn.field, cells);
        }
    }
    // Only layer_weights is read from `drawn` after this move.
    Field field = std::move(drawn.field);
    Palette palette = palette_in_use(values.template_name, values.color_count, settings.seed(),
                                     values.colors, generator);
    tell(WorkStage::bands, 0.0);
    // Taken after the cells are applied, so the shares refer to the cells' values, and before the
    // clean-up, which moves pixels between bands without moving the edges. The band count comes
    // from the palette, so the two fit together when painting.
    BandEdges edges = band_edges(context.workers(), field.values, palette.size(), values.shares);
    // Enlarges or shrinks a field still on the drawing grid. It has to precede the clean-up, whose
    // minimum area is counted in pixels of the output.
    if (field.size != size) {
        field = resized_cells(field, cells, size);
    }
    tell(WorkStage::bands, 1.0);
    if (values.min_feature) {
        tell(WorkStage::clean_up, 0.0);
        // Needs the final edges, since it decides patches by band and gives the changed pixels a
        // value inside their new band. Painting from the field and these edges then shows the
        // cleaned bands.
        remove_small_patches(context.workers(), field, edges, *values.min_feature, tiling);
        tell(WorkStage::clean_up, 1.0);
    }
    return {std::move(field), std::move(palette), std::move(edges), cells,
            std::move(drawn.layer_weights), drawn_size};
}

namespace {

void check_rows(const Field& field, std::size_t first_row, std::size_t row_count,
                std::size_t out_size, std::size_t bytes_per_pixel) {
    // Compares with the rows left instead of adding, as first_row + row_count could overflow; the
    // first test keeps the subtraction from wrapping. In a field of 100 rows, 20 rows from row 90
    // are refused because only 10 are left.
    if (first_row > field.size || row_count > field.size - first_row) {
        throw std::out_of_range("rows " + std::to_string(first_row) + " to " +
                                std::to_string(first_row + row_count) + " lie outside a field of " +
                                std::to_string(field.size) + " rows");
    }
    // The size must match exactly, because band_index_rows takes its pixel count from the output:
    // 4 rows of 100 pixels at 3 bytes need 1200 bytes.
    const std::size_t bytes = row_count * field.size * bytes_per_pixel;
    if (out_size != bytes) {
        throw std::invalid_argument("the output for " + std::to_string(row_count) + " rows needs " +
                                    std::to_string(bytes) + " bytes, got " +
                                    std::to_string(out_size));
    }
}

}  // namespace

void band_index_rows(const Field& field, std::span<const double> edges, std::size_t first_row,
                     std::size_t row_count, std::span<std::uint8_t> out) {
    // 256 edges make 255 bands with indices 0 to 254, which leaves 255 for pixels in no band; one
    // more edge would push that marker out of a byte.
    if (edges.empty() || edges.size() > 256) {
        throw std::invalid_argument("band indices need 1 to 255 bands, got " +
                                    std::to_string(edges.empty() ? 0 : edges.size() - 1));
    }
    check_rows(field, first_row, row_count, out.size(), 1);
    // Pixels in no band get the index just past the last band: 3 for three bands.
    const auto none = static_cast<int>(edges.size() - 1);
    with_band_finder(edges, [&](const auto& finder) {
        const double* values = field.values.data() + first_row * field.size;
        for (std::size_t p = 0; p < out.size(); ++p) {
            const int band = finder.band_of(values[p]);
            out[p] = static_cast<std::uint8_t>(band < 0 ? none : band);
        }
    });
}

void paint_rows(const Field& field, std::span<const double> edges, const Palette& palette,
                std::size_t first_row, std::size_t row_count, std::span<std::uint8_t> out) {
    check_palette_fits(edges, palette);
    check_rows(field, first_row, row_count, out.size(), 3);
    const std::size_t count = row_count * field.size;
    // paint_values skips pixels in no band, so clearing first makes them black instead of showing
    // what the buffer held before.
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    with_band_finder(edges, [&](const auto& finder) {
        paint_values(std::span<const double>(field.values).subspan(first_row * field.size, count),
                     finder, palette, out.data());
    });
}

Image paint_bands(const Field& field, std::span<const double> edges, const Palette& palette) {
    RenderContext context;
    return paint_bands(context, field, edges, palette);
}

Image paint_bands(RenderContext& context, const Field& field, std::span<const double> edges,
                  const Palette& palette) {
    check_palette_fits(edges, palette);
    Image image(field.size, context.memory());
    const std::span<const double> values(field.values);
    with_band_finder(edges, [&](const auto& finder) {
        // Slices cover separate pixels and so write separate bytes: the one starting at pixel
        // 65536 writes from byte 196608. No locking is needed, and the finder and palette are only
        // read.
        context.workers().slices(values.size(), PAINT_SLICE,
                        [&](std::size_t begin, std::size_t end, std::size_t) {
                            paint_values(values.subspan(begin, end - begin), finder, palette,
                                         image.rgb.data() + 3 * begin);
                        });
    });
    return image;
}

Image paint_bands(const Field& field, const Palette& palette) {
    // Asks for as many equal bands as there are colours, so the palette check in the overload
    // called here finds matching counts.
    return paint_bands(field, equal_edges(palette.size()), palette);
}

BandImage band_image(const Field& field, std::span<const double> edges) {
    BandImage image;
    band_image(field, edges, image);
    return image;
}

void band_image(const Field& field, std::span<const double> edges, BandImage& out) {
    WorkerPool alone(1);
    band_image(alone, field, edges, out);
}

void paint_bands_rgb32(const BandImage& bands, const Palette& palette,
                       std::span<std::uint32_t> out) {
    WorkerPool alone(1);
    paint_bands_rgb32(alone, bands, palette, out);
}

void band_image(WorkerPool& workers, const Field& field, std::span<const double> edges,
                BandImage& out) {
    out.size = field.size;
    // Sized before the slices start, since the workers write by index into storage that must not
    // move meanwhile.
    out.bands.resize(field.values.size());
    with_band_finder(edges, [&](const auto& finder) {
        workers.slices(
            field.values.size(), PAINT_SLICE, [&](std::size_t begin, std::size_t end, std::size_t) {
                for (std::size_t p = begin; p < end; ++p) {
                    const int band = finder.band_of(field.values[p]);
                    // The finder's -1 becomes the image's own marker; only real band indices are
                    // narrowed to 16 bits.
                    out.bands[p] = band < 0 ? BandImage::NO_BAND : static_cast<std::uint16_t>(band);
                }
            });
    });
}

Image paint_bands(const BandImage& bands, const Palette& palette) {
    Image image(bands.size);
    WorkerPool alone(1);
    alone.slices(bands.bands.size(), PAINT_SLICE,
                    [&](std::size_t begin, std::size_t end, std::size_t) {
                        std::uint8_t* out = image.rgb.data() + 3 * begin;
                        for (std::size_t p = begin; p < end; ++p, out += 3) {
                            const std::size_t band = bands.bands[p];
                            // Skips any index without a colour, both pixels in no band and bands
                            // past a shorter palette; they stay as the new image holds them.
                            if (band < palette.size()) {
                                const Color color = palette[band];
                                out[0] = color.red;
                                out[1] = color.green;
                                out[2] = color.blue;
                            }
                        }
                    });
    return image;
}

void paint_bands_rgb32(WorkerPool& workers, const BandImage& bands, const Palette& palette,
                       std::span<std::uint32_t> out) {
    // Checked up front because the loop writes out[p] for every pixel of the band image without a
    // further test.
    if (out.size() != bands.bands.size()) {
        throw std::invalid_argument("a band image of " + std::to_string(bands.bands.size()) +
                                    " pixels needs as many words, got " +
                                    std::to_string(out.size()));
    }
    constexpr std::uint32_t OPAQUE = 0xFF000000U;
    // One word per band, and black for the rest, so that the loop only looks colours up.
    std::vector<std::uint32_t> words(palette.size(), OPAQUE);
    for (std::size_t band = 0; band < palette.size(); ++band) {
        const Color color = palette[band];
        // Packs alpha, red, green and blue from the highest byte down: red 16, green 8, blue 32
        // becomes 0xFF100820.
        words[band] = OPAQUE | (std::uint32_t{color.red} << 16U) |
                      (std::uint32_t{color.green} << 8U) | std::uint32_t{color.blue};
    }
    workers.slices(bands.bands.size(), PAINT_SLICE,
                    [&](std::size_t begin, std::size_t end, std::size_t) {
                        for (std::size_t p = begin; p < end; ++p) {
                            const std::size_t band = bands.bands[p];
                            // The bounds test sends pixels in no band, and bands beyond the
                            // palette, to opaque black.
                            out[p] = band < words.size() ? words[band] : OPAQUE;
                        }
                    });
}

Rendering render(std::size_t size, const RenderableSettings& settings,
                 GeneralGenerator& generator, Tiling tiling, std::size_t drawing_size) {
    RenderContext context;
    return render(context, size, settings, generator, tiling, drawing_size);
}

Rendering render(RenderContext& context, std::size_t size, const RenderableSettings& settings,
                 GeneralGenerator& generator, Tiling tiling, std::size_t drawing_size) {
    // The empty braces pass no progress callback, so the stages run unreported.
    BandedField banded =
        render_field(context, size, settings, generator, tiling, {}, drawing_size);
    // Painting must come before the return below, which moves the palette out of `banded`. The
    // field and edges are not handed on and end with this call.
    Image image = paint_bands(context, banded.field, banded.edges, banded.palette);
    return {std::move(image), std::move(banded.palette), std::move(banded.layer_weights)};
}

}  // namespace tessvane
