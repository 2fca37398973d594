// SPDX-License-Identifier: GPL-3.0-or-later
#include "edge_disruption.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "worker_pool.hpp"

namespace tessvane {

// Scores how well a pattern breaks up the outline of elliptical targets placed on a photo, using
// oriented filters set along each outline. The constructor does the work that depends on the
// photo: in each filter window, pixels outside the ellipse are summed into a fixed ground
// response, and pixels inside are kept as weights that point into the pattern. sums then adds a
// pattern's values to those ground responses, and broken_share and ratio turn its two totals into
// a score. One object can therefore score many patterns of the same side and channel count without
// reading the photo again.
bool Target::covers(std::int64_t column, std::int64_t row) const {
    const double a = static_cast<double>(side) / 2.0;
    const double b = a / 2.0;
    const double u = (static_cast<double>(column) + 0.5 - x) / a;
    const double v = (static_cast<double>(row) + 0.5 - y) / b;
    return u * u + v * v <= 1.0;
}

// Maps a photo pixel to its place in the side x side pattern, stored row by row. The clamp is
// needed because left and top are rounded: if the ellipse starts at 0.5, left becomes 1 while
// column 0 can still be covered, and its index would be -1. side must be at least 1, or the
// clamp's bounds would be reversed.
std::size_t Target::pattern_index(std::int64_t column, std::int64_t row) const {
    const auto last = static_cast<std::int64_t>(side) - 1;
    const std::int64_t x = std::clamp<std::int64_t>(column - left, 0, last);
    const std::int64_t y = std::clamp<std::int64_t>(row - top, 0, last);
    return static_cast<std::size_t>(y) * side + static_cast<std::size_t>(x);
}

// Lays out sixteen targets, four by four, row by row.
std::vector<Target> target_grid(std::size_t width, std::size_t height, std::size_t side) {
    std::vector<Target> targets;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            Target target;
            // Centres sit at the odd eighths: a width of 800 gives 100, 300, 500 and 700.
            target.x = static_cast<double>(width) * (2 * column + 1) / 8.0;
            target.y = static_cast<double>(height) * (2 * row + 1) / 8.0;
            target.side = side;
            target.left = std::lround(target.x - static_cast<double>(side) / 2.0);
            // A quarter, not a half: the ellipse is side wide but side / 2 high, so it shows
            // roughly the upper half of the square pattern.
            target.top = std::lround(target.y - static_cast<double>(side) / 4.0);
            targets.push_back(target);
        }
    }
    return targets;
}

namespace {

/// Ramanujan's approximation of an ellipse's perimeter, good to far below a pixel here.
double perimeter(double a, double b) {
    // For a circle, a = b, this gives π · (6a - 4a) = 2πa exactly.
    return std::numbers::pi * (3.0 * (a + b) - std::sqrt((3.0 * a + b) * (a + 3.0 * b)));
}

}  // namespace

EdgeDisruption::EdgeDisruption(const Plane& ground, std::size_t side)
    : EdgeDisruption(std::span<const Plane>(&ground, 1), side) {}

// Runs the whole construction on a pool of one worker. The temporary pool lives until the
// delegated constructor has returned.
EdgeDisruption::EdgeDisruption(std::span<const Plane> ground, std::size_t side)
    : EdgeDisruption(ground, side, WorkerPool(1)) {}

// Inside this constructor `workers` is a named object, so the call picks the overload below that
// takes a reference, not this one again.
EdgeDisruption::EdgeDisruption(std::span<const Plane> channels, std::size_t side,
                               WorkerPool&& workers)
    : EdgeDisruption(channels, side, workers) {}

EdgeDisruption::EdgeDisruption(std::span<const Plane> channels, std::size_t side,
                               WorkerPool& workers)
    : side_(side), channels_(channels.size()) {
    // Has to come before channels.front(), which is undefined for an empty span.
    if (channels.empty()) {
        throw std::invalid_argument("edge disruption needs at least one channel");
    }
    const Plane& ground = channels.front();
    if (side == 0 || ground.width == 0 || ground.height == 0) {
        throw std::invalid_argument("edge disruption needs a target and a photo of some size");
    }
    for (const Plane& channel : channels) {
        if (channel.width != ground.width || channel.height != ground.height ||
            channel.values.size() < ground.width * ground.height) {
            throw std::invalid_argument("the photo's channels differ in size");
        }
    }
    // Targets are independent: each worker measures out whole targets, and their parts are
    // joined in target order, so that the filters are the same on any number of workers.
    const std::vector<Target> targets = target_grid(ground.width, ground.height, side);
    // Sized before the workers start, so that the vector does not move while they write, and each
    // of them writes to its own elements.
    targets_.resize(targets.size());
    workers.slices(targets.size(), 1, [&](std::size_t begin, std::size_t end, std::size_t) {
        for (std::size_t t = begin; t < end; ++t) {
            targets_[t] = target_filters(channels, targets[t]);
        }
    });
    // Counts the points that were kept, not those skipped at the photo's border. The scores scale
    // their NO_RESPONSE limit by this number.
    for (const TargetFilters& target : targets_) {
        point_count_ += target.points.size();
    }
}

// Builds the filters of one target. At each outline point it sets a round window of taps with four
// weights a tap: cosine and sine of a wave running across the outline, then of one running along
// it. It runs on several workers at once, so it must only read members and hand back its own part.
EdgeDisruption::TargetFilters EdgeDisruption::target_filters(std::span<const Plane> channels,
                                                             const Target& target) const {
    const Plane& ground = channels.front();
    const double reach = GABOR_REACH * GABOR_SIGMA;
    const auto radius = static_cast<std::int64_t>(std::ceil(reach));
    // Two pixels more than the diameter, so that a window starting at a whole pixel still holds
    // all centres within reach. With a reach of 6 around 20.3, the window has 14 pixels with
    // centres from 13.5 to 26.5, and 14.3 to 26.3 is needed.
    const auto span = static_cast<std::size_t>(2 * radius + 2);
    const double two_sigma_squared = 2.0 * GABOR_SIGMA * GABOR_SIGMA;
    const double frequency = 2.0 * std::numbers::pi / GABOR_WAVELENGTH;
    const auto width = static_cast<std::int64_t>(ground.width);
    const auto height = static_cast<std::int64_t>(ground.height);

    // The envelope and the carriers are separable: exp(-(dx² + dy²)/2σ²) is a product of a
    // column's and a row's factor, and the carriers' phases, f·(dx·nx + dy·ny) across and
    // f·(-dx·ny + dy·nx) along, are sums of a column's and a row's part, joined by the angle
    // addition formulas. A window's columns (and rows) lie a pixel apart, so each part's cosine
    // and sine follow from the first by rotating through a fixed step. A window then takes 28
    // exponentials and 8 sines and cosines, where each of its some 113 taps took one and four.
    struct Axis {
        double offset;     // dx (or dy)
        double envelope;   // exp(-offset² / 2σ²)
        double across[2];  // cos and sin of the phase across, this axis's part
        double along[2];   // the same along
        double inside;     // ((offset) / semi-axis)², as Target::covers takes it
    };
    // Both axes are reused from point to point; `fill` rewrites everything but `inside`, which is
    // set in a loop of its own.
    std::vector<Axis> columns(span);
    std::vector<Axis> rows(span);
    /// `axis` from `first` (the first pixel's offset), a pixel a step, with the phases' rates.
    const auto fill = [&](std::vector<Axis>& axis, double first, double across_rate,
                          double along_rate) {
        const double across_step[2] = {std::cos(frequency * across_rate),
                                       std::sin(frequency * across_rate)};
        const double along_step[2] = {std::cos(frequency * along_rate),
                                      std::sin(frequency * along_rate)};
        for (std::size_t i = 0; i < span; ++i) {
            Axis& at = axis[i];
            at.offset = first + static_cast<double>(i);
            at.envelope = std::exp(-at.offset * at.offset / two_sigma_squared);
            if (i == 0) {
                at.across[0] = std::cos(frequency * across_rate * at.offset);
                at.across[1] = std::sin(frequency * across_rate * at.offset);
                at.along[0] = std::cos(frequency * along_rate * at.offset);
                at.along[1] = std::sin(frequency * along_rate * at.offset);
                continue;
            }
            // Builds on the element before, so the axis must be filled in rising order from i = 0,
            // where the sines and cosines are computed directly.
            const Axis& before = axis[i - 1];
            at.across[0] = before.across[0] * across_step[0] - before.across[1] * across_step[1];
            at.across[1] = before.across[1] * across_step[0] + before.across[0] * across_step[1];
            at.along[0] = before.along[0] * along_step[0] - before.along[1] * along_step[1];
            at.along[1] = before.along[1] * along_step[0] + before.along[0] * along_step[1];
        }
    };

    // One pixel of a window. Taps are held back for a second pass, because the mean to subtract
    // from the carriers is known only after the whole window has been summed.
    struct Tap {
        std::int64_t column;
        std::int64_t row;
        bool covered;
        double envelope;
        Responses carrier;  // cos and sin across, cos and sin along
    };
    std::vector<Tap> taps;
    TargetFilters part;
    const double a = static_cast<double>(target.side) / 2.0;
    const double b = a / 2.0;
    // About one point per pixel of outline. The steps are equal in angle, not in length: for a =
    // 40 and b = 20 there are 194 points, some 0.65 pixels apart at the left and right tips and
    // 1.3 at the top and bottom.
    const auto count = static_cast<std::size_t>(std::ceil(perimeter(a, b)));
    // At most every tap of every window: a few megabytes, grown once.
    part.weights.reserve(count * span * span);
    part.points.reserve(count);
    part.ground.reserve(count * channels_);
    for (std::size_t k = 0; k < count; ++k) {
        const double t =
            2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(count);
        const double px = target.x + a * std::cos(t);
        const double py = target.y + b * std::sin(t);
        // The outward normal is the gradient of (x/a)² + (y/b)².
        double nx = std::cos(t) / a;
        double ny = std::sin(t) / b;
        const double length = std::hypot(nx, ny);
        nx /= length;
        ny /= length;
        const auto first_column = static_cast<std::int64_t>(std::floor(px - reach - 0.5));
        const auto first_row = static_cast<std::int64_t>(std::floor(py - reach - 0.5));
        // A point whose window leaves the photo is dropped as a whole, before anything is appended
        // for it, so that points, weights and ground stay in step. A target at the border may keep
        // few points or none.
        if (first_column < 0 || first_row < 0 ||
            first_column + static_cast<std::int64_t>(span) > width ||
            first_row + static_cast<std::int64_t>(span) > height) {
            continue;
        }
        // The across phase follows the normal (nx, ny) and the along phase the tangent (-ny, nx);
        // columns take the first component of each and rows the second. At the right tip the
        // normal is (1, 0), so the across wave changes from column to column and the along wave
        // from row to row.
        fill(columns, static_cast<double>(first_column) + 0.5 - px, nx, -ny);
        fill(rows, static_cast<double>(first_row) + 0.5 - py, ny, nx);
        // Which pixels the target covers, as Target::covers finds them.
        for (std::size_t i = 0; i < span; ++i) {
            // Keep this the same arithmetic as Target::covers, or the two could disagree about
            // pixels on the rim.
            const double u = (static_cast<double>(first_column + static_cast<std::int64_t>(i)) +
                              0.5 - target.x) /
                             a;
            const double v =
                (static_cast<double>(first_row + static_cast<std::int64_t>(i)) + 0.5 - target.y) /
                b;
            columns[i].inside = u * u;
            rows[i].inside = v * v;
        }
        taps.clear();
        double envelope_sum = 0.0;
        Responses carrier_sums{};
        for (std::size_t j = 0; j < span; ++j) {
            const Axis& y = rows[j];
            for (std::size_t i = 0; i < span; ++i) {
                const Axis& x = columns[i];
                const double r2 = x.offset * x.offset + y.offset * y.offset;
                // Cuts the square window to a disc, so that its shape does not depend on the
                // direction of the outline.
                if (r2 > reach * reach) {
                    continue;
                }
                Tap tap{first_column + static_cast<std::int64_t>(i),
                        first_row + static_cast<std::int64_t>(j),
                        x.inside + y.inside <= 1.0,
                        x.envelope * y.envelope,
                        {x.across[0] * y.across[0] - x.across[1] * y.across[1],
                         x.across[1] * y.across[0] + x.across[0] * y.across[1],
                         x.along[0] * y.along[0] - x.along[1] * y.along[1],
                         x.along[1] * y.along[0] + x.along[0] * y.along[1]}};
                envelope_sum += tap.envelope;
                for (std::size_t f = 0; f < 4; ++f) {
                    carrier_sums[f] += tap.envelope * tap.carrier[f];
                }
                taps.push_back(tap);
            }
        }
        Point point;
        // Taken before this point's weights are appended. All points of a target share one flat
        // array, and each finds its own run by this start and weight_count.
        point.first_weight = part.weights.size();
        const std::size_t first_ground = part.ground.size();
        // One block of four responses per channel, starting at zero. sums finds the block of point
        // p and channel c at p * channels_ + c, so the order must stay that of the points.
        part.ground.resize(first_ground + channels_, Responses{});
        Responses carrier_means;
        for (std::size_t f = 0; f < 4; ++f) {
            // Weighted by the envelope, so that the weights cancel over the window: with a carrier
            // sum of 2 and an envelope sum of 8 the mean is 0.25, and 2 - 0.25 · 8 = 0. This holds
            // for covered and uncovered taps together, not for either group alone.
            carrier_means[f] = carrier_sums[f] / envelope_sum;
        }
        for (const Tap& tap : taps) {
            Responses weight;
            for (std::size_t f = 0; f < 4; ++f) {
                // Zero mean: a flat window gives no response in either phase.
                weight[f] = tap.envelope * (tap.carrier[f] - carrier_means[f]);
            }
            // The pattern is not known yet, so a covered tap keeps its weights, which serve all
            // channels alike. An uncovered tap sees the photo, which is fixed, and is summed at
            // once for each channel.
            if (tap.covered) {
                part.weights.push_back(
                    {static_cast<std::uint32_t>(target.pattern_index(tap.column, tap.row)),
                     weight});
            } else {
                for (std::size_t c = 0; c < channels_; ++c) {
                    const double value = channels[c].at(static_cast<std::size_t>(tap.column),
                                                        static_cast<std::size_t>(tap.row));
                    for (std::size_t f = 0; f < 4; ++f) {
                        part.ground[first_ground + c][f] += weight[f] * value;
                    }
                }
            }
        }
        point.weight_count = part.weights.size() - point.first_weight;
        part.points.push_back(point);
    }
    return part;
}

// Fits an object built from a single channel; with more, the overload it calls throws.
EdgeDisruption::Sums EdgeDisruption::sums(const Plane& pattern) const {
    return sums(std::span<const Plane>(&pattern, 1));
}

EdgeDisruption::Sums EdgeDisruption::sums(std::span<const Plane> pattern) const {
    if (pattern.size() != channels_) {
        throw std::invalid_argument("the pattern has another number of channels than the photo");
    }
    // The stored pattern indices reach up to side * side - 1 and are used below without a bounds
    // check, so these sizes have to be verified first.
    for (const Plane& channel : pattern) {
        if (channel.width != side_ || channel.height != side_ ||
            channel.values.size() < side_ * side_) {
            throw std::invalid_argument("the pattern plane does not have the targets' size");
        }
    }
    // Three channels and one channel go to a version whose channel count is fixed at compile time;
    // other counts use the loop below. Both must follow the same arithmetic, so a change to one
    // belongs in the other too.
    if (channels_ == 3) {
        return sums_of<3>(pattern);
    }
    if (channels_ == 1) {
        return sums_of<1>(pattern);
    }
    Sums sums;
    for (const TargetFilters& target : targets_) {
        for (std::size_t p = 0; p < target.points.size(); ++p) {
            const Point& point = target.points[p];
            double coherent = 0.0;
            double false_edges = 0.0;
            for (std::size_t c = 0; c < channels_; ++c) {
                // Starts from the photo's share of the window, to which the pattern's share is
                // added.
                Responses response = target.ground[p * channels_ + c];
                const std::vector<double>& values = pattern[c].values;
                for (std::size_t w = point.first_weight;
                     w < point.first_weight + point.weight_count; ++w) {
                    const Weight& weight = target.weights[w];
                    const double value = values[weight.pattern_index];
                    for (std::size_t f = 0; f < 4; ++f) {
                        response[f] += weight.weights[f] * value;
                    }
                }
                // Squaring and adding the cosine and sine parts gives a strength that hardly
                // depends on where in the wave the edge lies. Channels are added before the root:
                // strengths of 3 and 4 in two channels make 5 for the point, not 7.
                coherent += response[0] * response[0] + response[1] * response[1];
                false_edges += response[2] * response[2] + response[3] * response[3];
            }
            sums.coherent += std::sqrt(coherent);
            sums.false_edges += std::sqrt(false_edges);
        }
    }
    return sums;
}

template <std::size_t CHANNELS>
EdgeDisruption::Sums EdgeDisruption::sums_of(std::span<const Plane> pattern) const {
    // Each tap's weights are read once for all channels; each channel's sums still run over the
    // taps in their order, so the numbers are those of one channel at a time.
    std::array<const double*, CHANNELS> values;
    for (std::size_t c = 0; c < CHANNELS; ++c) {
        values[c] = pattern[c].values.data();
    }
    Sums sums;
    for (const TargetFilters& target : targets_) {
        for (std::size_t p = 0; p < target.points.size(); ++p) {
            const Point& point = target.points[p];
            std::array<Responses, CHANNELS> responses;
            // Copies the point's ground responses, since the loop adds to them and the stored ones
            // must serve the next pattern. The offset is right because sums calls this with
            // CHANNELS equal to channels_.
            std::copy_n(target.ground.begin() + static_cast<std::ptrdiff_t>(p * CHANNELS), CHANNELS,
                        responses.begin());
            for (std::size_t w = point.first_weight; w < point.first_weight + point.weight_count;
                 ++w) {
                const Weight& weight = target.weights[w];
                for (std::size_t c = 0; c < CHANNELS; ++c) {
                    const double value = values[c][weight.pattern_index];
                    for (std::size_t f = 0; f < 4; ++f) {
                        responses[c][f] += weight.weights[f] * value;
                    }
                }
            }
            double coherent = 0.0;
            double false_edges = 0.0;
            for (const Responses& response : responses) {
                coherent += response[0] * response[0] + response[1] * response[1];
                false_edges += response[2] * response[2] + response[3] * response[3];
            }
            sums.coherent += std::sqrt(coherent);
            sums.false_edges += std::sqrt(false_edges);
        }
    }
    return sums;
}

// The share of false edges in the whole response, from 0 to 1: with 30 coherent and 10 false it is
// 0.25.
double EdgeDisruption::broken_share(std::span<const Plane> pattern) const {
    const Sums s = sums(pattern);
    // The sums run over all kept points, so the limit grows with their number and acts as a mean
    // per point.
    const double none = NO_RESPONSE * static_cast<double>(point_count_);
    // Also catches an object without any points, where both sums are 0 and the division would be 0
    // / 0.
    if (s.coherent + s.false_edges <= none) {
        return 0.5;
    }
    return s.false_edges / (s.false_edges + s.coherent);
}

// False edges relative to coherent ones, for a single channel: 10 against 30 gives 0.33, where
// broken_share gives 0.25. Unlike there, the result has no upper bound, and each sum is held
// against the limit on its own.
double EdgeDisruption::ratio(const Plane& pattern) const {
    const Sums s = sums(pattern);
    const double none = NO_RESPONSE * static_cast<double>(point_count_);
    const bool coherent = s.coherent > none;
    const bool false_edges = s.false_edges > none;
    if (coherent) {
        return s.false_edges / s.coherent;
    }
    // Without a coherent response the division is avoided: false edges alone count as infinitely
    // strong, and no response of either kind counts as a tie.
    return false_edges ? std::numeric_limits<double>::infinity() : 1.0;
}

}  // namespace tessvane
