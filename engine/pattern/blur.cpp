// SPDX-License-Identifier: GPL-3.0-or-later
#include "blur.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "enlarge.hpp"
#include "extremes.hpp"
#include "number_text.hpp"
#include "periodic_blur.hpp"

namespace tessvane {

namespace {

/// Index of sample `i` (any integer) of a line of n samples extended by half-sample symmetric
/// reflection, which repeats with period 2n: -1 reads 0, n reads n - 1.
std::size_t reflect(std::ptrdiff_t i, std::ptrdiff_t n) {
    std::ptrdiff_t m = i % (2 * n);
    if (m < 0) {
        m += 2 * n;
    }
    return static_cast<std::size_t>(m < n ? m : 2 * n - 1 - m);
}

/// Index of sample `i` (any integer) of a line of n samples repeated with period n: -1 reads
/// n - 1, n reads 0.
std::size_t wrap(std::ptrdiff_t i, std::ptrdiff_t n) {
    const std::ptrdiff_t m = i % n;
    return static_cast<std::size_t>(m < 0 ? m + n : m);
}

/// Blurs `count` lines of n samples, line l starting at input[l * line_step] with samples
/// `sample_step` apart; `extend` says which sample an index outside 0 .. n-1 reads.
void blur_lines(const double* input, double* output, std::size_t n, std::size_t count,
                std::size_t line_step, std::size_t sample_step, const std::vector<double>& kernel,
                std::size_t (*extend)(std::ptrdiff_t, std::ptrdiff_t)) {
    const auto radius = static_cast<std::ptrdiff_t>(kernel.size() / 2);
    const auto length = static_cast<std::ptrdiff_t>(n);
    for (std::size_t line = 0; line < count; ++line) {
        const double* in = input + line * line_step;
        double* out = output + line * line_step;
        for (std::ptrdiff_t i = 0; i < length; ++i) {
            double sum = 0.0;
            for (std::ptrdiff_t k = -radius; k <= radius; ++k) {
                sum += kernel[static_cast<std::size_t>(k + radius)] *
                       in[extend(i + k, length) * sample_step];
            }
            out[static_cast<std::size_t>(i) * sample_step] = sum;
        }
    }
}

}  // namespace

std::size_t kernel_radius(double sigma) {
    if (!(sigma > 0.0)) {
        throw std::invalid_argument("blur sigma must be greater than 0, got " +
                                    (std::isfinite(sigma) ? format_real(sigma) : "not a number"));
    }
    const double radius = std::trunc(4.0 * sigma + 0.5);
    if (!(radius <= MAX_KERNEL_RADIUS)) {
        throw std::invalid_argument("blur sigma " + format_real(sigma) +
                                    " needs a kernel too long to compute");
    }
    return static_cast<std::size_t>(radius);
}

std::vector<double> gaussian_kernel(double sigma) {
    const std::size_t radius = kernel_radius(sigma);
    std::vector<double> weights(2 * radius + 1);
    const double sigma2 = sigma * sigma;
    double total = 0.0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        const double k = static_cast<double>(i) - static_cast<double>(radius);
        // As in blur_transfer: the centre tap is exactly 1 even when sigma^2 underflows.
        weights[i] = k == 0.0 ? 1.0 : std::exp(-0.5 / sigma2 * k * k);
        total += weights[i];
    }
    for (double& w : weights) {
        w /= total;
    }
    return weights;
}

std::vector<double> wrapped_kernel_spectrum(double sigma, std::size_t period) {
    if (period == 0) {
        return {};
    }
    // Before the folded kernel of `period` samples is allocated.
    check_transform_length(period);
    // A region scale near the largest double makes scale * (i + 1) overflow, and sigma 0.
    if (sigma == 0.0) {
        return std::vector<double>(period / 2 + 1, 1.0);
    }
    const std::size_t radius = kernel_radius(sigma);
    std::vector<double> folded(period, 0.0);
    const double sigma2 = sigma * sigma;
    double total = 0.0;
    for (std::size_t m = 0; m <= radius; ++m) {
        const double k = static_cast<double>(m);
        // The centre tap is 1 exactly: for a sigma whose square underflows, -0.5 / sigma2 is
        // -inf, and -inf * 0 would make it NaN.
        const double w = m == 0 ? 1.0 : std::exp(-0.5 / sigma2 * k * k);
        folded[m % period] += w;
        total += w;
        if (m > 0) {
            folded[period - 1 - (m - 1) % period] += w;  // the tap at -m
            total += w;
        }
    }
    // The folded kernel is even, so its DFT is real: entry k is sum g[j] cos(2 pi k j / period).
    const std::vector<std::complex<double>> spectrum = real_fourier_transform(folded);
    std::vector<double> transfer(spectrum.size());
    for (std::size_t k = 0; k < spectrum.size(); ++k) {
        transfer[k] = spectrum[k].real() / total;
    }
    return transfer;
}

std::vector<double> blur_transfer(double sigma, std::size_t n) {
    // The reflected extension repeats every 2n samples, so the kernel acts as if wrapped onto a
    // circle of 2n samples; entries 0 .. n-1 of its spectrum are the DCT-II transfer.
    // 2n itself must not wrap around.
    check_transform_length(n > MAX_TRANSFORM_LENGTH ? n : 2 * n);
    std::vector<double> transfer = wrapped_kernel_spectrum(sigma, 2 * n);
    transfer.resize(n);
    return transfer;
}

Field gaussian_blur_direct(const Field& input, double sigma, Tiling tiling) {
    const std::vector<double> kernel = gaussian_kernel(sigma);
    const auto extend = tiling == Tiling::seamless ? wrap : reflect;
    const std::size_t n = input.size;
    Field down_columns(n);
    blur_lines(input.values.data(), down_columns.values.data(), n, n, 1, n, kernel, extend);
    Field result(n);
    blur_lines(down_columns.values.data(), result.values.data(), n, n, n, 1, kernel, extend);
    return result;
}

namespace {

template <typename Sum>
Field blur_through(RenderContext& context, const Field& input,
                   const std::vector<double>& transfer) {
    Sum sum(context, input.size);
    sum.add(input.values.data(), transfer, 1.0);
    return std::move(sum).result();
}

}  // namespace

Field gaussian_blur(RenderContext& context, const Field& input, double sigma, Tiling tiling) {
    if (tiling == Tiling::seamless) {
        return blur_through<PeriodicBlurredSum>(context, input,
                                                periodic_blur_transfer(sigma, input.size));
    }
    return blur_through<BlurredSum>(context, input, blur_transfer(sigma, input.size));
}

Field gaussian_blur(const Field& input, double sigma, Tiling tiling) {
    RenderContext context;
    return gaussian_blur(context, input, sigma, tiling);
}

/// Grids from this size on have their pages mapped in ahead of use: a fresh page's fault costs
/// about as much as a pass of arithmetic over it.
constexpr std::size_t POPULATED_GRID_BYTES = std::size_t{4} << 20U;

template <typename LineTransform>
SeparableBlurSum<LineTransform>::SeparableBlurSum(RenderContext& context, std::size_t n)
    : size_(n),
      context_(&context),
      workers_(&context.workers()),
      work_(grid_elements(n), AlignedAllocator<double>(context.memory())),
      coefficients_(n * n, AlignedAllocator<double>(context.memory())) {
    // Planning takes a few milliseconds (the first time in a process, longer), which another
    // worker spends while this thread draws the first grid into input(), or this thread while
    // a worker draws a small one (see draw()).
    planning_ = workers_->start([this, n] { transform_.emplace(n); });
    const std::size_t bytes = work_.size() * sizeof(double);
    // On a single worker nobody is idle to map the pages in ahead.
    if (bytes < POPULATED_GRID_BYTES || workers_->size() < 2) {
        return;
    }
    // The first grid is drawn into the front of work_ by a single thread, which maps its pages
    // as it goes; the back half and the sum are mapped in meanwhile on another core.
    const auto populate = [back_half = work_.data() + work_.size() / 2, sum = coefficients_.data(),
                           bytes] {
        populate_grid_memory(back_half, bytes / 2);
        populate_grid_memory(sum, bytes);
    };
    populating_ = workers_->start(populate);
}

namespace {

/// Lines per worker below which threads cost more than they save.
constexpr std::size_t MIN_LINES_PER_WORKER = 64;

/// Applies `change(line)` to each of the n lines of n reals in `values`, on all workers.
template <typename LineTransform, typename Change>
void each_line(WorkerPool& workers, double* values, std::size_t n, const Change& change) {
    workers.slices(n, MIN_LINES_PER_WORKER, [&](std::size_t begin, std::size_t end, std::size_t) {
        typename LineTransform::Workspace workspace(n);
        for (std::size_t line = begin; line < end; ++line) {
            change(values + line * n, line, workspace);
        }
    });
}

/// Columns gathered at once by a column pass: each row's piece of them is one cache line, read
/// once for all of them, and the gathered lines (128 KiB at 2048) stay in the second-level cache
/// while they are transformed. Wider blocks write to more lines at once than the caches keep
/// apart, and run slower.
constexpr std::size_t COLUMN_BLOCK = 8;

/// Rows ahead of the one being gathered whose pieces are fetched into the cache meanwhile.
constexpr std::size_t GATHER_AHEAD = 16;

/// Where a column pass puts sample j of a column of n: in its place, or where the line
/// transform's FFT reads it (LineTransform::gathered_index), which saves reordering each line.
enum class Gather { in_place, transform_order };

/// Calls change(line, column, workspace, slice) for each of the n columns of the n x n grid
/// `values` with the column copied into `line` (n reals in an AlignedLines block, in the order
/// `gather` says, which change may overwrite), on all workers; `slice` is below workers.size().
/// Gathering a block of columns at a time reads the grid once, where turning it first would read
/// and write it and then read it again.
template <typename LineTransform, Gather gather, typename Change>
void each_column(WorkerPool& workers, const double* values, std::size_t n, const Change& change) {
    const std::size_t blocks = (n + COLUMN_BLOCK - 1) / COLUMN_BLOCK;
    workers.slices(blocks, MIN_LINES_PER_WORKER / COLUMN_BLOCK,
                   [&](std::size_t begin, std::size_t end, std::size_t slice) {
                       typename LineTransform::Workspace workspace(n);
                       AlignedLines columns(COLUMN_BLOCK, n);
                       for (std::size_t block = begin; block < end; ++block) {
                           const std::size_t first = block * COLUMN_BLOCK;
                           const std::size_t width = std::min(COLUMN_BLOCK, n - first);
                           for (std::size_t r = 0; r < n; ++r) {
                               // Rows are a page or more apart, where the hardware does not
                               // fetch ahead by itself.
                               if (r + GATHER_AHEAD < n) {
                                   __builtin_prefetch(values + (r + GATHER_AHEAD) * n + first);
                               }
                               const std::size_t at = gather == Gather::transform_order
                                                          ? LineTransform::gathered_index(r, n)
                                                          : r;
                               const double* piece = values + r * n + first;
                               for (std::size_t k = 0; k < width; ++k) {
                                   columns[k][at] = piece[k];
                               }
                           }
                           for (std::size_t k = 0; k < width; ++k) {
                               change(columns[k], first + k, workspace, slice);
                           }
                       }
                   });
}

/// Asks for the n reals at `line` to be brought into the cache for writing. A column pass adds
/// each column's coefficients to a line of the sum, a grid too large for the cache; asked for
/// before the column's transform, the line arrives while it runs instead of stalling the adding
/// (3 to 5 % of a render).
void fetch_for_update(const double* line, std::size_t n) {
    constexpr std::size_t REALS_PER_CACHE_LINE = 64 / sizeof(double);
    for (std::size_t i = 0; i < n; i += REALS_PER_CACHE_LINE) {
        __builtin_prefetch(line + i, 1, 3);
    }
}

}  // namespace

/// Rows drawn at a time before the workers behind may transform them: 64 KiB at 512, 256 KiB
/// at 2048, so that the rows are still in the cache when they are transformed.
constexpr std::size_t DRAWN_BLOCK_ROWS = 16;

template <typename LineTransform>
struct SeparableBlurSum<LineTransform>::DrawnRows {
    std::size_t blocks;
    /// Blocks drawn so far; raised, and waited on, by whole blocks.
    std::atomic<std::size_t> drawn{0};
    /// The next block to transform.
    std::atomic<std::size_t> next{0};
};

template <typename LineTransform>
SeparableBlurSum<LineTransform>::~SeparableBlurSum() = default;

/// Grids up to this many bytes are drawn by a worker while the thread that draws them into the
/// sum plans the transform, when it is still to be planned (the first grid): a worker can take
/// milliseconds to start or wake on a virtual machine, and the first planning in a process (about
/// 2.5 ms) is the longer task beside drawing such a grid (1.5 ms at 1024). A larger grid takes
/// longer to draw than to plan, so the thread starts drawing it at once and a worker plans.
constexpr std::size_t DRAWN_BY_WORKER_BYTES = std::size_t{8} << 20U;

template <typename LineTransform>
void SeparableBlurSum<LineTransform>::draw(
    const std::function<void(std::span<double> rows)>& draw_rows) {
    if (drawn_) {
        // Its workers may still be transforming the grid drawn before.
        throw std::logic_error("a grid was drawn into a blur sum before the one before was added");
    }
    const std::size_t n = size_;
    const std::size_t blocks = (n + DRAWN_BLOCK_ROWS - 1) / DRAWN_BLOCK_ROWS;
    if (workers_->size() < 2 || blocks < 2) {
        draw_blocks(draw_rows, blocks);
        return;
    }
    if (planning_.valid() && work_.size() * sizeof(double) > DRAWN_BY_WORKER_BYTES) {
        // Until the transform is planned, nobody can transform behind: add() transforms the
        // rows on all workers.
        draw_blocks(draw_rows, blocks);
        return;
    }
    drawn_ = std::make_unique<DrawnRows>();
    drawn_->blocks = blocks;
    const auto transform_behind = [this] {
        for (std::size_t worker = 1; worker < workers_->size(); ++worker) {
            transforming_.push_back(workers_->start([this] { transform_drawn_rows(); }));
        }
    };
    if (!planning_.valid()) {
        // The workers transform the rows already drawn while this thread draws the next.
        transform_behind();
        draw_blocks(draw_rows, blocks);
        return;
    }
    // Whichever task no worker has taken by the time this thread gets to it, it runs itself; the
    // drawing may still go on when this returns, and add() waits for it.
    drawing_ = workers_->start([this, draw_rows, blocks] { draw_blocks(draw_rows, blocks); });
    const bool planned_here = planning_.run_if_untaken();
    if (planned_here) {
        planning_.wait();  // rethrows a failed planning
        transform_behind();
    }
    drawing_.run_if_untaken();
    if (!planned_here) {
        planning_.wait();
        transform_behind();
    }
}

template <typename LineTransform>
void SeparableBlurSum<LineTransform>::draw_blocks(
    const std::function<void(std::span<double> rows)>& draw_rows, std::size_t blocks) {
    const std::size_t n = size_;
    const auto publish = [this](std::size_t drawn) {
        if (drawn_) {
            drawn_->drawn.store(drawn, std::memory_order_release);
            drawn_->drawn.notify_all();
        }
    };
    try {
        for (std::size_t block = 0; block < blocks; ++block) {
            const std::size_t first = block * DRAWN_BLOCK_ROWS;
            const std::size_t rows = std::min(DRAWN_BLOCK_ROWS, n - first);
            draw_rows(std::span<double>(work_.data() + first * n, rows * n));
            publish(block + 1);
        }
    } catch (...) {
        // The workers behind must not wait for rows that never come.
        publish(blocks);
        throw;
    }
}

template <typename LineTransform>
void SeparableBlurSum<LineTransform>::transform_drawn_rows() {
    DrawnRows& progress = *drawn_;
    const std::size_t n = size_;
    const LineTransform& transform = *transform_;
    typename LineTransform::Workspace workspace(n);
    for (;;) {
        const std::size_t block = progress.next.fetch_add(1, std::memory_order_relaxed);
        if (block >= progress.blocks) {
            return;
        }
        for (std::size_t drawn = progress.drawn.load(std::memory_order_acquire); drawn <= block;
             drawn = progress.drawn.load(std::memory_order_acquire)) {
            progress.drawn.wait(drawn, std::memory_order_acquire);
        }
        const std::size_t end = std::min(n, (block + 1) * DRAWN_BLOCK_ROWS);
        for (std::size_t row = block * DRAWN_BLOCK_ROWS; row < end; ++row) {
            double* line = work_.data() + row * n;
            transform.forward(line, line, workspace);
        }
    }
}

template <typename LineTransform>
void SeparableBlurSum<LineTransform>::add(const double* grid, const std::vector<double>& transfer,
                                          double weight) {
    std::copy(grid, grid + size_ * size_, work_.begin());
    add(transfer, weight);
}

template <typename LineTransform>
void SeparableBlurSum<LineTransform>::add(const std::vector<double>& transfer, double weight) {
    add_grid(transfer, weight, false);
}

template <typename LineTransform>
void SeparableBlurSum<LineTransform>::add_last(const std::vector<double>& transfer, double weight) {
    add_grid(transfer, weight, true);
}

template <typename LineTransform>
void SeparableBlurSum<LineTransform>::add_grid(const std::vector<double>& transfer, double weight,
                                               bool last) {
    if (rows_inverted_) {
        throw std::logic_error("a grid was added to a finished blur sum");
    }
    const std::size_t n = size_;
    const LineTransform& transform = planned_transform();
    // Rows first, in place; then each column, gathered from the transformed rows.
    if (drawn_) {
        // Workers have been transforming the rows as they were drawn: help with the rest, and
        // with the drawing first if no worker has taken it.
        drawing_.run_if_untaken();
        transform_drawn_rows();
        for (WorkerPool::Background& worker : transforming_) {
            worker.wait();
        }
        transforming_.clear();
        drawing_.wait();
        drawn_.reset();
    } else {
        each_line<LineTransform>(*workers_, work_.data(), n,
                                 [&](double* line, std::size_t, auto& workspace) {
                                     transform.forward(line, line, workspace);
                                 });
    }
    // Columns, multiplied by the separable transfer and added to the sum as they come out. The
    // inverse transforms return n times their input along each axis, hence the 1 / n^2.
    const double normalisation = 1.0 / (static_cast<double>(n) * static_cast<double>(n));
    const bool first = empty_;
    each_column<LineTransform, Gather::transform_order>(
        *workers_, work_.data(), n,
        [&](const double* line, std::size_t column_frequency, auto& workspace, std::size_t) {
            const double line_factor = weight * transfer[column_frequency] * normalisation;
            // The first grid sets the sum, which saves clearing it beforehand.
            double* sum = coefficients_.data() + column_frequency * n;
            if (!first) {
                fetch_for_update(sum, n);
            }
            transform.add_forward_gathered(line, workspace, line_factor, transfer.data(), !first,
                                           sum);
            if (last) {
                transform.inverse(sum, sum, workspace);
            }
        });
    empty_ = false;
    rows_inverted_ = last;
}

template <typename LineTransform>
const LineTransform& SeparableBlurSum<LineTransform>::planned_transform() {
    planning_.wait();
    return transform_.value();
}

template <typename LineTransform>
Field SeparableBlurSum<LineTransform>::result() && {
    return std::move(*this).finished().field;
}

template <typename LineTransform>
BlurredField SeparableBlurSum<LineTransform>::finished() && {
    const std::size_t n = size_;
    const LineTransform& transform = planned_transform();
    populating_.wait();
    if (empty_) {
        std::fill(coefficients_.begin(), coefficients_.end(), 0.0);
    }
    // The sum is kept transposed, [column frequency][row frequency]: the first inverse runs
    // along its contiguous lines, giving [column frequency][row]; the second gathers column
    // `row` of that, whose inverse is the field's row, written straight into the grid that held
    // the layers, which is free now. The extremes are found while each row is at hand.
    if (!rows_inverted_) {
        each_line<LineTransform>(*workers_, coefficients_.data(), n,
                                 [&](double* line, std::size_t, auto& workspace) {
                                     transform.inverse(line, line, workspace);
                                 });
    }
    std::vector<Extremes> found(workers_->size());
    double* rows = work_.data();
    each_column<LineTransform, Gather::in_place>(
        *workers_, coefficients_.data(), n,
        [&](const double* line, std::size_t row, auto& workspace, std::size_t slice) {
            double* out = rows + row * n;
            transform.inverse(line, out, workspace);
            found[slice].take_in(out, n);
        });
    coefficients_ = AlignedReals();
    Extremes all;
    for (const Extremes& e : found) {
        all.take_in(e);
    }
    BlurredField blurred{Field(), all.low, all.high};
    blurred.field.size = n;
    blurred.field.values = std::move(work_);
    return blurred;
}

template <typename LineTransform>
Field SeparableBlurSum<LineTransform>::result(std::size_t output_size,
                                              const std::function<void(double)>& progress) && {
    if (output_size == size_) {
        return std::move(*this).result();
    }
    if (rows_inverted_) {
        throw std::logic_error("a blur sum finished with add_last has no coefficients to evaluate");
    }
    populating_.wait();
    work_ = AlignedReals();
    if (empty_) {
        std::fill(coefficients_.begin(), coefficients_.end(), 0.0);
    }
    constexpr Tiling tiling =
        std::is_same_v<LineTransform, CosineTransform> ? Tiling::bounded : Tiling::seamless;
    return evaluate_coefficients(*context_, coefficients_, size_, output_size, tiling, progress);
}

// Both sums are made here, next to the member definitions; periodic_blur.hpp names the second.
template class SeparableBlurSum<CosineTransform>;
template class SeparableBlurSum<HalfcomplexTransform>;

}  // namespace tessvane
