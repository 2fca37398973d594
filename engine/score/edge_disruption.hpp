// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "worker_pool.hpp"

namespace tessvane {

/// A plane of reals, row by row from the top (here: Oklab lightness).
struct Plane {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<double> values;

    double at(std::size_t x, std::size_t y) const { return values[y * width + x]; }
};

/// An ellipse target on a photo: `side` pixels wide and half that high, centred at (x, y), filled
/// with a square pattern image of `side` pixels whose top-left corner lies on pixel (left, top):
/// the pattern's upper half spans the ellipse's bounding box.
struct Target {
    double x = 0.0;
    double y = 0.0;
    std::size_t side = 0;
    std::int64_t left = 0;
    std::int64_t top = 0;

    /// Whether the centre of pixel (column, row) lies inside the ellipse (its edge included).
    bool covers(std::int64_t column, std::int64_t row) const;
    /// The pattern pixel (row by row) shown at photo pixel (column, row), taken from the
    /// pattern's nearest edge for the pixels of the ellipse that rounding leaves outside it.
    std::size_t pattern_index(std::int64_t column, std::int64_t row) const;
};

/// The 16 targets of a 4 x 4 grid over a photo of `width` x `height` pixels: centres at 1/8, 3/8,
/// 5/8 and 7/8 of the width and of the height, row by row.
std::vector<Target> target_grid(std::size_t width, std::size_t height, std::size_t side);

/// The Gabor filter that probes a target's outline.
inline constexpr double GABOR_SIGMA = 2.0;       ///< Gaussian envelope, pixels
inline constexpr double GABOR_WAVELENGTH = 8.0;  ///< carrier wavelength, pixels (4 sigma)
inline constexpr double GABOR_REACH = 3.0;       ///< window radius, in sigmas
/// A response this small (in lightness units) is what rounding leaves of none.
inline constexpr double NO_RESPONSE = 1e-9;

/// Edge disruption of pattern targets on a photo, in the manner of the Gabor edge ratio (GabRat):
/// at each outline point of each target of target_grid, the response magnitude of a Gabor filter
/// on lightness whose carrier runs across the outline (a coherent edge: the outline seen as a
/// line) and of one whose carrier runs along it (false edges: lines that cross the outline).
/// The filter is sqrt(even² + odd²) for a Gaussian envelope of sigma GABOR_SIGMA (isotropic),
/// carrier wavelength GABOR_WAVELENGTH, over the pixels whose centres lie within GABOR_REACH
/// sigmas of the point; each phase's weights have their envelope-weighted mean removed, so that a
/// flat picture gives no response. The outline of an ellipse with semi-axes a, b is sampled at
/// N = ceil(its perimeter in pixels, by Ramanujan's formula) points, at equal steps of the
/// parametric angle; points whose window leaves the photo are skipped.
///
/// The ground may have several channels (Oklab lightness and the two colour axes): each is
/// filtered alike and a point's response is the length of the vector of its channels' responses,
/// √(Σ even² + odd²), so that an edge of hue alone draws or breaks an outline as an edge of
/// lightness does.
///
/// Everything that does not depend on the pattern (the photo's part of each window, the weights
/// of the pixels the pattern covers) is computed once here, so that many patterns can be
/// measured against one photo quickly.
class EdgeDisruption {
public:
    /// For targets `side` pixels wide on `ground`. Throws std::invalid_argument for a side of 0
    /// or an empty ground.
    EdgeDisruption(const Plane& ground, std::size_t side);
    /// The same on a ground of several channels of one size. Throws std::invalid_argument as
    /// above, and for no channel or channels of different sizes.
    EdgeDisruption(std::span<const Plane> ground, std::size_t side);
    /// The same, the targets measured out over `workers`; the same filters on any number.
    EdgeDisruption(std::span<const Plane> ground, std::size_t side, WorkerPool& workers);

    struct Sums {
        double coherent = 0.0;
        double false_edges = 0.0;
    };

    /// The summed responses over all outline points of all targets, for a pattern lightness
    /// plane of side x side. Throws std::invalid_argument for a plane of another size.
    Sums sums(const Plane& pattern) const;
    /// The same for a pattern of as many channels as the ground, in the same order. Throws
    /// std::invalid_argument for another channel count or a plane of another size.
    Sums sums(std::span<const Plane> pattern) const;

    /// Σ false / Σ coherent (see sums): 1 when neither responds, infinity when only false edges
    /// do. Sums below NO_RESPONSE per point are rounding and count as no response.
    double ratio(const Plane& pattern) const;

    /// Σ false / (Σ false + Σ coherent): the share of the outline's responses that break it
    /// rather than draw it, from 0 (an outline drawn plainly) to 1; 1/2 when neither responds,
    /// as for a target that matches a plain ground exactly. A bounded form of ratio(): a target
    /// that matches its ground exactly keeps the ground's own share, and one that also breaks
    /// its outline can only raise it.
    double broken_share(std::span<const Plane> pattern) const;

    std::size_t side() const { return side_; }
    /// The outline points measured, over all targets.
    std::size_t point_count() const { return point_count_; }

private:
    /// The four responses (coherent even and odd, false even and odd) of one point.
    using Responses = std::array<double, 4>;
    struct Weight {
        std::uint32_t pattern_index;
        Responses weights;
    };
    struct Point {
        std::size_t first_weight = 0;
        std::size_t weight_count = 0;
    };

    /// One target's points, their weights and the ground's part of their responses,
    /// `channels_` in a row a point.
    struct TargetFilters {
        std::vector<Responses> ground;
        std::vector<Point> points;
        std::vector<Weight> weights;
    };

    EdgeDisruption(std::span<const Plane> ground, std::size_t side, WorkerPool&& workers);
    TargetFilters target_filters(std::span<const Plane> channels, const Target& target) const;
    template <std::size_t CHANNELS>
    Sums sums_of(std::span<const Plane> pattern) const;

    std::size_t side_;
    std::size_t channels_ = 1;
    /// Target by target, as target_grid lays them out.
    std::vector<TargetFilters> targets_;
    std::size_t point_count_ = 0;
};

}  // namespace tessvane
