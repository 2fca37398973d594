// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "blend_score.hpp"
#include "photo_colors.hpp"
#include "render_context.hpp"
#include "renderer.hpp"
#include "score_calibration.hpp"
#include "settings.hpp"

namespace tessvane {

/// Evaluations (patterns rendered and scored) a fit makes unless told otherwise.
inline constexpr std::size_t DEFAULT_FIT_BUDGET = 400;
/// Candidates a fit returns unless told otherwise.
inline constexpr std::size_t DEFAULT_FIT_BEST = 9;
/// The colour counts a fit takes from photos.
inline constexpr std::size_t MIN_FIT_COLORS = 2;
inline constexpr std::size_t MAX_FIT_COLORS = 6;
/// The most photos one fit takes.
inline constexpr std::size_t MAX_FIT_PHOTOS = 16;
/// A fit's pattern is drawn on the grid of the window's preview and scored at half of it,
/// sampled down by the drawing-size machinery: the same pattern the preview and a 1024 image
/// show, at a quarter of the painting and scoring work.
inline constexpr std::size_t FIT_DRAWING_SIZE = SIZE_PREVIEW;
inline constexpr std::size_t FIT_SCORED_SIZE = SIZE_PREVIEW / 2;

/// The region scales, layers and angular breakups a fit searches: the window's sliders' ranges,
/// with room on either side of the region scale for grain the sliders cannot reach.
inline constexpr double MIN_FIT_SCALE = 2.0;
inline constexpr double MAX_FIT_SCALE = 24.0;
inline constexpr std::int64_t MIN_FIT_LAYERS = 1;
inline constexpr std::int64_t MAX_FIT_LAYERS = 5;
inline constexpr double MAX_FIT_ANGULAR_STRENGTH = 0.5;

/// Photos of one terrain made ready for a fit: each reduced and measured once for every pattern
/// width, so that any number of patterns can be scored against all of them, from several threads
/// at once.
class TerrainPhotos {
public:
    /// Throws std::invalid_argument for no photos or no widths, SettingOutOfRange for a width
    /// outside (0, 1], SizeOutOfRange for a photo too small for a width (see ScoringPhoto); the
    /// message names the photo by its place (photo 2).
    TerrainPhotos(std::span<const PhotoPixels> photos, std::span<const double> widths);
    /// The same from photos made ready already, photo by photo and, for each, width by width
    /// in the order of `widths`. Throws std::invalid_argument when their number or widths do
    /// not match.
    TerrainPhotos(std::vector<ScoringPhoto> scoring, std::span<const double> widths);

    std::size_t photo_count() const { return photo_count_; }
    std::span<const double> widths() const { return widths_; }
    /// Photo p at width w: index p * widths().size() + w.
    const ScoringPhoto& at(std::size_t photo, std::size_t width) const {
        return scoring_[photo * widths_.size() + width];
    }
    std::span<const ScoringPhoto> all() const { return scoring_; }

private:
    std::size_t photo_count_;
    std::vector<double> widths_;
    std::vector<ScoringPhoto> scoring_;
};

/// A pattern's scores against every photo at every width (in TerrainPhotos order), the worst
/// blend among them, and what a fit ranks it by.
struct TerrainScores {
    std::vector<BlendScore> scores;
    double worst = 0.0;
    /// The worst blend; or, scored with weights fitted to observers, the shortest time they
    /// predict to find the pattern over every photo and width, as ln(seconds).
    double ranked = 0.0;
};

/// Scores `pattern` against every photo at every width; the worst blend is what a fit maximises.
TerrainScores worst_blend(const TerrainPhotos& photos, const Image& pattern);
/// The same, ranked by the time `weights` predict when they are given. Throws CalibrationError
/// when the weights name a term the score lacks.
TerrainScores terrain_scores(const TerrainPhotos& photos, const Image& pattern,
                             const std::optional<ScoreWeights>& weights);

/// The `count` dominant colours of the photos together, each photo weighing the same however
/// many pixels it has (each reduced as for scoring, then resampled to one size), darkest first,
/// with their shares rounded to thousandths (so that they read back exactly from text) and
/// adding up to about 1. Throws std::invalid_argument for no photos.
PhotoColors terrain_colors(const TerrainPhotos& photos, std::size_t count);

/// The colour count a fit takes when none is given, from MIN_FIT_COLORS to MAX_FIT_COLORS: the
/// fewest colours that match the photos' colours within 0.01 Oklab units, or after which one more
/// would bring them less than a sixth closer (by earth mover's distance between the photos'
/// colours and the colours at their shares). A colour that changes little is one more screen to
/// print for nothing.
std::size_t terrain_color_count(const TerrainPhotos& photos);

/// What a fit searches with.
struct FitRequest {
    /// The template whose draws make up the pattern besides the seed; its colours are replaced.
    std::string template_name = "Ocean";
    /// The colours and their shares (see terrain_colors); 1 to 256 colours.
    PhotoColors colors;
    /// A digital pattern of this many cells across (at most FIT_SCORED_SIZE), kept fixed.
    std::optional<std::int64_t> cells;
    /// Patterns rendered and scored, at least 1.
    std::size_t budget = DEFAULT_FIT_BUDGET;
    /// Candidates returned, 1 to the budget.
    std::size_t best = DEFAULT_FIT_BEST;
    /// Weights fitted to a team's observers (see calibrate): when given, the fit looks for the
    /// patterns they predict take longest to find in the worst photo and width, in place of the
    /// highest worst blend.
    std::optional<ScoreWeights> weights;
};

/// A pattern a fit found.
struct FitCandidate {
    /// The settings, ready to render: read back from their text they are the same.
    SettingValues values;
    TerrainScores scores;
    /// The pattern as scored: FIT_SCORED_SIZE pixels square, drawn at FIT_DRAWING_SIZE.
    Image pattern;
};

/// How far a fit has got.
struct FitProgress {
    std::size_t done = 0;
    std::size_t budget = 0;
    /// The worst blend of the best candidate so far.
    double best = 0.0;
};

/// Called on the fit's thread after each batch of evaluations; returning false stops the fit,
/// which then returns the best found so far.
using FitObserver = std::function<bool(const FitProgress&)>;

/// The settings a fit starts from: the template's layers (3) and angular breakup (0.2), the
/// request's colours, template, cells and `seed`, and the given region scale.
SettingValues fit_settings(const FitRequest& request, double scale, std::uint32_t seed);

/// The pattern of `settings` as a fit scores it: FIT_SCORED_SIZE square, drawn at
/// FIT_DRAWING_SIZE, in `context`.
Image fit_pattern(RenderContext& context, const RenderableSettings& settings);

/// Searches region scale, layers, angular breakup and seed for the patterns whose worst blend
/// over all photos and widths is highest, within `request.budget` evaluations, and returns the
/// `request.best` best found, best first (the earlier found first on a tie), no two of one seed
/// (each seed's best shape stands for it).
///
/// One evaluation renders a pattern and scores it at every photo and width. The first renders
/// the template's shape settings, which gives the region scale at which the pattern's grain
/// matches the photos' (the geometric mean over photos and widths of the scale that brings the
/// pattern's correlation length to the photo's). From there a derivative-free optimiser (NLopt's
/// Subplex, which draws no random numbers) walks region scale (on a log scale), layers (rounded)
/// and angular breakup, taking at each point the mean worst blend of a few fixed seeds; the rest
/// of the budget tries further seeds at the best point found. Seeds come from a fixed sequence,
/// so the same photos and request give the same result on every run. Evaluations run on
/// `context`'s workers, several at once.
///
/// Throws SettingOutOfRange before anything is rendered for a budget of 0, a `best` of 0 or above
/// the budget, no colours or more than MAX_COLOR_COUNT, or cells outside 1..FIT_SCORED_SIZE.
std::vector<FitCandidate> fit_terrain(RenderContext& context, const TerrainPhotos& photos,
                                      const FitRequest& request, const FitObserver& observer = {});

}  // namespace tessvane
