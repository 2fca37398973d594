// SPDX-License-Identifier: GPL-3.0-or-later
#include "area_resample.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tessvane {

namespace {

/// One output sample's share of the input: the input samples [first, first + weights.size()),
/// each with the part of the output's footprint it covers.
struct Footprint {
    std::size_t first = 0;
    std::vector<double> weights;
};

/// Output sample k covers input [k * n / m, (k + 1) * n / m). Computed in integers scaled by m,
/// so that the edges are exact and every row and column gets the same weights on every machine.
std::vector<Footprint> footprints(std::size_t n, std::size_t m) {
    std::vector<Footprint> result(m);
    for (std::size_t k = 0; k < m; ++k) {
        // Scaled by m: the footprint is [k * n, (k + 1) * n) and input j covers [j * m, (j + 1) *
        // m).
        const std::size_t begin = k * n;
        const std::size_t end = (k + 1) * n;
        Footprint& footprint = result[k];
        footprint.first = begin / m;
        for (std::size_t j = footprint.first; j * m < end; ++j) {
            const std::size_t overlap = std::min(end, (j + 1) * m) - std::max(begin, j * m);
            footprint.weights.push_back(static_cast<double>(overlap) / static_cast<double>(n));
        }
    }
    return result;
}

template <typename Sample>
RgbPicture resampled(const Sample* rgb, std::size_t width, std::size_t height,
                     std::size_t new_width, std::size_t new_height) {
    if (width == 0 || height == 0 || new_width == 0 || new_height == 0) {
        throw std::invalid_argument("a picture to resample needs at least one pixel");
    }
    const std::vector<Footprint> columns = footprints(width, new_width);
    const std::vector<Footprint> rows = footprints(height, new_height);
    // Across first, so that the second pass works on the narrower picture.
    std::vector<double> across(new_width * height * 3);
    for (std::size_t y = 0; y < height; ++y) {
        const Sample* in = rgb + y * width * 3;
        double* out = across.data() + y * new_width * 3;
        for (std::size_t x = 0; x < new_width; ++x) {
            const Footprint& f = columns[x];
            double sums[3] = {0.0, 0.0, 0.0};
            for (std::size_t i = 0; i < f.weights.size(); ++i) {
                const Sample* pixel = in + (f.first + i) * 3;
                for (std::size_t c = 0; c < 3; ++c) {
                    sums[c] += f.weights[i] * static_cast<double>(pixel[c]);
                }
            }
            std::copy(sums, sums + 3, out + x * 3);
        }
    }
    RgbPicture result{new_width, new_height, std::vector<double>(new_width * new_height * 3, 0.0)};
    const std::size_t row_length = new_width * 3;
    for (std::size_t y = 0; y < new_height; ++y) {
        const Footprint& f = rows[y];
        double* out = result.rgb.data() + y * row_length;
        for (std::size_t i = 0; i < f.weights.size(); ++i) {
            const double* in = across.data() + (f.first + i) * row_length;
            for (std::size_t x = 0; x < row_length; ++x) {
                out[x] += f.weights[i] * in[x];
            }
        }
    }
    return result;
}

}  // namespace

RgbPicture area_resampled(const std::uint8_t* rgb, std::size_t rgb_size, std::size_t width,
                          std::size_t height, std::size_t new_width, std::size_t new_height) {
    if (rgb_size / 3 / std::max<std::size_t>(width, 1) < height) {
        throw std::invalid_argument("a picture to resample holds fewer pixels than its size");
    }
    return resampled(rgb, width, height, new_width, new_height);
}

RgbPicture area_resampled(const RgbPicture& picture, std::size_t new_width,
                          std::size_t new_height) {
    if (picture.rgb.size() / 3 / std::max<std::size_t>(picture.width, 1) < picture.height) {
        throw std::invalid_argument("a picture to resample holds fewer pixels than its size");
    }
    return resampled(picture.rgb.data(), picture.width, picture.height, new_width, new_height);
}

PictureSize reduced_size(std::size_t width, std::size_t height, std::size_t long_side) {
    const std::size_t longest = std::max(width, height);
    if (longest <= long_side) {
        return {width, height};
    }
    const auto side = [&](std::size_t n) {
        // n * long_side / longest, rounded half up, in integers.
        return std::max<std::size_t>(1, (2 * n * long_side + longest) / (2 * longest));
    };
    return {side(width), side(height)};
}

}  // namespace tessvane
