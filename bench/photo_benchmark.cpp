// SPDX-License-Identifier: GPL-3.0-or-later
#include <benchmark/benchmark.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <filesystem>
#include <string>

#include "photo_file.hpp"

namespace {

/// A 6000 x 4000 (24-megapixel) JPEG of smooth colour gradients, written once to the temporary
/// folder: what a camera's photo of terrain costs to take colours from.
std::filesystem::path photo_file() {
    static const std::filesystem::path path = [] {
        const auto file = std::filesystem::temp_directory_path() / "tessvane-bench-photo.jpg";
        QImage photo(6000, 4000, QImage::Format_RGB888);
        for (int y = 0; y < photo.height(); ++y) {
            auto* row = photo.scanLine(y);
            for (int x = 0; x < photo.width(); ++x) {
                row[3 * x] = static_cast<uchar>(40 + (x * 7 / 600 + y / 100) % 120);
                row[3 * x + 1] = static_cast<uchar>(60 + (y * 9 / 400) % 90);
                row[3 * x + 2] = static_cast<uchar>(30 + ((x + y) / 200) % 70);
            }
        }
        photo.save(QString::fromStdString(file.string()), "JPEG", 90);
        return file;
    }();
    return path;
}

/// Four dominant colours and their shares from the 24-megapixel JPEG, decoding included.
void BM_ColorsFromPhoto(benchmark::State& state) {
    const std::filesystem::path path = photo_file();
    for (auto _ : state) {
        benchmark::DoNotOptimize(tessvane::colors_from_photo(path, 4));
    }
}
BENCHMARK(BM_ColorsFromPhoto)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
