// SPDX-License-Identifier: GPL-3.0-or-later
// Find Better Seeds as the window runs it, once the photo is ready: 200 seeds of Woodland drawn
// and scored at the preview's size (and, for comparison, at 512), the nine best kept, on the
// machine's cores.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "blend_score.hpp"
#include "render_context.hpp"
#include "seed_search.hpp"

namespace {

/// A mottled terrain of four greens and browns at a photo's size after reduction for scoring.
tessvane::PhotoPixels terrain() {
    constexpr std::size_t WIDTH = 768;
    constexpr std::size_t HEIGHT = 512;
    static constexpr std::uint8_t COLORS[4][3] = {
        {58, 74, 38}, {96, 84, 56}, {40, 48, 30}, {128, 120, 84}};
    tessvane::PhotoPixels photo{WIDTH, HEIGHT, std::vector<std::uint8_t>(WIDTH * HEIGHT * 3)};
    for (std::size_t y = 0; y < HEIGHT; ++y) {
        for (std::size_t x = 0; x < WIDTH; ++x) {
            const double v = std::sin(x / 12.0 + std::sin(y / 19.0) * 3.0) +
                             std::sin(y / 8.0 + std::cos(x / 10.0) * 2.0) +
                             0.5 * std::sin((x + 2.0 * y) / 3.0);
            const int patch = static_cast<int>((v + 2.5) * 1.6) % 4;
            for (std::size_t c = 0; c < 3; ++c) {
                photo.rgb[(y * WIDTH + x) * 3 + c] = COLORS[patch][c];
            }
        }
    }
    return photo;
}

void BM_WindowSeedSearch(benchmark::State& state) {
    const tessvane::ScoringPhoto photo(terrain(), tessvane::DEFAULT_PATTERN_WIDTH);
    tessvane::PatternSettings settings;
    settings.template_name = "Woodland";
    settings.color_count = "4";
    const tessvane::RenderableSettings searched = tessvane::read_renderable(settings);
    tessvane::RenderContext context;
    const auto size = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(tessvane::best_seeds(context, searched, 0, 200, size, photo, 9));
    }
}
BENCHMARK(BM_WindowSeedSearch)
    ->Arg(512)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
