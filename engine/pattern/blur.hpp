// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "cosine_transform.hpp"
#include "field.hpp"

namespace tessvane {

/// Kernels longer than this are refused: a tiny region scale would otherwise ask for a kernel of
/// billions of taps.
inline constexpr double MAX_KERNEL_RADIUS = 1.0e7;

/// The kernel radius trunc(4 * sigma + 0.5). Throws std::invalid_argument unless
/// 0 < sigma and the radius is at most MAX_KERNEL_RADIUS.
std::size_t kernel_radius(double sigma);

/// Weights exp(-0.5 * k^2 / sigma^2) for k = -r ... r, divided by their sum.
std::vector<double> gaussian_kernel(double sigma);

/// The truncated Gaussian kernel of gaussian_kernel(sigma) wrapped around a circle of `period`
/// samples (tap m added at m mod period), as a diagonal operator in the DFT basis of that circle:
/// entries k = 0 .. period/2 of sum over taps m of w[m] * cos(2 * pi * k * m / period). The kernel
/// is even, so its DFT is real. The fold keeps the cost at O(radius + period log period) however
/// long the kernel is. sigma = 0 is no blur (all ones); otherwise sigma must be valid for
/// kernel_radius.
std::vector<double> wrapped_kernel_spectrum(double sigma, std::size_t period);

/// The 1-D blur with half-sample symmetric edges, as a diagonal operator in the DCT-II basis of a
/// line of n samples: entry k is sum over taps m of w[m] * cos(pi * k * m / n). Exact for kernels
/// of any length, since the reflected extension is periodic with period 2n.
/// sigma = 0 is no blur (all ones); otherwise sigma must be valid for kernel_radius.
std::vector<double> blur_transfer(double sigma, std::size_t n);

/// Reference blur: the direct weighted sum down each column, then along each row. Outside the
/// grid a bounded blur reads the half-sample symmetric reflection (period 2n), a seamless one
/// wraps around (period n). Slow; for tests.
Field gaussian_blur_direct(const Field& input, double sigma, Tiling tiling = Tiling::bounded);

/// The same blur computed in the DCT-II domain through BlurredSum (bounded) or in the DFT domain
/// through PeriodicBlurredSum (seamless); agrees with the direct sum to rounding.
Field gaussian_blur(RenderContext& context, const Field& input, double sigma,
                    Tiling tiling = Tiling::bounded);
/// The same in a context of its own.
Field gaussian_blur(const Field& input, double sigma, Tiling tiling = Tiling::bounded);

/// A weighted sum of n x n grids, each blurred by the same 1-D filter along both axes, formed in
/// the basis of `LineTransform`, where the filter is diagonal: each grid costs one forward 2-D
/// transform (rows, then columns) and the sum a single inverse one. Work is shared among the
/// workers of the context it is made in, and its grids come from the context's memory. It holds
/// two n x n grids of reals: the grid being added, transformed in place, and the sum.
///
/// `LineTransform` (CosineTransform, HalfcomplexTransform) transforms lines of n reals into n
/// reals, and back up to a factor n; it has a Workspace, forward, add_forward_gathered, inverse
/// and gathered_index as CosineTransform has, and its transforms work in place.
/// A field and the extremes of its values: NaN is ignored, and low > high when every value is NaN.
struct BlurredField {
    Field field;
    double low;
    double high;
};

template <typename LineTransform>
class SeparableBlurSum {
public:
    SeparableBlurSum(RenderContext& context, std::size_t n);
    // A worker plans the transform into the object while it is made.
    SeparableBlurSum(const SeparableBlurSum&) = delete;
    SeparableBlurSum& operator=(const SeparableBlurSum&) = delete;
    ~SeparableBlurSum();

    /// Where the next grid to add goes: n * n reals row by row, to be filled before add(), which
    /// overwrites them. Filling it here rather than passing a grid saves a grid of memory.
    std::span<double> input() { return work_; }

    /// Fills input() with draw(rows): called for blocks of whole rows (n reals each) in order,
    /// top to bottom, on one thread at a time. Meanwhile the other workers transform the rows
    /// already drawn, which add() would otherwise do after: drawing a grid is work for one thread
    /// (the next rows of a random stream), so the others would wait. While the transform is
    /// still being planned (the first grid), a small grid may be drawn on a worker while this
    /// thread plans, and go on after draw() returns: `draw_rows` and what it refers to must
    /// last until add(), which then throws what `draw_rows` threw. The grid must be added (add,
    /// add_last) before the next is drawn: throws std::logic_error otherwise.
    void draw(const std::function<void(std::span<double> rows)>& draw_rows);

    /// Adds weight * (the grid in input(), blurred with the 1-D `transfer`, n entries in the
    /// order of the transform's coefficients, along both axes). input() then holds no grid.
    void add(const std::vector<double>& transfer, double weight);

    /// As add(transfer, weight) for the last grid, before finished(): each line of the sum is
    /// turned back along its first axis as soon as it is complete, while it is in the cache,
    /// which saves finished() a pass over the sum. Nothing may be added after it, and result()
    /// at another size may not follow it.
    void add_last(const std::vector<double>& transfer, double weight);

    /// As add(transfer, weight) for a copy of `grid` (n * n reals row by row).
    void add(const double* grid, const std::vector<double>& transfer, double weight);

    /// The sum, back in the grid domain. Consumes the object.
    Field result() &&;

    /// The same, with the extremes of its values found as they were made.
    BlurredField finished() &&;

    /// The sum evaluated at the pixel centres of an output_size x output_size grid covering the
    /// same square (see evaluate_coefficients): the same pattern at another resolution. At
    /// output_size == n, result(). `progress` follows the evaluation as evaluate_coefficients
    /// tells it. Consumes the object.
    Field result(std::size_t output_size, const std::function<void(double)>& progress = {}) &&;

private:
    /// The transform, once planned.
    const LineTransform& planned_transform();
    /// add() or add_last().
    void add_grid(const std::vector<double>& transfer, double weight, bool last);
    /// Fills input() with draw_rows, `blocks` blocks of rows in order, publishing each to the
    /// workers transforming behind.
    void draw_blocks(const std::function<void(std::span<double> rows)>& draw_rows,
                     std::size_t blocks);
    /// Transforms blocks of the rows being drawn, in place, as they are drawn, until none is
    /// left; see draw().
    void transform_drawn_rows();

    struct DrawnRows;

    std::size_t size_;
    RenderContext* context_;
    WorkerPool* workers_;
    std::optional<LineTransform> transform_;
    AlignedReals work_;          // the grid being added, transformed in place
    AlignedReals coefficients_;  // the sum, transposed: [column frequency][row frequency]
    bool empty_ = true;
    bool rows_inverted_ = false;  // by add_last()
    // The tasks below use the members above: declared after them, they are waited for (when
    // destroyed) before those go. Planning the transform and mapping in the grids' pages run
    // while the first grid is drawn, which one thread does.
    WorkerPool::Background planning_;
    WorkerPool::Background populating_;
    // While a grid is drawn: how far, the workers transforming its rows behind, which use
    // drawn_ and so come after it, and the worker drawing it (the first grid, while this thread
    // plans), which comes last: gone first, it runs the drawing that the workers behind may be
    // waiting for if no worker has.
    std::unique_ptr<DrawnRows> drawn_;
    std::vector<WorkerPool::Background> transforming_;
    WorkerPool::Background drawing_;
};

/// The blur with half-sample symmetric edges, diagonal in the DCT-II basis: the transfers come
/// from blur_transfer.
using BlurredSum = SeparableBlurSum<CosineTransform>;
extern template class SeparableBlurSum<CosineTransform>;

}  // namespace tessvane
