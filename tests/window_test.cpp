// SPDX-License-Identifier: GPL-3.0-or-later
// The window as its user meets it: real clicks and keys on the real controls, and checks on what
// the preview, the palette strip, the written files and the reported errors show.
#include <sys/stat.h>

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "dialogs.hpp"
#include "fixtures.hpp"
#include "palette.hpp"
#include "preset_text.hpp"
#include "tessvane.hpp"

using namespace tessvane;
using namespace tessvane::testing;

namespace {

/// The general generator's seed that tests/data/sequence.json starts from.
constexpr std::uint32_t SEQUENCE_SEED = 20261215;

const QColor BACKGROUND(0x1c, 0x1f, 0x24);

/// Answers the window's file dialogs with a prepared path (or a cancel) and records every question
/// and warning.
class ScriptedDialogs : public Dialogs {
public:
    struct Question {
        QString kind;    // "save" or "open"
        QString option;  // the default suffix of a save, the filter of an open
    };

    std::optional<std::filesystem::path> answer;
    std::vector<Question> questions;
    QStringList warnings;

    std::optional<std::filesystem::path> save_file_name(QWidget*, const QString&,
                                                        const QString& default_suffix) override {
        questions.push_back({QStringLiteral("save"), default_suffix});
        return answer;
    }
    std::optional<std::filesystem::path> open_file_name(QWidget*, const QString&,
                                                        const QString& filter) override {
        questions.push_back({QStringLiteral("open"), filter});
        return answer;
    }
    void warn(QWidget*, const QString& message) override { warnings.push_back(message); }
};

/// Collects what is written to std::cerr while it lives.
class CapturedStderr {
public:
    CapturedStderr() : previous_(std::cerr.rdbuf(text_.rdbuf())) {}
    ~CapturedStderr() { std::cerr.rdbuf(previous_); }
    QString text() const { return QString::fromStdString(text_.str()); }

private:
    std::ostringstream text_;
    std::streambuf* previous_;
};

/// The shown window, with the user's ways of finding and using its controls.
class Window {
public:
    /// With the fixed general seed of the reference sequence and scripted dialogs.
    Window() {
        auto scripted = std::make_unique<ScriptedDialogs>();
        dialogs = scripted.get();
        app = std::make_unique<Tessvane>(root, SEQUENCE_SEED, std::move(scripted));
        show();
    }

    /// As the program starts it: seeded from the system's entropy.
    struct FromEntropy {};
    explicit Window(FromEntropy) {
        app = std::make_unique<Tessvane>(root);
        show();
    }

    QWidget root;
    ScriptedDialogs* dialogs = nullptr;
    std::unique_ptr<Tessvane> app;

    template <typename Control>
    Control* control(const QString& accessible_name) {
        for (Control* found : root.findChildren<Control*>()) {
            if (found->accessibleName() == accessible_name) {
                return found;
            }
        }
        qFatal("no control named %s", qPrintable(accessible_name));
    }

    QLabel* canvas() { return control<QLabel>(QStringLiteral("Preview")); }
    QWidget* strip() { return control<QWidget>(QStringLiteral("Palette")); }
    QLineEdit* seed_entry() { return control<QLineEdit>(QStringLiteral("Seed")); }
    QSlider* slider(const QString& label) { return control<QSlider>(label); }

    void click(const QString& button_text) {
        for (QPushButton* button : root.findChildren<QPushButton*>()) {
            if (button->text() == button_text) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        }
        qFatal("no button %s", qPrintable(button_text));
    }

    void type_seed(const QString& text) {
        QTest::keyClick(seed_entry(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(seed_entry(), Qt::Key_Backspace);
        QTest::keyClicks(seed_entry(), text);
    }

    void press(QWidget* control, int key, int times = 1) {
        for (int i = 0; i < times; ++i) {
            QTest::keyClick(control, static_cast<Qt::Key>(key));
        }
    }

    /// The image the preview holds, pixel for pixel.
    QImage shown_image() {
        return canvas()->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    }

    QImage strip_image() { return strip()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    /// Lays the window out again, as after a resize.
    void settle() { QCoreApplication::sendPostedEvents(); }

private:
    void show() {
        root.show();
        if (!QTest::qWaitForWindowExposed(&root)) {
            qFatal("the window was not shown");
        }
    }
};

Image as_image(const QImage& shown) {
    const QImage rgb = shown.convertToFormat(QImage::Format_RGB888);
    Image image(static_cast<std::size_t>(rgb.width()));
    const std::size_t row_bytes = image.size * 3;
    for (int row = 0; row < rgb.height(); ++row) {
        std::copy(rgb.constScanLine(row), rgb.constScanLine(row) + row_bytes,
                  image.rgb.begin() + static_cast<std::ptrdiff_t>(row * row_bytes));
    }
    return image;
}

/// The strip as it should look: block x / block_width for every x left of the last block, the
/// background beyond.
QImage expected_strip(int width, const Palette& palette, int block_width) {
    QImage image(width, 50, QImage::Format_RGB32);
    for (int x = 0; x < width; ++x) {
        const auto block = static_cast<std::size_t>(x / block_width);
        const QColor color =
            block < palette.size()
                ? QColor(palette[block].red, palette[block].green, palette[block].blue)
                : BACKGROUND;
        for (int y = 0; y < image.height(); ++y) {
            image.setPixelColor(x, y, color);
        }
    }
    return image;
}

Palette palette_for(const PatternSettings& settings) {
    const SettingValues values = read_settings(settings);
    GeneralGenerator generator(0);
    return generate_palette(values.template_name, values.color_count,
                            static_cast<std::uint32_t>(values.seed), generator);
}

std::string setting(const PatternSettings& settings, const QString& name) {
    const std::map<QString, std::string PatternSettings::*> members = {
        {QStringLiteral("template"), &PatternSettings::template_name},
        {QStringLiteral("seed"), &PatternSettings::seed},
        {QStringLiteral("layers"), &PatternSettings::layers},
        {QStringLiteral("scale"), &PatternSettings::scale},
        {QStringLiteral("angular_strength"), &PatternSettings::angular_strength},
        {QStringLiteral("color_count"), &PatternSettings::color_count}};
    return settings.*members.at(name);
}

std::size_t file_count(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                  std::filesystem::directory_iterator()));
}

void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void start_up_shows_a_pattern_and_a_seed();
    void actions_follow_the_reference_sequence();
    void strip_blocks_have_whole_widths_data();
    void strip_blocks_have_whole_widths();
    void a_smaller_window_clips_the_preview_around_its_middle();
    void moving_a_control_only_stores_its_value_data();
    void moving_a_control_only_stores_its_value();
    void failed_actions_change_nothing_and_are_reported_data();
    void failed_actions_change_nothing_and_are_reported();
    void cancelling_a_dialog_writes_nothing_data();
    void cancelling_a_dialog_writes_nothing();
    void saving_then_loading_restores_every_setting();
    void loading_shows_values_without_correcting_them();
    void export_writes_2048_rgb_in_the_strip_colours();
    void failed_writes_leave_the_old_file_data();
    void failed_writes_leave_the_old_file();
    void a_million_character_template_renders_as_any_other_name();
};

void WindowTest::start_up_shows_a_pattern_and_a_seed() {
    Window window{Window::FromEntropy{}};

    bool is_number = false;
    const int seed = window.seed_entry()->text().toInt(&is_number);
    QVERIFY(is_number);
    QVERIFY(seed >= 0 && seed <= 9999);
    QCOMPARE(window.shown_image().size(), QSize(1024, 1024));
    QCOMPARE(window.root.size(), QSize(1500, 900));

    // The strip was laid out for 800 pixels before it had a width of its own.
    const Palette palette = palette_for(window.app->settings());
    QCOMPARE(window.strip_image(), expected_strip(window.strip()->width(), palette, 400));
}

void WindowTest::actions_follow_the_reference_sequence() {
    const nlohmann::json sequence = load_json("sequence.json");
    const auto& steps = sequence.at("steps");
    const auto expect_step = [&](Window& window, std::size_t step, int block_width) {
        const auto& expected = steps.at(step);
        QCOMPARE(QString::fromStdString(rgb_sha256(as_image(window.shown_image()))),
                 QString::fromStdString(expected.at("rgb_sha256").get<std::string>()));
        QCOMPARE(window.strip_image(),
                 expected_strip(window.strip()->width(), palette_from_json(expected.at("palette")),
                                block_width));
    };

    Window window;
    QCOMPARE(window.seed_entry()->text(), QStringLiteral("5839"));
    expect_step(window, 0, 400);
    if (QTest::currentTestFailed()) {
        return;
    }

    window.strip()->setFixedWidth(200);
    window.settle();
    window.type_seed(QStringLiteral("12"));
    window.press(window.control<QComboBox>(QStringLiteral("Terrain Template")), Qt::Key_Down);
    QSlider* color_count = window.slider(QStringLiteral("Color Count (2\u20134)"));
    window.press(color_count, Qt::Key_PageUp, 6);
    window.click(QStringLiteral("Generate"));
    expect_step(window, 1, 66);
    if (QTest::currentTestFailed()) {
        return;
    }

    window.click(QStringLiteral("Generate"));
    expect_step(window, 2, 66);
    if (QTest::currentTestFailed()) {
        return;
    }

    window.click(QStringLiteral("Randomize Seed"));
    QCOMPARE(window.seed_entry()->text(), QStringLiteral("6139"));
    expect_step(window, 3, 66);
    QVERIFY(window.dialogs->warnings.isEmpty());
}

void WindowTest::strip_blocks_have_whole_widths_data() {
    QTest::addColumn<int>("color_count_key");
    QTest::addColumn<int>("strip_width");
    QTest::addColumn<int>("block_width");
    QTest::addColumn<int>("background_width");

    QTest::newRow("2 colours on 301") << int(Qt::Key_Home) << 301 << 150 << 1;
    QTest::newRow("3 colours on 200") << int(Qt::Key_PageDown) << 200 << 66 << 2;
    QTest::newRow("4 colours on 203") << int(Qt::Key_End) << 203 << 50 << 3;
}

void WindowTest::strip_blocks_have_whole_widths() {
    QFETCH(int, color_count_key);
    QFETCH(int, strip_width);
    QFETCH(int, block_width);
    QFETCH(int, background_width);

    Window window;
    QSlider* color_count = window.slider(QStringLiteral("Color Count (2\u20134)"));
    window.press(color_count, Qt::Key_End);
    window.press(color_count, color_count_key);
    window.strip()->setFixedWidth(strip_width);
    window.settle();
    window.click(QStringLiteral("Generate"));

    const Palette palette = palette_for(window.app->settings());
    QCOMPARE(block_width * static_cast<int>(palette.size()) + background_width, strip_width);
    QCOMPARE(window.strip_image(), expected_strip(strip_width, palette, block_width));

    // A resize repaints the same blocks; only Generate lays them out again.
    window.strip()->setFixedWidth(strip_width + 100);
    window.settle();
    QCOMPARE(window.strip_image(), expected_strip(strip_width + 100, palette, block_width));
}

void WindowTest::a_smaller_window_clips_the_preview_around_its_middle() {
    Window window;
    window.root.resize(900, 600);
    window.settle();
    QCOMPARE(window.root.size(), QSize(900, 600));

    const QSize visible = window.canvas()->size();
    QVERIFY(visible.width() < 1024 && visible.height() < 1024);
    // The image's middle pixel lands on the label's middle pixel.
    const QImage middle = window.shown_image().copy(
        512 - visible.width() / 2, 512 - visible.height() / 2, visible.width(), visible.height());
    QCOMPARE(window.canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32), middle);
}

void WindowTest::moving_a_control_only_stores_its_value_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("stored");

    QTest::newRow("template") << "Terrain Template" << int(Qt::Key_Down) << "template"
                              << "Woodland";
    QTest::newRow("colour count") << "Color Count (2\u20134)" << int(Qt::Key_End) << "color_count"
                                  << "4.0";
    QTest::newRow("layers") << "Layers" << int(Qt::Key_Home) << "layers"
                            << "1.0";
    QTest::newRow("region scale") << "Region Scale" << int(Qt::Key_End) << "scale"
                                  << "12.0";
    QTest::newRow("angular breakup") << "Angular Breakup" << int(Qt::Key_End) << "angular_strength"
                                     << "0.5";
    QTest::newRow("angular breakup, a step")
        << "Angular Breakup" << int(Qt::Key_PageDown) << "angular_strength"
        << "0.15";
}

void WindowTest::moving_a_control_only_stores_its_value() {
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(QString, setting);
    QFETCH(QString, stored);

    Window window;
    const QImage preview = window.shown_image();
    const QImage strip = window.strip_image();
    window.press(window.control<QWidget>(control), key);

    QCOMPARE(QString::fromStdString(::setting(window.app->settings(), setting)), stored);
    QCOMPARE(window.shown_image(), preview);
    QCOMPARE(window.strip_image(), strip);
}

void WindowTest::failed_actions_change_nothing_and_are_reported_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("seed");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QByteArray>("preset");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("mentions");

    const QString out_of_range = QStringLiteral("seed must be between 0 and 4294967295, got ");
    const QByteArray missing_member(
        R"({"template": "Desert", "seed": 1, "layers": 2, "scale": 4.0,)"
        R"( "angular_strength": 0.1})");
    QTest::newRow("generate, letters")
        << "Generate"
        << "abc"
        << "" << QByteArray() << false << "Generate failed: seed must be a number, got \"abc\""
        << "";
    QTest::newRow("generate, -1") << "Generate"
                                  << "-1"
                                  << "" << QByteArray() << false
                                  << "Generate failed: " + out_of_range + "-1"
                                  << "";
    QTest::newRow("generate, 2^32")
        << "Generate"
        << "4294967296"
        << "" << QByteArray() << false << "Generate failed: " + out_of_range + "4294967296"
        << "";
    QTest::newRow("export, seed out of range") << "Export 2048 PNG"
                                               << "-1"
                                               << "pattern.png" << QByteArray() << false
                                               << "Export 2048 PNG failed: " + out_of_range + "-1"
                                               << "";
    QTest::newRow("export, unknown format")
        << "Export 2048 PNG"
        << "12"
        << "pattern.xyz" << QByteArray() << true << "Export 2048 PNG failed: "
        << "pattern.xyz";
    QTest::newRow("save, letters") << "Save Preset"
                                   << "x1"
                                   << "preset.json" << QByteArray() << false
                                   << "Save Preset failed: seed must be a number, got \"x1\""
                                   << "";
    QTest::newRow("save, no folder")
        << "Save Preset"
        << "12"
        << "missing/preset.json" << QByteArray() << true << "Save Preset failed: "
        << "preset.json";
    QTest::newRow("load, member missing")
        << "Load Preset"
        << "12"
        << "preset.json" << missing_member << true << "Load Preset failed: "
        << "color_count";
    QTest::newRow("load, not JSON")
        << "Load Preset"
        << "12"
        << "preset.json" << QByteArray("{\"template\": ") << true << "Load Preset failed: "
        << "preset.json";
}

void WindowTest::failed_actions_change_nothing_and_are_reported() {
    QFETCH(QString, button);
    QFETCH(QString, seed);
    QFETCH(QString, answer);
    QFETCH(QByteArray, preset);
    QFETCH(bool, asks);
    QFETCH(QString, message);
    QFETCH(QString, mentions);

    const TemporaryFolder folder;
    if (!preset.isEmpty()) {
        write_text(folder / "preset.json", preset.toStdString());
    }
    const std::size_t files_before = file_count(folder.path());
    Window window;
    window.dialogs->answer = folder.path() / answer.toStdString();
    window.type_seed(seed);
    const PatternSettings settings = window.app->settings();
    const QImage preview = window.shown_image();
    const QImage strip = window.strip_image();

    const CapturedStderr captured;
    window.click(button);

    QCOMPARE(window.dialogs->warnings.size(), 1);
    const QString warning = window.dialogs->warnings.front();
    QVERIFY2(warning.startsWith(message) && warning.contains(mentions), qPrintable(warning));
    QCOMPARE(captured.text(), QStringLiteral("tessvane: ") + warning + QStringLiteral("\n"));
    QCOMPARE(window.dialogs->questions.size(), asks ? 1u : 0u);
    QVERIFY(window.app->settings() == settings);
    QCOMPARE(window.shown_image(), preview);
    QCOMPARE(window.strip_image(), strip);
    QCOMPARE(file_count(folder.path()), files_before);
}

void WindowTest::cancelling_a_dialog_writes_nothing_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("option");

    QTest::newRow("save preset") << "Save Preset"
                                 << "save"
                                 << "json";
    QTest::newRow("load preset") << "Load Preset"
                                 << "open"
                                 << "JSON (*.json)";
    QTest::newRow("export") << "Export 2048 PNG"
                            << "save"
                            << "png";
}

void WindowTest::cancelling_a_dialog_writes_nothing() {
    QFETCH(QString, button);
    QFETCH(QString, kind);
    QFETCH(QString, option);

    const TemporaryFolder folder;
    const QString previous_folder = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(folder.path().string()));
    Window window;
    const PatternSettings settings = window.app->settings();
    const QImage preview = window.shown_image();
    window.click(button);
    QDir::setCurrent(previous_folder);

    QCOMPARE(window.dialogs->questions.size(), 1u);
    QCOMPARE(window.dialogs->questions.front().kind, kind);
    QCOMPARE(window.dialogs->questions.front().option, option);
    QVERIFY(window.dialogs->warnings.isEmpty());
    QCOMPARE(file_count(folder.path()), 0u);
    QVERIFY(window.app->settings() == settings);
    QCOMPARE(window.shown_image(), preview);
}

void WindowTest::saving_then_loading_restores_every_setting() {
    const TemporaryFolder folder;
    Window window;
    window.type_seed(QStringLiteral("4242"));
    window.press(window.control<QComboBox>(QStringLiteral("Terrain Template")), Qt::Key_Down, 2);
    window.press(window.slider(QStringLiteral("Color Count (2\u20134)")), Qt::Key_PageUp, 7);
    window.press(window.slider(QStringLiteral("Layers")), Qt::Key_Right, 13);
    window.press(window.slider(QStringLiteral("Region Scale")), Qt::Key_Right, 37);
    window.press(window.slider(QStringLiteral("Angular Breakup")), Qt::Key_Left, 3);
    const std::string saved = preset_text(read_settings(window.app->settings()));
    window.dialogs->answer = folder / "saved.json";
    window.click(QStringLiteral("Save Preset"));
    QCOMPARE(QString::fromStdString(read_file(folder / "saved.json")),
             QString::fromStdString(saved));

    window.click(QStringLiteral("Randomize Seed"));
    window.press(window.control<QComboBox>(QStringLiteral("Terrain Template")), Qt::Key_End);
    for (const char* slider : {"Layers", "Region Scale", "Angular Breakup"}) {
        window.press(window.slider(QString::fromUtf8(slider)), Qt::Key_End);
    }
    const QImage before_loading = window.shown_image();
    window.click(QStringLiteral("Load Preset"));

    QVERIFY(window.dialogs->warnings.isEmpty());
    const PatternSettings loaded = window.app->settings();
    QCOMPARE(QString::fromStdString(preset_text(read_settings(loaded))),
             QString::fromStdString(saved));
    QCOMPARE(window.seed_entry()->text(), QStringLiteral("4242"));
    QCOMPARE(window.control<QComboBox>(QStringLiteral("Terrain Template"))->currentText(),
             QStringLiteral("Desert"));
    QVERIFY(window.shown_image() != before_loading);
    const Palette palette = palette_for(loaded);
    QCOMPARE(window.strip_image(),
             expected_strip(window.strip()->width(), palette,
                            window.strip()->width() / static_cast<int>(palette.size())));
}

void WindowTest::loading_shows_values_without_correcting_them() {
    const TemporaryFolder folder;
    write_text(folder / "odd.json",
               R"({"color_count": 3, "template": "Marsh", "seed": "12", "layers": 2.7,)"
               R"( "scale": 20, "angular_strength": 0.25})");
    Window window;
    window.dialogs->answer = folder / "odd.json";
    window.click(QStringLiteral("Load Preset"));
    QVERIFY(window.dialogs->warnings.isEmpty());

    const PatternSettings odd{"Marsh", "12", "2.7", "20", "0.25", "3"};
    QVERIFY(window.app->settings() == odd);
    const auto* menu = window.control<QComboBox>(QStringLiteral("Terrain Template"));
    QCOMPARE(menu->currentIndex(), -1);
    QCOMPARE(menu->placeholderText(), QStringLiteral("Marsh"));
    QCOMPARE(window.seed_entry()->text(), QStringLiteral("12"));
    QSlider* scale = window.slider(QStringLiteral("Region Scale"));
    QCOMPARE(scale->value(), scale->maximum());
    QSlider* layers = window.slider(QStringLiteral("Layers"));
    QCOMPARE(double(layers->value() - layers->minimum()) / (layers->maximum() - layers->minimum()),
             (2.7 - 1) / 4);

    // Moving another control leaves the loaded values as they are.
    window.press(window.slider(QStringLiteral("Angular Breakup")), Qt::Key_Home);
    QCOMPARE(QString::fromStdString(window.app->settings().scale), QStringLiteral("20"));
    QCOMPARE(QString::fromStdString(window.app->settings().layers), QStringLiteral("2.7"));
}

void WindowTest::export_writes_2048_rgb_in_the_strip_colours() {
    const TemporaryFolder folder;
    Window window;
    window.press(window.slider(QStringLiteral("Color Count (2\u20134)")), Qt::Key_End);
    window.click(QStringLiteral("Generate"));
    const QImage preview = window.shown_image();
    const QImage strip = window.strip_image();
    window.dialogs->answer = folder / "pattern.png";
    window.click(QStringLiteral("Export 2048 PNG"));
    QVERIFY(window.dialogs->warnings.isEmpty());

    // PNG header: IHDR width, height, bit depth 8, colour type 2 (RGB without alpha).
    const std::string png = read_file(folder / "pattern.png");
    QCOMPARE(QByteArray::fromStdString(png.substr(16, 10)).toHex(),
             QByteArray("00000800000008000802"));

    std::set<QRgb> strip_colours;
    for (int x = 0; x < strip.width(); ++x) {
        strip_colours.insert(strip.pixel(x, 25));
    }
    strip_colours.erase(BACKGROUND.rgb());
    QCOMPARE(strip_colours.size(), 4u);
    const Image exported = load_png(folder / "pattern.png");
    std::set<QRgb> exported_colours;
    for (std::size_t i = 0; i < exported.rgb.size(); i += 3) {
        exported_colours.insert(qRgb(exported.rgb[i], exported.rgb[i + 1], exported.rgb[i + 2]));
    }
    QVERIFY(std::includes(strip_colours.begin(), strip_colours.end(), exported_colours.begin(),
                          exported_colours.end()));
    QVERIFY(exported_colours.size() >= 2);

    QCOMPARE(window.shown_image(), preview);
    QCOMPARE(window.strip_image(), strip);
}

void WindowTest::failed_writes_leave_the_old_file_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("answer");           // in the scratch folder, unless absolute
    QTest::addColumn<quint64>("file_size_limit");  // 0 for none
    QTest::addColumn<QString>("reason");

    QTest::newRow("export, no folder")
        << "Export 2048 PNG"
        << "missing/pattern.png" << quint64(0) << "No such file or directory";
    QTest::newRow("export, disk fills midway") << "Export 2048 PNG"
                                               << "old.png" << quint64(4096) << "File too large";
    QTest::newRow("save, no folder")
        << "Save Preset"
        << "missing/preset.json" << quint64(0) << "No such file or directory";
    QTest::newRow("save, disk fills midway") << "Save Preset"
                                             << "old.json" << quint64(64) << "File too large";
    QTest::newRow("save, named pipe") << "Save Preset"
                                      << "pipe" << quint64(0) << "it is a named pipe, not a file";
    QTest::newRow("save, full device") << "Save Preset"
                                       << "/dev/full" << quint64(0) << "No space left on device";
}

void WindowTest::failed_writes_leave_the_old_file() {
    QFETCH(QString, button);
    QFETCH(QString, answer);
    QFETCH(quint64, file_size_limit);
    QFETCH(QString, reason);

    const TemporaryFolder folder;
    std::string old_bytes(8192, '\0');
    for (std::size_t i = 0; i < old_bytes.size(); ++i) {
        old_bytes[i] = static_cast<char>(i % 251);
    }
    write_text(folder / "old.png", old_bytes);
    write_text(folder / "old.json", old_bytes);
    QCOMPARE(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    const auto before = folder_contents(folder.path());
    const std::filesystem::path target = folder.path() / answer.toStdString();
    if (target.string().starts_with("/dev/")) {
        // A window that renamed files over special files would, run as root, replace the device.
        QVERIFY2(named_pipes_are_left_alone(),
                 "not aiming at /dev while special files are replaced");
    }

    Window window;
    window.dialogs->answer = target;
    const QImage preview = window.shown_image();
    const CapturedStderr captured;
    {
        std::optional<FileSizeLimit> limit;
        if (file_size_limit > 0) {
            limit.emplace(file_size_limit);
        }
        window.click(button);
    }

    QCOMPARE(window.dialogs->warnings.size(), 1);
    const QString warning = window.dialogs->warnings.front();
    QCOMPARE(warning, button + QStringLiteral(" failed: cannot write '") +
                          QString::fromStdString(target.string()) + QStringLiteral("': ") + reason);
    QCOMPARE(captured.text(), QStringLiteral("tessvane: ") + warning + QStringLiteral("\n"));
    QVERIFY(folder_contents(folder.path()) == before);
    QVERIFY(std::filesystem::is_character_file(std::filesystem::symlink_status("/dev/full")));
    QCOMPARE(window.shown_image(), preview);
}

void WindowTest::a_million_character_template_renders_as_any_other_name() {
    std::string name;
    for (int i = 0; i < 100'000; ++i) {
        name +=
            "Oc\xC3\xA9"
            "an \"&\\\xF0\x9F\x8C\x8A";  // ten characters
    }
    SettingValues values;
    values.template_name = name;
    values.seed = 731;
    values.layers = 3;
    values.scale = 6.0;
    values.angular_strength = 0.2;
    values.color_count = 3;
    const TemporaryFolder folder;
    write_text(folder / "long.json", preset_text(values));
    values.template_name = "Tundra";
    write_text(folder / "short.json", preset_text(values));

    const auto load_and_generate = [&](Window& window, const char* preset) {
        window.dialogs->answer = folder / preset;
        window.click(QStringLiteral("Load Preset"));
        window.click(QStringLiteral("Generate"));
        QVERIFY(window.dialogs->warnings.isEmpty());
    };
    Window long_name;
    load_and_generate(long_name, "long.json");
    Window short_name;
    load_and_generate(short_name, "short.json");

    QVERIFY(long_name.app->settings().template_name == name);
    // The menu shows the name's beginning, and the window keeps its size.
    const QString shown =
        long_name.control<QComboBox>(QStringLiteral("Terrain Template"))->placeholderText();
    QVERIFY2(shown.size() > 1 && shown.endsWith(QChar(0x2026)) &&
                 QString::fromStdString(name).startsWith(shown.chopped(1)),
             qPrintable(shown));
    QCOMPARE(long_name.root.size(), QSize(1500, 900));
    QCOMPARE(long_name.shown_image(), short_name.shown_image());
    QCOMPARE(long_name.strip_image(), short_name.strip_image());
}

QTEST_MAIN(WindowTest)
#include "window_test.moc"
