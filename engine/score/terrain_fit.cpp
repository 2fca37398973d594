// SPDX-License-Identifier: GPL-3.0-or-later
#include "terrain_fit.hpp"

#include <nlopt.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>

#include "errors.hpp"
#include "general_generator.hpp"
#include "palette.hpp"
#include "transport.hpp"
#include "trial_record.hpp"

namespace tessvane {

namespace {

/// Each photo's share of the colours is taken from it resampled to this many pixels a side.
constexpr std::size_t COLOR_SIDE = 256;

/// An Oklab distance below this is hardly seen: colours that match the photo this well need no
/// more of them.
constexpr double JUST_NOTICEABLE = 0.01;

/// The template's shape settings, where a fit measures the grain and the baseline it must beat.
constexpr std::int64_t TEMPLATE_LAYERS = 3;
constexpr double TEMPLATE_SCALE = 6.0;
constexpr double TEMPLATE_ANGULAR_STRENGTH = 0.2;

/// Seeds at each point of the shape search: the mean of a few tells a shape's worth apart from
/// one seed's luck, and the same few everywhere (common random numbers) let the optimiser compare
/// shapes without the seeds' noise.
constexpr std::size_t SEEDS_PER_SHAPE = 4;
/// The part of the budget the shape search takes; the rest tries seeds at its best shape.
constexpr double SHAPE_SHARE = 0.6;
/// The fixed sequence the seeds come from, and their range: the window's random seeds'.
constexpr std::uint32_t SEED_SEQUENCE = 31;
constexpr std::int64_t MAX_FIT_SEED = 9999;
/// Evaluations run this many at once, so that both cores of a small machine stay busy through
/// the parts of a render that run on one.
constexpr std::size_t BATCH = 4;

/// Settings read back from text are the same only when they are written in few digits.
double rounded(double value, double step) { return std::round(value / step) * step; }

std::string place_of(std::size_t photo) { return "photo " + std::to_string(photo + 1); }

/// The photos sampled to one size, so that each weighs the same in the colours: the nearest
/// pixel of each photo (as reduced for scoring) to each point of a COLOR_SIDE square grid, so
/// that no colours are mixed that the photo does not mix.
std::vector<std::uint8_t> equal_weight_pixels(const TerrainPhotos& photos) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(photos.photo_count() * COLOR_SIDE * COLOR_SIDE * 3);
    for (std::size_t p = 0; p < photos.photo_count(); ++p) {
        const PreparedPhoto& photo = photos.at(p, 0).photo();
        const RgbPicture& reduced = photo.reduced();
        for (std::size_t row = 0; row < COLOR_SIDE; ++row) {
            const std::size_t y = (2 * row + 1) * reduced.height / (2 * COLOR_SIDE);
            for (std::size_t column = 0; column < COLOR_SIDE; ++column) {
                const std::size_t x = (2 * column + 1) * reduced.width / (2 * COLOR_SIDE);
                if (!photo.shows(y * reduced.width + x)) {
                    continue;
                }
                const double* pixel = reduced.rgb.data() + (y * reduced.width + x) * 3;
                for (std::size_t c = 0; c < 3; ++c) {
                    rgb.push_back(
                        static_cast<std::uint8_t>(std::clamp(std::lround(pixel[c]), 0L, 255L)));
                }
            }
        }
    }
    return rgb;
}

std::vector<WeightedColor> pixel_colors(std::span<const std::uint8_t> rgb) {
    // Every colour of the equal-weight pixels, as the photo's histogram holds them: exact, the
    // pixels are few.
    std::map<std::uint32_t, std::uint64_t> counts;
    for (std::size_t p = 0; p + 2 < rgb.size(); p += 3) {
        ++counts[std::uint32_t{rgb[p]} << 16 | std::uint32_t{rgb[p + 1]} << 8 | rgb[p + 2]];
    }
    std::vector<WeightedColor> colors;
    colors.reserve(counts.size());
    for (const auto& [key, count] : counts) {
        colors.push_back({oklab_from_srgb(key >> 16, (key >> 8) & 0xFF, key & 0xFF), count});
    }
    return colors;
}

std::vector<WeightedColor> weighted(const PhotoColors& colors) {
    std::vector<WeightedColor> result;
    for (std::size_t i = 0; i < colors.colors.size(); ++i) {
        const Color c = colors.colors[i];
        result.push_back({oklab_from_srgb(c.red, c.green, c.blue),
                          static_cast<std::uint64_t>(std::llround(colors.shares[i] * 1000.0))});
    }
    return result;
}

/// A point of the shape search as settings: region scale in hundredths, layers whole, angular
/// breakup in hundredths.
struct Shape {
    double scale = TEMPLATE_SCALE;
    std::int64_t layers = TEMPLATE_LAYERS;
    double angular_strength = TEMPLATE_ANGULAR_STRENGTH;

    auto key() const { return std::tuple(layers, scale, angular_strength); }
};

Shape shape_at(const std::vector<double>& x) {
    return {std::clamp(rounded(std::exp(x[0]), 0.01), MIN_FIT_SCALE, MAX_FIT_SCALE),
            std::clamp<std::int64_t>(std::llround(x[1]), MIN_FIT_LAYERS, MAX_FIT_LAYERS),
            std::clamp(rounded(x[2], 0.01), 0.0, MAX_FIT_ANGULAR_STRENGTH)};
}

void check_request(const FitRequest& request) {
    if (request.budget < 1) {
        throw SettingOutOfRange("the budget must be at least 1 evaluation, got 0");
    }
    if (request.best < 1 || request.best > request.budget) {
        throw SettingOutOfRange("the candidates kept must be from 1 to the budget " +
                                std::to_string(request.budget) + ", got " +
                                std::to_string(request.best));
    }
    if (request.colors.colors.empty() ||
        request.colors.colors.size() > static_cast<std::size_t>(MAX_COLOR_COUNT)) {
        throw SettingOutOfRange("a fit needs 1 to " + std::to_string(MAX_COLOR_COUNT) +
                                " colours, got " + std::to_string(request.colors.colors.size()));
    }
    if (request.cells &&
        (*request.cells < 1 || *request.cells > static_cast<std::int64_t>(FIT_SCORED_SIZE))) {
        throw SettingOutOfRange("a fit's cells must be from 1 to " +
                                std::to_string(FIT_SCORED_SIZE) + ", got " +
                                std::to_string(*request.cells));
    }
    if (request.weights) {
        // Weights fitted to other terms fail here, before anything is rendered.
        request.weights->predicted_log_seconds(score_terms(BlendScore{}));
    }
}

/// The search's state: the budget spent, the best candidates kept, the seeds drawn.
class Search {
public:
    Search(RenderContext& context, const TerrainPhotos& photos, const FitRequest& request,
           const FitObserver& observer)
        : context_(context), photos_(photos), request_(request), observer_(observer),
          sequence_(SEED_SEQUENCE) {}

    std::size_t left() const { return request_.budget - done_; }
    std::size_t done() const { return done_; }
    bool stopped() const { return stopped_; }

    /// The next seed of the sequence not drawn before.
    std::uint32_t next_seed() {
        while (true) {
            const auto seed = static_cast<std::uint32_t>(sequence_.integer_between(0, MAX_FIT_SEED));
            if (std::find(drawn_.begin(), drawn_.end(), seed) == drawn_.end()) {
                drawn_.push_back(seed);
                return seed;
            }
        }
    }

    /// Renders and scores each of `seeds` at `shape` (as many as the budget allows), several at
    /// once, keeps the best, and tells the observer; returns the scores in the seeds' order.
    std::vector<FitCandidate> evaluate(const Shape& shape, std::span<const std::uint32_t> seeds) {
        const std::size_t count = std::min(seeds.size(), left());
        std::vector<FitCandidate> results(count);
        for (std::size_t first = 0; first < count && !stopped_; first += BATCH) {
            const std::size_t batch = std::min(BATCH, count - first);
            // Each evaluation depends on its settings alone, so running them at once changes
            // nothing of what they give.
            context_.workers().slices(batch, 1, batch, [&](std::size_t begin, std::size_t end,
                                                           std::size_t) {
                for (std::size_t i = first + begin; i < first + end; ++i) {
                    SettingValues values = fit_settings(request_, shape.scale, seeds[i]);
                    values.layers = shape.layers;
                    values.angular_strength = shape.angular_strength;
                    Image pattern = fit_pattern(context_, RenderableSettings(values));
                    results[i] = {std::move(values),
                                  terrain_scores(photos_, pattern, request_.weights),
                                  std::move(pattern)};
                }
            });
            for (std::size_t i = first; i < first + batch; ++i) {
                keep(results[i]);
            }
            done_ += batch;
            if (observer_ &&
                !observer_({done_, request_.budget, kept_.empty() ? 0.0 : kept_[0].scores.worst})) {
                stopped_ = true;
            }
        }
        return results;
    }

    std::vector<FitCandidate> take() { return std::move(kept_); }

private:
    /// Keeps the best of each seed: the same seed at a nearby shape is nearly the same pattern,
    /// and a designer choosing among the candidates wants different ones.
    void keep(const FitCandidate& candidate) {
        const auto same_seed = std::find_if(kept_.begin(), kept_.end(), [&](const FitCandidate& other) {
            return other.values.seed == candidate.values.seed;
        });
        if (same_seed != kept_.end()) {
            if (same_seed->scores.ranked >= candidate.scores.ranked) {
                return;
            }
            kept_.erase(same_seed);
        }
        // Best first; a later candidate goes after an equal one.
        const auto at = std::upper_bound(
            kept_.begin(), kept_.end(), candidate.scores.ranked,
            [](double ranked, const FitCandidate& entry) { return ranked > entry.scores.ranked; });
        if (static_cast<std::size_t>(at - kept_.begin()) < request_.best) {
            kept_.insert(at, candidate);
            if (kept_.size() > request_.best) {
                kept_.pop_back();
            }
        }
    }

    RenderContext& context_;
    const TerrainPhotos& photos_;
    const FitRequest& request_;
    const FitObserver& observer_;
    GeneralGenerator sequence_;
    std::vector<std::uint32_t> drawn_;
    std::vector<FitCandidate> kept_;
    std::size_t done_ = 0;
    bool stopped_ = false;
};

/// The region scale at which the template's shape would show the photos' grain, from one render
/// of it at `scale`: a pattern's correlation length goes as 1 / region scale.
double grain_scale(const TerrainPhotos& photos, const FitCandidate& measured, double scale) {
    double log_sum = 0.0;
    for (const ScoringPhoto& photo : photos.all()) {
        log_sum += std::log(scale * photo.pattern_length(measured.pattern) /
                            photo.correlation_length());
    }
    const double wanted = std::exp(log_sum / static_cast<double>(photos.all().size()));
    return std::clamp(rounded(wanted, 0.01), MIN_FIT_SCALE, MAX_FIT_SCALE);
}

double mean_ranked(std::span<const FitCandidate> results) {
    double sum = 0.0;
    for (const FitCandidate& result : results) {
        sum += result.scores.ranked;
    }
    return results.empty() ? 0.0 : sum / static_cast<double>(results.size());
}

}  // namespace

TerrainPhotos::TerrainPhotos(std::span<const PhotoPixels> photos, std::span<const double> widths)
    : photo_count_(photos.size()), widths_(widths.begin(), widths.end()) {
    if (photos.empty() || widths.empty()) {
        throw std::invalid_argument("a fit needs at least one photo and one pattern width");
    }
    for (const double width : widths_) {
        check_pattern_width(width);
    }
    scoring_.reserve(photos.size() * widths.size());
    for (std::size_t p = 0; p < photos.size(); ++p) {
        try {
            // Prepared once, shared by its widths.
            for (ScoringPhoto& photo : scoring_widths(photos[p], widths_)) {
                scoring_.push_back(std::move(photo));
            }
        } catch (const SizeOutOfRange& error) {
            throw SizeOutOfRange(place_of(p) + ": " + error.what());
        }
    }
}

TerrainPhotos::TerrainPhotos(std::vector<ScoringPhoto> scoring, std::span<const double> widths)
    : photo_count_(widths.empty() ? 0 : scoring.size() / widths.size()),
      widths_(widths.begin(), widths.end()),
      scoring_(std::move(scoring)) {
    if (scoring_.empty() || widths_.empty() || scoring_.size() % widths_.size() != 0) {
        throw std::invalid_argument("a fit needs every photo at every pattern width");
    }
    for (std::size_t i = 0; i < scoring_.size(); ++i) {
        if (scoring_[i].pattern_width() != widths_[i % widths_.size()]) {
            throw std::invalid_argument("a fit's photos must come width by width in order");
        }
    }
}

TerrainScores worst_blend(const TerrainPhotos& photos, const Image& pattern) {
    return terrain_scores(photos, pattern, std::nullopt);
}

TerrainScores terrain_scores(const TerrainPhotos& photos, const Image& pattern,
                             const std::optional<ScoreWeights>& weights) {
    TerrainScores result;
    result.scores = scores_of(photos.all(), rendered_pattern(pattern));
    result.worst = worst_of(result.scores).blend;
    result.ranked = result.worst;
    if (weights) {
        result.ranked = std::numeric_limits<double>::infinity();
        for (const BlendScore& score : result.scores) {
            result.ranked =
                std::min(result.ranked, weights->predicted_log_seconds(score_terms(score)));
        }
    }
    return result;
}

PhotoColors terrain_colors(const TerrainPhotos& photos, std::size_t count) {
    PhotoColors colors = dominant_colors(equal_weight_pixels(photos), count);
    for (double& share : colors.shares) {
        share = std::max(0.001, rounded(share, 0.001));
    }
    return colors;
}

std::size_t terrain_color_count(const TerrainPhotos& photos) {
    const std::vector<std::uint8_t> rgb = equal_weight_pixels(photos);
    const std::vector<WeightedColor> pixels = pixel_colors(rgb);
    const auto distance = [&](std::size_t count) {
        return earth_movers_distance(pixels, weighted(dominant_colors(rgb, count)));
    };
    double fewer = distance(MIN_FIT_COLORS);
    for (std::size_t count = MIN_FIT_COLORS; count < MAX_FIT_COLORS; ++count) {
        if (fewer < JUST_NOTICEABLE) {
            return count;
        }
        const double more = distance(count + 1);
        if (fewer - more < fewer / 6.0) {
            return count;
        }
        fewer = more;
    }
    return MAX_FIT_COLORS;
}

SettingValues fit_settings(const FitRequest& request, double scale, std::uint32_t seed) {
    SettingValues values;
    values.template_name = request.template_name;
    values.seed = seed;
    values.layers = TEMPLATE_LAYERS;
    values.scale = scale;
    values.angular_strength = TEMPLATE_ANGULAR_STRENGTH;
    values.color_count = static_cast<std::int64_t>(request.colors.colors.size());
    values.colors = request.colors.colors;
    values.shares = request.colors.shares;
    values.cells = request.cells;
    return values;
}

Image fit_pattern(RenderContext& context, const RenderableSettings& settings) {
    const SettingValues& values = settings.values();
    // Any state will do: the palette reseeds the generator, and the state it leaves is what
    // makes the image the settled pattern of the settings.
    GeneralGenerator generator(0);
    palette_in_use(values.template_name, values.color_count, settings.seed(), values.colors,
                   generator);
    return render(context, FIT_SCORED_SIZE, settings, generator, Tiling::bounded,
                  FIT_DRAWING_SIZE)
        .image;
}

std::vector<FitCandidate> fit_terrain(RenderContext& context, const TerrainPhotos& photos,
                                      const FitRequest& request, const FitObserver& observer) {
    check_request(request);
    check_renderable(fit_settings(request, TEMPLATE_SCALE, 0));
    Search search(context, photos, request, observer);

    const std::size_t per_shape = request.budget >= 4 * SEEDS_PER_SHAPE ? SEEDS_PER_SHAPE : 1;
    std::vector<std::uint32_t> common;
    for (std::size_t i = 0; i < per_shape; ++i) {
        common.push_back(search.next_seed());
    }

    // The template's shape with the first seed: a candidate, and the grain's measure.
    const Shape template_shape;
    const std::vector<FitCandidate> first =
        search.evaluate(template_shape, std::span(common).first(1));
    if (search.stopped() || search.left() == 0) {
        return search.take();
    }
    const double start_scale = grain_scale(photos, first.front(), template_shape.scale);

    // The shape search, on the points' mean ranking value (the worst blend) over the common seeds. Points that
    // round to the same settings are scored once.
    const auto shape_budget = static_cast<std::size_t>(SHAPE_SHARE * static_cast<double>(request.budget));
    std::map<decltype(Shape{}.key()), double> known;
    Shape best_shape{start_scale, TEMPLATE_LAYERS, TEMPLATE_ANGULAR_STRENGTH};
    double best_mean = -std::numeric_limits<double>::infinity();
    const auto objective = [&](const std::vector<double>& x) {
        const Shape shape = shape_at(x);
        if (const auto found = known.find(shape.key()); found != known.end()) {
            return found->second;
        }
        const double mean = mean_ranked(search.evaluate(shape, common));
        known.emplace(shape.key(), mean);
        if (mean > best_mean) {
            best_mean = mean;
            best_shape = shape;
        }
        return mean;
    };
    nlopt::opt optimiser(nlopt::LN_SBPLX, 3);
    optimiser.set_lower_bounds({std::log(MIN_FIT_SCALE), MIN_FIT_LAYERS - 0.49, 0.0});
    optimiser.set_upper_bounds(
        {std::log(MAX_FIT_SCALE), MAX_FIT_LAYERS + 0.49, MAX_FIT_ANGULAR_STRENGTH});
    // Steps that change the pattern visibly: a fifth of the region scale, a layer, a fifth of the
    // breakup's range; none finer than makes a visible difference (2 % of the scale).
    optimiser.set_initial_step({0.2, 1.0, 0.1});
    optimiser.set_xtol_abs({0.02, 0.5, 0.01});
    struct Walk {
        const std::function<double(const std::vector<double>&)>& score;
        const Search& search;
        std::size_t shape_budget;
        std::size_t per_shape;
        nlopt::opt& optimiser;
    };
    const std::function<double(const std::vector<double>&)> score = objective;
    Walk walk{score, search, shape_budget, per_shape, optimiser};
    optimiser.set_max_objective(
        [](const std::vector<double>& x, std::vector<double>&, void* data) {
            const Walk& w = *static_cast<const Walk*>(data);
            const double value = w.score(x);
            // The next point would take the shape search past its part of the budget.
            if (w.search.stopped() || w.search.done() + w.per_shape > w.shape_budget) {
                w.optimiser.force_stop();
            }
            return value;
        },
        &walk);
    if (search.done() + per_shape <= shape_budget) {
        std::vector<double> x = {std::log(start_scale), static_cast<double>(TEMPLATE_LAYERS),
                                 TEMPLATE_ANGULAR_STRENGTH};
        double value = 0.0;
        try {
            optimiser.optimize(x, value);
        } catch (const nlopt::forced_stop&) {
            // The budget's part is spent, or the observer stopped the fit.
        } catch (const nlopt::roundoff_limited&) {
            // Converged as far as the scores tell points apart.
        }
    }

    // The rest of the budget: further seeds at the best shape.
    while (!search.stopped() && search.left() > 0) {
        std::vector<std::uint32_t> seeds;
        for (std::size_t i = 0; i < std::min(BATCH, search.left()); ++i) {
            seeds.push_back(search.next_seed());
        }
        search.evaluate(best_shape, seeds);
    }
    return search.take();
}

}  // namespace tessvane
