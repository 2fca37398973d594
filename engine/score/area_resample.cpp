// SPDX-License-Identifier: GPL-3.0-or-later
#include "area_resample.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "errors.hpp"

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

/// CHANNELS values a pixel, `load(x, y, values)` giving the old pixel (x, y)'s, resampled to
/// `new_width` x `new_height`, row by row.
template <std::size_t CHANNELS, typename Load>
std::vector<double> resampled_channels(Load load, std::size_t width, std::size_t height,
                                       std::size_t new_width, std::size_t new_height) {
    if (width == 0 || height == 0 || new_width == 0 || new_height == 0) {
        throw std::invalid_argument("a picture to resample needs at least one pixel");
    }
    const std::vector<Footprint> columns = footprints(width, new_width);
    const std::vector<Footprint> rows = footprints(height, new_height);
    // Across first, so that the second pass works on the narrower picture; a row at a time,
    // each added to the output rows its footprint reaches as soon as it is made, so that no
    // picture of the input's height is held. Each output row still sums its input rows in order.
    std::vector<double> result(new_width * new_height * CHANNELS, 0.0);
    const std::size_t row_length = new_width * CHANNELS;
    std::vector<double> across(row_length);
    std::size_t first_row = 0;  // the first output row whose footprint reaches row y or beyond
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < new_width; ++x) {
            const Footprint& f = columns[x];
            std::array<double, CHANNELS> sums{};
            for (std::size_t i = 0; i < f.weights.size(); ++i) {
                std::array<double, CHANNELS> pixel;
                load(f.first + i, y, pixel.data());
                for (std::size_t c = 0; c < CHANNELS; ++c) {
                    sums[c] += f.weights[i] * pixel[c];
                }
            }
            std::copy(sums.begin(), sums.end(), across.data() + x * CHANNELS);
        }
        while (rows[first_row].first + rows[first_row].weights.size() <= y) {
            ++first_row;
        }
        for (std::size_t k = first_row; k < new_height && rows[k].first <= y; ++k) {
            const double weight = rows[k].weights[y - rows[k].first];
            double* out = result.data() + k * row_length;
            for (std::size_t x = 0; x < row_length; ++x) {
                out[x] += weight * across[x];
            }
        }
    }
    return result;
}

template <typename Sample>
RgbPicture resampled(const Sample* rgb, std::size_t width, std::size_t height,
                     std::size_t new_width, std::size_t new_height) {
    const auto load = [rgb, width](std::size_t x, std::size_t y, double* values) {
        const Sample* pixel = rgb + (y * width + x) * 3;
        for (std::size_t c = 0; c < 3; ++c) {
            values[c] = static_cast<double>(pixel[c]);
        }
    };
    return {new_width, new_height,
            resampled_channels<3>(load, width, height, new_width, new_height)};
}

void check_shown(const PhotoPixels& picture) {
    if (!picture.shown.empty() && picture.shown.size() != picture.width * picture.height) {
        throw std::invalid_argument("a picture's shown pixels are not one byte a pixel");
    }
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

PhotoPixels shown_part(const PhotoPixels& picture) {
    check_shown(picture);
    if (picture.shown.empty()) {
        return picture;
    }
    std::size_t left = picture.width;
    std::size_t right = 0;
    std::size_t top = picture.height;
    std::size_t bottom = 0;
    for (std::size_t y = 0; y < picture.height; ++y) {
        for (std::size_t x = 0; x < picture.width; ++x) {
            if (picture.shown[y * picture.width + x] != 0) {
                left = std::min(left, x);
                right = std::max(right, x + 1);
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
            }
        }
    }
    if (left >= right) {
        throw SizeOutOfRange("the picture has no opaque pixel");
    }
    PhotoPixels part{right - left, bottom - top, {}, {}};
    part.rgb.reserve(part.width * part.height * 3);
    part.shown.reserve(part.width * part.height);
    for (std::size_t y = top; y < bottom; ++y) {
        const std::size_t first = y * picture.width + left;
        const auto from = picture.rgb.begin() + static_cast<std::ptrdiff_t>(3 * first);
        part.rgb.insert(part.rgb.end(), from, from + static_cast<std::ptrdiff_t>(3 * part.width));
        part.shown.insert(part.shown.end(),
                          picture.shown.begin() + static_cast<std::ptrdiff_t>(first),
                          picture.shown.begin() + static_cast<std::ptrdiff_t>(first + part.width));
    }
    // Margins are what transparency mostly is: a picture whose rectangle shows every pixel is
    // worked on as one without transparency, exactly as the same picture cut to that rectangle.
    if (std::all_of(part.shown.begin(), part.shown.end(), [](std::uint8_t s) { return s != 0; })) {
        part.shown.clear();
    }
    return part;
}

ShownPicture shown_resampled(const PhotoPixels& picture, std::size_t new_width,
                             std::size_t new_height) {
    check_shown(picture);
    if (picture.shown.empty()) {
        return {area_resampled(picture.rgb.data(), picture.rgb.size(), picture.width,
                               picture.height, new_width, new_height),
                {}};
    }
    if (picture.rgb.size() / 3 / std::max<std::size_t>(picture.width, 1) < picture.height) {
        throw std::invalid_argument("a picture to resample holds fewer pixels than its size");
    }
    // Colours premultiplied by whether they show, and the share that shows as a fourth channel:
    // a hidden pixel adds nothing to either.
    const auto load = [&picture](std::size_t x, std::size_t y, double* values) {
        const std::size_t at = y * picture.width + x;
        const double shows = picture.shown[at] != 0 ? 1.0 : 0.0;
        for (std::size_t c = 0; c < 3; ++c) {
            values[c] = shows * static_cast<double>(picture.rgb[3 * at + c]);
        }
        values[3] = shows;
    };
    const std::vector<double> sums = resampled_channels<4>(load, picture.width, picture.height,
                                                           new_width, new_height);
    const std::size_t count = new_width * new_height;
    ShownPicture result{{new_width, new_height, std::vector<double>(count * 3)},
                        std::vector<double>(count)};
    std::array<double, 3> mean{};
    double covered = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double coverage = sums[4 * i + 3];
        result.coverage[i] = coverage;
        covered += coverage;
        for (std::size_t c = 0; c < 3; ++c) {
            mean[c] += sums[4 * i + c];
            result.picture.rgb[3 * i + c] = coverage > 0.0 ? sums[4 * i + c] / coverage : 0.0;
        }
    }
    if (!(covered > 0.0)) {
        throw std::invalid_argument("a picture to resample shows no pixel");
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!(result.coverage[i] > 0.0)) {
            for (std::size_t c = 0; c < 3; ++c) {
                result.picture.rgb[3 * i + c] = mean[c] / covered;
            }
        }
    }
    return result;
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
