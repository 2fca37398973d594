// SPDX-License-Identifier: GPL-3.0-or-later
// The whole export as a user of the headless renderer sees it: process start, render at 2048,
// PNG encoding, or tracing and SVG or PDF writing, and the atomic write. Reports the child's peak
// memory and the file's size as counters.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

/// Runs tessvane-render once with `arguments` (after the program's name); false when it could not
/// start or failed. Raises `peak_kib` to the child's peak memory.
bool run_render(std::vector<std::string> arguments, long& peak_kib) {
    arguments.insert(arguments.begin(), TESSVANE_RENDER_PATH);
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    peak_kib = std::max(peak_kib, usage.ru_maxrss);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// Runs tessvane-render with `settings` and `-o` a temporary file with `extension` at `size`;
/// reports the child's peak memory and the file's size as counters.
void export_process(benchmark::State& state, const std::vector<std::string>& settings,
                    const std::string& extension, const std::string& size = "2048") {
    const auto output =
        std::filesystem::temp_directory_path() / ("tessvane-export-benchmark." + extension);
    std::vector<std::string> arguments = settings;
    arguments.insert(arguments.end(), {"--size", size, "-o", output.string()});
    long peak_kib = 0;
    for (auto _ : state) {
        if (!run_render(arguments, peak_kib)) {
            state.SkipWithError("tessvane-render failed");
            return;
        }
    }
    state.counters["peak_MiB"] = static_cast<double>(peak_kib) / 1024.0;
    state.counters["file_KiB"] = static_cast<double>(std::filesystem::file_size(output)) / 1024.0;
    std::filesystem::remove(output);
}

void BM_ExportProcess(benchmark::State& state) {
    export_process(state, {"--seed", "4242"}, "png", std::to_string(state.range(0)));
}
BENCHMARK(BM_ExportProcess)
    ->Arg(256)
    ->Arg(1024)
    ->Arg(2048)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

constexpr int BATCH_SEEDS = 8;

/// Eight seeds at 2048 in one `--seeds` run, which renders the next seed while one is written.
void BM_SeedsBatch(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path();
    const std::string output = (folder / "tessvane-batch-benchmark-{seed}.png").string();
    long peak_kib = 0;
    for (auto _ : state) {
        if (!run_render({"--seeds", "1-" + std::to_string(BATCH_SEEDS), "-o", output}, peak_kib)) {
            state.SkipWithError("tessvane-render failed");
            return;
        }
    }
    state.counters["seeds_per_s"] = benchmark::Counter(
        static_cast<double>(BATCH_SEEDS), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_MiB"] = static_cast<double>(peak_kib) / 1024.0;
    for (int seed = 1; seed <= BATCH_SEEDS; ++seed) {
        std::filesystem::remove(folder /
                                ("tessvane-batch-benchmark-" + std::to_string(seed) + ".png"));
    }
}
BENCHMARK(BM_SeedsBatch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

/// The same eight seeds as eight processes, one after the other.
void BM_SeparateSeeds(benchmark::State& state) {
    const auto output = std::filesystem::temp_directory_path() / "tessvane-batch-benchmark.png";
    long peak_kib = 0;
    for (auto _ : state) {
        for (int seed = 1; seed <= BATCH_SEEDS; ++seed) {
            if (!run_render({"--seed", std::to_string(seed), "-o", output.string()}, peak_kib)) {
                state.SkipWithError("tessvane-render failed");
                return;
            }
        }
    }
    state.counters["seeds_per_s"] = benchmark::Counter(
        static_cast<double>(BATCH_SEEDS), benchmark::Counter::kIsIterationInvariantRate);
    std::filesystem::remove(output);
}
BENCHMARK(BM_SeparateSeeds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

/// Fine settings, the most detailed outlines the window's sliders reach: writing their SVG may
/// take at most 2.5 times their PNG, and the SVG may hold at most 2 MiB.
const std::vector<std::string> FINE = {"--template",    "Woodland", "--seed",  "4242",
                                       "--layers",      "5",        "--scale", "12",
                                       "--color-count", "4"};

void BM_FineExport(benchmark::State& state, const std::string& extension) {
    export_process(state, FINE, extension);
}
BENCHMARK_CAPTURE(BM_FineExport, png, std::string("png"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_FineExport, svg, std::string("svg"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_FineExport, pdf, std::string("pdf"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

/// A digital pattern of 128 cells on the fine settings: at most 1.2 times BM_FineExport/png.
void BM_DigitalExport(benchmark::State& state, const std::string& extension) {
    std::vector<std::string> settings = FINE;
    settings.insert(settings.end(), {"--cells", "128"});
    export_process(state, settings, extension);
}
BENCHMARK_CAPTURE(BM_DigitalExport, png, std::string("png"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_DigitalExport, svg, std::string("svg"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

/// The PNG and its four plates, plain and with a trap of 4 pixels: at most 2 times
/// BM_FineExport/png.
void BM_SeparationsExport(benchmark::State& state, const std::vector<std::string>& extra) {
    std::vector<std::string> settings = FINE;
    settings.push_back("--separations");
    settings.insert(settings.end(), extra.begin(), extra.end());
    export_process(state, settings, "png");
    for (int k = 1; k <= 4; ++k) {
        std::filesystem::remove(std::filesystem::temp_directory_path() /
                                ("tessvane-export-benchmark-" + std::to_string(k) + ".png"));
    }
}
BENCHMARK_CAPTURE(BM_SeparationsExport, plain, std::vector<std::string>{})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_SeparationsExport, trap, std::vector<std::string>{"--trap", "4"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
