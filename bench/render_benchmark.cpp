// SPDX-License-Identifier: GPL-3.0-or-later
#include <benchmark/benchmark.h>

#include "blur.hpp"
#include "field.hpp"
#include "mersenne_twister.hpp"
#include "renderer.hpp"

namespace {

using tessvane::GeneralGenerator;
using tessvane::PatternSettings;

/// The whole render with the default settings at state.range(0) pixels.
void render_repeatedly(benchmark::State& state, tessvane::Tiling tiling) {
    const auto size = static_cast<std::size_t>(state.range(0));
    PatternSettings settings;
    settings.seed = "4242";
    const tessvane::RenderableSettings renderable = tessvane::read_renderable(settings);
    GeneralGenerator generator(1);
    // One context for all renders, as the window and a run of seeds keep theirs.
    tessvane::RenderContext context;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tessvane::render(context, size, renderable, generator, tiling));
    }
}

/// As Generate (1024) and Export (2048) run it.
void BM_Render(benchmark::State& state) { render_repeatedly(state, tessvane::Tiling::bounded); }
BENCHMARK(BM_Render)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

/// As tessvane-render --seamless runs it.
void BM_RenderSeamless(benchmark::State& state) {
    render_repeatedly(state, tessvane::Tiling::seamless);
}
BENCHMARK(BM_RenderSeamless)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The parts of a render, to see where the time goes.
void BM_Noise(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    tessvane::AlignedReals grid(size * size);
    for (auto _ : state) {
        tessvane::MersenneTwister noise(4242);
        noise.fill_reals(grid);
        benchmark::DoNotOptimize(grid.data());
    }
}
BENCHMARK(BM_Noise)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

/// One layer's blur in the cosine domain: a forward transform of the grid and the weighted sum.
void BM_BlurredSumAdd(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    tessvane::AlignedReals grid(size * size, 0.5);
    const std::vector<double> transfer =
        tessvane::blur_transfer(static_cast<double>(size) / 6.0, size);
    tessvane::RenderContext context;
    tessvane::BlurredSum sum(context, size);
    for (auto _ : state) {
        sum.add(grid.data(), transfer, 1.0);
    }
}
BENCHMARK(BM_BlurredSumAdd)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BlurTransfer(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(tessvane::blur_transfer(static_cast<double>(size) / 6.0, size));
    }
}
BENCHMARK(BM_BlurTransfer)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
