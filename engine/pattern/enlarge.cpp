// SPDX-License-Identifier: GPL-3.0-or-later
#include "enlarge.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "cosine_transform.hpp"
#include "periodic_blur.hpp"

namespace tessvane {

void respace_cosine_line(std::span<const double> in, std::span<double> out) {
    // Sample j + 1/2 of a line of d stands at (j + 1/2) / d of its length, and basis function k
    // is cos(pi k (j + 1/2) / d) there: the same k at another length is the same curve.
    const std::size_t kept = std::min(in.size(), out.size());
    std::copy_n(in.begin(), kept, out.begin());
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(kept), out.end(), 0.0);
}

void respace_periodic_line(std::span<const double> in, std::span<double> out) {
    const std::size_t d = in.size();
    const std::size_t n = out.size();
    std::fill(out.begin(), out.end(), 0.0);
    if (d == 0 || n == 0) {
        return;
    }
    out[0] = in[0];
    // Pixel i of n sits at i * d / n + (d / n - 1) / 2 samples of d: frequency k turns by
    // 2 pi k (d / n - 1) / 2 / d = pi k (1 / n - 1 / d).
    const double turn = std::numbers::pi * (static_cast<double>(d) - static_cast<double>(n)) /
                        (static_cast<double>(n) * static_cast<double>(d));
    for (std::size_t k = 1; 2 * k <= d && 2 * k <= n; ++k) {
        // Term k of the period-d series as a complex amplitude whose conjugate stands at -k.
        // A Nyquist term of d is real, cos(pi x): half of it at +k, half at -k.
        const std::complex<double> amplitude =
            2 * k < d ? std::complex<double>(in[k], in[d - k]) : std::complex<double>(in[k] / 2, 0);
        const std::complex<double> turned =
            amplitude * std::polar(1.0, turn * static_cast<double>(k));
        if (2 * k < n) {
            out[k] = turned.real();
            out[n - k] = turned.imag();
        } else {
            // The Nyquist term of n is where +k and -k meet: it takes both.
            out[k] = 2 * turned.real();
        }
    }
}

namespace {

/// Lines per worker below which threads cost more than they save.
constexpr std::size_t MIN_LINES_PER_WORKER = 64;

/// Rows gathered at once in the second pass: a cache line of each intermediate line.
constexpr std::size_t ROW_BLOCK = 8;

/// The parts the second pass is cut into, one after the other, so that progress can be told
/// between them; each is still shared among the workers.
constexpr std::size_t PROGRESS_PARTS = 32;

template <typename LineTransform>
Field evaluate_with(RenderContext& context, std::span<const double> coefficients, std::size_t d,
                    std::size_t n, void (*respace)(std::span<const double>, std::span<double>),
                    const std::function<void(double)>& progress) {
    const LineTransform transform(n);
    WorkerPool& workers = context.workers();
    Field field(n, context.memory());
    // First along the rows: line f of `along_rows` holds, for column frequency f, the values at
    // the n row centres.
    grid_elements(std::max(d, n));  // d * n is no more than the larger square
    AlignedReals along_rows(d * n, AlignedAllocator<double>(context.memory()));
    workers.slices(d, MIN_LINES_PER_WORKER, [&](std::size_t begin, std::size_t end, std::size_t) {
        typename LineTransform::Workspace workspace(n);
        for (std::size_t f = begin; f < end; ++f) {
            double* line = along_rows.data() + f * n;
            respace(coefficients.subspan(f * d, d), {line, n});
            transform.inverse(line, line, workspace);
        }
    });
    // Then along the columns, a few rows at a time so that each read of a line's cache line
    // serves them all.
    const std::size_t blocks = (n + ROW_BLOCK - 1) / ROW_BLOCK;
    // The first pass takes about a part's time; a field too small for parts is one part.
    const std::size_t parts = progress ? std::min(PROGRESS_PARTS, blocks) : 1;
    if (progress) {
        progress(1.0 / static_cast<double>(parts + 1));
    }
    for (std::size_t part = 0; part < parts; ++part) {
        const std::size_t part_begin = blocks * part / parts;
        const std::size_t part_end = blocks * (part + 1) / parts;
        workers.slices(part_end - part_begin, MIN_LINES_PER_WORKER / ROW_BLOCK + 1,
                       [&](std::size_t begin, std::size_t end, std::size_t) {
                           typename LineTransform::Workspace workspace(n);
                           std::vector<double> gathered(ROW_BLOCK * d);
                           for (std::size_t block = part_begin + begin;
                                block < part_begin + end; ++block) {
                               const std::size_t first = block * ROW_BLOCK;
                               const std::size_t rows = std::min(ROW_BLOCK, n - first);
                               for (std::size_t f = 0; f < d; ++f) {
                                   const double* source = along_rows.data() + f * n + first;
                                   for (std::size_t r = 0; r < rows; ++r) {
                                       gathered[r * d + f] = source[r];
                                   }
                               }
                               for (std::size_t r = 0; r < rows; ++r) {
                                   double* line = field.values.data() + (first + r) * n;
                                   respace({gathered.data() + r * d, d}, {line, n});
                                   transform.inverse(line, line, workspace);
                               }
                           }
                       });
        if (progress) {
            progress(static_cast<double>(part + 2) / static_cast<double>(parts + 1));
        }
    }
    return field;
}

}  // namespace

Field evaluate_coefficients(std::span<const double> coefficients, std::size_t d, std::size_t n,
                            Tiling tiling) {
    RenderContext context;
    return evaluate_coefficients(context, coefficients, d, n, tiling);
}

Field evaluate_coefficients(RenderContext& context, std::span<const double> coefficients,
                            std::size_t d, std::size_t n, Tiling tiling,
                            const std::function<void(double)>& progress) {
    if (tiling == Tiling::seamless) {
        return evaluate_with<HalfcomplexTransform>(context, coefficients, d, n,
                                                   respace_periodic_line, progress);
    }
    return evaluate_with<CosineTransform>(context, coefficients, d, n, respace_cosine_line,
                                          progress);
}

}  // namespace tessvane
