// SPDX-License-Identifier: GPL-3.0-or-later
#include <benchmark/benchmark.h>

#include "bands.hpp"
#include "renderer.hpp"

namespace {

using tessvane::GeneralGenerator;
using tessvane::PatternSettings;

/// A field of the default settings at state.range(0) pixels.
tessvane::Field default_field(benchmark::State& state) {
    PatternSettings settings;
    settings.seed = "4242";
    settings.color_count = "4";
    const tessvane::RenderableSettings renderable = tessvane::read_renderable(settings);
    GeneralGenerator generator(1);
    return tessvane::render_field(static_cast<std::size_t>(state.range(0)), renderable, generator)
        .field;
}

/// Edges at the field's quantiles for four shares: what shares add to a render.
void BM_ShareEdges(benchmark::State& state) {
    const tessvane::Field field = default_field(state);
    const std::vector<double> shares{0.4, 0.3, 0.2, 0.1};
    for (auto _ : state) {
        benchmark::DoNotOptimize(tessvane::band_edges(field.values, 4, shares));
    }
}
BENCHMARK(BM_ShareEdges)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Painting four bands with equal edges and with edges from shares.
void BM_PaintBands(benchmark::State& state, bool with_shares) {
    const tessvane::Field field = default_field(state);
    const tessvane::Palette palette{{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {1, 2, 3}};
    const std::vector<double> shares{0.4, 0.3, 0.2, 0.1};
    const tessvane::BandEdges edges =
        with_shares ? tessvane::band_edges(field.values, 4, shares) : tessvane::equal_edges(4);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tessvane::paint_bands(field, edges, palette));
    }
}
BENCHMARK_CAPTURE(BM_PaintBands, equal, false)
    ->Arg(1024)
    ->Arg(2048)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_PaintBands, shares, true)
    ->Arg(1024)
    ->Arg(2048)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

/// Repainting a kept band image with other colours, as the window does for a new colour.
void BM_RepaintBandImage(benchmark::State& state) {
    const tessvane::Field field = default_field(state);
    const tessvane::BandImage bands = tessvane::band_image(field, tessvane::equal_edges(4));
    const tessvane::Palette palette{{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {1, 2, 3}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(tessvane::paint_bands(bands, palette));
    }
}
BENCHMARK(BM_RepaintBandImage)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The colours in use with and without own colours: the own ones only overwrite entries.
void BM_PaletteInUse(benchmark::State& state) {
    const std::vector<tessvane::Color> own(static_cast<std::size_t>(state.range(0)), {1, 2, 3});
    GeneralGenerator generator(1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tessvane::palette_in_use("Woodland", 4, 4242, own, generator));
    }
}
BENCHMARK(BM_PaletteInUse)->Arg(0)->Arg(4);

}  // namespace

BENCHMARK_MAIN();
