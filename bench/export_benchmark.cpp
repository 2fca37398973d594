// SPDX-License-Identifier: GPL-3.0-or-later
// The whole export as a user of the headless renderer sees it: process start, render at 2048,
// PNG encoding and the atomic write. Reports the child's peak memory as a counter.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

void BM_ExportProcess(benchmark::State& state) {
    const auto output = std::filesystem::temp_directory_path() / "tessvane-export-benchmark.png";
    std::vector<std::string> arguments{
        TESSVANE_RENDER_PATH, "--seed", "4242", "--size", "2048", "-o", output.string()};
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
    std::filesystem::remove(output);
}
BENCHMARK(BM_ExportProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
