// SPDX-License-Identifier: GPL-3.0-or-later
// Presses Generate thousands of times in a row, as a user leafing through patterns would, and
// checks that the process does not grow: a few kilobytes kept per press add up to tens of
// megabytes over 10,000 presses. TESSVANE_SOAK_PRESSES in the environment sets the count; without
// it the program reports the test as skipped (exit status 77), so that a plain `ctest` stays
// quick. scripts/test.sh runs it in full with `ctest -L soak`. Run outside ctest, it needs
// QTEST_FUNCTION_TIMEOUT (milliseconds) above QtTest's 5 minutes.
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "dialogs.hpp"
#include "preview_canvas.hpp"
#include "tessvane.hpp"

using namespace tessvane;

namespace {

constexpr int FULL_PRESSES = 10'000;
/// Presses before the first measurement: caches, the allocator's pools and Qt's pixmap storage
/// reach their working size during the first ones.
constexpr int WARM_UP_PRESSES = 50;
/// Growth allowed between the measurements; well above the allocator's noise, far below what a
/// leak of a preview's worth of memory (3 MiB) every few hundred presses would add.
constexpr double GROWTH_LIMIT_MIB = 32.0;

/// Asks nothing; records warnings.
class SilentDialogs : public Dialogs {
public:
    QStringList warnings;

    std::optional<std::filesystem::path> choose_save_file(QWidget*, const QString&, const QString&,
                                                          const std::filesystem::path&,
                                                          const QString&) override {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> choose_open_file(QWidget*, const QString&, const QString&,
                                                          const std::filesystem::path&) override {
        return std::nullopt;
    }
    void warn(QWidget*, const QString& message) override { warnings.push_back(message); }
    std::optional<QColor> choose_color(QWidget*, const QString&, const QColor&) override {
        return std::nullopt;
    }
    std::optional<ExportChoice> choose_export(QWidget*, const ExportChoice&) override {
        return std::nullopt;
    }
    std::optional<int> choose_cells(QWidget*, int, int) override { return std::nullopt; }
};

/// The resident set of this process, from /proc/self/statm.
double resident_mib() {
    std::ifstream statm("/proc/self/statm");
    long total_pages = 0;
    long resident_pages = 0;
    statm >> total_pages >> resident_pages;
    if (!statm) {
        qFatal("cannot read /proc/self/statm");
    }
    return static_cast<double>(resident_pages) * static_cast<double>(::sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

int presses_from_environment() {
    const QByteArray text = qgetenv("TESSVANE_SOAK_PRESSES");
    bool is_number = false;
    const int presses = text.toInt(&is_number);
    if (!is_number || presses < 2) {
        qFatal("TESSVANE_SOAK_PRESSES must be a whole number of at least 2, got \"%s\"",
               text.constData());
    }
    return presses;
}

}  // namespace

class WindowSoakTest : public QObject {
    Q_OBJECT

private slots:
    void generate_many_times_without_growing();
};

void WindowSoakTest::generate_many_times_without_growing() {
    const int presses = presses_from_environment();
    const int warm_up = std::min(WARM_UP_PRESSES, presses / 2);

    QWidget root;
    auto owned_dialogs = std::make_unique<SilentDialogs>();
    SilentDialogs* dialogs = owned_dialogs.get();
    Tessvane app(root, 4242, std::move(owned_dialogs));
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));

    QPushButton* generate = nullptr;
    for (QPushButton* button : root.findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Generate")) {
            generate = button;
        }
    }
    QVERIFY(generate != nullptr);
    PreviewCanvas* preview = nullptr;
    for (PreviewCanvas* label : root.findChildren<PreviewCanvas*>()) {
        if (label->accessibleName() == QStringLiteral("Preview")) {
            preview = label;
        }
    }
    QVERIFY(preview != nullptr);

    for (int i = 0; i < warm_up; ++i) {
        QTest::mouseClick(generate, Qt::LeftButton);
    }
    const double warm_mib = resident_mib();
    // From the second press on the same settings give the same, settled pattern.
    const QImage settled = preview->shown();

    QElapsedTimer clock;
    clock.start();
    for (int i = warm_up; i < presses; ++i) {
        QTest::mouseClick(generate, Qt::LeftButton);
    }
    const double elapsed_ms = static_cast<double>(clock.elapsed());
    const double final_mib = resident_mib();

    qInfo(
        "%d presses; resident memory after %d: %.1f MiB, after all: %.1f MiB (%+.1f MiB); "
        "%.1f ms a press after the warm-up",
        presses, warm_up, warm_mib, final_mib, final_mib - warm_mib,
        elapsed_ms / (presses - warm_up));
    QVERIFY(dialogs->warnings.isEmpty());
    QCOMPARE(preview->shown(), settled);
    QVERIFY2(final_mib - warm_mib < GROWTH_LIMIT_MIB,
             qPrintable(QStringLiteral("grew by %1 MiB").arg(final_mib - warm_mib)));
}

/// What ctest counts as a skipped test (SKIP_RETURN_CODE in tests/CMakeLists.txt).
constexpr int SKIPPED = 77;

int main(int argc, char** argv) {
    if (qgetenv("TESSVANE_SOAK_PRESSES").isEmpty()) {
        std::printf("skipped: TESSVANE_SOAK_PRESSES=%d runs the soak\n", FULL_PRESSES);
        return SKIPPED;
    }
    QApplication application(argc, argv);
    WindowSoakTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "window_soak_test.moc"
