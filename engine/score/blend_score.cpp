// SPDX-License-Identifier: GPL-3.0-or-later
#include "blend_score.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "correlation_length.hpp"
#include "errors.hpp"
#include "number_text.hpp"
#include "oklab.hpp"
#include "recolor.hpp"
#include "texture.hpp"

namespace tessvane {

namespace {

/// The occupied cells' colours and, when `means` is given, their sRGB means. With `coverage`
/// (one a pixel, or empty), only the pixels that cover some of the picture count.
template <typename Sample>
std::vector<WeightedColor> color_histogram(const Sample* rgb, std::size_t pixel_count,
                                           std::vector<std::array<double, 3>>* means = nullptr,
                                           std::span<const double> coverage = {}) {
    struct Cell {
        std::uint64_t count = 0;
        std::array<double, 3> sums{};
    };
    constexpr unsigned BITS = HISTOGRAM_CELL_BITS;
    std::vector<Cell> cells(std::size_t{1} << (3 * BITS));
    constexpr unsigned SHIFT = 8 - BITS;
    const auto level = [](double channel) {
        return static_cast<std::size_t>(std::clamp(channel, 0.0, 255.0)) >> SHIFT;
    };
    for (std::size_t p = 0; p < pixel_count; ++p) {
        if (!coverage.empty() && !(coverage[p] > 0.0)) {
            continue;
        }
        const Sample* pixel = rgb + 3 * p;
        Cell& cell = cells[level(pixel[0]) << (2 * BITS) | level(pixel[1]) << BITS |
                           level(pixel[2])];
        ++cell.count;
        for (std::size_t c = 0; c < 3; ++c) {
            cell.sums[c] += pixel[c];
        }
    }
    std::vector<WeightedColor> histogram;
    for (const Cell& cell : cells) {
        if (cell.count > 0) {
            const auto n = static_cast<double>(cell.count);
            histogram.push_back(
                {oklab_from_srgb(cell.sums[0] / n, cell.sums[1] / n, cell.sums[2] / n),
                 cell.count});
            if (means != nullptr) {
                means->push_back({cell.sums[0] / n, cell.sums[1] / n, cell.sums[2] / n});
            }
        }
    }
    return histogram;
}

std::size_t target_side_for(std::size_t photo_width, double pattern_width) {
    return static_cast<std::size_t>(std::lround(pattern_width * static_cast<double>(photo_width)));
}

/// The photo's shown part reduced for scoring (see PreparedPhoto).
ShownPicture reduced_photo(const PhotoPixels& photo) {
    if (photo.width == 0 || photo.height == 0) {
        throw SizeOutOfRange("the photo has no pixels");
    }
    const PhotoPixels shown = shown_part(photo);
    const PictureSize size = reduced_size(shown.width, shown.height, SCORED_PHOTO_SIDE);
    return shown_resampled(shown, size.width, size.height);
}

/// The target side of `pattern_width` on `photo`, or an error when the targets would be too small.
std::size_t checked_side(const PreparedPhoto& photo, double pattern_width) {
    check_pattern_width(pattern_width);
    const RgbPicture& reduced = photo.reduced();
    const std::size_t side = target_side_for(reduced.width, pattern_width);
    const std::string photo_size =
        std::to_string(reduced.width) + " x " + std::to_string(reduced.height);
    if (reduced.height < MIN_TARGET_SIDE) {
        // However wide its targets, a photo this low has no room for them: its height is at fault.
        throw SizeOutOfRange("the photo is " + std::to_string(reduced.height) +
                             (reduced.height == 1 ? " pixel" : " pixels") +
                             " high as measured (" + photo_size + " pixels); at least " +
                             std::to_string(MIN_TARGET_SIDE) + " are needed");
    }
    if (side < MIN_TARGET_SIDE) {
        throw SizeOutOfRange("a pattern width of " + format_real(pattern_width) +
                             " gives targets " + std::to_string(side) +
                             " pixels wide on a photo of " + photo_size +
                             " pixels as measured; at least " + std::to_string(MIN_TARGET_SIDE) +
                             " are needed");
    }
    return side;
}

double plane_length(const Plane& plane) {
    return correlation_length(plane.values, plane.width, plane.height);
}

ShownPicture square_at(const PhotoPixels& square, std::size_t side) {
    return shown_resampled(square, side, side);
}

/// Half-sample symmetric reflection of i into 0..n-1, repeating for any distance.
std::size_t reflected(std::int64_t i, std::size_t n) {
    const auto period = static_cast<std::int64_t>(2 * n);
    std::int64_t j = i % period;
    if (j < 0) {
        j += period;
    }
    return static_cast<std::size_t>(j < static_cast<std::int64_t>(n) ? j : period - 1 - j);
}

/// The square of `side` whose top-left pixel is (left, top), reflected at the edges of the
/// picture of `width` x `height` (CHANNELS values a pixel) where it runs past them.
template <std::size_t CHANNELS>
std::vector<double> cut_values(const std::vector<double>& values, std::size_t width,
                               std::size_t height, std::int64_t left, std::int64_t top,
                               std::size_t side) {
    std::vector<double> square(side * side * CHANNELS);
    for (std::size_t y = 0; y < side; ++y) {
        const std::size_t row = reflected(top + static_cast<std::int64_t>(y), height);
        for (std::size_t x = 0; x < side; ++x) {
            const std::size_t column = reflected(left + static_cast<std::int64_t>(x), width);
            const double* from = values.data() + (row * width + column) * CHANNELS;
            std::copy(from, from + CHANNELS, square.data() + (y * side + x) * CHANNELS);
        }
    }
    return square;
}

RgbPicture cut_square(const RgbPicture& photo, std::int64_t left, std::int64_t top,
                      std::size_t side) {
    return {side, side, cut_values<3>(photo.rgb, photo.width, photo.height, left, top, side)};
}

/// The Oklab channels of cut_square's square: cut from the photo's channels, not converted again.
std::array<Plane, 3> cut_channels(const std::array<Plane, 3>& channels, std::int64_t left,
                                  std::int64_t top, std::size_t side) {
    std::array<Plane, 3> square;
    for (std::size_t c = 0; c < 3; ++c) {
        const Plane& from = channels[c];
        square[c] = {side, side,
                     cut_values<1>(from.values, from.width, from.height, left, top, side)};
    }
    return square;
}

/// The part of the square of `side` at (left, top) that the photo's shown pixels cover (see
/// cut_square), 0 to 1; 1 for a photo that shows every pixel.
double square_coverage(const PreparedPhoto& photo, std::int64_t left, std::int64_t top,
                       std::size_t side) {
    const std::vector<double>& coverage = photo.coverage();
    if (coverage.empty()) {
        return 1.0;
    }
    const RgbPicture& reduced = photo.reduced();
    double sum = 0.0;
    for (std::size_t y = 0; y < side; ++y) {
        const std::size_t row = reflected(top + static_cast<std::int64_t>(y), reduced.height);
        for (std::size_t x = 0; x < side; ++x) {
            sum += coverage[row * reduced.width +
                            reflected(left + static_cast<std::int64_t>(x), reduced.width)];
        }
    }
    return sum / static_cast<double>(side * side);
}

/// Coverages this close count as the same: sums of area weights that cover a square whole come
/// to 1 only up to rounding.
constexpr double SAME_COVERAGE = 1e-9;

/// The top-left corner of the square of `side` nearest to (left, top) among those that show the
/// most of the photo: on a photo with transparent parts, a reference cut from it is cut where it
/// shows. Candidates lie on a grid of a quarter of the side, and include (left, top) itself.
std::pair<std::int64_t, std::int64_t> shown_square(const PreparedPhoto& photo, std::int64_t left,
                                                   std::int64_t top, std::size_t side) {
    if (photo.coverage().empty()) {
        return {left, top};
    }
    const auto starts = [side](std::int64_t wanted, std::size_t length) {
        std::vector<std::int64_t> result{wanted};
        if (length >= side) {
            const auto last = static_cast<std::int64_t>(length - side);
            const auto step = static_cast<std::int64_t>(std::max<std::size_t>(1, side / 4));
            for (std::int64_t at = 0; at < last; at += step) {
                result.push_back(at);
            }
            result.push_back(last);
        }
        return result;
    };
    std::pair<std::int64_t, std::int64_t> best{left, top};
    double best_coverage = square_coverage(photo, left, top, side);
    std::int64_t best_distance = 0;
    for (const std::int64_t y : starts(top, photo.reduced().height)) {
        for (const std::int64_t x : starts(left, photo.reduced().width)) {
            const double coverage = square_coverage(photo, x, y, side);
            const std::int64_t distance = (x - left) * (x - left) + (y - top) * (y - top);
            if (coverage > best_coverage + SAME_COVERAGE ||
                (coverage > best_coverage - SAME_COVERAGE && distance < best_distance)) {
                best = {x, y};
                best_coverage = std::max(best_coverage, coverage);
                best_distance = distance;
            }
        }
    }
    return best;
}

/// The top-left corners of the squares of `side` that tile the photo: as many across and down as
/// fit (at least one), spread evenly from edge to edge; of those, on a photo with transparent
/// parts, the ones that show the most of it.
std::vector<std::pair<std::int64_t, std::int64_t>> tiles(const PreparedPhoto& prepared,
                                                         std::size_t side) {
    const RgbPicture& photo = prepared.reduced();
    const auto starts = [side](std::size_t length) {
        const std::size_t count = std::max<std::size_t>(1, length / side);
        std::vector<std::int64_t> result;
        for (std::size_t i = 0; i < count; ++i) {
            const double room = static_cast<double>(length) - static_cast<double>(side);
            const double at = count == 1 ? room / 2.0
                                         : room * static_cast<double>(i) /
                                               static_cast<double>(count - 1);
            result.push_back(std::lround(at));
        }
        return result;
    };
    std::vector<std::pair<std::int64_t, std::int64_t>> corners;
    double most = 0.0;
    for (const std::int64_t top : starts(photo.height)) {
        for (const std::int64_t left : starts(photo.width)) {
            corners.emplace_back(left, top);
            most = std::max(most, square_coverage(prepared, left, top, side));
        }
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> result;
    for (const auto& [left, top] : corners) {
        if (square_coverage(prepared, left, top, side) > most - SAME_COVERAGE) {
            result.emplace_back(left, top);
        }
    }
    return result;
}

/// A fit from 0 to 100: where `raw` lies from `zero` to `hundred`, clamped. When the references
/// do not differ (a photo without variation), 100 for a pattern as good as the photo itself.
double fit(double raw, double zero, double hundred) {
    const double span = hundred - zero;
    if (std::abs(span) < 1e-9) {
        return std::abs(raw - hundred) < 1e-9 ? 100.0 : 0.0;
    }
    return 100.0 * std::clamp((raw - zero) / span, 0.0, 1.0);
}

}  // namespace

double blend_of(std::span<const double> fits) {
    if (fits.empty()) {
        throw std::invalid_argument("a blend of no fits");
    }
    double sum = 0.0;
    for (const double f : fits) {
        sum += std::sqrt(std::clamp(f, 0.0, 100.0));
    }
    const double mean = sum / static_cast<double>(fits.size());
    return mean * mean;
}

BlendScore worst_of(std::span<const BlendScore> scores) {
    if (scores.empty()) {
        throw std::invalid_argument("the worst of no scores");
    }
    BlendScore worst = scores.front();
    for (const BlendScore& score : scores) {
        worst.color = std::max(worst.color, score.color);
        worst.scale = std::max(worst.scale, score.scale);
        worst.edges = std::min(worst.edges, score.edges);
        worst.blend = std::min(worst.blend, score.blend);
        worst.texture = std::max(worst.texture, score.texture);
        if (std::abs(score.grain) > std::abs(worst.grain)) {
            worst.grain = score.grain;
        }
        worst.color_fit = std::min(worst.color_fit, score.color_fit);
        worst.texture_fit = std::min(worst.texture_fit, score.texture_fit);
        worst.edges_fit = std::min(worst.edges_fit, score.edges_fit);
        worst.color_counts = worst.color_counts && score.color_counts;
        worst.texture_counts = worst.texture_counts && score.texture_counts;
        worst.edges_count = worst.edges_count && score.edges_count;
        if (std::abs(std::log(score.contrast)) > std::abs(std::log(worst.contrast))) {
            worst.contrast = score.contrast;
        }
    }
    return worst;
}

void check_pattern_width(double pattern_width) {
    if (!(pattern_width > 0.0 && pattern_width <= 1.0)) {
        std::array<char, 64> text{};
        std::snprintf(text.data(), text.size(), "%g", pattern_width);
        throw SettingOutOfRange("the pattern width must be above 0 and at most 1, got " +
                                std::string(text.data()));
    }
}

Plane lightness(const RgbPicture& picture) { return oklab_channels(picture)[0]; }

std::array<Plane, 3> oklab_channels(const RgbPicture& picture) {
    WorkerPool alone(1);
    return oklab_channels(picture, alone);
}

std::array<Plane, 3> oklab_channels(const RgbPicture& picture, WorkerPool& workers) {
    const std::size_t count = picture.width * picture.height;
    std::array<Plane, 3> planes;
    for (Plane& plane : planes) {
        plane = {picture.width, picture.height, std::vector<double>(count)};
    }
    constexpr std::size_t MIN_PIXELS_PER_SLICE = 16384;
    workers.slices(count, MIN_PIXELS_PER_SLICE,
                   [&](std::size_t begin, std::size_t end, std::size_t) {
                       // A pattern's resampled pixels are mostly runs of one colour: a pixel
                       // like the one before takes its conversion (which holds powers and
                       // cube roots).
                       std::array<double, 3> last{-1.0, -1.0, -1.0};
                       Oklab last_lab{};
                       for (std::size_t i = begin; i < end; ++i) {
                           const double* pixel = picture.rgb.data() + 3 * i;
                           if (pixel[0] != last[0] || pixel[1] != last[1] || pixel[2] != last[2]) {
                               last = {pixel[0], pixel[1], pixel[2]};
                               last_lab = oklab_from_srgb(pixel[0], pixel[1], pixel[2]);
                           }
                           const Oklab lab = last_lab;
                           planes[0].values[i] = lab.l;
                           planes[1].values[i] = lab.a;
                           planes[2].values[i] = lab.b;
                       }
                   });
    return planes;
}

namespace {

/// The colours of `counts`, as pairs of an sRGB colour packed in 24 bits and its count, in the
/// order of their packed values, each in Oklab with its count.
std::vector<WeightedColor> weighted_colors(
    const std::vector<std::pair<Color, std::uint64_t>>& counts) {
    std::vector<WeightedColor> colors;
    for (const auto& [color, count] : counts) {
        colors.push_back({oklab_from_srgb(color.red, color.green, color.blue), count});
    }
    return colors;
}

std::uint32_t packed(Color color) {
    return std::uint32_t{color.red} << 16U | std::uint32_t{color.green} << 8U | color.blue;
}

Color unpacked(std::uint32_t key) {
    return {static_cast<std::uint8_t>(key >> 16U), static_cast<std::uint8_t>((key >> 8U) & 0xFFU),
            static_cast<std::uint8_t>(key & 0xFFU)};
}

/// Each band's colour, black for a pixel of no band.
Color band_color(std::uint16_t band, std::span<const Color> colors) {
    return band < colors.size() ? colors[band] : Color{};
}

}  // namespace

std::vector<WeightedColor> image_colors(const Image& image) {
    return weighted_colors(color_counts(image));
}

std::vector<WeightedColor> band_image_colors(const BandImage& bands, std::span<const Color> colors) {
    std::vector<std::size_t> per_band = band_counts(bands, colors.size());
    // The rest have no band and are black.
    std::size_t in_bands = 0;
    for (const std::size_t count : per_band) {
        in_bands += count;
    }
    per_band.push_back(bands.bands.size() - in_bands);
    // Bands of one colour count as one colour, as in the painted image.
    std::map<std::uint32_t, std::uint64_t> counts;
    for (std::size_t band = 0; band < per_band.size(); ++band) {
        if (per_band[band] > 0) {
            counts[packed(band_color(static_cast<std::uint16_t>(band), colors))] += per_band[band];
        }
    }
    std::vector<std::pair<Color, std::uint64_t>> sorted;
    for (const auto& [key, count] : counts) {
        sorted.emplace_back(unpacked(key), count);
    }
    return weighted_colors(sorted);
}

std::vector<std::pair<Color, std::uint64_t>> color_counts(const Image& image) {
    std::unordered_map<std::uint32_t, std::uint64_t> counts;
    std::uint32_t last = 0;
    std::uint64_t run = 0;
    const auto flush = [&] {
        if (run > 0) {
            counts[last] += run;
        }
    };
    // Patterns hold long runs of one colour: count runs, not pixels, in the map.
    for (std::size_t p = 0; p + 2 < image.rgb.size(); p += 3) {
        const std::uint32_t key = std::uint32_t{image.rgb[p]} << 16 |
                                  std::uint32_t{image.rgb[p + 1]} << 8 | image.rgb[p + 2];
        if (key != last || run == 0) {
            flush();
            last = key;
            run = 0;
        }
        ++run;
    }
    flush();
    std::vector<std::pair<std::uint32_t, std::uint64_t>> sorted(counts.begin(), counts.end());
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::pair<Color, std::uint64_t>> colors;
    for (const auto& [key, count] : sorted) {
        colors.emplace_back(unpacked(key), count);
    }
    return colors;
}

PatternPicture rendered_pattern(const Image& image) {
    if (image.size == 0) {
        throw std::invalid_argument("an empty pattern cannot be scored");
    }
    PatternPicture pattern;
    pattern.square = {image.size, image.size,
                      std::vector<std::uint8_t>(image.rgb.begin(), image.rgb.end()), {}};
    pattern.colors = image_colors(image);
    return pattern;
}

PatternPicture picture_pattern(const PhotoPixels& picture) {
    if (picture.width == 0 || picture.height == 0 ||
        picture.rgb.size() < picture.width * picture.height * 3) {
        throw SizeOutOfRange("the pattern picture has no pixels");
    }
    // A picture that shows every pixel is its own shown part, and a square one (a scan of
    // thousands of pixels a side, often) its own square: neither is copied.
    PhotoPixels cut;
    if (!picture.shown.empty()) {
        cut = shown_part(picture);
    }
    const PhotoPixels& shown = picture.shown.empty() ? picture : cut;
    const std::size_t side = std::min(shown.width, shown.height);
    const std::size_t left = (shown.width - side) / 2;
    const std::size_t top = (shown.height - side) / 2;
    PhotoPixels cropped;
    const bool whole = shown.width == shown.height;
    if (!whole) {
        cropped = {side, side, std::vector<std::uint8_t>(side * side * 3), {}};
        if (!shown.shown.empty()) {
            cropped.shown.resize(side * side);
        }
        for (std::size_t y = 0; y < side; ++y) {
            const std::size_t first = (top + y) * shown.width + left;
            const std::uint8_t* from = shown.rgb.data() + first * 3;
            std::copy(from, from + side * 3, cropped.rgb.data() + y * side * 3);
            if (!shown.shown.empty()) {
                std::copy_n(shown.shown.data() + first, side, cropped.shown.data() + y * side);
            }
        }
    }
    const PhotoPixels& square = whole ? shown : cropped;
    if (!square.shown.empty() &&
        std::none_of(square.shown.begin(), square.shown.end(), [](std::uint8_t s) { return s; })) {
        throw SizeOutOfRange("the pattern picture has no opaque pixel in its centred square");
    }
    const std::size_t reduced_side = std::min(side, SCORED_PHOTO_SIDE);
    const ShownPicture reduced = shown_resampled(square, reduced_side, reduced_side);
    PatternPicture pattern;
    pattern.square.width = reduced_side;
    pattern.square.height = reduced_side;
    pattern.square.rgb.resize(reduced.picture.rgb.size());
    // Rounded back to bytes: the square is resampled again at each target side.
    std::transform(reduced.picture.rgb.begin(), reduced.picture.rgb.end(),
                   pattern.square.rgb.begin(),
                   [](double v) { return static_cast<std::uint8_t>(std::lround(v)); });
    // Hidden pixels stay hidden at each target side: their colour there is a stand-in.
    if (std::any_of(reduced.coverage.begin(), reduced.coverage.end(),
                    [](double c) { return !(c > 0.0); })) {
        pattern.square.shown.resize(reduced.coverage.size());
        std::transform(reduced.coverage.begin(), reduced.coverage.end(),
                       pattern.square.shown.begin(),
                       [](double c) { return static_cast<std::uint8_t>(c > 0.0 ? 1 : 0); });
    }
    return pattern;
}

PreparedPhoto::PreparedPhoto(const PhotoPixels& photo) : PreparedPhoto(photo, WorkerPool(1)) {}

PreparedPhoto::PreparedPhoto(const PhotoPixels& photo, WorkerPool&& workers)
    : PreparedPhoto(photo, workers) {}

PreparedPhoto::PreparedPhoto(const PhotoPixels& photo, WorkerPool& workers)
    : PreparedPhoto(reduced_photo(photo), workers) {}

PreparedPhoto::PreparedPhoto(ShownPicture reduced, WorkerPool& workers)
    : reduced_(std::move(reduced.picture)),
      coverage_(std::move(reduced.coverage)),
      channels_(oklab_channels(reduced_, workers)) {
    // The correlation length (a transform of the whole photo) on a worker while the histogram
    // and the mean colour are taken here.
    WorkerPool::Background length =
        workers.start([this] { length_ = plane_length(channels_[0]); });
    histogram_ = color_histogram(reduced_.rgb.data(), reduced_.width * reduced_.height,
                                 &histogram_rgb_, coverage_);
    const std::size_t count = reduced_.width * reduced_.height;
    if (coverage_.empty()) {
        for (std::size_t i = 0; i < count; ++i) {
            for (std::size_t c = 0; c < 3; ++c) {
                mean_[c] += reduced_.rgb[3 * i + c];
            }
        }
        for (double& channel : mean_) {
            channel /= static_cast<double>(count);
        }
    } else {
        double covered = 0.0;
        for (std::size_t i = 0; i < count; ++i) {
            covered += coverage_[i];
            for (std::size_t c = 0; c < 3; ++c) {
                mean_[c] += coverage_[i] * reduced_.rgb[3 * i + c];
            }
        }
        for (double& channel : mean_) {
            channel /= covered;
        }
    }
    length.wait();
}

namespace {

std::shared_ptr<const PreparedPhoto> prepared(const PhotoPixels& photo, double pattern_width) {
    // The width is checked before the photo is worked on.
    check_pattern_width(pattern_width);
    return std::make_shared<const PreparedPhoto>(photo);
}

}  // namespace

ScoringPhoto::ScoringPhoto(const PhotoPixels& photo, double pattern_width)
    : ScoringPhoto(prepared(photo, pattern_width), pattern_width) {}

ScoringPhoto::ScoringPhoto(std::shared_ptr<const PreparedPhoto> photo, double pattern_width)
    : ScoringPhoto(std::move(photo), pattern_width, WorkerPool(1)) {}

ScoringPhoto::ScoringPhoto(std::shared_ptr<const PreparedPhoto> photo, double pattern_width,
                           WorkerPool&& workers)
    : ScoringPhoto(std::move(photo), pattern_width, workers) {}

ScoringPhoto::ScoringPhoto(std::shared_ptr<const PreparedPhoto> photo, double pattern_width,
                           WorkerPool& workers)
    : photo_(std::move(photo)),
      pattern_width_(pattern_width),
      edges_(photo_->channels(), checked_side(*photo_, pattern_width), workers) {
    const std::size_t side = target_side();
    const std::size_t bands = texture_band_count(side);
    const RgbPicture& reduced = photo_->reduced();
    const std::array<Plane, 3>& channels = photo_->channels();
    // The photo's texture at the targets' size: the mean power of the squares that tile it. The
    // squares are measured on the workers and summed here in order, the same on any number.
    const std::vector<std::pair<std::int64_t, std::int64_t>> squares = tiles(*photo_, side);
    std::vector<std::vector<double>> square_powers(squares.size());
    workers.slices(squares.size(), 1, [&](std::size_t begin, std::size_t end, std::size_t) {
        for (std::size_t i = begin; i < end; ++i) {
            const auto [left, top] = squares[i];
            square_powers[i] =
                tessvane::band_powers(cut_channels(channels, left, top, side), bands);
        }
    });
    band_powers_.assign(bands, 0.0);
    for (const std::vector<double>& powers : square_powers) {
        for (std::size_t k = 0; k < bands; ++k) {
            band_powers_[k] += powers[k] / static_cast<double>(squares.size());
        }
    }
    // 100: the photo's own texture, four squares cut from it between the targets. Texture and
    // edges are the mean of the four; the colours are the four's together, as targets filled
    // from four places show them: one square's colours are those of one place, which on a photo
    // whose colours change across it lie no nearer the whole than its mean colour does.
    const auto s = static_cast<double>(side);
    std::vector<std::pair<std::int64_t, std::int64_t>> own_squares;
    for (const double fy : {0.25, 0.75}) {
        for (const double fx : {0.25, 0.75}) {
            own_squares.push_back(shown_square(
                *photo_, std::lround(fx * static_cast<double>(reduced.width) - s / 2.0),
                std::lround(fy * static_cast<double>(reduced.height) - s / 2.0), side));
        }
    }
    std::vector<RawMeasures> own_measures(own_squares.size());
    workers.slices(own_squares.size(), 1, [&](std::size_t begin, std::size_t end, std::size_t) {
        for (std::size_t i = begin; i < end; ++i) {
            const auto [left, top] = own_squares[i];
            const std::array<Plane, 3> own = cut_channels(channels, left, top, side);
            own_measures[i].texture =
                texture_distance(tessvane::band_powers(own, bands), band_powers_);
            own_measures[i].edges = edges_.broken_share(own);
        }
    });
    std::vector<double> together;
    together.reserve(own_squares.size() * side * side * 3);
    std::vector<double> together_coverage;
    for (std::size_t i = 0; i < own_squares.size(); ++i) {
        const auto [left, top] = own_squares[i];
        own_.texture += own_measures[i].texture / 4.0;
        own_.edges += own_measures[i].edges / 4.0;
        const RgbPicture own = cut_square(reduced, left, top, side);
        together.insert(together.end(), own.rgb.begin(), own.rgb.end());
        if (!photo_->coverage().empty()) {
            const std::vector<double> coverage = cut_values<1>(
                photo_->coverage(), reduced.width, reduced.height, left, top, side);
            together_coverage.insert(together_coverage.end(), coverage.begin(), coverage.end());
        }
    }
    own_.color = 100.0 * earth_movers_distance(
                             photo_->histogram(),
                             color_histogram(together.data(), together.size() / 3, nullptr,
                                             together_coverage));
    // 0: a plain target of the photo's mean colour.
    const std::array<double, 3>& mean = photo_->mean_color();
    RgbPicture plain{side, side, std::vector<double>(side * side * 3)};
    for (std::size_t i = 0; i < side * side; ++i) {
        std::copy(mean.begin(), mean.end(), plain.rgb.begin() + static_cast<std::ptrdiff_t>(3 * i));
    }
    const std::vector<WeightedColor> mean_color{
        {oklab_from_srgb(mean[0], mean[1], mean[2]), 1}};
    plain_ = measured(oklab_channels(plain), mean_color);
}

RawMeasures ScoringPhoto::measured(const std::array<Plane, 3>& channels,
                                   std::span<const WeightedColor> colors) const {
    RawMeasures raw;
    raw.color = 100.0 * earth_movers_distance(photo_->histogram(), colors);
    raw.texture =
        texture_distance(tessvane::band_powers(channels, band_powers_.size()), band_powers_);
    raw.edges = edges_.broken_share(channels);
    return raw;
}

BlendScore ScoringPhoto::scored(const ShownPicture& resampled,
                                std::span<const WeightedColor> colors) const {
    const RgbPicture& shown = resampled.picture;
    const std::array<Plane, 3> channels = oklab_channels(shown);
    const std::vector<double> powers = tessvane::band_powers(channels, band_powers_.size());
    BlendScore score;
    score.color = 100.0 * earth_movers_distance(
                              photo_->histogram(),
                              colors.empty() ? color_histogram(shown.rgb.data(), shown.width * shown.height,
                                                              nullptr, resampled.coverage)
                                             : std::vector<WeightedColor>(colors.begin(), colors.end()));
    score.texture = texture_distance(powers, band_powers_);
    score.edges = edges_.broken_share(channels);
    score.grain = std::log2(plane_length(channels[0]) / photo_->correlation_length());
    score.scale = std::abs(score.grain);
    score.contrast = contrast_ratio(powers, band_powers_);
    score.color_fit = fit(score.color, plain_.color, own_.color);
    score.texture_fit = fit(score.texture, plain_.texture, own_.texture);
    score.color_counts = plain_.color - own_.color >= MIN_COLOR_SPAN;
    score.texture_counts = plain_.texture - own_.texture >= MIN_TEXTURE_SPAN;
    score.edges_count = own_.edges - plain_.edges >= MIN_EDGE_SPAN;
    score.edges_fit = fit(score.edges, plain_.edges, own_.edges);
    std::vector<double> fits;
    for (const auto& [counts, value] : {std::pair{score.color_counts, &score.color_fit},
                                        std::pair{score.texture_counts, &score.texture_fit},
                                        std::pair{score.edges_count, &score.edges_fit}}) {
        if (counts) {
            fits.push_back(*value);
        }
    }
    if (fits.empty()) {
        const auto as_good = [](bool good) { return good ? 100.0 : 0.0; };
        fits = {as_good(score.color <= own_.color + 1e-9),
                as_good(score.texture <= own_.texture + 1e-9),
                as_good(score.edges >= own_.edges - 1e-9)};
    }
    if (!score.color_counts) {
        score.color_fit = 0.0;
    }
    if (!score.texture_counts) {
        score.texture_fit = 0.0;
    }
    if (!score.edges_count) {
        score.edges_fit = 0.0;
    }
    score.blend = blend_of(fits);
    return score;
}

BlendScore ScoringPhoto::score(const Image& pattern) const {
    return score(pattern, image_colors(pattern));
}

BlendScore ScoringPhoto::score(const Image& pattern, std::span<const WeightedColor> colors) const {
    if (pattern.size == 0) {
        throw std::invalid_argument("an empty pattern cannot be scored");
    }
    // Resampled where it lies, as square_at resamples a picture that shows every pixel: a seed
    // search scores hundreds of patterns of megabytes each.
    const std::size_t side = target_side();
    return scored({area_resampled(pattern.rgb.data(), pattern.rgb.size(), pattern.size,
                                  pattern.size, side, side),
                   {}},
                  colors);
}

BlendScore ScoringPhoto::score(const BandImage& bands, std::span<const Color> band_colors,
                               std::span<const WeightedColor> colors) const {
    if (bands.size == 0) {
        throw std::invalid_argument("an empty pattern cannot be scored");
    }
    const std::size_t side = target_side();
    return scored({area_resampled_bands(bands.bands.data(), bands.size, bands.size, band_colors,
                                        side, side),
                   {}},
                  colors);
}

BlendScore ScoringPhoto::score(const PatternPicture& pattern) const {
    return scored(square_at(pattern.square, target_side()), pattern.colors);
}

double ScoringPhoto::pattern_length(const PatternPicture& pattern) const {
    return plane_length(lightness(square_at(pattern.square, target_side()).picture));
}

double ScoringPhoto::pattern_length(const Image& pattern) const {
    const std::size_t side = target_side();
    return plane_length(lightness(area_resampled(pattern.rgb.data(), pattern.rgb.size(),
                                                 pattern.size, pattern.size, side, side)));
}

RgbPicture ScoringPhoto::composite(const Image& pattern) const {
    return composite(rendered_pattern(pattern));
}

RgbPicture ScoringPhoto::composite(const PatternPicture& pattern) const {
    const std::size_t side = target_side();
    const RgbPicture resampled = square_at(pattern.square, side).picture;
    RgbPicture picture = photo_->reduced();
    const auto width = static_cast<std::int64_t>(picture.width);
    const auto height = static_cast<std::int64_t>(picture.height);
    const auto s = static_cast<std::int64_t>(side);
    for (const Target& target : target_grid(picture.width, picture.height, side)) {
        // A pixel beyond the pattern square on either side, which rounding may put in the ellipse.
        for (std::int64_t row = std::max<std::int64_t>(0, target.top - 1);
             row < std::min(height, target.top + s + 1); ++row) {
            for (std::int64_t column = std::max<std::int64_t>(0, target.left - 1);
                 column < std::min(width, target.left + s + 1); ++column) {
                if (!target.covers(column, row)) {
                    continue;
                }
                const double* from = resampled.rgb.data() + target.pattern_index(column, row) * 3;
                std::copy(from, from + 3, picture.rgb.data() + (row * width + column) * 3);
            }
        }
    }
    return picture;
}

std::vector<ScoringPhoto> scoring_widths(const PhotoPixels& photo, std::span<const double> widths) {
    WorkerPool alone(1);
    return scoring_widths(photo, widths, alone);
}

std::vector<ScoringPhoto> scoring_widths(const PhotoPixels& photo, std::span<const double> widths,
                                         WorkerPool& workers) {
    for (const double width : widths) {
        check_pattern_width(width);
    }
    const auto prepared = std::make_shared<const PreparedPhoto>(photo, workers);
    std::vector<ScoringPhoto> result;
    result.reserve(widths.size());
    for (const double width : widths) {
        result.emplace_back(prepared, width, workers);
    }
    return result;
}

std::vector<BlendScore> scores_of(std::span<const ScoringPhoto> photos,
                                  const PatternPicture& pattern) {
    std::vector<BlendScore> scores;
    scores.reserve(photos.size());
    for (const ScoringPhoto& photo : photos) {
        scores.push_back(photo.score(pattern));
    }
    return scores;
}

std::vector<BlendScore> scores_of(std::span<const ScoringPhoto> photos, const Image& pattern) {
    const std::vector<WeightedColor> colors = image_colors(pattern);
    std::vector<BlendScore> scores;
    scores.reserve(photos.size());
    for (const ScoringPhoto& photo : photos) {
        scores.push_back(photo.score(pattern, colors));
    }
    return scores;
}

std::vector<BlendScore> scores_of(RenderContext& context, std::span<const ScoringPhoto> photos,
                                  const BandedField& banded) {
    // The band image from the context's memory, kept there from seed to seed of a search.
    BandImage bands;
    bands.bands = decltype(bands.bands)(AlignedAllocator<std::uint16_t>(context.memory()));
    band_image(context.workers(), banded.field, banded.edges, bands);
    return scores_of(photos, bands, banded.palette);
}

std::vector<BlendScore> scores_of(std::span<const ScoringPhoto> photos, const BandImage& bands,
                                  std::span<const Color> band_colors) {
    const std::vector<WeightedColor> colors = band_image_colors(bands, band_colors);
    std::vector<BlendScore> scores;
    scores.reserve(photos.size());
    for (const ScoringPhoto& photo : photos) {
        scores.push_back(photo.score(bands, band_colors, colors));
    }
    return scores;
}

}  // namespace tessvane
