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

/// Runs tessvane-render with `settings` and `-o` a temporary file with `extension`, ten times;
/// reports the child's peak memory and the file's size as counters.
void export_process(benchmark::State& state, const std::vector<std::string>& settings,
                    const std::string& extension) {
    const auto output =
        std::filesystem::temp_directory_path() / ("tessvane-export-benchmark." + extension);
    std::vector<std::string> arguments{TESSVANE_RENDER_PATH};
    arguments.insert(arguments.end(), settings.begin(), settings.end());
    arguments.insert(arguments.end(), {"--size", "2048", "-o", output.string()});
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    long peak_kib = 0;
    for (auto _ : state) {
        pid_t child = 0;
        if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start tessvane-render");
            return;
        }
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("tessvane-render failed");
            return;
        }
        peak_kib = std::max(peak_kib, usage.ru_maxrss);
    }
    state.counters["peak_MiB"] = static_cast<double>(peak_kib) / 1024.0;
    state.counters["file_KiB"] = static_cast<double>(std::filesystem::file_size(output)) / 1024.0;
    std::filesystem::remove(output);
}

void BM_ExportProcess(benchmark::State& state) { export_process(state, {"--seed", "4242"}, "png"); }
BENCHMARK(BM_ExportProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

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

}  // namespace

BENCHMARK_MAIN();
