// SPDX-License-Identifier: GPL-3.0-or-later
// The steps a digital pattern and the print files add to a render at 2048, on the fine settings
// (5 layers, region scale 12, 4 colours), the most detailed the window's sliders reach.
#include <benchmark/benchmark.h>

#include "cells.hpp"
#include "general_generator.hpp"
#include "min_feature.hpp"
#include "renderer.hpp"
#include "separations.hpp"

namespace {

constexpr std::size_t SIZE = 2048;

tessvane::BandedField fine_field() {
    const tessvane::PatternSettings settings{"Woodland", "4242", "5", "12", "0.2",
                                             "4",        {},     {},  {},   {},  {}, {}, {}};
    tessvane::GeneralGenerator generator(0);
    return tessvane::render_field(SIZE, tessvane::read_renderable(settings), generator);
}

/// The clean-up alone, on a fresh copy of the field each time (the copy is not timed). Reports
/// the share of pixels that changed band.
void BM_MinFeature(benchmark::State& state) {
    const tessvane::BandedField banded = fine_field();
    const auto area = static_cast<double>(state.range(0));
    std::size_t changed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tessvane::Field field = banded.field;
        state.ResumeTiming();
        changed = tessvane::remove_small_patches(field, banded.edges, area);
        benchmark::DoNotOptimize(field.values.data());
    }
    state.counters["changed_percent"] =
        100.0 * static_cast<double>(changed) / static_cast<double>(SIZE * SIZE);
}
BENCHMARK(BM_MinFeature)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Cells(benchmark::State& state) {
    const tessvane::BandedField banded = fine_field();
    for (auto _ : state) {
        state.PauseTiming();
        tessvane::Field field = banded.field;
        state.ResumeTiming();
        tessvane::apply_cells(field, static_cast<std::size_t>(state.range(0)));
        benchmark::DoNotOptimize(field.values.data());
    }
}
BENCHMARK(BM_Cells)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SeparationMasks(benchmark::State& state) {
    const tessvane::BandedField banded = fine_field();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            tessvane::separation_masks(banded, static_cast<double>(state.range(0))));
    }
}
BENCHMARK(BM_SeparationMasks)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
