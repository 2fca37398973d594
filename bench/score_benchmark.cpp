// SPDX-License-Identifier: GPL-3.0-or-later
// Scoring patterns against a terrain photo as a user of the headless renderer sees it: process
// start, decoding a 24-megapixel JPEG, preparing the photo once, rendering and scoring; and the
// scoring alone, in process, once the photo is ready.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QImage>
#include <QString>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "blend_score.hpp"
#include "general_generator.hpp"
#include "photo_file.hpp"
#include "renderer.hpp"

extern char** environ;

namespace {

/// A 6000 x 4000 (24-megapixel) JPEG of mottled terrain, written once to the temporary folder:
/// patches of several sizes in greens and browns, so that the photo has edges and grain.
std::filesystem::path photo_file() {
    static const std::filesystem::path path = [] {
        const auto file = std::filesystem::temp_directory_path() / "tessvane-bench-terrain.jpg";
        QImage photo(6000, 4000, QImage::Format_RGB888);
        for (int y = 0; y < photo.height(); ++y) {
            auto* row = photo.scanLine(y);
            for (int x = 0; x < photo.width(); ++x) {
                const double v = std::sin(x / 97.0 + std::sin(y / 151.0) * 3.0) +
                                 std::sin(y / 61.0 + std::cos(x / 83.0) * 2.0) +
                                 0.5 * std::sin((x + 2 * y) / 23.0);
                const int patch = static_cast<int>((v + 2.5) * 1.6) % 4;
                static constexpr uchar COLORS[4][3] = {
                    {58, 74, 38}, {96, 84, 56}, {40, 48, 30}, {128, 120, 84}};
                row[3 * x] = COLORS[patch][0];
                row[3 * x + 1] = COLORS[patch][1];
                row[3 * x + 2] = COLORS[patch][2];
            }
        }
        photo.save(QString::fromStdString(file.string()), "JPEG", 90);
        return file;
    }();
    return path;
}

bool run_render(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), TESSVANE_RENDER_PATH);
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 01, 0);
    pid_t child = 0;
    const int started = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        return false;
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// One pattern at 1024 scored against the 24-megapixel JPEG, the whole process, advice included.
/// Goal: 0.3 s.
void BM_ScoreProcess(benchmark::State& state) {
    const std::string photo = photo_file().string();
    for (auto _ : state) {
        if (!run_render({"--template", "Woodland", "--seed", "7", "--score", photo})) {
            state.SkipWithError("tessvane-render failed");
            return;
        }
    }
}
BENCHMARK(BM_ScoreProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

/// 200 seeds drawn at 1024 scored against the JPEG, the nine best kept, the whole process.
/// Goal: 4 s.
void BM_SeedSearchProcess(benchmark::State& state) {
    const std::string photo = photo_file().string();
    for (auto _ : state) {
        if (!run_render({"--template", "Woodland", "--seeds", "0-199", "--size", "1024", "--score",
                         photo, "--best", "9"})) {
            state.SkipWithError("tessvane-render failed");
            return;
        }
    }
}
BENCHMARK(BM_SeedSearchProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

/// A 4096 x 4096 scan of a pattern (a PNG of a rendered one), written once.
std::filesystem::path scan_file() {
    static const std::filesystem::path path = [] {
        const auto file = std::filesystem::temp_directory_path() / "tessvane-bench-scan.png";
        tessvane::PatternSettings settings;
        settings.template_name = "Woodland";
        settings.color_count = "4";
        tessvane::GeneralGenerator generator(0);
        const tessvane::Image pattern =
            tessvane::render(4096, tessvane::read_renderable(settings), generator).image;
        const QImage image(pattern.rgb.data(), 4096, 4096, 4096 * 3, QImage::Format_RGB888);
        image.save(QString::fromStdString(file.string()), "PNG");
        return file;
    }();
    return path;
}

/// A 4096 scan scored as the pattern against the JPEG, the whole process. Goal: 0.5 s.
void BM_PatternScanProcess(benchmark::State& state) {
    const std::string photo = photo_file().string();
    const std::string scan = scan_file().string();
    for (auto _ : state) {
        if (!run_render({"--pattern", scan, "--score", photo})) {
            state.SkipWithError("tessvane-render failed");
            return;
        }
    }
}
BENCHMARK(BM_PatternScanProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

/// The parts: decoding, preparing the photo, and scoring one 512 pattern against it.
void BM_DecodePhoto(benchmark::State& state) {
    const auto path = photo_file();
    for (auto _ : state) {
        benchmark::DoNotOptimize(tessvane::photo_for_scoring(path, tessvane::SCORED_PHOTO_SIDE));
    }
}
BENCHMARK(BM_DecodePhoto)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreparePhoto(benchmark::State& state) {
    const tessvane::PhotoPixels pixels =
        tessvane::photo_for_scoring(photo_file(), tessvane::SCORED_PHOTO_SIDE);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tessvane::ScoringPhoto(pixels, 0.25));
    }
}
BENCHMARK(BM_PreparePhoto)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScorePattern(benchmark::State& state) {
    const tessvane::ScoringPhoto photo(
        tessvane::photo_for_scoring(photo_file(), tessvane::SCORED_PHOTO_SIDE), 0.25);
    tessvane::PatternSettings settings;
    settings.template_name = "Woodland";
    settings.color_count = std::to_string(state.range(0));
    tessvane::GeneralGenerator generator(0);
    const tessvane::Image pattern = tessvane::render(512, tessvane::read_renderable(settings), generator).image;
    for (auto _ : state) {
        benchmark::DoNotOptimize(photo.score(pattern));
    }
}
BENCHMARK(BM_ScorePattern)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
