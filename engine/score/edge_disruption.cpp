// SPDX-License-Identifier: GPL-3.0-or-later
#include "edge_disruption.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace tessvane {

bool Target::covers(std::int64_t column, std::int64_t row) const {
    const double a = static_cast<double>(side) / 2.0;
    const double b = a / 2.0;
    const double u = (static_cast<double>(column) + 0.5 - x) / a;
    const double v = (static_cast<double>(row) + 0.5 - y) / b;
    return u * u + v * v <= 1.0;
}

std::size_t Target::pattern_index(std::int64_t column, std::int64_t row) const {
    const auto last = static_cast<std::int64_t>(side) - 1;
    const std::int64_t x = std::clamp<std::int64_t>(column - left, 0, last);
    const std::int64_t y = std::clamp<std::int64_t>(row - top, 0, last);
    return static_cast<std::size_t>(y) * side + static_cast<std::size_t>(x);
}

std::vector<Target> target_grid(std::size_t width, std::size_t height, std::size_t side) {
    std::vector<Target> targets;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            Target target;
            target.x = static_cast<double>(width) * (2 * column + 1) / 8.0;
            target.y = static_cast<double>(height) * (2 * row + 1) / 8.0;
            target.side = side;
            target.left = std::lround(target.x - static_cast<double>(side) / 2.0);
            target.top = std::lround(target.y - static_cast<double>(side) / 4.0);
            targets.push_back(target);
        }
    }
    return targets;
}

namespace {

/// Ramanujan's approximation of an ellipse's perimeter, good to far below a pixel here.
double perimeter(double a, double b) {
    return std::numbers::pi * (3.0 * (a + b) - std::sqrt((3.0 * a + b) * (a + 3.0 * b)));
}

}  // namespace

EdgeDisruption::EdgeDisruption(const Plane& ground, std::size_t side)
    : EdgeDisruption(std::span<const Plane>(&ground, 1), side) {}

EdgeDisruption::EdgeDisruption(std::span<const Plane> channels, std::size_t side)
    : side_(side), channels_(channels.size()) {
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
    const double reach = GABOR_REACH * GABOR_SIGMA;
    const auto radius = static_cast<std::int64_t>(std::ceil(reach));
    const double two_sigma_squared = 2.0 * GABOR_SIGMA * GABOR_SIGMA;
    const double frequency = 2.0 * std::numbers::pi / GABOR_WAVELENGTH;
    const auto width = static_cast<std::int64_t>(ground.width);
    const auto height = static_cast<std::int64_t>(ground.height);

    struct Tap {
        std::int64_t column;
        std::int64_t row;
        double envelope;
        Responses carrier;  // cos and sin across, cos and sin along
    };
    std::vector<Tap> taps;
    for (const Target& target : target_grid(ground.width, ground.height, side)) {
        const double a = static_cast<double>(side) / 2.0;
        const double b = a / 2.0;
        const auto count = static_cast<std::size_t>(std::ceil(perimeter(a, b)));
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
            if (first_column < 0 || first_row < 0 || first_column + 2 * radius + 2 > width ||
                first_row + 2 * radius + 2 > height) {
                continue;
            }
            taps.clear();
            double envelope_sum = 0.0;
            Responses carrier_sums{};
            for (std::int64_t row = first_row; row <= first_row + 2 * radius + 1; ++row) {
                for (std::int64_t column = first_column; column <= first_column + 2 * radius + 1;
                     ++column) {
                    const double dx = static_cast<double>(column) + 0.5 - px;
                    const double dy = static_cast<double>(row) + 0.5 - py;
                    const double r2 = dx * dx + dy * dy;
                    if (r2 > reach * reach) {
                        continue;
                    }
                    const double across = dx * nx + dy * ny;
                    const double along = -dx * ny + dy * nx;
                    Tap tap{column,
                            row,
                            std::exp(-r2 / two_sigma_squared),
                            {std::cos(frequency * across), std::sin(frequency * across),
                             std::cos(frequency * along), std::sin(frequency * along)}};
                    envelope_sum += tap.envelope;
                    for (std::size_t f = 0; f < 4; ++f) {
                        carrier_sums[f] += tap.envelope * tap.carrier[f];
                    }
                    taps.push_back(tap);
                }
            }
            Point point;
            point.first_weight = weights_.size();
            const std::size_t first_ground = ground_.size();
            ground_.resize(first_ground + channels_, Responses{});
            for (const Tap& tap : taps) {
                Responses weight;
                for (std::size_t f = 0; f < 4; ++f) {
                    // Zero mean: a flat window gives no response in either phase.
                    weight[f] = tap.envelope * (tap.carrier[f] - carrier_sums[f] / envelope_sum);
                }
                if (target.covers(tap.column, tap.row)) {
                    weights_.push_back(
                        {static_cast<std::uint32_t>(target.pattern_index(tap.column, tap.row)),
                         weight});
                } else {
                    for (std::size_t c = 0; c < channels_; ++c) {
                        const double value = channels[c].at(static_cast<std::size_t>(tap.column),
                                                            static_cast<std::size_t>(tap.row));
                        for (std::size_t f = 0; f < 4; ++f) {
                            ground_[first_ground + c][f] += weight[f] * value;
                        }
                    }
                }
            }
            point.weight_count = weights_.size() - point.first_weight;
            points_.push_back(point);
        }
    }
}

EdgeDisruption::Sums EdgeDisruption::sums(const Plane& pattern) const {
    return sums(std::span<const Plane>(&pattern, 1));
}

EdgeDisruption::Sums EdgeDisruption::sums(std::span<const Plane> pattern) const {
    if (pattern.size() != channels_) {
        throw std::invalid_argument("the pattern has another number of channels than the photo");
    }
    for (const Plane& channel : pattern) {
        if (channel.width != side_ || channel.height != side_ ||
            channel.values.size() < side_ * side_) {
            throw std::invalid_argument("the pattern plane does not have the targets' size");
        }
    }
    Sums sums;
    for (std::size_t p = 0; p < points_.size(); ++p) {
        const Point& point = points_[p];
        double coherent = 0.0;
        double false_edges = 0.0;
        for (std::size_t c = 0; c < channels_; ++c) {
            Responses response = ground_[p * channels_ + c];
            const std::vector<double>& values = pattern[c].values;
            for (std::size_t w = point.first_weight; w < point.first_weight + point.weight_count;
                 ++w) {
                const Weight& weight = weights_[w];
                const double value = values[weight.pattern_index];
                for (std::size_t f = 0; f < 4; ++f) {
                    response[f] += weight.weights[f] * value;
                }
            }
            coherent += response[0] * response[0] + response[1] * response[1];
            false_edges += response[2] * response[2] + response[3] * response[3];
        }
        sums.coherent += std::sqrt(coherent);
        sums.false_edges += std::sqrt(false_edges);
    }
    return sums;
}

double EdgeDisruption::broken_share(std::span<const Plane> pattern) const {
    const Sums s = sums(pattern);
    const double none = NO_RESPONSE * static_cast<double>(points_.size());
    if (s.coherent + s.false_edges <= none) {
        return 0.5;
    }
    return s.false_edges / (s.false_edges + s.coherent);
}

double EdgeDisruption::ratio(const Plane& pattern) const {
    const Sums s = sums(pattern);
    const double none = NO_RESPONSE * static_cast<double>(points_.size());
    const bool coherent = s.coherent > none;
    const bool false_edges = s.false_edges > none;
    if (coherent) {
        return s.false_edges / s.coherent;
    }
    return false_edges ? std::numeric_limits<double>::infinity() : 1.0;
}

}  // namespace tessvane
