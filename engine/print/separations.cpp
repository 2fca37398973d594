// SPDX-License-Identifier: GPL-3.0-or-later
#include "separations.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "cell_outlines.hpp"
#include "cells.hpp"

namespace tessvane {

namespace {

void check_trap(double trap) {
    if (!(trap >= 0.0 && std::isfinite(trap))) {
        throw std::invalid_argument("the trap must be a width of at least 0 pixels");
    }
}

/// Grows `mask` by a disk of radius `radius` pixels (centre to centre). Along each column, the
/// distance to the nearest inked pixel up to radius + 1; then in each row, an inked pixel at
/// vertical distance g reaches sqrt(radius² - g²) columns either way, and two sweeps take the
/// union of those spans. Seamless, the columns and rows wrap around: each pass goes on past the
/// end into the start again for as far as a distance can still reach, so a plate near one edge
/// grows into the other as its neighbouring copy would. Linear in the pixels whatever the radius.
void grow(WorkerPool& workers, SeparationMask& mask, double radius, Tiling tiling,
          std::vector<std::uint32_t>& distance) {
    const std::size_t n = mask.size;
    // No two pixels are more than n apart along a column, nor 2n along a row: a wider trap
    // reaches no farther, and the distances and spans stay small numbers.
    const auto widest = static_cast<double>(2 * n);
    const auto limit = static_cast<std::uint32_t>(std::min(std::floor(radius), widest));
    if (limit == 0) {
        return;
    }
    const bool wraps = tiling == Tiling::seamless;
    // The steps past the end that can still change a distance or a span.
    const std::size_t lap = wraps ? std::min<std::size_t>(limit + std::size_t{1}, n) : 0;
    const std::uint32_t far = limit + 1;
    distance.assign(n * n, far);
    // Down, then up: each row from the one before, so that the rows are read in order. The
    // columns are independent; each worker takes a strip of them.
    workers.slices(n, 256, [&](std::size_t first, std::size_t last, std::size_t) {
        for (std::size_t step = 0; step < n + lap; ++step) {
            const std::size_t row = step % n;
            const std::uint8_t* inked = mask.inked.data() + row * n;
            std::uint32_t* here = distance.data() + row * n;
            const std::uint32_t* above =
                step == 0 ? nullptr : distance.data() + (row == 0 ? n - 1 : row - 1) * n;
            for (std::size_t c = first; c < last; ++c) {
                const std::uint32_t from_above =
                    above != nullptr ? std::min(far, above[c] + 1) : far;
                here[c] = inked[c] != 0 ? 0 : std::min(here[c], from_above);
            }
        }
        for (std::size_t step = 1; step < n + lap; ++step) {
            const std::size_t row = (n - 1 + n - step % n) % n;
            std::uint32_t* here = distance.data() + row * n;
            const std::uint32_t* below = distance.data() + (row + 1) % n * n;
            for (std::size_t c = first; c < last; ++c) {
                here[c] = std::min(here[c], below[c] + 1);
            }
        }
    });
    std::vector<std::uint32_t> reach(limit + 1);
    for (std::uint32_t g = 0; g <= limit; ++g) {
        const double dg = static_cast<double>(g);
        reach[g] = static_cast<std::uint32_t>(
            std::min(std::floor(std::sqrt(radius * radius - dg * dg)), widest));
    }
    const auto signed_n = static_cast<std::ptrdiff_t>(n);
    const auto signed_lap = static_cast<std::ptrdiff_t>(lap);
    workers.slices(n, 16, [&](std::size_t begin, std::size_t end, std::size_t) {
        for (std::size_t row = begin; row < end; ++row) {
            const std::uint32_t* g = distance.data() + row * n;
            std::uint8_t* out = mask.inked.data() + row * n;
            std::fill_n(out, n, std::uint8_t{0});
            // Left to right: covered while some pixel at or before c reaches c. Seamless, c runs
            // on into the row's start again (column c - n).
            std::ptrdiff_t covered_to = -1;
            const auto sweep_right = [&](std::ptrdiff_t c, std::ptrdiff_t column) {
                const std::uint32_t gc = g[column];
                if (gc <= limit) {
                    covered_to = std::max(covered_to, c + static_cast<std::ptrdiff_t>(reach[gc]));
                }
                out[column] |= static_cast<std::uint8_t>(c <= covered_to);
            };
            for (std::ptrdiff_t c = 0; c < signed_n; ++c) {
                sweep_right(c, c);
            }
            for (std::ptrdiff_t c = signed_n; c < signed_n + signed_lap; ++c) {
                sweep_right(c, c - signed_n);
            }
            // Right to left: the pixels after c that reach back to it; seamless, on into the
            // row's end again (column c + n).
            std::ptrdiff_t covered_from = signed_n;
            const auto sweep_left = [&](std::ptrdiff_t c, std::ptrdiff_t column) {
                const std::uint32_t gc = g[column];
                if (gc <= limit) {
                    covered_from =
                        std::min(covered_from, c - static_cast<std::ptrdiff_t>(reach[gc]));
                }
                out[column] |= static_cast<std::uint8_t>(c >= covered_from);
            };
            for (std::ptrdiff_t c = signed_n - 1; c >= 0; --c) {
                sweep_left(c, c);
            }
            for (std::ptrdiff_t c = -1; c >= -signed_lap; --c) {
                sweep_left(c, c + signed_n);
            }
        }
    });
}

/// Adds to `region` the copies of its outlines in the neighbouring tiles of a seamless pattern of
/// `size` pixels that come within `spread` of the tile: drawn clipped to the tile, their grown
/// edges reach across its border as the tiled image has them.
void add_neighbour_copies(std::vector<Outline>& region, std::size_t size, double spread) {
    const auto n = static_cast<double>(size);
    const std::size_t originals = region.size();
    for (std::size_t i = 0; i < originals; ++i) {
        if (region[i].empty()) {
            continue;
        }
        Point low = region[i].front();
        Point high = low;
        for (const Point& point : region[i]) {
            low = {std::min(low.x, point.x), std::min(low.y, point.y)};
            high = {std::max(high.x, point.x), std::max(high.y, point.y)};
        }
        for (const double dy : {-n, 0.0, n}) {
            for (const double dx : {-n, 0.0, n}) {
                const bool reaches = low.x + dx <= n + spread && high.x + dx >= -spread &&
                                     low.y + dy <= n + spread && high.y + dy >= -spread;
                if ((dx == 0.0 && dy == 0.0) || !reaches) {
                    continue;
                }
                Outline copy = region[i];
                for (Point& point : copy) {
                    point = {point.x + dx, point.y + dy};
                }
                region.push_back(std::move(copy));
            }
        }
    }
}

}  // namespace

std::vector<SeparationMask> separation_masks(const BandedField& banded, double trap,
                                             Tiling tiling) {
    WorkerPool alone(1);
    return separation_masks(alone, banded, trap, tiling);
}

std::vector<SeparationMask> separation_masks(WorkerPool& workers, const BandedField& banded,
                                             double trap, Tiling tiling) {
    check_trap(trap);
    BandImage bands;
    band_image(workers, banded.field, banded.edges, bands);
    const std::size_t n = bands.size;
    std::vector<SeparationMask> masks(banded.palette.size());
    for (std::size_t band = 0; band < masks.size(); ++band) {
        masks[band].size = n;
        masks[band].inked.resize(n * n);
    }
    // A plate at a time over a slice: one compare and store a pixel, which vectorises.
    workers.slices(n * n, std::size_t{1} << 16,
                   [&](std::size_t begin, std::size_t end, std::size_t) {
                       const std::uint16_t* band = bands.bands.data();
                       for (std::size_t k = 0; k < masks.size(); ++k) {
                           const auto own = static_cast<std::uint16_t>(k);
                           std::uint8_t* inked = masks[k].inked.data();
                           for (std::size_t p = begin; p < end; ++p) {
                               inked[p] = static_cast<std::uint8_t>(band[p] == own);
                           }
                       }
                   });
    std::vector<std::uint32_t> distance;
    for (SeparationMask& mask : masks) {
        grow(workers, mask, trap, tiling, distance);
    }
    return masks;
}

std::vector<TracedPattern> separation_patterns(const BandedField& banded, double trap,
                                               Tiling tiling) {
    check_trap(trap);
    const std::size_t count = banded.palette.size();
    // Digital: band k's own cells. Smooth: the region of band k and above, as the stacked pattern
    // traces it, from which the next band's is cut below.
    std::vector<std::vector<Outline>> traced(count);
    if (banded.cells > 0) {
        const std::vector<int> bands = cell_bands(banded.field, banded.cells, banded.edges);
        std::vector<double> lines(banded.cells + 1);
        for (std::size_t c = 0; c <= banded.cells; ++c) {
            lines[c] = static_cast<double>(cell_start(c, banded.cells, banded.field.size));
        }
        std::vector<std::uint8_t> inside(bands.size());
        for (std::size_t k = 0; k < count; ++k) {
            for (std::size_t i = 0; i < bands.size(); ++i) {
                inside[i] = static_cast<std::uint8_t>(bands[i] == static_cast<int>(k));
            }
            traced[k] = trace_cell_region(banded.cells, inside, lines);
        }
    } else {
        for (std::size_t k = 0; k < count; ++k) {
            traced[k] = trace_region(banded.field, banded.edges[k], tiling);
        }
    }
    std::vector<TracedPattern> plates;
    for (std::size_t k = 0; k < count; ++k) {
        // Plates are inked black, as films and the 1-bit PNG plates are.
        TracedPattern plate{
            banded.field.size, Palette{Color{0, 0, 0}, Color{0, 0, 0}}, {}, false, trap};
        std::vector<Outline> region = std::move(traced[k]);
        if (banded.cells == 0 && k + 1 < count) {
            // The next band's region, reversed, cuts the bands above out of this one.
            for (Outline hole : traced[k + 1]) {
                std::reverse(hole.begin(), hole.end());
                region.push_back(std::move(hole));
            }
        }
        if (tiling == Tiling::seamless && trap > 0.0) {
            add_neighbour_copies(region, banded.field.size, trap);
        }
        plate.regions.push_back(std::move(region));
        plates.push_back(std::move(plate));
    }
    return plates;
}

}  // namespace tessvane
