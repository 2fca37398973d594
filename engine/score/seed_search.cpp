// SPDX-License-Identifier: GPL-3.0-or-later
#include "seed_search.hpp"

#include <algorithm>
#include <string>

#include "errors.hpp"
#include "general_generator.hpp"
#include "palette.hpp"

namespace tessvane {

Image settled_pattern(const RenderableSettings& settings, std::size_t size,
                      std::size_t drawing_size) {
    const SettingValues& values = settings.values();
    // The palette reseeds the generator, so any start will do.
    GeneralGenerator generator(0);
    palette_in_use(values.template_name, values.color_count, settings.seed(), values.colors,
                   generator);
    const Tiling tiling = values.seamless ? Tiling::seamless : Tiling::bounded;
    return render(size, settings, generator, tiling, drawing_size).image;
}

std::vector<ScoredSeed> best_seeds(const RenderableSettings& settings, std::uint32_t first,
                                   std::size_t count, std::size_t size, const ScoringPhoto& photo,
                                   std::size_t best,
                                   const std::function<bool(std::size_t done)>& keep_going) {
    if (count > 0 && std::uint64_t{first} + (count - 1) > static_cast<std::uint64_t>(MAX_SEED)) {
        throw SettingOutOfRange("the seeds " + std::to_string(first) + " to " +
                                std::to_string(std::uint64_t{first} + count - 1) + " run past " +
                                std::to_string(MAX_SEED));
    }
    const SettingValues& values = settings.values();
    const Tiling tiling = values.seamless ? Tiling::seamless : Tiling::bounded;

    std::vector<ScoredSeed> kept;
    for (std::size_t done = 0; done < count; ++done) {
        const auto seed = static_cast<std::uint32_t>(first + done);
        // The generator's state after the palette is what makes the image the settled pattern
        // of these settings; the palette reseeds it, so any start will do.
        GeneralGenerator generator(0);
        palette_in_use(values.template_name, values.color_count, seed, values.colors, generator);
        Rendering rendering = render(size, settings.with_seed(seed), generator, tiling);
        ScoredSeed scored{seed, photo.score(rendering.image), std::move(rendering.image)};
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
        if (keep_going && !keep_going(done + 1)) {
            break;
        }
    }
    return kept;
}

}  // namespace tessvane
