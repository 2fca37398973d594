// SPDX-License-Identifier: GPL-3.0-or-later
#include "area_resample.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <stdexcept>

#include "errors.hpp"

namespace tessvane {

namespace {

/// One output sample's share of the input: the input samples [first, first + overlaps.size()),
/// each covering overlaps[i] / n of the output's footprint, n the input's length.
struct WholeFootprint {
    std::size_t first = 0;
    std::vector<std::size_t> overlaps;
};

/// Output sample k covers input [k * n / m, (k + 1) * n / m). Computed in integers scaled by m,
/// so that the edges are exact and every row and column gets the same weights on every machine.
std::vector<WholeFootprint> whole_footprints(std::size_t n, std::size_t m) {
    std::vector<WholeFootprint> result(m);
    for (std::size_t k = 0; k < m; ++k) {
        // Scaled by m: the footprint is [k * n, (k + 1) * n) and input j covers [j * m, (j + 1) *
        // m).
        const std::size_t begin = k * n;
        const std::size_t end = (k + 1) * n;
        WholeFootprint& footprint = result[k];
        footprint.first = begin / m;
        for (std::size_t j = footprint.first; j * m < end; ++j) {
            footprint.overlaps.push_back(std::min(end, (j + 1) * m) - std::max(begin, j * m));
        }
    }
    return result;
}

/// The same as weights: input first + i covers weights[i] of the output's footprint.
struct Footprint {
    std::size_t first = 0;
    std::vector<double> weights;
};

std::vector<Footprint> footprints(std::size_t n, std::size_t m) {
    std::vector<Footprint> result;
    result.reserve(m);
    for (const WholeFootprint& whole : whole_footprints(n, m)) {
        Footprint& footprint = result.emplace_back();
        footprint.first = whole.first;
        for (const std::size_t overlap : whole.overlaps) {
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

/// Sides up to this many pixels take the whole-number path of area_resampled_bands: a row's sum
/// of a channel, at most side * 255, then fits in one of a word's three 21-bit fields.
constexpr std::size_t MOST_PACKED_SIDE = 8192;
constexpr unsigned PACKED_BITS = 21;
constexpr std::uint64_t PACKED_MASK = (std::uint64_t{1} << PACKED_BITS) - 1;

/// area_resampled_bands for sides that are powers of two, reduced. Then every weight
/// overlap / n is exact, and so is every product and partial sum the general path forms (they
/// are multiples of 1 / (width * height) below 256, well within a double's 53 bits): its result
/// is the exact mean, which whole numbers give as well. Whole numbers let a pixel's three
/// channels be weighed at once, packed in one word.
RgbPicture whole_band_means(const std::uint16_t* bands, std::size_t width, std::size_t height,
                            std::span<const Color> colors, std::size_t new_width,
                            std::size_t new_height) {
    // Pixels of no band are black: the last entry.
    std::vector<std::uint64_t> packed(colors.size() + 1, 0);
    for (std::size_t band = 0; band < colors.size(); ++band) {
        packed[band] = std::uint64_t{colors[band].red} |
                       std::uint64_t{colors[band].green} << PACKED_BITS |
                       std::uint64_t{colors[band].blue} << (2 * PACKED_BITS);
    }
    const std::vector<WholeFootprint> columns = whole_footprints(width, new_width);
    const std::vector<WholeFootprint> rows = whole_footprints(height, new_height);
    const std::size_t row_length = new_width * 3;
    std::vector<std::uint64_t> across(row_length);
    std::vector<std::uint64_t> sums(new_height * row_length, 0);
    std::size_t first_row = 0;  // as in resampled_channels
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint16_t* row = bands + y * width;
        for (std::size_t x = 0; x < new_width; ++x) {
            const WholeFootprint& f = columns[x];
            std::uint64_t sum = 0;
            for (std::size_t i = 0; i < f.overlaps.size(); ++i) {
                sum += f.overlaps[i] * packed[std::min<std::size_t>(row[f.first + i], colors.size())];
            }
            across[3 * x] = sum & PACKED_MASK;
            across[3 * x + 1] = (sum >> PACKED_BITS) & PACKED_MASK;
            across[3 * x + 2] = sum >> (2 * PACKED_BITS);
        }
        while (rows[first_row].first + rows[first_row].overlaps.size() <= y) {
            ++first_row;
        }
        for (std::size_t k = first_row; k < new_height && rows[k].first <= y; ++k) {
            const std::uint64_t overlap = rows[k].overlaps[y - rows[k].first];
            std::uint64_t* out = sums.data() + k * row_length;
            for (std::size_t t = 0; t < row_length; ++t) {
                out[t] += overlap * across[t];
            }
        }
    }
    RgbPicture result{new_width, new_height, std::vector<double>(sums.size())};
    const auto area = static_cast<double>(width * height);
    for (std::size_t i = 0; i < sums.size(); ++i) {
        result.rgb[i] = static_cast<double>(sums[i]) / area;
    }
    return result;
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

RgbPicture area_resampled_bands(const std::uint16_t* bands, std::size_t width, std::size_t height,
                                std::span<const Color> colors, std::size_t new_width,
                                std::size_t new_height) {
    if (width == 0 || height == 0 || new_width == 0 || new_height == 0) {
        throw std::invalid_argument("a picture to resample needs at least one pixel");
    }
    if (std::has_single_bit(width) && std::has_single_bit(height) && new_width <= width &&
        new_height <= height && width <= MOST_PACKED_SIDE && height <= MOST_PACKED_SIDE) {
        return whole_band_means(bands, width, height, colors, new_width, new_height);
    }
    const auto load = [bands, width, colors](std::size_t x, std::size_t y, double* values) {
        const std::uint16_t band = bands[y * width + x];
        const Color color = band < colors.size() ? colors[band] : Color{};
        values[0] = static_cast<double>(color.red);
        values[1] = static_cast<double>(color.green);
        values[2] = static_cast<double>(color.blue);
    };
    return {new_width, new_height,
            resampled_channels<3>(load, width, height, new_width, new_height)};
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
