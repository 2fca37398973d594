// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "area_resample.hpp"
#include "edge_disruption.hpp"
#include "render_context.hpp"
#include "renderer.hpp"
#include "transport.hpp"
#include "worker_pool.hpp"

namespace tessvane {

/// Photos are scored at this long side at most, reduced by area averaging.
inline constexpr std::size_t SCORED_PHOTO_SIDE = 512;
/// The pattern's width as a part of the photo's width, unless chosen.
inline constexpr double DEFAULT_PATTERN_WIDTH = 0.25;
/// Targets narrower than this (in reduced photo pixels) show too little to be measured.
inline constexpr std::size_t MIN_TARGET_SIDE = 8;
/// Histogram cells hold this many bits of each sRGB channel (16 x 16 x 16 cells).
inline constexpr unsigned HISTOGRAM_CELL_BITS = 4;

/// How well a pattern blends into a photo at one pattern width.
struct BlendScore {
    /// Earth mover's distance between the photo's and the pattern's colours, Oklab units x 100.
    /// Lower is better.
    double color = 0.0;
    /// |grain|: how far the grain is off, in doublings. Lower is better.
    double scale = 0.0;
    /// The share of the outline's edge responses, over Oklab's three channels, that break the
    /// outline rather than draw it (EdgeDisruption::broken_share), 0 to 1. Higher is better.
    double edges = 0.0;
    /// The three fits in one number from 0 to 100 (see blend_of). Higher is better.
    double blend = 0.0;
    /// Texture distance (see texture_distance): how the pattern's colour contrast is spread over
    /// spatial scales against the photo's. Lower is better.
    double texture = 0.0;
    /// log2(correlation length of the pattern / that of the photo), on lightness: above 0 the
    /// pattern is coarser, below 0 finer.
    double grain = 0.0;
    /// Colour, texture and edges placed between the photo's two references: 100 where the photo's
    /// own texture, cut from elsewhere in it, stands; 0 where a plain target of its mean colour
    /// stands; clamped to 0..100.
    double color_fit = 0.0;
    double texture_fit = 0.0;
    double edges_fit = 0.0;
    /// Whether each term counts on this photo: its references must lie in their order (the
    /// photo's own texture better than a plain target) by at least MIN_COLOR_SPAN,
    /// MIN_TEXTURE_SPAN or MIN_EDGE_SPAN. A term that does not count has a fit of 0 and stays out
    /// of the blend; when none counts, the blend is of all three, each 100 when the pattern is
    /// as good as the photo's own texture and 0 otherwise.
    bool color_counts = true;
    bool texture_counts = true;
    bool edges_count = true;
    /// The pattern's colour contrast over the measured scales as a multiple of the photo's.
    double contrast = 0.0;

    friend bool operator==(const BlendScore&, const BlendScore&) = default;
};

/// How far apart each term's two references must lie, in its own units, for it to count: on a
/// photo where a plain target of the mean colour does as well as the photo's own texture on a
/// measure (say, a broken share that a plain target reaches too), that measure cannot tell
/// patterns apart there.
inline constexpr double MIN_COLOR_SPAN = 1.0;
inline constexpr double MIN_TEXTURE_SPAN = 0.5;
inline constexpr double MIN_EDGE_SPAN = 0.02;

/// The fits (each 0..100) in one number: the square of the mean of their square roots. It is 100
/// only when all are and 0 only when all are; between the mean (where one fit makes up for
/// another) and the geometric mean (where one zero makes the whole zero): a pattern must do well
/// on every term to score high. Throws std::invalid_argument for no fits.
double blend_of(std::span<const double> fits);

/// The worst of each measure (largest colour, scale and texture, smallest edges, fits and blend,
/// the grain and contrast farthest off), each on its own. Throws std::invalid_argument for no
/// scores.
BlendScore worst_of(std::span<const BlendScore> scores);

/// The pattern width's bounds: above 0, at most 1. Throws SettingOutOfRange naming the value.
void check_pattern_width(double pattern_width);

/// A pattern ready to be scored: a square picture and, for a rendered pattern, its exact colours.
/// Made once, it is scored against any number of photos and widths.
struct PatternPicture {
    /// The square, 8-bit sRGB.
    PhotoPixels square;
    /// A rendered pattern's colours weighted by their pixel counts (it has few, and flat). Empty
    /// for any other picture: its colours are then taken as the photo's are, a histogram of the
    /// square as shown in the targets (resampled to the target side).
    std::vector<WeightedColor> colors;
};

/// A rendered pattern: its exact colours, and its pixels as they are.
PatternPicture rendered_pattern(const Image& image);

/// Any picture as a pattern (a scan of a fabric, a photo patch): its largest centred square,
/// reduced by area averaging to a side of at most SCORED_PHOTO_SIDE. A picture with transparent
/// pixels is first cut to the rectangle of its shown ones (see shown_part), and the hidden pixels
/// inside it count in no colour (see shown_resampled). Throws SizeOutOfRange for a picture
/// without pixels, or without a shown one in that square.
PatternPicture picture_pattern(const PhotoPixels& picture);

/// A photo made ready once for any number of pattern widths: its reduction (long side at most
/// SCORED_PHOTO_SIDE, by area averaging), its Oklab channels, its colour histogram (cells of
/// HISTOGRAM_CELL_BITS a channel, each cell holding the sRGB mean of its pixels weighted by their
/// count), its mean colour and the correlation length of its lightness.
///
/// A photo with transparent pixels (see PhotoPixels::shown) is first cut to the rectangle that
/// holds its shown pixels (see shown_part): it is then measured exactly as that rectangle cut
/// from it. Pixels hidden inside it count nowhere: the reduction averages shown pixels only; a
/// reduced pixel with none under it counts in no histogram and takes the photo's mean colour,
/// so that the texture, grain and edge measures see a flat ground there; the photo's texture
/// and its own-texture references are taken from the squares that show the most of it.
class PreparedPhoto {
public:
    /// Throws SizeOutOfRange when the photo has no pixels, or shows none.
    explicit PreparedPhoto(const PhotoPixels& photo);
    /// The same, the work shared out over `workers`; the same numbers on any number of them.
    PreparedPhoto(const PhotoPixels& photo, WorkerPool& workers);

    const RgbPicture& reduced() const { return reduced_; }
    /// How much of each reduced pixel the photo's shown pixels cover, 0 to 1; empty when the
    /// photo shows every pixel of its rectangle.
    const std::vector<double>& coverage() const { return coverage_; }
    /// Whether reduced pixel `i` shows any of the photo.
    bool shows(std::size_t i) const { return coverage_.empty() || coverage_[i] > 0.0; }
    /// Oklab L, a and b of the reduced photo.
    const std::array<Plane, 3>& channels() const { return channels_; }
    const std::vector<WeightedColor>& histogram() const { return histogram_; }
    /// Each histogram cell's sRGB mean, channels in 0..255, in the histogram's order.
    const std::vector<std::array<double, 3>>& histogram_rgb() const { return histogram_rgb_; }
    /// The sRGB mean of the reduced photo's pixels, channels in 0..255.
    const std::array<double, 3>& mean_color() const { return mean_; }
    /// The correlation length of the reduced photo's lightness, in its pixels.
    double correlation_length() const { return length_; }

private:
    PreparedPhoto(const PhotoPixels& photo, WorkerPool&& workers);
    PreparedPhoto(ShownPicture reduced, WorkerPool& workers);

    RgbPicture reduced_;
    std::vector<double> coverage_;
    std::array<Plane, 3> channels_;
    std::vector<std::array<double, 3>> histogram_rgb_;
    std::vector<WeightedColor> histogram_;
    std::array<double, 3> mean_{};
    double length_ = 0.0;
};

/// The raw measures of one pattern at one width, before they are placed on the photo's scale.
struct RawMeasures {
    double color = 0.0;
    double texture = 0.0;
    double edges = 0.0;
};

/// A photo ready to score patterns against at one pattern width: the targets' outline filters,
/// the photo's texture at the targets' size, and its two references: the photo's own texture
/// (four squares cut from it, centred at 1/4 and 3/4 of its width and height, each filling every
/// target: the mean of their texture and edge measures, and the colour distance of their colours
/// together) and a plain target of its mean colour. Made once, it
/// scores any number of patterns, from several threads at once.
class ScoringPhoto {
public:
    /// Throws SettingOutOfRange for a pattern width outside (0, 1], SizeOutOfRange when the
    /// photo is empty or so small that a target would be narrower than MIN_TARGET_SIDE pixels.
    ScoringPhoto(const PhotoPixels& photo, double pattern_width);
    /// The same for a photo prepared already, shared with its other widths.
    ScoringPhoto(std::shared_ptr<const PreparedPhoto> photo, double pattern_width);
    /// The same, the work shared out over `workers`; the same numbers on any number of them.
    ScoringPhoto(std::shared_ptr<const PreparedPhoto> photo, double pattern_width,
                 WorkerPool& workers);

    /// The pattern's scores: colours weighted by their share of `pattern` as rendered; texture,
    /// grain and edges on the pattern resampled (area averaging) to target_side() pixels square.
    BlendScore score(const Image& pattern) const;
    /// The same with the pattern's colours given (image_colors of it), for a pattern scored at
    /// several photos and widths.
    BlendScore score(const Image& pattern, std::span<const WeightedColor> colors) const;
    BlendScore score(const PatternPicture& pattern) const;
    /// The same for a pattern as its bands, each painted in band_colors[band] and black where it
    /// has none, with its colours given (band_image_colors): the numbers of the painted image,
    /// without painting it.
    BlendScore score(const BandImage& bands, std::span<const Color> band_colors,
                     std::span<const WeightedColor> colors) const;

    /// The reduced photo with the 16 targets filled with `pattern`, resampled as for scoring.
    RgbPicture composite(const Image& pattern) const;
    RgbPicture composite(const PatternPicture& pattern) const;

    const RgbPicture& reduced() const { return photo_->reduced(); }
    const PreparedPhoto& photo() const { return *photo_; }
    std::size_t target_side() const { return edges_.side(); }
    double pattern_width() const { return pattern_width_; }
    /// The correlation length of the reduced photo's lightness, in its pixels.
    double correlation_length() const { return photo_->correlation_length(); }
    const std::vector<WeightedColor>& histogram() const { return photo_->histogram(); }
    /// The photo's band powers at the targets' size (see band_powers): the mean over squares of
    /// target_side() that tile it.
    const std::vector<double>& band_powers() const { return band_powers_; }
    /// The raw measures that score 100 and 0.
    const RawMeasures& own_texture() const { return own_; }
    const RawMeasures& mean_color() const { return plain_; }

    /// The correlation length, in photo pixels, of a pattern's lightness shown at this width.
    double pattern_length(const PatternPicture& pattern) const;
    double pattern_length(const Image& pattern) const;

private:
    ScoringPhoto(std::shared_ptr<const PreparedPhoto> photo, double pattern_width,
                 WorkerPool&& workers);
    /// The scores of a pattern as shown at target_side(), with its colours (none: those of
    /// `resampled`'s histogram).
    BlendScore scored(const ShownPicture& resampled, std::span<const WeightedColor> colors) const;
    RawMeasures measured(const std::array<Plane, 3>& channels,
                         std::span<const WeightedColor> colors) const;

    std::shared_ptr<const PreparedPhoto> photo_;
    double pattern_width_;
    EdgeDisruption edges_;
    std::vector<double> band_powers_;
    RawMeasures own_;
    RawMeasures plain_;
};

/// `photo` prepared once and made ready at each of `widths`, in order. Throws as ScoringPhoto,
/// for the first width that cannot be scored.
std::vector<ScoringPhoto> scoring_widths(const PhotoPixels& photo, std::span<const double> widths);
/// The same, the work shared out over `workers`.
std::vector<ScoringPhoto> scoring_widths(const PhotoPixels& photo, std::span<const double> widths,
                                         WorkerPool& workers);

/// Each photo at each width, photo by photo: the scores of one pattern at all of them.
std::vector<BlendScore> scores_of(std::span<const ScoringPhoto> photos,
                                  const PatternPicture& pattern);
/// The same for a rendered pattern, its colours counted once: the scores of
/// rendered_pattern(pattern), without copying it.
std::vector<BlendScore> scores_of(std::span<const ScoringPhoto> photos, const Image& pattern);
/// The same for the pattern `bands` painted in `band_colors` (see ScoringPhoto::score), the
/// scores of the painted image without painting it: a seed search scores hundreds.
std::vector<BlendScore> scores_of(std::span<const ScoringPhoto> photos, const BandImage& bands,
                                  std::span<const Color> band_colors);
/// The same for a rendered field, its band image made on `context`'s workers and in its memory:
/// the scores of the field painted, without painting it.
std::vector<BlendScore> scores_of(RenderContext& context, std::span<const ScoringPhoto> photos,
                                  const BandedField& banded);

/// Oklab lightness of every pixel.
Plane lightness(const RgbPicture& picture);

/// Oklab L, a and b of every pixel.
std::array<Plane, 3> oklab_channels(const RgbPicture& picture);
std::array<Plane, 3> oklab_channels(const RgbPicture& picture, WorkerPool& workers);

/// The colours of an image weighted by how many pixels have each, in order of their 24-bit value.
std::vector<WeightedColor> image_colors(const Image& image);
/// The same as the colours themselves.
std::vector<std::pair<Color, std::uint64_t>> color_counts(const Image& image);
/// image_colors of the pattern `bands` painted in `band_colors`, black where a pixel has no band.
std::vector<WeightedColor> band_image_colors(const BandImage& bands,
                                             std::span<const Color> band_colors);

}  // namespace tessvane
