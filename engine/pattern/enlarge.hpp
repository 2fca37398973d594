// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <span>

#include "field.hpp"

namespace tessvane {

/// Moves the coefficients of one line from the basis of a bounded line transform of `from` samples
/// (CosineTransform: DCT-II) to that of `to` samples, so that the inverse of length `to` evaluates
/// the same cosine series at the `to` pixel centres: pixel i of `to` sits where (i + 1/2) * from /
/// to - 1/2 of `from` does. Enlarging pads with zeros; shrinking drops the frequencies the shorter
/// line cannot hold. Coefficients are scaled as SeparableBlurSum keeps them (an inverse gives the
/// values themselves), which needs no change of scale across lengths.
void respace_cosine_line(std::span<const double> in, std::span<double> out);

/// The same for the periodic transform (HalfcomplexTransform, FFTW's halfcomplex order): the
/// trigonometric series of period `from` samples, each frequency turned by the half-pixel shift
/// between the two grids' pixel centres. A Nyquist frequency of the shorter line takes the whole
/// of both of its longer line's ±k terms; that of the longer one is split evenly between them.
void respace_periodic_line(std::span<const double> in, std::span<double> out);

/// The field whose coefficients are `coefficients`, d x d reals in a separable 2-D transform's
/// basis, kept transposed ([column frequency][row frequency]) and scaled as SeparableBlurSum keeps
/// them, evaluated at the pixel centres of an n x n grid covering the same square: the same
/// pattern at another resolution. `tiling` says which basis: DCT-II (bounded) or halfcomplex DFT
/// (seamless). Runs on `context`'s workers, in its memory. `progress`, when given, is told the
/// fraction done on the calling thread, a few dozen times from 0 to 1, whatever n is (an
/// exception it throws ends the evaluation). Throws SizeOutOfRange when the grid cannot be held.
Field evaluate_coefficients(RenderContext& context, std::span<const double> coefficients,
                            std::size_t d, std::size_t n, Tiling tiling,
                            const std::function<void(double)>& progress = {});
/// The same in a context of its own.
Field evaluate_coefficients(std::span<const double> coefficients, std::size_t d, std::size_t n,
                            Tiling tiling);

}  // namespace tessvane
