// SPDX-License-Identifier: GPL-3.0-or-later
// The window's waits as its user feels them: from a click on Generate to the new pattern painted
// (at actual size and fitted to the window), from a click on a colour to the pattern repainted,
// from a click on Export to the file written, and from process start to the window first shown. Run
// it on a real display server, e.g. xvfb-run -s "-screen 0 1600x1000x24" env QT_QPA_PLATFORM=xcb
// ./window_benchmark The CPU time of Generate and Export is the whole process's, all workers of the
// render included.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

#include "dialogs.hpp"
#include "tessvane.hpp"

extern char** environ;

namespace {

/// The argument that makes this program a child that starts the window, reports it shown on
/// stdout and exits.
constexpr std::string_view SHOW_ONCE = "--show-once";

/// This program, whatever the name it was started by.
constexpr const char* PROGRAM_PATH = "/proc/self/exe";

/// Shows the window and returns once it is on screen and painted.
void show_window(QWidget& root) {
    root.show();
    while (!root.windowHandle()->isExposed()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QCoreApplication::processEvents();
}

/// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += static_cast<int>(event->type() == QEvent::Paint);
        return false;
    }
};

template <typename Widget>
Widget* find_by(QWidget& root, auto&& matches) {
    for (Widget* widget : root.findChildren<Widget*>()) {
        if (matches(*widget)) {
            return widget;
        }
    }
    return nullptr;
}

/// Answers every save dialog with one file, as a user who always picks the same name; reports
/// warnings instead of showing them.
class AnsweringDialogs : public tessvane::Dialogs {
public:
    explicit AnsweringDialogs(std::filesystem::path file) : file_(std::move(file)) {}

    int warnings = 0;

    std::optional<std::filesystem::path> choose_save_file(QWidget*, const QString&, const QString&,
                                                          const std::filesystem::path&,
                                                          const QString&) override {
        return file_;
    }
    std::optional<std::filesystem::path> choose_open_file(QWidget*, const QString&, const QString&,
                                                          const std::filesystem::path&) override {
        return std::nullopt;
    }
    void warn(QWidget*, const QString&) override { ++warnings; }
    /// Another colour every time, so that every choice repaints.
    std::optional<QColor> choose_color(QWidget*, const QString&, const QColor&) override {
        ++colors_chosen_;
        return QColor::fromRgb(colors_chosen_ % 2 == 0 ? 0x123456 : 0xabcdef);
    }
    std::optional<tessvane::ExportChoice> choose_export(
        QWidget*, const tessvane::ExportChoice& initial) override {
        tessvane::ExportChoice choice = initial;
        choice.path = file_;
        choice.size = export_size;
        return choice;
    }
    std::optional<int> choose_cells(QWidget*, int, int) override { return std::nullopt; }
    std::size_t export_size = tessvane::SIZE_EXPORT;

private:
    std::filesystem::path file_;
    int colors_chosen_ = 0;
};

QPushButton* button(QWidget& root, const QString& text) {
    return find_by<QPushButton>(
        root, [&text](const QPushButton& button) { return button.text() == text; });
}

/// Clicks Generate and waits until the preview is repainted on screen; with state.range(0) set,
/// the preview is fitted to the window (Ctrl+0) first, so that every image is shrunk to be shown.
void BM_GenerateClick(benchmark::State& state) {
    QWidget root;
    tessvane::Tessvane window(root);
    show_window(root);
    if (state.range(0) != 0) {
        window.fit_to_window();
        QCoreApplication::processEvents();
    }
    QPushButton* generate = button(root, QStringLiteral("Generate"));
    auto* canvas = find_by<QWidget>(
        root, [](const QWidget& widget) { return widget.accessibleName() == "Preview"; });
    PaintCounter counter;
    canvas->installEventFilter(&counter);

    for (auto _ : state) {
        const int paints = counter.paints;
        QTest::mouseClick(generate, Qt::LeftButton);
        // The click renders and sets the image; the paint and the flush to the screen follow
        // from the event loop.
        QCoreApplication::processEvents();
        if (counter.paints == paints) {
            state.SkipWithError("the preview was not repainted");
            return;
        }
    }
}
BENCHMARK(BM_GenerateClick)
    ->ArgName("fitted")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(20);

/// Clicks the palette strip's first block, the colour dialog answering another colour at once,
/// and waits until the preview is repainted on screen: the shown bands painted in the new colours
/// and shown, without a render.
void BM_RecolourClick(benchmark::State& state) {
    QWidget root;
    tessvane::Tessvane window(root, 4242, std::make_unique<AnsweringDialogs>(""));
    show_window(root);
    auto* strip = find_by<QWidget>(
        root, [](const QWidget& widget) { return widget.accessibleName() == "Palette"; });
    auto* canvas = find_by<QWidget>(
        root, [](const QWidget& widget) { return widget.accessibleName() == "Preview"; });
    PaintCounter counter;
    canvas->installEventFilter(&counter);

    for (auto _ : state) {
        const int paints = counter.paints;
        QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(2, 2));
        QCoreApplication::processEvents();
        if (counter.paints == paints) {
            state.SkipWithError("the preview was not repainted");
            return;
        }
    }
}
BENCHMARK(BM_RecolourClick)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(50);

/// Takes back the last of 20 Generates (Ctrl+Z's action) and waits until the preview is
/// repainted on screen: a recent step, whose pattern is kept, restored without a render. Redone
/// outside the timing, so that every undo is of the same step.
void BM_UndoRecentStep(benchmark::State& state) {
    QWidget root;
    tessvane::Tessvane window(root, 4242, std::make_unique<AnsweringDialogs>(""));
    show_window(root);
    for (int i = 0; i < 20; ++i) {
        window.generate();
    }
    QCoreApplication::processEvents();
    auto* canvas = find_by<QWidget>(
        root, [](const QWidget& widget) { return widget.accessibleName() == "Preview"; });
    PaintCounter counter;
    canvas->installEventFilter(&counter);

    for (auto _ : state) {
        const int paints = counter.paints;
        window.undo();
        QCoreApplication::processEvents();
        if (counter.paints == paints) {
            state.SkipWithError("the preview was not repainted");
            return;
        }
        state.PauseTiming();
        window.redo();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UndoRecentStep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

/// Exports at 16384 through Export… while the window asks for a repaint of the preview every
/// 10 ms, as an animation would; reports the longest wait between two repaints while the export
/// runs (max_repaint_gap_ms), which shows whether the window stays responsive, and the export's
/// time.
void BM_ExportAsKeepsRepainting(benchmark::State& state) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "tessvane-window-benchmark-16384.png";
    auto dialogs = std::make_unique<AnsweringDialogs>(file);
    dialogs->export_size = static_cast<std::size_t>(state.range(0));
    const AnsweringDialogs& answered = *dialogs;
    QWidget root;
    tessvane::Tessvane window(root, 4242, std::move(dialogs));
    show_window(root);
    auto* canvas = find_by<QWidget>(
        root, [](const QWidget& widget) { return widget.accessibleName() == "Preview"; });
    PaintCounter counter;
    canvas->installEventFilter(&counter);
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, canvas, [canvas] { canvas->update(); });

    double longest_ms = 0.0;
    for (auto _ : state) {
        std::filesystem::remove(file);
        window.export_as();
        ticks.start(10);
        QElapsedTimer since_paint;
        since_paint.start();
        int paints = counter.paints;
        while (window.exporting()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            if (counter.paints != paints) {
                longest_ms =
                    std::max(longest_ms, static_cast<double>(since_paint.nsecsElapsed()) / 1e6);
                since_paint.restart();
                paints = counter.paints;
            }
        }
        ticks.stop();
        if (answered.warnings != 0 || !std::filesystem::exists(file)) {
            state.SkipWithError("the export failed");
            return;
        }
    }
    state.counters["max_repaint_gap_ms"] = longest_ms;
    std::filesystem::remove(file);
}
BENCHMARK(BM_ExportAsKeepsRepainting)
    ->ArgName("size")
    ->Arg(16384)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

/// Clicks "Export 2048 PNG", the dialog answering a file in the temporary folder at once, and
/// times the click until it returns: the render at 2048, the paint and PNG encoding, and the
/// atomic write (flushed to disk) of the file. Reports the file's size.
void BM_ExportClick(benchmark::State& state) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "tessvane-window-benchmark.png";
    auto dialogs = std::make_unique<AnsweringDialogs>(file);
    const AnsweringDialogs& answered = *dialogs;
    QWidget root;
    tessvane::Tessvane window(root, 4242, std::move(dialogs));
    show_window(root);
    QPushButton* export_button = button(root, QStringLiteral("Export 2048 PNG"));

    for (auto _ : state) {
        std::filesystem::remove(file);
        QTest::mouseClick(export_button, Qt::LeftButton);
        if (answered.warnings != 0 || !std::filesystem::exists(file)) {
            state.SkipWithError("the export failed");
            return;
        }
    }
    state.counters["file_KiB"] = static_cast<double>(std::filesystem::file_size(file)) / 1024.0;
    std::filesystem::remove(file);
}
BENCHMARK(BM_ExportClick)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(10);

/// Starts this program as a SHOW_ONCE child and times it until it reports the window shown.
void BM_StartUp(benchmark::State& state) {
    for (auto _ : state) {
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0) {
            state.SkipWithError("cannot make a pipe");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
        char* argv[] = {const_cast<char*>(PROGRAM_PATH), const_cast<char*>(SHOW_ONCE.data()),
                        nullptr};

        const auto start = std::chrono::steady_clock::now();
        pid_t child = 0;
        const int spawned = posix_spawn(&child, PROGRAM_PATH, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipe_ends[1]);
        char shown = 0;
        const bool reported = spawned == 0 && read(pipe_ends[0], &shown, 1) == 1;
        const auto end = std::chrono::steady_clock::now();
        close(pipe_ends[0]);

        int status = 0;
        if (spawned == 0) {
            waitpid(child, &status, 0);
        }
        if (!reported || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the window did not start");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

/// What main.cpp does, up to the window's first appearance on screen.
int show_once(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget root;
    tessvane::Tessvane window(root);
    show_window(root);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && argv[1] == SHOW_ONCE) {
        return show_once(argc, argv);
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return EXIT_FAILURE;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
