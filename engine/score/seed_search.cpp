// SPDX-License-Identifier: GPL-3.0-or-later
#include "seed_search.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "errors.hpp"
#include "general_generator.hpp"
#include "palette.hpp"

namespace tessvane {

Image settled_pattern(const RenderableSettings& settings, std::size_t size,
                      std::size_t drawing_size) {
    RenderContext context;
    return settled_pattern(context, settings, size, drawing_size);
}

Image settled_pattern(RenderContext& context, const RenderableSettings& settings,
                      std::size_t size, std::size_t drawing_size) {
    const SettingValues& values = settings.values();
    // The palette reseeds the generator, so any start will do.
    GeneralGenerator generator(0);
    palette_in_use(values.template_name, values.color_count, settings.seed(), values.colors,
                   generator);
    const Tiling tiling = values.seamless ? Tiling::seamless : Tiling::bounded;
    return render(context, size, settings, generator, tiling, drawing_size).image;
}

namespace {

/// Seeds rendered at once, so that both cores of a small machine stay busy through the parts of
/// a render and a score that run on one.
constexpr std::size_t SEEDS_AT_ONCE = 4;

/// One seed's settled pattern at `size` on its own grid, scored from its bands (as painted), and
/// painted only when its blend beats `to_beat`: the others cannot be kept.
ScoredSeed scored_seed(RenderContext& context, const RenderableSettings& settings,
                       std::size_t size, const ScoringPhoto& photo, double to_beat) {
    const SettingValues& values = settings.values();
    // The generator's state after the palette is what makes the image the settled pattern of
    // these settings; the palette reseeds it, so any start will do.
    GeneralGenerator generator(0);
    palette_in_use(values.template_name, values.color_count, settings.seed(), values.colors,
                   generator);
    const Tiling tiling = values.seamless ? Tiling::seamless : Tiling::bounded;
    // What render() does, the painting left until the score is known.
    BandedField banded = render_field(context, size, settings, generator, tiling, {}, size);
    ScoredSeed scored{settings.seed(), scores_of(context, std::span(&photo, 1), banded).front(),
                      {}, std::move(banded.layer_weights)};
    if (!(scored.score.blend <= to_beat)) {
        scored.pattern = paint_bands(context, banded.field, banded.edges, banded.palette);
    }
    return scored;
}

}  // namespace

std::vector<ScoredSeed> best_seeds(RenderContext& context, const RenderableSettings& settings,
                                   std::uint32_t first, std::size_t count, std::size_t size,
                                   const ScoringPhoto& photo, std::size_t best,
                                   const std::function<bool(std::size_t done)>& keep_going) {
    if (count > 0 && std::uint64_t{first} + (count - 1) > static_cast<std::uint64_t>(MAX_SEED)) {
        throw SettingOutOfRange("the seeds " + std::to_string(first) + " to " +
                                std::to_string(std::uint64_t{first} + count - 1) + " run past " +
                                std::to_string(MAX_SEED));
    }
    // Each seed draws its own weights: fixed ones drew another seed's pattern.
    SettingValues unfixed = settings.values();
    unfixed.layer_weights.clear();
    unfixed.drawing_size.reset();
    const RenderableSettings searched(std::move(unfixed));

    std::vector<ScoredSeed> kept;
    std::vector<ScoredSeed> batch;
    for (std::size_t done = 0; done < count;) {
        const std::size_t at_once = std::min(SEEDS_AT_ONCE, count - done);
        batch.assign(at_once, ScoredSeed{});
        // A seed that does not beat the last one kept, once the list is full, is not kept.
        const double to_beat = kept.size() < best || kept.empty()
                                   ? -std::numeric_limits<double>::infinity()
                                   : kept.back().score.blend;
        // Each seed's result depends on its settings alone, so rendering them at once changes
        // nothing of what they give.
        context.workers().slices(at_once, 1, at_once, [&](std::size_t begin, std::size_t end,
                                                         std::size_t) {
            for (std::size_t i = begin; i < end; ++i) {
                const auto seed = static_cast<std::uint32_t>(first + done + i);
                batch[i] = scored_seed(context, searched.with_seed(seed), size, photo, to_beat);
            }
        });
        for (ScoredSeed& scored : batch) {
            // Kept sorted, best first; a later seed goes after an equal blend.
            const auto at = std::upper_bound(
                kept.begin(), kept.end(), scored.score.blend,
                [](double blend, const ScoredSeed& entry) { return blend > entry.score.blend; });
            if (static_cast<std::size_t>(at - kept.begin()) < best) {
                kept.insert(at, std::move(scored));
                if (kept.size() > best) {
                    kept.pop_back();
                }
            }
        }
        done += at_once;
        if (keep_going && !keep_going(done)) {
            break;
        }
    }
    return kept;
}

}  // namespace tessvane
