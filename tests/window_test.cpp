// SPDX-License-Identifier: GPL-3.0-or-later
// The window as its user meets it: real clicks and keys on the real controls, and checks on what
// the preview, the palette strip, the written files and the reported errors show.
#include <sys/stat.h>

#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QTableWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaMethod>
#include <QMimeData>
#include <QProgressBar>
#include <QProgressDialog>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QRegularExpression>
#include <QShortcut>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QUndoStack>
#include <QUrl>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>

#include "dialogs.hpp"
#include "export_dialog.hpp"
#include "file_error.hpp"
#include "fixtures.hpp"
#include "hostile_files.hpp"
#include "color_difference.hpp"
#include "image_file.hpp"
#include "palette.hpp"
#include "photo_file.hpp"
#include "preset_text.hpp"
#include "preview_canvas.hpp"
#include "score_dialog.hpp"
#include "fit_dialog.hpp"
#include "target_trial_dialog.hpp"
#include "seed_search_dialog.hpp"
#include "settings_file.hpp"
#include "swatches.hpp"
#include "tessvane.hpp"
#include "vector_image.hpp"

using namespace tessvane;
using namespace tessvane::testing;

namespace {

/// The general generator's seed that tests/data/sequence.json starts from.
constexpr std::uint32_t SEQUENCE_SEED = 20261215;

// Strip pixels beyond the last block and the margins of a fitted preview are both compared with
// this colour, so a change of the window's background has to be repeated here. QColor's
// three-number form is opaque, which lets it equal pixels read from RGB32 images.
const QColor BACKGROUND(0x1c, 0x1f, 0x24);

/// Answers the window's file and colour dialogs with a prepared path or colour (or a cancel) and
/// records every question, offered colour and warning.
class ScriptedDialogs : public Dialogs {
public:
    // One entry per question, in the order asked: tests read front() for the first and back() for
    // the latest. The kind can also be "export", written by choose_export, which then puts a fixed
    // "png" into option and splits the offered path into folder and name.
    struct Question {
        QString kind;    // "save" or "open"
        QString option;  // the default suffix of a save, the filter of an open
        std::filesystem::path folder;
        QString suggested_name;  // empty for an open
    };

    // Serves both the save and the open dialog and stays set after use, so one assignment covers a
    // save followed by a load of the same file. While empty, which is how it starts, both dialogs
    // count as cancelled.
    std::optional<std::filesystem::path> answer;
    // Kept between questions like `answer`; a test that wants a cancel after an answered dialog
    // has to reset() it first.
    std::optional<QColor> color_answer;
    // Grows with each opening of the colour dialog, cancelled ones included, so its size counts
    // the openings and not the colours taken.
    std::vector<QColor> offered_colors;
    std::vector<Question> questions;
    // Nothing here clears the list. A test that provokes two failures expects a size of 1 after
    // the first and 2 after the second, and isEmpty() at the end of a test covers everything the
    // window did in it.
    QStringList warnings;

    // Records the question before answering, so a cancelled dialog leaves its trace too. The
    // unnamed arguments are dropped; no test can check them through this class.
    std::optional<std::filesystem::path> choose_save_file(QWidget*, const QString&,
                                                          const QString& default_suffix,
                                                          const std::filesystem::path& folder,
                                                          const QString& suggested_name) override {
        questions.push_back({QStringLiteral("save"), default_suffix, folder, suggested_name});
        return answer;
    }
    std::optional<std::filesystem::path> choose_open_file(
        QWidget*, const QString&, const QString& filter,
        const std::filesystem::path& folder) override {
        questions.push_back({QStringLiteral("open"), filter, folder, QString()});
        return answer;
    }
    void warn(QWidget*, const QString& message) override { warnings.push_back(message); }
    // The offered colour is stored whatever the answer is, which lets a test check that the dialog
    // opened on the colour of the block that was clicked.
    std::optional<QColor> choose_color(QWidget*, const QString&, const QColor& initial) override {
        offered_colors.push_back(initial);
        return color_answer;
    }
    /// The export's answer: the choice offered, with `export_answer`'s path, size and kind.
    std::optional<ExportChoice> export_answer;
    /// What each export dialog was opened with.
    std::vector<ExportChoice> offered_exports;
    // Recorded twice: whole in offered_exports, and as folder and name in `questions`, so that a
    // test can check the folder the same way as for the other dialogs. The answer goes back as it
    // stands, without merging in anything of `initial`; members a test leaves out keep
    // ExportChoice's defaults.
    std::optional<ExportChoice> choose_export(QWidget*, const ExportChoice& initial) override {
        offered_exports.push_back(initial);
        questions.push_back({QStringLiteral("export"), QStringLiteral("png"),
                             initial.path.parent_path(),
                             QString::fromStdString(initial.path.filename().string())});
        return export_answer;
    }
    /// The answer of Digital: a cell count (0: smooth) or a cancel; the offered count and most.
    std::optional<int> cells_answer;
    // Pairs of the count in force and the largest allowed, in that order: (0, 1024) is what a
    // smooth pattern on the 1024-pixel preview offers.
    std::vector<std::pair<int, int>> offered_cells;
    std::optional<int> choose_cells(QWidget*, int current, int most) override {
        offered_cells.emplace_back(current, most);
        return cells_answer;
    }
};

/// Makes `folder` the current folder while it lives.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::filesystem::path& folder) {
        QDir::setCurrent(QString::fromStdString(folder.string()));
    }
    // Runs as well when a failed QVERIFY returns early from the test, so the following tests start
    // in the folder they expect.
    ~CurrentFolder() { QDir::setCurrent(previous_); }
    // A copy would put the old folder back a second time, possibly after someone else had changed
    // it.
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    // A default member initialiser runs before the constructor's body, so this holds the folder
    // from before setCurrent. Assigned in the body after the change, it would restore the scratch
    // folder instead.
    QString previous_ = QDir::currentPath();
};

/// Collects what is written to std::cerr while it lives.
class CapturedStderr {
public:
    // rdbuf() with an argument installs the new buffer and returns the old one, so redirecting and
    // remembering happen in one step. What is written to the C stream stderr passes this by.
    // Nested captures have to end in reverse order, which scopes ensure.
    CapturedStderr() : previous_(std::cerr.rdbuf(text_.rdbuf())) {}
    // A destructor's body runs before the members go, so std::cerr has its own buffer back before
    // text_ is destroyed. Left out, the next write to std::cerr would go to freed memory.
    ~CapturedStderr() { std::cerr.rdbuf(previous_); }
    QString text() const { return QString::fromStdString(text_.str()); }

private:
    // Has to stay declared before previous_: members are initialised in declaration order, and the
    // initialiser of previous_ already uses this stream's buffer.
    std::ostringstream text_;
    std::streambuf* previous_;
};

/// The shown window, with the user's ways of finding and using its controls.
class Window {
public:
    /// With the fixed general seed of the reference sequence and scripted dialogs.
    Window() {
        // The plain pointer is taken before the move, because the unique_ptr is empty afterwards.
        // From then on `dialogs` is borrowed: treat it as dangling once `app` has been reset.
        auto scripted = std::make_unique<ScriptedDialogs>();
        dialogs = scripted.get();
        app = std::make_unique<Tessvane>(root, SEQUENCE_SEED, std::move(scripted));
        show();
    }

    /// As the program starts it: seeded from the system's entropy.
    struct FromEntropy {};
    // `dialogs` stays null here, as no scripted ones are handed over. A test that starts the
    // window this way must not read window.dialogs.
    explicit Window(FromEntropy) {
        app = std::make_unique<Tessvane>(root);
        show();
    }

    // Declared before `app`, and so destroyed after it: the application object is built on a
    // reference to this widget. Swapping the two members would leave `app` with a dead window
    // during its destruction.
    QWidget root;
    ScriptedDialogs* dialogs = nullptr;
    std::unique_ptr<Tessvane> app;

    // The first child of the given type with this accessible name wins. A miss ends the whole
    // program through qFatal instead of failing one test, so callers use the result unchecked, and
    // no return is needed after the loop. Asking for QWidget matches a control of whatever kind,
    // which is how data rows can name a slider or a menu alike.
    template <typename Control>
    Control* control(const QString& accessible_name) {
        for (Control* found : root.findChildren<Control*>()) {
            if (found->accessibleName() == accessible_name) {
                return found;
            }
        }
        qFatal("no control named %s", qPrintable(accessible_name));
    }

    PreviewCanvas* canvas() { return control<PreviewCanvas>(QStringLiteral("Preview")); }
    QWidget* strip() { return control<QWidget>(QStringLiteral("Palette")); }
    QLineEdit* seed_entry() { return control<QLineEdit>(QStringLiteral("Seed")); }
    QSlider* slider(const QString& label) { return control<QSlider>(label); }

    // Compares the text on the button, not its accessible name. The failure tests use the same
    // text again as the start of the expected warning, "Generate failed: ..." for instance.
    QPushButton* button(const QString& text) {
        for (QPushButton* found : root.findChildren<QPushButton*>()) {
            if (found->text() == text) {
                return found;
            }
        }
        qFatal("no button %s", qPrintable(text));
    }

    // Sent as mouse events instead of calling click() on the button, so the press takes the path
    // of a real one and a disabled button does not react.
    void click(const QString& button_text) {
        QTest::mouseClick(button(button_text), Qt::LeftButton);
    }

    /// Presses `keys` with the focus on `focus`, the window being the active one, as shortcuts
    /// need.
    void press_keys(QWidget* focus, const QKeySequence& keys) {
        // The wait matters: activation is up to the window system and comes later than this call.
        // Keys sent before it could pass the shortcuts by, and the test would fail now and then.
        root.activateWindow();
        if (!QTest::qWaitForWindowActive(&root)) {
            qFatal("the window was not activated");
        }
        // The focus widget decides which shortcuts and key bindings compete for the keys, so
        // several tests repeat the same keys from the seed entry, whose own editing keys overlap
        // with the window's.
        focus->setFocus();
        QTest::keySequence(focus, keys);
    }

    /// Drags `data` onto `target` and drops it there if the window accepts the drag; then lets the
    /// window finish what the drop started. Whether the drag was accepted.
    bool drop(const QMimeData& data, QWidget* target = nullptr,
              Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction) {
        // The top-level widget stands for a drop on no control in particular. Tests pass a control
        // to find out whether the strip, the preview or the seed entry treats the same data
        // differently.
        if (target == nullptr) {
            target = &root;
        }
        const QPoint point = target->rect().center();
        // The enter event has to come first, as in a real drag: Qt delivers the later drop to the
        // widget that accepted the enter, which may be a parent of `target`.
        QDragEnterEvent enter(point, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // A refused drag gets no drop event at all, so tests of such data have to call the step
        // behind the drop themselves.
        if (!enter.isAccepted()) {
            return false;
        }
        QDropEvent drop(point, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        settle();
        return true;
    }

    // Selects the old text and deletes it before typing, so the new seed replaces it instead of
    // being appended. Typed key by key, the entry emits textEdited as it does for a user, which
    // setText() would not. The window stores the text at once but draws nothing until an action
    // uses it; texts that are no seed, such as "abc", are welcome here.
    void type_seed(const QString& text) {
        QTest::keyClick(seed_entry(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(seed_entry(), Qt::Key_Backspace);
        QTest::keyClicks(seed_entry(), text);
    }

    // Each repetition is a press and a release of its own, so a slider passes through all the
    // values in between: 13 times Key_Right are 13 separate moves. The keys go straight to the
    // control, whichever widget has the focus.
    void press(QWidget* control, int key, int times = 1) {
        for (int i = 0; i < times; ++i) {
            QTest::keyClick(control, static_cast<Qt::Key>(key));
        }
    }

    /// The image the preview shows, pixel for pixel at one pixel per pixel.
    QImage shown_image() { return canvas()->shown().convertToFormat(QImage::Format_RGB32); }

    /// What the preview shows on the screen.
    QImage screen_image() {
        // Unlike shown_image(), this depends on the size of the canvas, the zoom and the position,
        // since it is a picture of the widget itself.
        return canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Converted because QImage compares formats too: the same pixels in another format would not
    // equal expected_strip's RGB32 image.
    QImage strip_image() { return strip()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    /// Lays the window out again, as after a resize.
    void settle() { QCoreApplication::sendPostedEvents(); }

private:
    // Both constructors call this last, after the application object has filled the root with its
    // controls. Waiting for the exposure means that the tests find a window with its real layout
    // and can grab its widgets.
    void show() {
        root.show();
        if (!QTest::qWaitForWindowExposed(&root)) {
            qFatal("the window was not shown");
        }
    }
};

// For square images only, since Image has one size for both directions. Hashes and file
// comparisons need this packed form of three bytes per pixel.
Image as_image(const QImage& shown) {
    const QImage rgb = shown.convertToFormat(QImage::Format_RGB888);
    Image image(static_cast<std::size_t>(rgb.width()));
    const std::size_t row_bytes = image.size * 3;
    for (int row = 0; row < rgb.height(); ++row) {
        // Row by row, because QImage pads its lines to a multiple of four bytes and Image does
        // not: at a width of 1023 a row holds 3069 bytes but occupies 3072. One copy of the whole
        // buffer would shift every row after the first at such widths.
        std::copy(rgb.constScanLine(row), rgb.constScanLine(row) + row_bytes,
                  image.rgb.begin() + static_cast<std::ptrdiff_t>(row * row_bytes));
    }
    return image;
}

/// The strip as it should look: block x / block_width for every x left of the last block, the
/// background beyond.
QImage expected_strip(int width, const Palette& palette, int block_width) {
    // The height of 50 is part of the expectation, as images of different sizes never compare
    // equal.
    QImage image(width, 50, QImage::Format_RGB32);
    for (int x = 0; x < width; ++x) {
        // Whole division makes the remainder fall to the background. With width 200, three colours
        // and blocks of 66, x = 197 gives block 2 and x = 198 gives block 3, which is past the
        // palette, so the last two columns are background.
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

// Works out the template's colours without touching the window, with a generator of its own so
// that the window's is not advanced. Starting it from 0 relies on the palette following from name,
// count and seed alone. Colours chosen by the user are not looked at, so this fits only settings
// that still have the template's.
Palette palette_for(const PatternSettings& settings) {
    const SettingValues values = read_settings(settings);
    GeneralGenerator generator(0);
    return generate_palette(values.template_name, values.color_count,
                            static_cast<std::uint32_t>(values.seed), generator);
}

// Lets a data row name a member by text. An unknown name makes at() throw, so a misspelt row fails
// instead of quietly checking something else.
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

// Counts entries of every kind directly in the folder, subfolders and pipes included, without
// descending. A folder that does not exist makes the iterator throw.
std::size_t file_count(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                  std::filesystem::directory_iterator()));
}

// The stream is a temporary: it is flushed and closed at the end of this statement, so the next
// line can already read the complete file. Binary mode keeps the bytes as given.
void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Goes by way of the path's bytes, because decodeName reads them in the encoding used for file
// names; a name outside ASCII then arrives in the URL intact.
QUrl url_of(const std::filesystem::path& path) {
    return QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path.string())));
}

/// `names` as URLs: a web address as it is, anything else as a file in `folder`.
QList<QUrl> urls_in(const std::filesystem::path& folder, const QStringList& names) {
    // The path operator has two useful effects here: "." names the folder itself, and an absolute
    // name replaces the folder altogether.
    QList<QUrl> urls;
    for (const QString& name : names) {
        urls.push_back(name.startsWith(QStringLiteral("https:"))
                           ? QUrl(name)
                           : url_of(folder / name.toStdString()));
    }
    return urls;
}

/// Drag data carrying the files at `paths`.
std::unique_ptr<QMimeData> files_data(const std::vector<std::filesystem::path>& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const std::filesystem::path& path : paths) {
        urls.push_back(url_of(path));
    }
    // Without paths the data keeps no URL format at all, which is a different case for the window
    // than an empty list of URLs.
    if (!urls.isEmpty()) {
        data->setUrls(urls);
    }
    return data;
}

/// The settings in their preset text: equal for settings that read the same.
QString as_preset(const PatternSettings& settings) {
    return QString::fromStdString(preset_text(read_settings(settings)));
}

// Opaque like the pixels of an RGB32 image, so the result compares equal to what pixelColor()
// returns.
QColor q_color(Color color) { return QColor(color.red, color.green, color.blue); }

/// The pixels of `image` that show `color`, as a mask.
std::vector<bool> pixels_of(const QImage& image, const QColor& color) {
    // Row by row, one entry per pixel, so masks of images of the same size can be compared index
    // by index. The recolouring test takes them before a change of colour and compares them with
    // masks of the new colour afterwards, which shows that each pixel kept its band.
    std::vector<bool> mask;
    mask.reserve(static_cast<std::size_t>(image.width()) *
                 static_cast<std::size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            mask.push_back(image.pixelColor(x, y) == color);
        }
    }
    return mask;
}

/// The entries of the right-click menu of `widget`, without the keys shown beside them.
QAction* menu_entry(QWidget* widget, const QString& text) {
    // Looks only at the text before the first tab, so "A" finds an entry written as "A", tab,
    // keys. The menu need not be open: callers trigger the action itself or read its check mark. A
    // miss ends the program, as with Window::control.
    for (QAction* action : widget->actions()) {
        if (action->text().section(QLatin1Char('\t'), 0, 0) == text) {
            return action;
        }
    }
    qFatal("no menu entry %s", qPrintable(text));
}

// The common content of the preset files in these tests. The optional members stay as
// SettingValues leaves them; the test of saved cells adds a cell count and a minimum feature on
// top.
SettingValues woodland_4242() {
    SettingValues values;
    values.template_name = "Woodland";
    values.seed = 4242;
    values.layers = 2;
    values.scale = 8.5;
    values.angular_strength = 0.35;
    values.color_count = 3;
    return values;
}

}  // namespace

// Qt Test runs the slots in the order declared here. A slot whose name ends in _data fills the
// table of rows first, and its partner then runs once per row. Each test builds its own Window, so
// what can carry over is process-wide: the clipboard, the tooltip, the current folder and the
// files of hostile_folder.
class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void start_up_shows_a_pattern_and_a_seed();
    void actions_follow_the_reference_sequence();
    void strip_blocks_have_whole_widths_data();
    void strip_blocks_have_whole_widths();
    void a_smaller_window_clips_the_preview_around_its_middle();
    void a_small_window_keeps_a_usable_palette_strip();
    void no_signal_reaches_the_application_once_it_is_gone();
    void moving_a_control_only_stores_its_value_data();
    void moving_a_control_only_stores_its_value();
    void failed_actions_change_nothing_and_are_reported_data();
    void failed_actions_change_nothing_and_are_reported();
    void cancelling_a_dialog_writes_nothing_data();
    void cancelling_a_dialog_writes_nothing();
    void saving_then_loading_restores_every_setting();
    void load_preset_opens_an_exported_image_as_a_drop_does();
    void loading_shows_values_without_correcting_them();
    void export_writes_2048_indexed_in_the_strip_colours();
    void export_to_svg_or_pdf_traces_the_same_pattern_data();
    void export_to_svg_or_pdf_traces_the_same_pattern();
    void failed_writes_leave_the_old_file_data();
    void failed_writes_leave_the_old_file();
    void a_million_character_template_renders_as_any_other_name();
    void shortcuts_do_what_their_button_does_data();
    void shortcuts_do_what_their_button_does();
    void copy_puts_the_preview_on_the_clipboard_data();
    void copy_puts_the_preview_on_the_clipboard();
    void a_copied_preview_stays_as_copied_through_the_next_patterns();
    void quit_closes_the_window();
    void a_strip_click_recolours_the_shown_bands_without_a_render();
    void the_strip_menu_resets_and_copies_the_colours();
    void a_photo_gives_the_colours_and_shares_data();
    void a_photo_gives_the_colours_and_shares();
    void a_photo_is_taken_only_on_the_strip();
    void hostile_files_are_refused_and_change_nothing_data();
    void hostile_files_are_refused_and_change_nothing();
    void fit_to_window_scales_only_what_is_shown_data();
    void fit_to_window_scales_only_what_is_shown();
    void files_can_be_dragged_in_data();
    void files_can_be_dragged_in();
    void dropping_a_preset_or_an_exported_image_loads_it_data();
    void dropping_a_preset_or_an_exported_image_loads_it();
    void refused_drops_change_nothing_and_are_reported_data();
    void refused_drops_change_nothing_and_are_reported();
    void dialogs_open_in_the_last_folder_of_their_kind();
    void save_dialogs_suggest_a_safe_name_data();
    void save_dialogs_suggest_a_safe_name();
    void undo_and_redo_restore_every_step_pixel_for_pixel();
    void an_export_shows_the_preview_and_a_cancelled_one_leaves_nothing();
    void an_export_of_the_preview_takes_its_settings_and_a_new_drawing_the_controls();
    void the_tiled_preview_repeats_and_seamless_joins();
    void zoom_and_pan_reach_every_row_and_column();
    void a_photo_scores_the_shown_pattern_and_a_better_seed_can_be_taken_back();
    void a_seed_taken_from_the_search_shows_the_pattern_scored_data();
    void a_seed_taken_from_the_search_shows_the_pattern_scored();
    void a_fitted_pattern_is_taken_as_one_step_and_a_cancelled_fit_keeps_its_best();
    void digital_cuts_the_shown_pattern_into_cells_as_one_step_data();
    void digital_cuts_the_shown_pattern_into_cells_as_one_step();
    void a_presets_cells_and_minimum_feature_are_saved_again();
    void save_swatches_writes_the_strip_colours_data();
    void save_swatches_writes_the_strip_colours();
    void a_swatch_file_gives_the_colours_in_equal_shares_data();
    void a_swatch_file_gives_the_colours_in_equal_shares();
    void export_writes_a_plate_a_colour_with_its_trap_data();
    void export_writes_a_plate_a_colour_with_its_trap();
    void a_cancel_at_any_point_of_an_export_leaves_no_file();
    void the_export_dialog_offers_separations_and_the_smallest_patch();
    void a_file_draws_its_own_pixels_again_data();
    void a_file_draws_its_own_pixels_again();
    void each_settings_change_is_a_step_and_one_sliders_moves_join();
    void tiles_toggled_twice_return_to_the_view_before();
    void export_remembers_its_choices_and_keeps_the_previews_tiling();
    void dialogs_fit_the_screen_and_scroll_what_does_not_data();
    void dialogs_fit_the_screen_and_scroll_what_does_not();
    void bands_that_read_as_one_colour_are_named_under_the_strip();
    void the_score_dialog_sets_the_width_and_takes_the_photos_colours();
    void a_file_drawn_on_a_huge_grid_is_previewed_at_the_previews_size();
    void an_export_tells_its_progress_through_every_stage_data();
    void an_export_tells_its_progress_through_every_stage();
};

// With entropy the seed differs on each run, so the checks use its range and the fixed sizes. The
// strip can still be compared exactly, because the expected palette is worked out from the
// settings the window reports.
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
    // A fresh window has two colours, and 800 / 2 = 400 is the block width whatever width the
    // strip has now. A wider strip than 800 ends in background, a narrower one cuts the second
    // block.
    QCOMPARE(window.strip_image(), expected_strip(window.strip()->width(), palette, 400));
}

// Replays a recorded session from SEQUENCE_SEED: the start, a Generate with other settings, the
// same Generate again, a new random seed. The steps cannot be reordered or left out, as each
// pattern depends on the generator's state left by those before it.
void WindowTest::actions_follow_the_reference_sequence() {
    const nlohmann::json sequence = load_json("sequence.json");
    const auto& steps = sequence.at("steps");
    const auto expect_step = [&](Window& window, std::size_t step, int block_width) {
        const auto& expected = steps.at(step);
        // Compares hashes, since the recorded file holds no pixels; a difference of a single byte
        // fails without telling where it is.
        QCOMPARE(QString::fromStdString(rgb_sha256(as_image(window.shown_image()))),
                 QString::fromStdString(expected.at("rgb_sha256").get<std::string>()));
        QCOMPARE(window.strip_image(),
                 expected_strip(window.strip()->width(), palette_from_json(expected.at("palette")),
                                block_width));
    };

    Window window;
    QCOMPARE(window.seed_entry()->text(), QStringLiteral("5839"));
    expect_step(window, 0, 400);
    // QCOMPARE inside the lambda only returns from the lambda. Without this check the test would
    // go on through the later steps, which depend on this one, and bury the first failure under
    // others.
    if (QTest::currentTestFailed()) {
        return;
    }

    // At 200 pixels three colours give blocks of 66 and two columns of background. The width has
    // to be in force before the Generate below, which is what lays out the blocks.
    window.strip()->setFixedWidth(200);
    window.settle();
    window.type_seed(QStringLiteral("12"));
    window.press(window.control<QComboBox>(QStringLiteral("Terrain Template")), Qt::Key_Down);
    QSlider* color_count = window.slider(QStringLiteral("Color Count (2\u20134)"));
    // Six page steps up from two colours end at a value that reads as three, which is where the
    // expected block width of 66 comes from.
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
    // The exact number holds only if the steps before made the same draws from the general
    // generator as the recorded session, so an additional or a dropped draw shows up here.
    QCOMPARE(window.seed_entry()->text(), QStringLiteral("6139"));
    expect_step(window, 3, 66);
    QVERIFY(window.dialogs->warnings.isEmpty());
}

// One width per colour count, none of them divisible: 301 = 2 * 150 + 1, 200 = 3 * 66 + 2 and 203
// = 4 * 50 + 3.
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
    // Going to the end first gives each row the same starting point: Home then reaches two
    // colours, one page down from four reads as three, and End stays at four.
    window.press(color_count, Qt::Key_End);
    window.press(color_count, color_count_key);
    window.strip()->setFixedWidth(strip_width);
    // The resize has to have reached the strip before Generate lays out the blocks; otherwise they
    // would be sized for the old width.
    window.settle();
    window.click(QStringLiteral("Generate"));

    const Palette palette = palette_for(window.app->settings());
    // Checks the row itself: the blocks and the leftover have to add up to the strip's width, so a
    // mistyped number fails here and not in the image comparison.
    QCOMPARE(block_width * static_cast<int>(palette.size()) + background_width, strip_width);
    QCOMPARE(window.strip_image(), expected_strip(strip_width, palette, block_width));

    // A resize repaints the same blocks; only Generate lays them out again.
    window.strip()->setFixedWidth(strip_width + 100);
    window.settle();
    QCOMPARE(window.strip_image(), expected_strip(strip_width + 100, palette, block_width));
}

void WindowTest::a_small_window_keeps_a_usable_palette_strip() {
    Window window;
    window.press(window.slider(QStringLiteral("Color Count (2\u20134)")), Qt::Key_End);
    window.root.resize(1000, 650);
    // The strip's share of a 1000-pixel window is known only after the layout has run, and
    // Generate must follow it, because the blocks keep the width they had when they were laid out.
    window.settle();
    window.click(QStringLiteral("Generate"));
    const int width = window.strip()->width();
    QVERIFY2(width >= 200, qPrintable(QString::number(width)));
    // Confirms that the window really is too small for the whole preview, so the strip has kept
    // its 200 pixels at the preview's expense.
    QVERIFY(window.canvas()->width() < 1024);
    const Palette palette = palette_for(window.app->settings());
    QCOMPARE(palette.size(), std::size_t{4});
    // Whole division again: up to three columns may be left over for the background at the right
    // end.
    QCOMPARE(window.strip_image(), expected_strip(width, palette, width / 4));
}

void WindowTest::no_signal_reaches_the_application_once_it_is_gone() {
    Window window;
    // Destroys the application object while its widgets live on in the root, the opposite of the
    // usual end, where the program just stops.
    window.app.reset();
    // The widgets outlive the application object; none of them may still call into it. (A
    // disconnect of all receivers says whether there was any.)
    const auto connected = [](QObject* sender, const QMetaMethod& signal) {
        // A null receiver and an empty method stand for all of them, so the question removes
        // whatever it finds. Each signal of a widget can therefore be asked about once; a second
        // call would say no even if the first said yes.
        return QObject::disconnect(sender, signal, nullptr, QMetaMethod());
    };
    for (QPushButton* button : window.root.findChildren<QPushButton*>()) {
        QVERIFY2(!connected(button, QMetaMethod::fromSignal(&QPushButton::clicked)),
                 qPrintable(button->text()));
    }
    for (QSlider* slider : window.root.findChildren<QSlider*>()) {
        QVERIFY2(!connected(slider, QMetaMethod::fromSignal(&QSlider::valueChanged)),
                 qPrintable(slider->accessibleName()));
    }
    for (QLineEdit* entry : window.root.findChildren<QLineEdit*>()) {
        QVERIFY(!connected(entry, QMetaMethod::fromSignal(&QLineEdit::textEdited)));
    }
    for (QComboBox* menu : window.root.findChildren<QComboBox*>()) {
        QVERIFY(!connected(menu, QMetaMethod::fromSignal(&QComboBox::activated)));
    }
    const QList<QShortcut*> shortcuts = window.root.findChildren<QShortcut*>();
    // With an empty list the loop below would pass without having looked at a single shortcut.
    QVERIFY(!shortcuts.isEmpty());
    for (QShortcut* shortcut : shortcuts) {
        QVERIFY(!connected(shortcut, QMetaMethod::fromSignal(&QShortcut::activated)));
    }
    // So using them now does nothing.
    window.click(QStringLiteral("Generate"));
    // The two uses would crash or change something if a connection to the destroyed object were
    // left; reaching the end of the test is the result.
    window.press(window.slider(QStringLiteral("Layers")), Qt::Key_End);
}

void WindowTest::a_smaller_window_clips_the_preview_around_its_middle() {
    Window window;
    window.root.resize(900, 600);
    window.settle();
    QCOMPARE(window.root.size(), QSize(900, 600));

    const QSize visible = window.canvas()->size();
    // Needed for the arithmetic below: with a view wider than the image, 512 - width / 2 would be
    // negative and the copy would begin outside it. A view 600 pixels wide shows the columns from
    // 212 to 811.
    QVERIFY(visible.width() < 1024 && visible.height() < 1024);
    // The image's middle pixel lands on the label's middle pixel.
    const QImage middle = window.shown_image().copy(
        512 - visible.width() / 2, 512 - visible.height() / 2, visible.width(), visible.height());
    QCOMPARE(window.screen_image(), middle);
}

// The stored value is compared as text, letter for letter, so "4.0" and "4" are different results.
// The last row moves by a page and not to an end, which checks a value inside the range.
void WindowTest::moving_a_control_only_stores_its_value_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("tip");  // a slider's tooltip: its value as it is read

    QTest::newRow("template") << "Terrain Template" << int(Qt::Key_Down) << "template"
                              << "Woodland"
                              << "";
    QTest::newRow("colour count") << "Color Count (2\u20134)" << int(Qt::Key_End) << "color_count"
                                  << "4.0"
                                  << "Color Count: 4";
    QTest::newRow("layers") << "Layers" << int(Qt::Key_Home) << "layers"
                            << "1.0"
                            << "Layers: 1";
    QTest::newRow("region scale") << "Region Scale" << int(Qt::Key_End) << "scale"
                                  << "12.0"
                                  << "Region Scale: 12.00";
    QTest::newRow("angular breakup") << "Angular Breakup" << int(Qt::Key_End) << "angular_strength"
                                     << "0.5"
                                     << "Angular Breakup: 0.50";
    QTest::newRow("angular breakup, a step")
        << "Angular Breakup" << int(Qt::Key_PageDown) << "angular_strength"
        << "0.15"
        << "Angular Breakup: 0.15";
}

void WindowTest::moving_a_control_only_stores_its_value() {
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(QString, setting);
    QFETCH(QString, stored);
    QFETCH(QString, tip);

    Window window;
    // Taken before the key press: until Generate is pressed, both pictures have to stay exactly as
    // they were.
    const QImage preview = window.shown_image();
    const QImage strip = window.strip_image();
    window.press(window.control<QWidget>(control), key);

    // The leading :: is needed, because the fetched column `setting` hides the function of the
    // same name.
    QCOMPARE(QString::fromStdString(::setting(window.app->settings(), setting)), stored);
    QCOMPARE(window.shown_image(), preview);
    QCOMPARE(window.strip_image(), strip);
    if (!tip.isEmpty()) {
        QCOMPARE(window.slider(control)->toolTip(), tip);
    }
}

// `asks` tells whether the dialog opens before the failure. A seed that cannot be used is found
// first, so no file is asked for; an unknown format or a missing folder is known only from the
// answer. The warning has to begin with `message` and contain `mentions` somewhere; an empty
// `mentions` matches any warning.
void WindowTest::failed_actions_change_nothing_and_are_reported_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("seed");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QByteArray>("preset");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("mentions");

    const QString out_of_range = QStringLiteral("seed must be between 0 and 4294967295, got ");
    // Complete and valid JSON except that color_count is left out, so reading it fails on the
    // settings and not on the syntax.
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
        // Written before the files are counted, so that the count at the end can demand exactly
        // the same number.
        write_text(folder / "preset.json", preset.toStdString());
    }
    const std::size_t files_before = file_count(folder.path());
    Window window;
    // Rows without an answer get the folder itself here; it is not used, since those rows expect
    // no question.
    window.dialogs->answer = folder.path() / answer.toStdString();
    window.type_seed(seed);
    // Read after the typing, because a typed seed is stored at once even when it is no number.
    // Read earlier, the settings would differ at the end although the action had changed nothing.
    const PatternSettings settings = window.app->settings();
    const QImage preview = window.shown_image();
    const QImage strip = window.strip_image();

    // Begins after the window has been built, so that the captured text is what the click alone
    // wrote.
    const CapturedStderr captured;
    window.click(button);

    QCOMPARE(window.dialogs->warnings.size(), 1);
    const QString warning = window.dialogs->warnings.front();
    QVERIFY2(warning.startsWith(message) && warning.contains(mentions), qPrintable(warning));
    // The user and the terminal get the same sentence: the program's name goes in front and a
    // single newline behind, with nothing else on std::cerr.
    QCOMPARE(captured.text(), QStringLiteral("tessvane: ") + warning + QStringLiteral("\n"));
    QCOMPARE(window.dialogs->questions.size(), asks ? 1u : 0u);
    QVERIFY(window.app->settings() == settings);
    QCOMPARE(window.shown_image(), preview);
    QCOMPARE(window.strip_image(), strip);
    // A failed export or save must not leave a part of a file or a temporary one behind either.
    QCOMPARE(file_count(folder.path()), files_before);
}

void WindowTest::cancelling_a_dialog_writes_nothing_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("option");

    QTest::newRow("save preset") << "Save Preset"
                                 << "save"
                                 << "json";
    QTest::newRow("load preset")
        << "Load Preset"
        << "open"
        << "Presets and Tessvane images (*.json *.png *.svg);;All files (*)";
    QTest::newRow("export") << "Export 2048 PNG"
                            << "save"
                            << "png";
}

// Nothing is prepared as an answer, which the scripted dialogs treat as a cancel.
void WindowTest::cancelling_a_dialog_writes_nothing() {
    QFETCH(QString, button);
    QFETCH(QString, kind);
    QFETCH(QString, option);

    const TemporaryFolder folder;
    const QString previous_folder = QDir::currentPath();
    // With the empty scratch folder as the current one, a file written under a relative name would
    // be caught by the count below.
    QDir::setCurrent(QString::fromStdString(folder.path().string()));
    Window window;
    const PatternSettings settings = window.app->settings();
    const QImage preview = window.shown_image();
    window.click(button);
    // Put back before the checks, as a failing one returns from the test and would leave the later
    // tests in a deleted folder.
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
    // The key counts are arbitrary; what matters is that the seed, the menu and all four sliders
    // are moved, so a value that is not saved or not restored makes a difference.
    window.press(window.control<QComboBox>(QStringLiteral("Terrain Template")), Qt::Key_Down, 2);
    window.press(window.slider(QStringLiteral("Color Count (2\u20134)")), Qt::Key_PageUp, 7);
    window.press(window.slider(QStringLiteral("Layers")), Qt::Key_Right, 13);
    window.press(window.slider(QStringLiteral("Region Scale")), Qt::Key_Right, 37);
    window.press(window.slider(QStringLiteral("Angular Breakup")), Qt::Key_Left, 3);
    // Taken before the save, as the text that the file has to match byte for byte and that the
    // settings have to give again after loading.
    const std::string saved = preset_text(read_settings(window.app->settings()));
    window.dialogs->answer = folder / "saved.json";
    window.click(QStringLiteral("Save Preset"));
    QCOMPARE(QString::fromStdString(read_file(folder / "saved.json")),
             QString::fromStdString(saved));

    // Moves the seed, the template and three of the sliders away from what was saved, so that the
    // load has to bring them back. The scripted answer is still saved.json, which the load then
    // opens.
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
    // Calculated from the loaded settings, so this also checks that loading draws the strip and
    // lays its blocks out for the current width, without a Generate.
    const Palette palette = palette_for(loaded);
    QCOMPARE(window.strip_image(),
             expected_strip(window.strip()->width(), palette,
                            window.strip()->width() / static_cast<int>(palette.size())));
}

void WindowTest::load_preset_opens_an_exported_image_as_a_drop_does() {
    const TemporaryFolder folder;
    Window window;
    window.type_seed(QStringLiteral("4242"));
    window.dialogs->answer = folder / "pattern.png";
    window.click(QStringLiteral("Export 2048 PNG"));
    const PatternSettings exported = window.app->settings();
    // Named as a preset, the image is still read as one: by content, not by name.
    std::filesystem::rename(folder / "pattern.png", folder / "pattern.json");

    window.click(QStringLiteral("Randomize Seed"));
    // If the new seed left the settings equal, a load that did nothing would pass the comparison
    // below.
    QVERIFY(window.app->settings() != exported);
    window.dialogs->answer = folder / "pattern.json";
    window.click(QStringLiteral("Load Preset"));
    QVERIFY2(window.dialogs->warnings.isEmpty(), qPrintable(window.dialogs->warnings.join("\n")));
    // With the weights the export drew its layers with, which draw its pattern again.
    PatternSettings loaded = window.app->settings();
    QCOMPARE(loaded.layer_weights.size(), std::size_t{3});
    // The comparison of settings covers the weights too, and the window had none before the
    // export, so they are removed from this copy first.
    loaded.layer_weights.clear();
    QVERIFY(loaded == exported);
    QCOMPARE(window.seed_entry()->text(), QStringLiteral("4242"));
}

// The values are chosen to be out of the ordinary: an unlisted template, a seed written as a
// string, a fractional layer count and a scale beyond the slider.
void WindowTest::loading_shows_values_without_correcting_them() {
    const TemporaryFolder folder;
    write_text(folder / "odd.json",
               R"({"color_count": 3, "template": "Marsh", "seed": "12", "layers": 2.7,)"
               R"( "scale": 20, "angular_strength": 0.25})");
    Window window;
    window.dialogs->answer = folder / "odd.json";
    window.click(QStringLiteral("Load Preset"));
    QVERIFY(window.dialogs->warnings.isEmpty());

    // The six texts stand in the order of the members: template, seed, layers, scale, angular
    // strength, colour count. The numbers keep the form the file gave them, "20" and not "20.0";
    // the empty braces are the optional members.
    const PatternSettings odd{"Marsh", "12", "2.7", "20", "0.25", "3", {}, {}, {}, {}, {}, {}, {}};
    QVERIFY(window.app->settings() == odd);
    const auto* menu = window.control<QComboBox>(QStringLiteral("Terrain Template"));
    // No entry of the menu can be selected for a name it does not list, so the name is shown as
    // the placeholder instead.
    QCOMPARE(menu->currentIndex(), -1);
    QCOMPARE(menu->placeholderText(), QStringLiteral("Marsh"));
    QCOMPARE(window.seed_entry()->text(), QStringLiteral("12"));
    QSlider* scale = window.slider(QStringLiteral("Region Scale"));
    // The slider ends at 12, so 20 can only be shown as its right end, while the stored value
    // remains 20.
    QCOMPARE(scale->value(), scale->maximum());
    QSlider* layers = window.slider(QStringLiteral("Layers"));
    // The slider counts in whole steps of its own, so the position is checked as a fraction of its
    // range: layers run from 1 to 5, and 2.7 lies (2.7 - 1) / 4 = 0.425 of the way along.
    QCOMPARE(double(layers->value() - layers->minimum()) / (layers->maximum() - layers->minimum()),
             (2.7 - 1) / 4);

    // Moving another control leaves the loaded values as they are.
    window.press(window.slider(QStringLiteral("Angular Breakup")), Qt::Key_Home);
    QCOMPARE(QString::fromStdString(window.app->settings().scale), QStringLiteral("20"));
    QCOMPARE(QString::fromStdString(window.app->settings().layers), QStringLiteral("2.7"));
}

void WindowTest::export_writes_2048_indexed_in_the_strip_colours() {
    const TemporaryFolder folder;
    Window window;
    // Four colours are the most the slider allows, and the case where an indexed image needs two
    // bits per pixel.
    window.press(window.slider(QStringLiteral("Color Count (2\u20134)")), Qt::Key_End);
    window.click(QStringLiteral("Generate"));
    const QImage preview = window.shown_image();
    const QImage strip = window.strip_image();
    window.dialogs->answer = folder / "pattern.png";
    window.click(QStringLiteral("Export 2048 PNG"));
    QVERIFY(window.dialogs->warnings.isEmpty());

    // PNG header: IHDR width, height, bit depth 2 for the four colours, colour type 3 (indexed).
    const std::string png = read_file(folder / "pattern.png");
    // A PNG starts with 8 bytes of signature, then the length and the type of the first chunk, 4
    // bytes each, so the header's fields begin at byte 16. 0x00000800 is 2048, once for each
    // direction.
    QCOMPARE(QByteArray::fromStdString(png.substr(16, 10)).toHex(),
             QByteArray("00000800000008000203"));

    std::set<QRgb> strip_colours;
    for (int x = 0; x < strip.width(); ++x) {
        // One row through the middle of the 50-pixel strip is enough, as its blocks have one
        // colour from top to bottom.
        strip_colours.insert(strip.pixel(x, 25));
    }
    // Four equal blocks can leave up to three background columns at the right, and that colour is
    // not one of the pattern's.
    strip_colours.erase(BACKGROUND.rgb());
    QCOMPARE(strip_colours.size(), 4u);
    const Image exported = load_png(folder / "pattern.png");
    std::set<QRgb> exported_colours;
    for (std::size_t i = 0; i < exported.rgb.size(); i += 3) {
        exported_colours.insert(qRgb(exported.rgb[i], exported.rgb[i + 1], exported.rgb[i + 2]));
    }
    // std::includes needs both ranges sorted, which std::set provides. Inclusion and not equality,
    // because a band may be so rare that the export shows none of it; the next check rules out an
    // image of one colour.
    QVERIFY(std::includes(strip_colours.begin(), strip_colours.end(), exported_colours.begin(),
                          exported_colours.end()));
    QVERIFY(exported_colours.size() >= 2);
    // The image records the settings it was rendered from, in the preset text form, followed by
    // the weights of its drawing.
    const QImage stored(QString::fromStdString((folder / "pattern.png").string()));
    const QString preset = as_preset(window.app->settings());
    const QString carried = stored.text(QString::fromUtf8(PRESET_KEY.data(), PRESET_KEY.size()));
    // The preset text ends in a newline and a closing brace; chopped(2) removes both, since the
    // file goes on with a comma and the weights at that point.
    QVERIFY2(carried.startsWith(preset.chopped(2) + QStringLiteral(",\n    \"layer_weights\": [")),
             qPrintable(carried));

    QCOMPARE(window.shown_image(), preview);
    QCOMPARE(window.strip_image(), strip);
}

void WindowTest::export_to_svg_or_pdf_traces_the_same_pattern_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("rasteriser");
    QTest::newRow("svg") << "pattern.svg" << static_cast<int>(Rasteriser::rsvg);
    // The format is chosen by the extension without regard to case, which the capital letters
    // check along the way.
    QTest::newRow("pdf, upper-case extension")
        << "pattern.PDF" << static_cast<int>(Rasteriser::pdftoppm);
}

void WindowTest::export_to_svg_or_pdf_traces_the_same_pattern() {
    QFETCH(QString, file);
    QFETCH(int, rasteriser);
    const TemporaryFolder folder;
    Window window;
    window.press(window.slider(QStringLiteral("Color Count (2\u20134)")), Qt::Key_End);
    window.click(QStringLiteral("Generate"));
    // Two exports in a row with the same settings render the same pattern.
    window.dialogs->answer = folder / "pattern.png";
    window.click(QStringLiteral("Export 2048 PNG"));
    window.dialogs->answer = folder / file.toStdString();
    window.click(QStringLiteral("Export 2048 PNG"));
    QVERIFY2(window.dialogs->warnings.isEmpty(), qPrintable(window.dialogs->warnings.join('\n')));

    const Image png = load_png(folder / "pattern.png");
    // Drawn at the PNG's own size, so that each pixel of one image has its counterpart in the
    // other.
    const QImage raster =
        rasterised(folder / file.toStdString(), png.size, static_cast<Rasteriser>(rasteriser));
    QCOMPARE(raster.width(), 2048);
    const Palette palette = palette_for(window.app->settings());
    std::size_t matching = 0;
    for (std::size_t r = 0; r < png.size; ++r) {
        for (std::size_t c = 0; c < png.size; ++c) {
            // The rasteriser blends neighbouring colours along an outline. Each of its pixels is
            // first taken to the closest palette colour, and only then compared with the exact one
            // of the PNG.
            matching +=
                nearest_color(palette, raster.pixel(static_cast<int>(c), static_cast<int>(r))) ==
                png.pixel(r, c);
        }
    }
    // Traced outlines may differ from the pixel grid along the edges of the bands. One percent is
    // allowed for that: of 4,194,304 pixels at least 4,152,360 have to agree.
    QVERIFY2(matching >= png.size * png.size * 99 / 100, qPrintable(QString::number(matching)));
    if (file.endsWith(QStringLiteral(".svg"))) {
        QCOMPARE(as_preset(load_settings_file(folder / file.toStdString()).settings),
                 as_preset(window.app->settings()));
    }
}

void WindowTest::failed_writes_leave_the_old_file_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("answer");           // in the scratch folder, unless absolute
    QTest::addColumn<quint64>("file_size_limit");  // 0 for none
    QTest::addColumn<QString>("reason");

    QTest::newRow("export, no folder")
        << "Export 2048 PNG"
        << "missing/pattern.png" << quint64(0) << "No such file or directory";
    // The limit lies below the size of the image, so the write begins well and fails partway, with
    // old.png already in place as the file to be kept.
    QTest::newRow("export, disk fills midway") << "Export 2048 PNG"
                                               << "old.png" << quint64(4096) << "File too large";
    QTest::newRow("save, no folder")
        << "Save Preset"
        << "missing/preset.json" << quint64(0) << "No such file or directory";
    // A preset is much shorter than an image, so its limit has to be much lower to stop it midway.
    QTest::newRow("save, disk fills midway") << "Save Preset"
                                             << "old.json" << quint64(64) << "File too large";
    // Opening a pipe for writing normally blocks until someone reads from it, so a window that
    // simply tried would hang here; the pipe has to be recognised beforehand.
    QTest::newRow("save, named pipe") << "Save Preset"
                                      << "pipe" << quint64(0) << "it is a named pipe, not a file";
    // This Linux device can be opened like a file but fails each write with "No space left on
    // device", which makes it a full disk on demand.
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
        // The bytes repeat every 251 positions, which does not fit into block sizes such as 4096,
        // so a block that was moved, repeated or cut off would change the contents noticeably.
        old_bytes[i] = static_cast<char>(i % 251);
    }
    write_text(folder / "old.png", old_bytes);
    write_text(folder / "old.json", old_bytes);
    QCOMPARE(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    // Covers the whole folder, so the comparison at the end finds a changed old file as well as a
    // leftover temporary one.
    const auto before = folder_contents(folder.path());
    // An absolute answer such as /dev/full replaces the folder in this expression, while a
    // relative one is put inside it.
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
        // The optional lets rows with a limit of 0 go without one, and the braces end the limit
        // right after the click, before the checks go on to use files themselves.
        std::optional<FileSizeLimit> limit;
        if (file_size_limit > 0) {
            limit.emplace(file_size_limit);
        }
        window.click(button);
    }

    QCOMPARE(window.dialogs->warnings.size(), 1);
    const QString warning = window.dialogs->warnings.front();
    // The whole sentence is compared: the button's text, the path as it was answered, and the
    // system's own reason.
    QCOMPARE(warning, button + QStringLiteral(" failed: cannot write '") +
                          QString::fromStdString(target.string()) + QStringLiteral("': ") + reason);
    QCOMPARE(captured.text(), QStringLiteral("tessvane: ") + warning + QStringLiteral("\n"));
    QVERIFY(folder_contents(folder.path()) == before);
    // symlink_status does not follow links, so the device must still be there itself and not a
    // file or a link that took its place.
    QVERIFY(std::filesystem::is_character_file(std::filesystem::symlink_status("/dev/full")));
    QCOMPARE(window.shown_image(), preview);
}

void WindowTest::a_million_character_template_renders_as_any_other_name() {
    SettingValues values = million_character_template();
    // Kept before the next assignment replaces it, for the check that the window stores the full
    // name however little of it the menu shows.
    const std::string name = values.template_name;
    const TemporaryFolder folder;
    write_text(folder / "long.json", preset_text(values));
    values.template_name = "Tundra";
    write_text(folder / "short.json", preset_text(values));

    // Both windows start from the same general seed and take the same two steps, so the template's
    // name is the one thing that can make their pictures differ.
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
    // U+2026 is the ellipsis. Without it, the rest has to be a true beginning of the name, and the
    // size check rules out an ellipsis standing alone.
    QVERIFY2(shown.size() > 1 && shown.endsWith(QChar(0x2026)) &&
                 QString::fromStdString(name).startsWith(shown.chopped(1)),
             qPrintable(shown));
    // The size of a fresh window, as the start-up test has it: a long name must not push the
    // layout wider.
    QCOMPARE(long_name.root.size(), QSize(1500, 900));
    QCOMPARE(long_name.shown_image(), short_name.shown_image());
    QCOMPARE(long_name.strip_image(), short_name.strip_image());
}

void WindowTest::shortcuts_do_what_their_button_does_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("focus");   // the control that holds the focus
    QTest::addColumn<QString>("seed");    // typed first; some make the action fail
    QTest::addColumn<QString>("answer");  // the dialogs' answer in the scratch folder

    const QKeySequence f5(Qt::Key_F5);
    const QKeySequence ctrl_return(Qt::CTRL | Qt::Key_Return);
    QTest::newRow("generate, F5") << "Generate" << f5 << "Seed"
                                  << "77"
                                  << "";
    QTest::newRow("generate, Ctrl+Return in the seed entry") << "Generate" << ctrl_return << "Seed"
                                                             << "77"
                                                             << "";
    QTest::newRow("generate, Ctrl+Return on the menu")
        << "Generate" << ctrl_return << "Terrain Template"
        << "77"
        << "";
    // A failing row is as useful as a working one: both windows must then report the same warning
    // and the same line on std::cerr.
    QTest::newRow("generate, failing") << "Generate" << f5 << "Seed"
                                       << "abc"
                                       << "";
    QTest::newRow("randomize seed")
        << "Randomize Seed" << QKeySequence(Qt::CTRL | Qt::Key_R) << "Layers"
        << "77"
        << "";
    // Every shortcut works with the focus in the seed entry, whose own key bindings would take
    // some of them (Ctrl+E is "end of line" under X11).
    QTest::newRow("randomize seed, in the seed entry")
        << "Randomize Seed" << QKeySequence(Qt::CTRL | Qt::Key_R) << "Seed"
        << "77"
        << "";
    QTest::newRow("export") << "Export 2048 PNG" << QKeySequence(Qt::CTRL | Qt::Key_E) << "Seed"
                            << "77"
                            << "pattern.png";
    QTest::newRow("export, failing")
        << "Export 2048 PNG" << QKeySequence(Qt::CTRL | Qt::Key_E) << "Seed"
        << "-1"
        << "pattern.png";
    QTest::newRow("save preset") << "Save Preset" << QKeySequence(Qt::CTRL | Qt::Key_S)
                                 << "Region Scale"
                                 << "77"
                                 << "saved.json";
    QTest::newRow("save preset, in the seed entry")
        << "Save Preset" << QKeySequence(Qt::CTRL | Qt::Key_S) << "Seed"
        << "77"
        << "saved.json";
    QTest::newRow("save preset, failing")
        << "Save Preset" << QKeySequence(Qt::CTRL | Qt::Key_S) << "Seed"
        << "77"
        << "missing/saved.json";
    QTest::newRow("load preset") << "Load Preset" << QKeySequence(Qt::CTRL | Qt::Key_O) << "Seed"
                                 << "77"
                                 << "preset.json";
    QTest::newRow("load preset, failing")
        << "Load Preset" << QKeySequence(Qt::CTRL | Qt::Key_O) << "Seed"
        << "77"
        << "missing.json";
}

void WindowTest::shortcuts_do_what_their_button_does() {
    QFETCH(QString, button);
    QFETCH(QKeySequence, keys);
    QFETCH(QString, focus);
    QFETCH(QString, seed);
    QFETCH(QString, answer);

    // The same steps in two windows, one clicking, one pressing keys, must end alike.
    struct Run {
        // Declared before the window, so the folder is deleted only after the window that may use
        // it has gone.
        TemporaryFolder folder;
        Window window;
        QString warnings;
        QString errors;  // what went to stderr
    };
    // Both are created before either acts, from the same general seed, so equal steps have to give
    // equal pixels. A difference afterwards comes from the shortcut.
    Run clicked;
    Run pressed;
    const QImage before = pressed.window.shown_image();
    for (Run* run : {&clicked, &pressed}) {
        // Each run has its own copy, as the load rows read it and the folders are compared as a
        // whole at the end.
        write_text(run->folder / "preset.json", preset_text(woodland_4242()));
        if (!answer.isEmpty()) {
            run->window.dialogs->answer = run->folder / answer.toStdString();
        }
        run->window.type_seed(seed);
        // Created anew in each round of the loop, so what one run writes to std::cerr does not end
        // up in the other's text.
        const CapturedStderr captured;
        if (run == &clicked) {
            run->window.click(button);
        } else {
            run->window.press_keys(run->window.control<QWidget>(focus), keys);
        }
        // Messages name the files in each run's own folder.
        const QString folder = QString::fromStdString(run->folder.path().string());
        run->warnings = run->window.dialogs->warnings.join(QLatin1Char('\n')).replace(folder, "#");
        run->errors = captured.text().replace(folder, "#");
    }

    Window& window = pressed.window;
    QCOMPARE(pressed.warnings, clicked.warnings);
    QCOMPARE(pressed.errors, clicked.errors);
    QVERIFY(window.app->settings() == clicked.window.app->settings());
    QCOMPARE(window.shown_image(), clicked.window.shown_image());
    QCOMPARE(window.strip_image(), clicked.window.strip_image());
    QCOMPARE(window.dialogs->questions.size(), clicked.window.dialogs->questions.size());
    // A saved or exported file has to be the same in both folders, byte for byte, and a failing
    // action must leave the same files in both.
    QVERIFY(folder_contents(pressed.folder.path()) == folder_contents(clicked.folder.path()));
    // The keys did something: an error, a file or a new pattern.
    QVERIFY(!pressed.warnings.isEmpty() || !window.dialogs->questions.empty() ||
            window.shown_image() != before);

    // The button's tooltip names the keys on its first line.
    const QString tip = window.button(button)->toolTip().section(QLatin1Char('\n'), 0, 0);
    QVERIFY2(tip.endsWith(QLatin1Char(')')), qPrintable(tip));
    // Reads a list in brackets from the end of the line: for "(F5, Ctrl+Return)" the part after
    // the last bracket is "F5, Ctrl+Return)", chopping one character removes the bracket, and the
    // split gives both names.
    const QStringList named = tip.section(QLatin1Char('('), -1).chopped(1).split(", ");
    QVERIFY2(named.contains(keys.toString(QKeySequence::NativeText)), qPrintable(tip));
}

void WindowTest::copy_puts_the_preview_on_the_clipboard_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("select_seed");
    QTest::addColumn<bool>("copies_image");

    QTest::newRow("menu") << "Terrain Template" << false << true;
    QTest::newRow("seed entry, nothing selected") << "Seed" << false << true;
    // A selection in the entry is the user's to copy.
    QTest::newRow("seed entry, its text selected") << "Seed" << true << false;
}

void WindowTest::copy_puts_the_preview_on_the_clipboard() {
    QFETCH(QString, focus);
    QFETCH(bool, select_seed);
    QFETCH(bool, copies_image);

    Window window;
    window.type_seed(QStringLiteral("1234"));
    window.click(QStringLiteral("Generate"));
    if (select_seed) {
        // Selected after Generate and before the keys, as clicking or typing could change the
        // selection again.
        window.seed_entry()->selectAll();
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A known text first, so that an image left on the clipboard by an earlier test cannot pass
    // for a fresh copy.
    clipboard->setText(QStringLiteral("before"));
    window.press_keys(window.control<QWidget>(focus), QKeySequence(Qt::CTRL | Qt::Key_C));

    QVERIFY(window.dialogs->warnings.isEmpty());
    if (copies_image) {
        QCOMPARE(clipboard->image().convertToFormat(QImage::Format_RGB32), window.shown_image());
    } else {
        QCOMPARE(clipboard->text(), QStringLiteral("1234"));
    }
}

void WindowTest::a_copied_preview_stays_as_copied_through_the_next_patterns() {
    Window window;
    // A deep copy: the shown image may share its pixels with the copied one.
    const QImage copied = window.shown_image().copy();
    // The window itself puts the image on the clipboard here; the test's own copy above only
    // serves as the reference.
    window.press_keys(window.seed_entry(), QKeySequence(Qt::CTRL | Qt::Key_C));
    QClipboard* clipboard = QGuiApplication::clipboard();

    // A new pattern, then the same pattern in other colours: both are painted anew.
    window.type_seed(QStringLiteral("4321"));
    window.click(QStringLiteral("Generate"));
    window.settle();
    const QImage generated = window.shown_image().copy();
    QVERIFY(generated != copied);
    window.dialogs->color_answer = QColor(0x12, 0x34, 0x56);
    // Two pixels from the corner lies in the first block whatever the number of colours, so this
    // recolours the first band with the prepared answer.
    QTest::mouseClick(window.strip(), Qt::LeftButton, {}, QPoint(2, 2));
    window.settle();
    QVERIFY(window.shown_image() != generated);

    // Had the clipboard shared the pixels that the window paints over, it would now show one of
    // the later patterns.
    QCOMPARE(clipboard->image().convertToFormat(QImage::Format_RGB32), copied);
    QVERIFY(window.dialogs->warnings.isEmpty());
}

void WindowTest::quit_closes_the_window() {
    Window window;
    window.press_keys(window.seed_entry(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The root is a member of Window and outlives its closing, so visibility is what can be
    // checked.
    QVERIFY(!window.root.isVisible());
}

void WindowTest::a_strip_click_recolours_the_shown_bands_without_a_render() {
    Window window;
    QSlider* color_count = window.slider(QStringLiteral("Color Count (2\u20134)"));
    // Up to four colours and one page down again gives three, which leaves one band untouched
    // between the two that are recoloured.
    window.press(color_count, Qt::Key_End);
    window.press(color_count, Qt::Key_PageDown);
    window.click(QStringLiteral("Generate"));
    const Palette palette = palette_for(window.app->settings());
    QCOMPARE(palette.size(), std::size_t{3});
    // The masks below are found by colour. Two bands of one colour would give the same mask for
    // both, and the later checks could not tell which band a pixel belongs to.
    QVERIFY(palette[0] != palette[1] && palette[1] != palette[2] && palette[0] != palette[2]);
    const QImage before = window.shown_image();
    std::vector<std::vector<bool>> band(3);
    for (std::size_t i = 0; i < 3; ++i) {
        // The pixels of each band are recorded while the colours still tell them apart; afterwards
        // they are the reference for where each new colour may appear.
        band[i] = pixels_of(before, q_color(palette[i]));
    }
    // A render would now draw other shapes: any unchanged pixel shows that none ran.
    window.type_seed(QStringLiteral("777"));

    const int block = window.strip()->width() / 3;
    // Aims at the middle of a block: with blocks of 100 pixels, index 2 is clicked at x = 250. The
    // answer is set before the click, because the dialog is asked while the click is handled.
    const auto click_block = [&](int index, Color answer) {
        window.dialogs->color_answer = q_color(answer);
        QTest::mouseClick(window.strip(), Qt::LeftButton, {},
                          QPoint(index * block + block / 2, 25));
    };
    const Color first{10, 20, 30};
    const Color last{200, 100, 50};
    click_block(2, first);
    // The dialog has to open on the colour the block shows at that moment, here still the
    // template's.
    QCOMPARE(window.dialogs->offered_colors, std::vector<QColor>{q_color(palette[2])});
    // The bands below keep their template colours; the seed typed since is stored, not used.
    PatternSettings expected = window.app->settings();
    QVERIFY((expected.colors == std::vector<Color>{palette[0], palette[1], first}));
    QCOMPARE(expected.seed, std::string("777"));
    // The new colour covers exactly the pixels that band 2 had, which also shows that no other
    // pixel happened to have it.
    QVERIFY(pixels_of(window.shown_image(), q_color(first)) == band[2]);

    // Band 0 takes the same colour as band 2; then band 2 alone changes again: pixels are
    // repainted by their band, not by the colour they show.
    click_block(0, first);
    click_block(2, last);
    QVERIFY((window.app->settings().colors == std::vector<Color>{first, palette[1], last}));
    const QImage after = window.shown_image();
    QVERIFY(pixels_of(after, q_color(first)) == band[0]);
    QVERIFY(pixels_of(after, q_color(palette[1])) == band[1]);
    QVERIFY(pixels_of(after, q_color(last)) == band[2]);
    QCOMPARE(window.strip_image(),
             expected_strip(window.strip()->width(), {first, palette[1], last}, block));

    // A cancelled dialog changes nothing.
    window.dialogs->color_answer.reset();
    QTest::mouseClick(window.strip(), Qt::LeftButton, {}, QPoint(block / 2, 25));
    // Three answered clicks and the cancelled one: the dialog did open this time, and only the
    // answer was left out.
    QCOMPARE(window.dialogs->offered_colors.size(), std::size_t{4});
    QCOMPARE(window.shown_image(), after);
    QVERIFY(window.dialogs->warnings.isEmpty());

    // Each block's tooltip gives its colour and the share of the pixels in its band.
    const auto share = std::count(band[1].begin(), band[1].end(), true) * 100.0 /
                       static_cast<double>(band[1].size());
    const QPoint middle(block + block / 2, 25);
    // Sent by hand, as a real tooltip appears only after the mouse has rested for a while. The
    // event needs both the position in the strip, which picks the block, and the one on the
    // screen, where the tip is placed.
    QHelpEvent help(QEvent::ToolTip, middle, window.strip()->mapToGlobal(middle));
    QApplication::sendEvent(window.strip(), &help);
    QCOMPARE(
        QToolTip::text().section(QLatin1Char('\n'), 0, 0),
        QStringLiteral("%1, %2% of the pattern")
            .arg(QString::fromStdString(hex_color(palette[1])), QString::number(share, 'f', 1)));
}

void WindowTest::the_strip_menu_resets_and_copies_the_colours() {
    Window window;
    const QImage template_look = window.shown_image();
    const Palette palette = palette_for(window.app->settings());
    window.dialogs->color_answer = QColor(1, 2, 3);
    QTest::mouseClick(window.strip(), Qt::LeftButton, {}, QPoint(10, 25));
    QVERIFY(window.shown_image() != template_look);

    // Emptied first, so that the text found below can only come from this menu entry.
    QGuiApplication::clipboard()->clear();
    menu_entry(window.strip(), QStringLiteral("Copy Colours"))->trigger();
    // One colour per line with a newline after the last as well, in the order of the blocks: the
    // user's colour first, then the template's untouched second one.
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("#010203\n") + QString::fromStdString(hex_color(palette[1])) + "\n");

    menu_entry(window.strip(), QStringLiteral("Template Colours"))->trigger();
    // An empty list is how the settings say that the template's colours apply.
    QVERIFY(window.app->settings().colors.empty());
    // The same settings render the same shapes in the template's colours.
    QCOMPARE(window.shown_image(), template_look);
    QVERIFY(window.dialogs->warnings.isEmpty());
}

/// A photo of two known colours: the darker one on three quarters of it.
std::filesystem::path write_photo(const std::filesystem::path& folder) {
    // The first 10 of 40 rows are painted light, 400 of 1600 pixels, which gives the shares 0.75
    // and 0.25. Saved as PNG, which loses nothing, so the two colours can be found again exactly.
    QImage photo(40, 40, QImage::Format_RGB32);
    photo.fill(QColor(0x30, 0x40, 0x20));
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 40; ++x) {
            photo.setPixelColor(x, y, QColor(0xc8, 0xb4, 0x8c));
        }
    }
    const std::filesystem::path path = folder / "terrain.png";
    if (!photo.save(QString::fromStdString(path.string()))) {
        qFatal("cannot write the photo");
    }
    return path;
}

void WindowTest::a_photo_gives_the_colours_and_shares_data() {
    QTest::addColumn<bool>("dropped");
    QTest::newRow("Colours from Photo") << false;
    QTest::newRow("dropped on the strip") << true;
}

void WindowTest::a_photo_gives_the_colours_and_shares() {
    QFETCH(bool, dropped);

    const TemporaryFolder folder;
    const std::filesystem::path photo = write_photo(folder.path());
    Window window;
    const QImage before = window.shown_image();
    if (dropped) {
        // On the strip the same file is a source of colours; on the preview it would be read for
        // settings.
        QVERIFY(window.drop(*files_data({photo}), window.strip()));
    } else {
        window.dialogs->answer = photo;
        menu_entry(window.strip(), QStringLiteral("Colours from Photo\u2026"))->trigger();
        QCOMPARE(window.dialogs->questions.size(), std::size_t{1});
        // The same menu entry takes photos and, as a later test shows, swatch files; the last
        // filter has to admit all files for names with other endings.
        QVERIFY(window.dialogs->questions.front().option.contains(QStringLiteral("*.jpg")));
        QVERIFY(
            window.dialogs->questions.front().option.endsWith(QStringLiteral(";;All files (*)")));
    }

    QVERIFY2(window.dialogs->warnings.isEmpty(), qPrintable(window.dialogs->warnings.join('\n')));
    const std::vector<Color> colors{{0x30, 0x40, 0x20}, {0xc8, 0xb4, 0x8c}};
    QVERIFY(window.app->settings().colors == colors);
    // Compared without tolerance, which works because 1200 / 1600 and 400 / 1600 are exact in
    // binary.
    QCOMPARE(window.app->settings().shares, (std::vector<double>{0.75, 0.25}));
    QVERIFY(window.shown_image() != before);
    const QImage strip = window.strip_image();
    // Two colours were found, so each has half of the strip, and its middle is a quarter or three
    // quarters of the way along.
    const int block = window.strip()->width() / 2;
    QCOMPARE(strip.pixelColor(block / 2, 25), QColor(0x30, 0x40, 0x20));
    QCOMPARE(strip.pixelColor(block + block / 2, 25), QColor(0xc8, 0xb4, 0x8c));
}

void WindowTest::a_photo_is_taken_only_on_the_strip() {
    const TemporaryFolder folder;
    const std::filesystem::path photo = write_photo(folder.path());
    write_text(folder / "notes.txt", "notes");
    Window window;
    const PatternSettings settings = window.app->settings();
    const QImage preview = window.shown_image();

    QVERIFY(window.strip()->toolTip().contains(QStringLiteral("Drop a photo here")));
    // The drag is accepted, as it carries one file. That the file has no settings is found only on
    // the drop, and told in the warning.
    QVERIFY(window.drop(*files_data({photo}), window.canvas()));
    QCOMPARE(window.dialogs->warnings,
             QStringList{QStringLiteral("Load Preset failed: cannot load settings from '") +
                         QString::fromStdString(photo.string()) +
                         QStringLiteral("': the image carries no Tessvane settings; drop it on "
                                        "the palette strip to take its colours")});

    // A file that is no picture is no photo on the strip either.
    window.dialogs->answer = folder / "notes.txt";
    menu_entry(window.strip(), QStringLiteral("Colours from Photo\u2026"))->trigger();
    // The list keeps the warning of the drop before, so the second failure makes it two.
    QCOMPARE(window.dialogs->warnings.size(), 2);
    QVERIFY2(window.dialogs->warnings.back().startsWith(
                 QStringLiteral("Colours from Photo failed: cannot take colours from '")),
             qPrintable(window.dialogs->warnings.back()));
    // One comparison at the end covers both refusals: neither may leave a trace in the settings or
    // the preview.
    QVERIFY(window.app->settings() == settings);
    QCOMPARE(window.shown_image(), preview);
}

/// The files that every way of loading settings must refuse (the command line's share them), with
/// a JPEG exported by the window itself and a photo, each with the full message the
/// window gives for it. Written once, for every row.
const std::filesystem::path& hostile_folder() {
    // A function's static object is created on the first call and lives until the program ends.
    // The function that builds the rows and the test that uses them therefore see the same files,
    // and the folder is removed at exit.
    static const TemporaryFolder folder;
    return folder.path();
}

void WindowTest::hostile_files_are_refused_and_change_nothing_data() {
    QTest::addColumn<QString>("file");
    // The warning after "Load Preset failed: cannot load settings from 'PATH", when `whole`; else
    // a part of it.
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<bool>("dropped");  // on the preview, else chosen in Load Preset

    // Keyed by the file's name, so a later assignment replaces the entry of the same name. That is
    // how export.jpg and no-settings.png, which come with the shared files, get the window's full
    // message in place of a part of it.
    std::map<QString, std::pair<QString, bool>> files;
    for (const HostileFile& file : write_hostile_files(hostile_folder())) {
        files[QString::fromStdString(file.name)] = {QString::fromStdString(file.reason), false};
    }
    Window window;
    window.dialogs->answer = hostile_folder() / "pattern.jpg";
    window.click(QStringLiteral("Export 2048 PNG"));
    // Ends the program, as the rows below would otherwise name a file that does not exist and fail
    // for a misleading reason.
    if (!window.dialogs->warnings.isEmpty()) {
        qFatal("cannot export: %s", qPrintable(window.dialogs->warnings.join('\n')));
    }
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(QColor(0x6b, 0x70, 0x4c));
    if (!photo.save(QString::fromStdString((hostile_folder() / "photo.jpg").string()))) {
        qFatal("cannot write the photo");
    }
    // What the file is, and what to do with it in the window.
    const QString jpeg = QStringLiteral(
        "': it is a JPEG image without Tessvane settings; drop it on the palette strip to take "
        "its colours");
    files[QStringLiteral("pattern.jpg")] = {jpeg, true};
    files[QStringLiteral("photo.jpg")] = {jpeg, true};
    files[QStringLiteral("export.jpg")] = {jpeg, true};
    files[QStringLiteral("no-settings.png")] = {
        QStringLiteral("': the image carries no Tessvane settings; drop it on the palette strip to "
                       "take its colours"),
        true};

    for (const auto& [file, reason] : files) {
        // Each file is tried by both ways into the window, which have to refuse it with the same
        // message.
        for (const bool dropped : {false, true}) {
            QTest::addRow("%s, %s", qPrintable(file), dropped ? "dropped" : "Load Preset")
                << file << reason.first << reason.second << dropped;
        }
    }
}

void WindowTest::hostile_files_are_refused_and_change_nothing() {
    QFETCH(QString, file);
    QFETCH(QString, reason);
    QFETCH(bool, whole);
    QFETCH(bool, dropped);
    const std::filesystem::path path = hostile_folder() / file.toStdString();
    // Read before the window gets hold of the file, to show at the end that refusing it did not
    // alter it.
    const std::string bytes = read_file(path);

    Window window;
    window.type_seed(QStringLiteral("77"));
    window.click(QStringLiteral("Generate"));
    window.type_seed(QStringLiteral("78"));  // typed, not yet generated
    // Includes the typed 78 while the preview still shows 77. A refusal that put the controls back
    // to the shown pattern would therefore be noticed as well.
    const PatternSettings settings = window.app->settings();
    const QString seed_text = window.seed_entry()->text();
    const QImage preview = window.shown_image();
    const QImage strip = window.strip_image();
    // A reference to the window's live stack, so the two numbers are copied out now; read after
    // the failure, the stack would only be compared with itself.
    const QUndoStack& steps = window.app->steps().stack();
    const int step_count = steps.count();
    const int step_index = steps.index();

    const CapturedStderr captured;
    if (dropped) {
        QVERIFY(window.drop(*files_data({path})));
    } else {
        window.dialogs->answer = path;
        window.click(QStringLiteral("Load Preset"));
    }

    QCOMPARE(window.dialogs->warnings.size(), 1);
    const QString warning = window.dialogs->warnings.front();
    // Only the opening quote is added. The full messages begin with the closing one, as they
    // continue the sentence right after the path.
    const QString named = QStringLiteral("'") + QString::fromStdString(path.string());
    if (whole) {
        QCOMPARE(warning,
                 QStringLiteral("Load Preset failed: cannot load settings from ") + named + reason);
    } else {
        // Where only a part of the reason is known, the warning still has to name the action and
        // the file, and has to stay on one line.
        QVERIFY2(warning.startsWith(QStringLiteral("Load Preset failed: ")) &&
                     warning.contains(named + QStringLiteral("'")) && warning.contains(reason) &&
                     !warning.contains('\n'),
                 qPrintable(warning));
    }
    QCOMPARE(captured.text(), QStringLiteral("tessvane: ") + warning + QStringLiteral("\n"));
    QVERIFY(window.app->settings() == settings);
    QCOMPARE(window.seed_entry()->text(), seed_text);
    QCOMPARE(window.shown_image(), preview);
    QCOMPARE(window.strip_image(), strip);
    QCOMPARE(steps.count(), step_count);
    // The count alone would miss a refused load that moved the position in the history.
    QCOMPARE(steps.index(), step_index);
    QVERIFY(read_file(path) == bytes);
}

void WindowTest::fit_to_window_scales_only_what_is_shown_data() {
    QTest::addColumn<bool>("by_keys");
    QTest::newRow("keys in the seed entry") << true;
    QTest::newRow("the preview's menu") << false;
}

void WindowTest::fit_to_window_scales_only_what_is_shown() {
    QFETCH(bool, by_keys);

    Window window;
    const QImage full = window.shown_image();
    // Runs the same action by its keys or by its menu entry, depending on the row, and then lets
    // the canvas take its new layout before something is measured.
    const auto zoom = [&](const QString& entry, Qt::Key key) {
        if (by_keys) {
            window.press_keys(window.seed_entry(), QKeySequence(Qt::CTRL | key));
        } else {
            menu_entry(window.canvas(), entry)->trigger();
        }
        window.settle();
    };

    zoom(QStringLiteral("Fit to Window"), Qt::Key_0);
    const QSize area = window.canvas()->size();
    // The preview is 1024 pixels high, so a lower area means that fitting really has to shrink it.
    QVERIFY(area.height() < 1024);
    QVERIFY(window.canvas()->fits());
    QCOMPARE(window.shown_image(), full);
    QCOMPARE(window.canvas()->size(), area);
    // On screen: the whole pattern shrunk to the height, centred, the background on either side.
    const QImage screen = window.screen_image();
    // The square pattern fills the height, and the rest of the width is split in two. For an area
    // of 1200 by 860, left is 170: the pattern covers the columns 170 to 1029, with background on
    // both sides.
    const int left = (area.width() - area.height()) / 2;
    QVERIFY(left > 0);
    QCOMPARE(screen.pixelColor(left, 0), full.pixelColor(0, 0));
    QCOMPARE(screen.pixelColor(left + area.height() - 1, area.height() - 1),
             full.pixelColor(1023, 1023));
    // The outermost and the innermost column of each margin, so a pattern drawn one pixel too wide
    // or off centre is caught.
    for (const int x : {0, left - 1, left + area.height(), area.width() - 1}) {
        for (const int y : {0, area.height() / 2, area.height() - 1}) {
            QCOMPARE(screen.pixelColor(x, y), BACKGROUND);
        }
    }
    // Copying takes the image itself.
    window.press_keys(window.seed_entry(), QKeySequence(Qt::CTRL | Qt::Key_C));
    QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), full);

    zoom(QStringLiteral("Actual Size"), Qt::Key_1);
    QCOMPARE(window.shown_image(), full);
    QVERIFY(window.dialogs->warnings.isEmpty());
}

// `accepted` is about the drag entering the window. Two files, a folder and a web address are let
// in here and refused with a message on the drop, which the test of refused drops covers.
void WindowTest::files_can_be_dragged_in_data() {
    QTest::addColumn<QStringList>("urls");  // in the scratch folder unless absolute
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("actions");
    QTest::addColumn<QString>("target");  // a control's name; empty for the window
    QTest::addColumn<bool>("accepted");

    const int copy_or_move = Qt::CopyAction | Qt::MoveAction;
    QTest::newRow("a preset") << QStringList{"preset.json"} << "" << copy_or_move << "" << true;
    // Which files can be loaded is told on the drop, with a message.
    QTest::newRow("any one file") << QStringList{"notes.txt"} << "" << copy_or_move << "" << true;
    QTest::newRow("a folder") << QStringList{"."} << "" << copy_or_move << "" << true;
    QTest::newRow("onto the seed entry")
        << QStringList{"preset.json"} << "" << copy_or_move << "Seed" << true;
    QTest::newRow("two files") << QStringList{"preset.json", "notes.txt"} << "" << copy_or_move
                               << "" << true;
    QTest::newRow("a web address")
        << QStringList{"https://example.com/preset.json"} << "" << copy_or_move << "" << true;
    // Plain text carries no URL, even when it reads like a file name, so it is turned away before
    // it can be dropped on the window.
    QTest::newRow("text") << QStringList() << "preset.json" << copy_or_move << "" << false;
    // Accepting a move would let the file's source delete it.
    QTest::newRow("a move only") << QStringList{"preset.json"} << "" << int(Qt::MoveAction) << ""
                                 << false;
    // The entry keeps taking dragged text.
    QTest::newRow("text onto the seed entry")
        << QStringList() << "12" << copy_or_move << "Seed" << true;
}

void WindowTest::files_can_be_dragged_in() {
    QFETCH(QStringList, urls);
    QFETCH(QString, text);
    QFETCH(int, actions);
    QFETCH(QString, target);
    QFETCH(bool, accepted);

    const TemporaryFolder folder;
    write_text(folder / "preset.json", preset_text(woodland_4242()));
    write_text(folder / "notes.txt", "notes");
    QMimeData data;
    if (!urls.isEmpty()) {
        data.setUrls(urls_in(folder.path(), urls));
    }
    if (!text.isEmpty()) {
        data.setText(text);
    }
    Window window;
    QWidget* onto = target.isEmpty() ? &window.root : window.control<QWidget>(target);

    // Built here and not with Window::drop, because the action that the window chose has to be
    // read from the event, and no drop should follow.
    QDragEnterEvent enter(onto->rect().center(), Qt::DropActions(actions), &data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(onto, &enter);
    QCOMPARE(enter.isAccepted(), accepted);
    if (accepted) {
        // The window has to settle for a copy even when the source offers a move too, as the file
        // belongs to the user.
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
        // Ends the drag properly; otherwise Qt would still regard this widget as the target of a
        // drag when the data and the window are gone.
        QDragLeaveEvent leave;
        QApplication::sendEvent(onto, &leave);
    }
}

// The rows cross three kinds of file with the places they may be dropped on. On the strip a file
// with settings loads them like elsewhere, although a photo there gives colours.
void WindowTest::dropping_a_preset_or_an_exported_image_loads_it_data() {
    QTest::addColumn<QString>("writer");  // the button that writes the file
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("target");  // a control's name; empty for the window

    QTest::newRow("preset") << "Save Preset"
                            << "saved.json"
                            << "";
    QTest::newRow("preset, upper-case extension") << "Save Preset"
                                                  << "SAVED.JSON"
                                                  << "";
    QTest::newRow("preset onto the seed entry") << "Save Preset"
                                                << "saved.json"
                                                << "Seed";
    QTest::newRow("exported image") << "Export 2048 PNG"
                                    << "pattern.png"
                                    << "";
    QTest::newRow("exported SVG") << "Export 2048 PNG"
                                  << "pattern.svg"
                                  << "";
    QTest::newRow("exported image onto the strip") << "Export 2048 PNG"
                                                   << "pattern.png"
                                                   << "Palette";
    QTest::newRow("preset onto the strip") << "Save Preset"
                                           << "saved.json"
                                           << "Palette";
}

void WindowTest::dropping_a_preset_or_an_exported_image_loads_it() {
    QFETCH(QString, writer);
    QFETCH(QString, file);
    QFETCH(QString, target);

    const TemporaryFolder folder;
    Window window;
    window.type_seed(QStringLiteral("4242"));
    window.press(window.control<QComboBox>(QStringLiteral("Terrain Template")), Qt::Key_Down);
    window.press(window.slider(QStringLiteral("Color Count (2\u20134)")), Qt::Key_End);
    window.press(window.slider(QStringLiteral("Region Scale")), Qt::Key_PageUp, 2);
    // The preset text is the measure, as it reads the same for settings that mean the same,
    // whichever kind of file they went through.
    const QString written = as_preset(window.app->settings());
    window.dialogs->answer = folder / file.toStdString();
    window.click(writer);

    // Each of the four controls set above is moved to another value, so each has to be restored by
    // the drop and none can be right by chance.
    window.click(QStringLiteral("Randomize Seed"));
    window.press(window.control<QComboBox>(QStringLiteral("Terrain Template")), Qt::Key_End);
    window.press(window.slider(QStringLiteral("Color Count (2\u20134)")), Qt::Key_Home);
    window.press(window.slider(QStringLiteral("Region Scale")), Qt::Key_Home);
    const QImage before = window.shown_image();
    const std::unique_ptr<QMimeData> data = files_data({folder / file.toStdString()});
    QVERIFY(window.drop(*data, target.isEmpty() ? nullptr : window.control<QWidget>(target)));

    QVERIFY2(window.dialogs->warnings.isEmpty(), qPrintable(window.dialogs->warnings.join('\n')));
    QCOMPARE(as_preset(window.app->settings()), written);
    QCOMPARE(window.seed_entry()->text(), QStringLiteral("4242"));
    QCOMPARE(window.control<QComboBox>(QStringLiteral("Terrain Template"))->currentText(),
             QStringLiteral("Woodland"));
    // End was pressed before the writing and Home after it, so the slider can only be back at its
    // maximum through the file.
    QCOMPARE(window.slider(QStringLiteral("Color Count (2\u20134)"))->value(),
             window.slider(QStringLiteral("Color Count (2\u20134)"))->maximum());
    QVERIFY(window.shown_image() != before);
    const Palette palette = palette_for(window.app->settings());
    QCOMPARE(window.strip_image(),
             expected_strip(window.strip()->width(), palette,
                            window.strip()->width() / static_cast<int>(palette.size())));
}

// In `message`, # stands for the scratch folder, whose name is known only when the test runs. The
// warning has to begin with the text, so reasons that depend on the JSON reader may follow it.
void WindowTest::refused_drops_change_nothing_and_are_reported_data() {
    QTest::addColumn<QStringList>("urls");  // in the scratch folder unless absolute
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enters");  // whether the window accepts the drag at all
    QTest::addColumn<QString>("message");

    // Told apart by content: what is no PNG is read as a preset.
    QTest::newRow("a text file") << QStringList{"notes.txt"} << "" << true
                                 << "cannot load preset '#/notes.txt': not valid JSON";
    QTest::newRow("an image without settings")
        << QStringList{"plain.png"} << "" << true
        << "cannot load settings from '#/plain.png': the image carries no Tessvane settings; "
           "drop it on the palette strip to take its colours";
    QTest::newRow("a preset that is no JSON")
        << QStringList{"broken.json"} << "" << true << "cannot load preset '#/broken.json': ";
    QTest::newRow("a folder") << QStringList{"sub"} << "" << true
                              << "cannot load '#/sub': it is a folder";
    QTest::newRow("two files") << QStringList{"preset.json", "plain.png"} << "" << true
                               << "2 files were dropped; drop one file";
    QTest::newRow("a web address") << QStringList{"https://example.com/preset.json"} << "" << true
                                   << "cannot load 'https://example.com/preset.json': only a file "
                                      "on this computer can be dropped";
    QTest::newRow("no file") << QStringList() << "preset.json" << false
                             << "only a file can be dropped here";
}

void WindowTest::refused_drops_change_nothing_and_are_reported() {
    QFETCH(QStringList, urls);
    QFETCH(QString, text);
    QFETCH(bool, enters);
    QFETCH(QString, message);

    const TemporaryFolder folder;
    write_text(folder / "preset.json", preset_text(woodland_4242()));
    write_text(folder / "notes.txt", "notes");
    write_text(folder / "broken.json", "{\"template\": ");
    // A real image of 16 by 16 pixels without settings in it, which tells this case from a file
    // that is no image at all.
    write_image(folder / "plain.png", Image(16));
    std::filesystem::create_directory(folder / "sub");
    QMimeData data;
    if (!urls.isEmpty()) {
        data.setUrls(urls_in(folder.path(), urls));
    }
    if (!text.isEmpty()) {
        data.setText(text);
    }

    Window window;
    const PatternSettings settings = window.app->settings();
    const QImage preview = window.shown_image();
    const QImage strip = window.strip_image();
    const CapturedStderr captured;
    // drop() returns whether the drag was let in; for the one row that expects false, no drop
    // event was sent.
    QCOMPARE(window.drop(data), enters);
    QString warning;
    if (enters) {
        QCOMPARE(window.dialogs->warnings.size(), 1);
        warning = window.dialogs->warnings.front();
        QCOMPARE(captured.text(), QStringLiteral("tessvane: ") + warning + QStringLiteral("\n"));
    } else {
        // Refused as it enters, the drag is never dropped and nothing is reported. The step
        // behind a drop refuses it all the same.
        QVERIFY(window.dialogs->warnings.isEmpty());
        QVERIFY(captured.text().isEmpty());
        try {
            // Called directly with the same, empty list of URLs that the refused drag carried.
            window.app->load_dropped(data.urls());
            QFAIL("the drop was loaded");
        } catch (const FileError& error) {
            // The error itself says only what is wrong; the window puts the action in front.
            // Adding it here lets both branches use the same expected text.
            warning = QStringLiteral("Load Preset failed: ") + QString::fromUtf8(error.what());
        }
    }

    const QString expected_start =
        QStringLiteral("Load Preset failed: ") +
        message.replace(QLatin1Char('#'), QString::fromStdString(folder.path().string()));
    QVERIFY2(warning.startsWith(expected_start), qPrintable(warning));
    QVERIFY(window.app->settings() == settings);
    QCOMPARE(window.shown_image(), preview);
    QCOMPARE(window.strip_image(), strip);
}

// Presets and exports each remember a folder of their own, and both start from the current one.
void WindowTest::dialogs_open_in_the_last_folder_of_their_kind() {
    const TemporaryFolder current;
    const TemporaryFolder presets;
    const TemporaryFolder images;
    const TemporaryFolder dropped;
    write_text(dropped / "dropped.json", preset_text(woodland_4242()));
    const CurrentFolder in_current(current.path());

    Window window;
    // Clicks `button` with `answer` for the dialog; the folder the dialog opened in.
    const auto start_of = [&window](const char* button,
                                    std::optional<std::filesystem::path> answer) {
        // The result is the folder in which the dialog opened, before this answer had an effect.
        // Each check below therefore shows what the calls before it have left.
        window.dialogs->answer = std::move(answer);
        window.click(QString::fromUtf8(button));
        return window.dialogs->questions.back().folder;
    };
    const auto in = [](const std::filesystem::path& shown, const TemporaryFolder& folder) {
        // Compares the folders themselves and not their spelling, so a path through a link or with
        // a dot in it still counts as the same.
        return std::filesystem::equivalent(shown, folder.path());
    };
    // Traced: the cancelled save sets nothing; the export moves only the export folder to
    // `images`, so the next save still opens in `current`; that save moves the preset folder to
    // `presets`, which the load shares.
    QVERIFY(in(start_of("Save Preset", std::nullopt), current));
    QVERIFY(in(start_of("Export 2048 PNG", images / "pattern.png"), current));
    QVERIFY(in(start_of("Save Preset", presets / "saved.json"), current));
    QVERIFY(in(start_of("Export 2048 PNG", std::nullopt), images));
    QVERIFY(in(start_of("Load Preset", presets / "saved.json"), presets));
    // A dropped preset counts like one chosen in the dialog: the next save opens beside it.
    QVERIFY(window.drop(*files_data({dropped / "dropped.json"})));
    QVERIFY(in(start_of("Save Preset", std::nullopt), dropped));
    // An image dropped for its settings leaves both folders as they were.
    QVERIFY(window.drop(*files_data({images / "pattern.png"})));
    QVERIFY(in(start_of("Load Preset", std::nullopt), dropped));
    QVERIFY(in(start_of("Export 2048 PNG", std::nullopt), images));
    QVERIFY(window.dialogs->warnings.isEmpty());
}

// Read together, the rows give the rule: lower case, letters and digits kept with their accents,
// each run of other characters turned into one hyphen, none at the ends, at most 100 characters of
// the template. With nothing left, the name is only the seed, and no path separator can get into
// it.
void WindowTest::save_dialogs_suggest_a_safe_name_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("template_name");
    QTest::addColumn<QString>("seed");
    QTest::addColumn<QString>("suggested");

    QTest::newRow("listed template") << "Export 2048 PNG"
                                     << "Woodland"
                                     << "4242"
                                     << "tessvane-woodland-4242.png";
    QTest::newRow("symbols and spaces") << "Export 2048 PNG"
                                        << "Ocean & Sky"
                                        << "12"
                                        << "tessvane-ocean-sky-12.png";
    QTest::newRow("a relative path") << "Export 2048 PNG"
                                     << "../../etc/x"
                                     << "7"
                                     << "tessvane-etc-x-7.png";
    QTest::newRow("an absolute path") << "Export 2048 PNG"
                                      << "/tmp/..\\evil name"
                                      << "7"
                                      << "tessvane-tmp-evil-name-7.png";
    QTest::newRow("no letters") << "Export 2048 PNG"
                                << "../"
                                << "7"
                                << "tessvane-7.png";
    QTest::newRow("empty") << "Export 2048 PNG"
                           << ""
                           << "7"
                           << "tessvane-7.png";
    QTest::newRow("accents, seed as stored") << "Export 2048 PNG"
                                             << "Oc\u00e9an \u00c9T\u00c9"
                                             << "0042"
                                             << "tessvane-oc\u00e9an-\u00e9t\u00e9-0042.png";
    // The template is 600 characters long, and 50 times "ab" are the first 100 of them.
    QTest::newRow("long template")
        << "Export 2048 PNG" << QString(QStringLiteral("ab")).repeated(300) << "7"
        << "tessvane-" + QString(QStringLiteral("ab")).repeated(50) + "-7.png";
    QTest::newRow("preset") << "Save Preset"
                            << "Ocean & Sky"
                            << "12"
                            << "tessvane-ocean-sky-12.json";
}

void WindowTest::save_dialogs_suggest_a_safe_name() {
    QFETCH(QString, button);
    QFETCH(QString, template_name);
    QFETCH(QString, seed);
    QFETCH(QString, suggested);

    const TemporaryFolder folder;
    // Put together by hand, with the seed as a JSON string, because a number could not carry the
    // leading zeros of "0042". The template's name is escaped, as one row has a backslash in it.
    write_text(folder / "preset.json",
               "{\"template\": " + json_string_literal(template_name.toStdString()) +
                   ", \"seed\": \"" + seed.toStdString() +
                   "\", \"layers\": 2, \"scale\": 6.0, \"angular_strength\": 0.2, "
                   "\"color_count\": 2}");
    Window window;
    window.dialogs->answer = folder / "preset.json";
    window.click(QStringLiteral("Load Preset"));
    // The dialog of the button is cancelled from here on; only the name it suggests is of
    // interest, and no file is written.
    window.dialogs->answer.reset();
    window.click(button);

    QVERIFY2(window.dialogs->warnings.isEmpty(), qPrintable(window.dialogs->warnings.join('\n')));
    // back() is the question of the button; the one before it was the load's.
    QCOMPARE(window.dialogs->questions.back().suggested_name, suggested);
}

namespace {

/// What a step leaves on show: the settings, the preview and the strip.
struct Shown {
    // Settings compare member by member, so this also notices a step that restores the picture but
    // not the values behind it.
    PatternSettings settings;
    QImage preview;
    QImage strip;
    bool seamless = false;
};

Shown shown_now(Window& window) {
    // The copy gives the preview pixels of its own, so painting the next pattern cannot change a
    // recorded state. The seamless setting is read from the check mark of its menu entry.
    return {window.app->settings(), window.shown_image().copy(), window.strip_image(),
            menu_entry(window.canvas(), QStringLiteral("Seamless"))->isChecked()};
}

// `when` names the step in the failure message. A mismatch returns from this function only, so the
// calling test goes on and may report further steps.
void compare_shown(Window& window, const Shown& expected, const char* when) {
    const Shown now = shown_now(window);
    QVERIFY2(now.settings == expected.settings, when);
    QVERIFY2(now.preview == expected.preview, when);
    QVERIFY2(now.strip == expected.strip, when);
    QVERIFY2(now.seamless == expected.seamless, when);
}

void send_wheel(QWidget* widget, QPoint at, int notches) {
    // A wheel event counts in eighths of a degree, and 120 of them are one notch. All notches go
    // into one event: 20 of them send 2400. In these tests positive values zoom in and negative
    // ones out.
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

/// Drags with the left button from `from` to `to` on `widget`.
void drag(QWidget* widget, QPoint from, QPoint to) {
    // Follows Qt's rule for mouse events: `button` is the one that changed and `held` those down
    // afterwards. So the move names no button but holds the left one, and the release names the
    // left one and holds none.
    const auto send = [widget](QEvent::Type type, QPoint at, Qt::MouseButton button,
                               Qt::MouseButtons held) {
        QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // One move is enough, and `to` may lie far outside the widget, as it does when a user drags
    // beyond the edge.
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

}  // namespace

void WindowTest::undo_and_redo_restore_every_step_pixel_for_pixel() {
    const TemporaryFolder folder;
    write_text(folder / "preset.json", preset_text(woodland_4242()));
    Window window;
    QWidget* menu = window.control<QWidget>(QStringLiteral("Terrain Template"));
    // From a pattern shown on the laid-out strip: the first is drawn before the strip has a width.
    window.click(QStringLiteral("Generate"));
    // states[0]; each step() below adds one more, so the indices used further down are: 1 and 2
    // two Generates, 3 a random seed, 4 a colour, 5 equal shares, 6 seamless, 7 the template's
    // colours, 8 the loaded preset.
    std::vector<Shown> states{shown_now(window)};
    // Records what is on show after the posted events have run, so the state is the settled one
    // that undo and redo have to reproduce.
    const auto step = [&](const std::function<void()>& action) {
        action();
        window.settle();
        states.push_back(shown_now(window));
    };
    step([&] {
        // Typing the seed adds no step of its own; together with the Generate it makes one.
        window.type_seed(QStringLiteral("1234"));
        window.click(QStringLiteral("Generate"));
    });
    step([&] { window.press_keys(menu, QKeySequence(Qt::Key_F5)); });
    step([&] { window.press_keys(menu, QKeySequence(Qt::CTRL | Qt::Key_R)); });
    step([&] {
        window.dialogs->color_answer = QColor(0x12, 0x34, 0x56);
        QTest::mouseClick(window.strip(), Qt::LeftButton, {}, QPoint(2, 2));
    });
    step([&] { menu_entry(window.strip(), QStringLiteral("Equal Shares"))->trigger(); });
    step([&] { window.press_keys(menu, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T)); });
    step([&] { menu_entry(window.strip(), QStringLiteral("Template Colours"))->trigger(); });
    step([&] {
        window.dialogs->answer = folder / "preset.json";
        window.click(QStringLiteral("Load Preset"));
    });
    QVERIFY(window.dialogs->warnings.isEmpty());
    // Nine states and nine steps: the Generate before states[0] is on the stack as well, and each
    // of the eight actions added exactly one.
    QCOMPARE(window.app->steps().stack().count(), int(states.size()));
    // Makes sure that the step did something: the two bands had no shares stored before Equal
    // Shares and have two after it.
    QVERIFY(states[5].settings.shares.size() == 2 && states[4].settings.shares.empty());
    QVERIFY(states[6].seamless && !states[5].seamless);

    // Undo with the focus in the seed entry, which holds no typing of its own.
    for (std::size_t i = states.size() - 1; i-- > 0;) {
        // The loop's condition counts down before the body runs, so with nine states i goes from 7
        // to 0.
        window.press_keys(window.seed_entry(), QKeySequence(Qt::CTRL | Qt::Key_Z));
        compare_shown(window, states[i], qPrintable(QStringLiteral("undone to %1").arg(i)));
    }
    // The first three redos have the focus on the menu, the others in the seed entry, and odd and
    // even steps alternate between the two key combinations, so each pairing is used.
    for (std::size_t i = 1; i < states.size(); ++i) {
        // In the seed entry too, which has no typing of its own to redo.
        window.press_keys(i < 4 ? menu : window.seed_entry(),
                          i % 2 ? QKeySequence(Qt::CTRL | Qt::Key_Y)
                                : QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
        compare_shown(window, states[i], qPrintable(QStringLiteral("redone to %1").arg(i)));
    }

    // Back before the second Generate, Generate draws what it drew: the generator is restored.
    for (int i = 0; i < 7; ++i) {
        // From states[8], seven steps back lead to states[1].
        window.app->undo();
    }
    compare_shown(window, states[1], "before the second Generate");
    // The same settings again, yet the picture depends on the generator's state as well. Equality
    // with states[2] shows that undo put that state back too.
    window.press_keys(menu, QKeySequence(Qt::Key_F5));
    compare_shown(window, states[2], "the second Generate again");

    // Typing in the seed entry is undone there first, then the window's steps.
    QTest::keyClicks(window.seed_entry(), QStringLiteral("9"));
    QCOMPARE(window.seed_entry()->text(), QStringLiteral("12349"));
    window.press_keys(window.seed_entry(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    // The first Ctrl+Z belongs to the entry's own typing and removes the 9; the window's pattern
    // stays where it was.
    QCOMPARE(window.seed_entry()->text(), QStringLiteral("1234"));
    compare_shown(window, states[2], "the typing undone");
    window.press_keys(window.seed_entry(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    // With no typing left in the entry, the same keys now step the window back from states[2] to
    // states[1].
    compare_shown(window, states[1], "a step undone after the typing");
    QVERIFY(window.dialogs->warnings.isEmpty());

    // Old steps drop their bands within the bound and render them again when restored.
    for (int i = 0; i < 40; ++i) {
        // Called directly and not by clicks, as only the amount of history matters here.
        window.app->generate();
    }
    QVERIFY(window.app->steps().kept_bytes() <= PatternHistory::KEPT_BYTES);
    // As many undos as there were Generates, so the end is states[1] again, whether or not its
    // bands were among those kept.
    for (int i = 0; i < 40; ++i) {
        window.app->undo();
    }
    compare_shown(window, states[1], "undone past the kept bands");
}

void WindowTest::an_export_shows_the_preview_and_a_cancelled_one_leaves_nothing() {
    const TemporaryFolder folder;
    Window window;
    window.dialogs->color_answer = QColor(0x12, 0x34, 0x56);
    // A step with a colour of the user's own, which the exported image must contain to equal the
    // preview.
    QTest::mouseClick(window.strip(), Qt::LeftButton, {}, QPoint(2, 2));
    // Moved after the pattern was shown: the export is of what is shown.
    window.press(window.slider(QStringLiteral("Region Scale")), Qt::Key_End);

    window.dialogs->export_answer =
        ExportChoice{.path = folder / "same.png", .size = 1024, .dots_per_inch = 150};
    menu_entry(window.canvas(), QStringLiteral("Export\u2026"))->trigger();
    // The export goes on in the background after the menu entry returns; that it is still under
    // way at this point is part of what is checked.
    QVERIFY(window.app->exporting());
    window.app->wait_for_export();
    QVERIFY(!window.app->exporting());
    QVERIFY(window.dialogs->warnings.isEmpty());
    // At 1024 pixels the export has the preview's own size, so it can be compared pixel for pixel,
    // without scaling.
    QCOMPARE(QImage(QString::fromStdString((folder / "same.png").string()))
                 .convertToFormat(QImage::Format_RGB32),
             window.shown_image());
    const auto* notice = window.control<QLabel>(QStringLiteral("Notice"));
    QVERIFY(notice->isVisible());
    QVERIFY2(notice->text().contains(QStringLiteral("same.png")) &&
                 notice->text().contains(QStringLiteral("1024 \u00d7 1024 pixels")) &&
                 notice->text().contains(QStringLiteral(" bytes")),
             qPrintable(notice->text()));

    // 64 times the pixels of the first export, which leaves time to cancel it while it is being
    // drawn.
    window.dialogs->export_answer = ExportChoice{.path = folder / "big.png", .size = 8192};
    window.press_keys(window.seed_entry(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    QVERIFY(window.app->exporting());
    auto* progress = window.root.findChild<QProgressDialog*>();
    QVERIFY(progress != nullptr && progress->isVisible());
    // Cancelled in the middle of the render, once it has told some progress.
    QTRY_VERIFY_WITH_TIMEOUT(progress->value() > 0, 120000);
    // The button of the progress dialog is pressed as a user would, instead of calling the cancel
    // behind it.
    QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
    window.app->wait_for_export();
    QVERIFY(!window.app->exporting());
    QVERIFY(window.dialogs->warnings.isEmpty());
    // Only same.png from the first export: neither big.png nor a part of it under another name may
    // remain.
    QCOMPARE(file_count(folder.path()), std::size_t{1});
    // The export folder is offered again, not the current one.
    QVERIFY(std::filesystem::equivalent(window.dialogs->questions.back().folder, folder.path()));
}

void WindowTest::an_export_of_the_preview_takes_its_settings_and_a_new_drawing_the_controls() {
    const TemporaryFolder folder;
    Window window;
    // Stored in the controls but unusable as a seed, so each export below shows by its success or
    // failure which settings it reads.
    window.type_seed(QStringLiteral("abc"));

    // same_as_preview is left at its default here, and the export succeeds because the shown
    // pattern's settings have a proper seed.
    window.dialogs->export_answer = ExportChoice{.path = folder / "shown.png", .size = 256};
    menu_entry(window.canvas(), QStringLiteral("Export\u2026"))->trigger();
    window.app->wait_for_export();
    QVERIFY2(window.dialogs->warnings.isEmpty(), qPrintable(window.dialogs->warnings.join('\n')));
    QVERIFY(std::filesystem::exists(folder / "shown.png"));

    window.dialogs->export_answer =
        ExportChoice{.path = folder / "new.png", .size = 256, .same_as_preview = false};
    menu_entry(window.canvas(), QStringLiteral("Export\u2026"))->trigger();
    window.app->wait_for_export();
    // Exactly one warning, so it comes from the second export; the first added none.
    QCOMPARE(window.dialogs->warnings,
             QStringList{QStringLiteral("Export failed: seed must be a number, got \"abc\"")});
    QVERIFY(!std::filesystem::exists(folder / "new.png"));
}

void WindowTest::the_tiled_preview_repeats_and_seamless_joins() {
    Window window;
    const QImage single = window.shown_image();
    window.press_keys(window.seed_entry(), QKeySequence(Qt::CTRL | Qt::Key_T));
    QVERIFY(window.canvas()->tiled());
    QVERIFY(menu_entry(window.canvas(), QStringLiteral("Tile Preview"))->isChecked());
    const QImage tiles = window.shown_image();
    // 1024 / 3 is 341 in whole numbers, so three tiles give 1023 pixels and the tiled image is one
    // pixel smaller than the single one.
    constexpr int THIRD = 1024 / 3;
    QCOMPARE(tiles.size(), QSize(3 * THIRD, 3 * THIRD));
    const QImage tile = tiles.copy(0, 0, THIRD, THIRD);
    // The expected tile is made with the same smooth scaling, which is why an exact comparison
    // works; another filter would differ along the edges.
    QCOMPARE(tile, single.scaled(THIRD, THIRD, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_RGB32));
    // All nine tiles, the first included, have to equal the tile checked above.
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            QCOMPARE(tiles.copy(column * THIRD, row * THIRD, THIRD, THIRD), tile);
        }
    }

    // Seamless: the right edge continues into the left one, the bottom into the top, as much as
    // neighbouring columns inside the pattern do.
    const auto matching = [](const QImage& image, int a, int b, bool columns) {
        // Counts where two columns, or two rows, show the same colour, and returns that as a
        // fraction. The height serves as the length for both, as the image is square.
        int same = 0;
        for (int i = 0; i < image.height(); ++i) {
            same += columns ? image.pixel(a, i) == image.pixel(b, i)
                            : image.pixel(i, a) == image.pixel(i, b);
        }
        return double(same) / image.height();
    };
    window.press_keys(window.seed_entry(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    // The tiles are switched off so that the next image is the single pattern at full size; the
    // edges of a shrunken tile would say little about the seam.
    window.press_keys(window.seed_entry(), QKeySequence(Qt::CTRL | Qt::Key_T));
    QVERIFY(!window.canvas()->tiled());
    const QImage seamless = window.shown_image();
    QVERIFY(seamless != single);
    // Column 1023 meets column 0 when the pattern repeats. Boundaries between bands may shift by a
    // pixel there as anywhere else, so 95 percent and not all of the pixels have to agree.
    QVERIFY(matching(seamless, 1023, 0, true) >= 0.95);
    QVERIFY(matching(seamless, 1023, 0, false) >= 0.95);
    QVERIFY(window.dialogs->warnings.isEmpty());
}

void WindowTest::zoom_and_pan_reach_every_row_and_column() {
    Window window;
    window.root.resize(1100, 700);
    window.settle();
    PreviewCanvas* canvas = window.canvas();
    const QImage image = window.shown_image();
    const QSize view = canvas->size();
    // There must be something hidden in both directions; otherwise dragging would have nothing to
    // reveal.
    QVERIFY(view.width() < 1024 && view.height() < 1024);
    const QPoint middle(view.width() / 2, view.height() / 2);

    // At one pixel per pixel, dragging far brings the first row and column into the corner, then
    // the last ones into the other.
    drag(canvas, middle, middle + QPoint(2000, 2000));
    QCOMPARE(window.screen_image().copy(0, 0, view.width(), view.height()),
             image.copy(0, 0, view.width(), view.height()));
    drag(canvas, middle, middle - QPoint(2000, 2000));
    // The drag is longer than the hidden part, so this also shows that the picture stops with its
    // last row and column at the edge of the view and leaves no gap.
    QCOMPARE(window.screen_image(),
             image.copy(1024 - view.width(), 1024 - view.height(), view.width(), view.height()));

    // The wheel zooms about the cursor up to 8 times: the pixel under it stays under it.
    const QPoint cursor(view.width() / 3, view.height() / 4);
    const QColor under = window.screen_image().pixelColor(cursor);
    send_wheel(canvas, cursor, 20);
    // Twenty notches are more than needed, so the zoom has to stop at its limit.
    QCOMPARE(canvas->zoom(), PreviewCanvas::MAX_ZOOM);
    QCOMPARE(window.screen_image().pixelColor(cursor), under);
    // At 8 times, the picture measures 8192 pixels a side, so a longer drag is needed to be sure
    // of the corner.
    drag(canvas, middle, middle - QPoint(20000, 20000));
    const QImage corner = window.screen_image();
    // Each pixel of the image is now a square of 8 by 8. Counted from the lower right corner,
    // offsets 1 to 8 all belong to pixel 1023, and offset 9, checked after the loop, is the first
    // of pixel 1022.
    for (const QPoint offset : {QPoint(1, 1), QPoint(8, 8), QPoint(1, 8)}) {
        QCOMPARE(corner.pixelColor(view.width() - offset.x(), view.height() - offset.y()),
                 image.pixelColor(1023, 1023));
    }
    QCOMPARE(corner.pixelColor(view.width() - 9, view.height() - 9), image.pixelColor(1022, 1022));

    // Out as far as it goes is the whole pattern; Ctrl+1 and Ctrl+0 keep their meaning.
    send_wheel(canvas, cursor, -40);
    QVERIFY(canvas->fits());
    window.press_keys(window.seed_entry(), QKeySequence(Qt::CTRL | Qt::Key_1));
    // Fitted and actual size exclude each other: Ctrl+1 ends the fit left by the wheel, and Ctrl+0
    // brings it back.
    QCOMPARE(canvas->zoom(), 1.0);
    window.press_keys(window.seed_entry(), QKeySequence(Qt::CTRL | Qt::Key_0));
    QVERIFY(canvas->fits());
    QVERIFY(window.dialogs->warnings.isEmpty());
}

void WindowTest::a_photo_scores_the_shown_pattern_and_a_better_seed_can_be_taken_back() {
    Window window;
    const testing::TemporaryFolder folder;
    QImage photo(200, 150, QImage::Format_RGB32);
    for (int y = 0; y < 150; ++y) {
        for (int x = 0; x < 200; ++x) {
            // Blocks of 7 by 5 pixels, of which one in three along each row and column is dark, so
            // the photo has structure to be compared and two clearly different colours.
            photo.setPixelColor(
                x, y,
                ((x / 7 + y / 5) % 3 == 0) ? QColor(0x30, 0x40, 0x20) : QColor(0xc8, 0xb4, 0x8c));
        }
    }
    const std::filesystem::path path = folder / "terrain.png";
    QVERIFY(photo.save(QString::fromStdString(path.string())));

    // Cancelling the photo's dialog shows nothing.
    window.dialogs->answer.reset();
    // Looked for through both menus: this entry hangs on the preview and the same one, used next,
    // on the strip.
    menu_entry(window.canvas(), QStringLiteral("Score Against Photo\u2026"))->trigger();
    QVERIFY(window.root.findChild<ScoreDialog*>() == nullptr);

    window.dialogs->answer = path;
    menu_entry(window.strip(), QStringLiteral("Score Against Photo\u2026"))->trigger();
    // The dialog exists and is visible as soon as the entry returns, so it does not block the
    // window; a blocking one would keep the test waiting here.
    auto* scored = window.root.findChild<ScoreDialog*>();
    QVERIFY(scored != nullptr);
    QVERIFY(scored->isVisible());
    // The widths side by side, each column the scores at one width, the blend first.
    const QTableWidget* widths = scored->findChild<QTableWidget*>(QStringLiteral("widths"));
    QVERIFY(widths != nullptr);
    QCOMPARE(widths->columnCount(), static_cast<int>(WINDOW_PATTERN_WIDTHS.size()));
    QCOMPARE(widths->verticalHeaderItem(0)->text(), QStringLiteral("Blend"));
    for (int column = 0; column < widths->columnCount(); ++column) {
        bool whole = false;
        // The whole numbers of the first row are blends from 0 to 100; a text that is no number
        // leaves `whole` false.
        const int blend = widths->item(0, column)->text().toInt(&whole);
        QVERIFY(whole);
        QVERIFY(blend >= 0 && blend <= 100);
    }
    QVERIFY(!scored->findChild<QLabel*>(QStringLiteral("advice"))->text().isEmpty());
    // The photo is small enough to be scored as it is: the composite has its size.
    const QLabel* composite = scored->findChild<QLabel*>(QStringLiteral("composite"));
    QCOMPARE(composite->pixmap().size(), QSize(200, 150));
    scored->close();

    const std::string seed_before = window.app->settings().seed;
    menu_entry(window.canvas(), QStringLiteral("Find Better Seeds\u2026"))->trigger();
    auto* search = window.root.findChild<SeedSearchDialog*>();
    QVERIFY(search != nullptr);
    // Cancelled after its first seed, the search still shows the seeds it has done.
    const QProgressBar* progress = search->findChild<QProgressBar*>();
    // This macro keeps the event loop running while it waits, which lets the search report its
    // progress to the bar.
    QTRY_VERIFY_WITH_TIMEOUT(progress->value() >= 1, 60000);
    for (QPushButton* button : search->findChildren<QPushButton*>()) {
        // The search is stopped early to keep the test short; the full number of seeds adds
        // nothing to what is checked.
        if (button->text().contains(QStringLiteral("Cancel"))) {
            QTest::mouseClick(button, Qt::LeftButton);
        }
    }
    // Cancelling is a request: the seed in work may still be completed, so the results are read
    // only when the dialog says it has finished.
    QTRY_VERIFY_WITH_TIMEOUT(search->finished(), 60000);
    const QList<QToolButton*> thumbnails = search->findChildren<QToolButton*>();
    QVERIFY2(!thumbnails.isEmpty(),
             qPrintable(search->findChild<QLabel*>(QStringLiteral("status"))->text()));
    QVERIFY(thumbnails.size() <= static_cast<int>(SEEDS_SHOWN));
    // The thumbnails are named "seed_" and the number, so leaving out the first five characters
    // gives the seed as text.
    const QString chosen = thumbnails.front()->objectName().mid(5);
    QTest::mouseClick(thumbnails.front(), Qt::LeftButton);
    QCOMPARE(QString::fromStdString(window.app->settings().seed), chosen);
    QCOMPARE(window.seed_entry()->text(), chosen);

    // A single undo has to bring the old seed back, so taking a seed is one step.
    window.app->undo();
    QCOMPARE(window.app->settings().seed, seed_before);
    QVERIFY(window.dialogs->warnings.isEmpty());
}

/// tessvane-render with `arguments`; fails the test when it does not exit with 0.
void run_render(const QStringList& arguments) {
    QProcess render;
    render.start(QStringLiteral(TESSVANE_RENDER_PATH), arguments);
    // -1 waits without a time limit. The wait also fails if the program could not be started, and
    // a crash is told by the exit status, so all three conditions are needed before the exit code
    // means success.
    if (!render.waitForFinished(-1) || render.exitStatus() != QProcess::NormalExit ||
        render.exitCode() != 0) {
        qFatal("tessvane-render %s failed: %s", qPrintable(arguments.join(' ')),
               render.readAllStandardError().constData());
    }
}

QString path_arg(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// `before` holds words that the test looks for one by one, so one row can combine several
// preparations; "slider" and "image" stand alone.
void WindowTest::a_seed_taken_from_the_search_shows_the_pattern_scored_data() {
    QTest::addColumn<QString>("before");  // what the window does before and while searching
    QTest::newRow("the start") << "";
    QTest::newRow("seamless, digital, an own colour") << "seamless digital colour";
    QTest::newRow("a slider moved while it searched") << "slider";
    QTest::newRow("an image drawn on another grid shown") << "image";
}

void WindowTest::a_seed_taken_from_the_search_shows_the_pattern_scored() {
    QFETCH(QString, before);
    Window window;
    const TemporaryFolder folder;
    QImage photo(200, 150, QImage::Format_RGB32);
    for (int y = 0; y < 150; ++y) {
        for (int x = 0; x < 200; ++x) {
            photo.setPixelColor(x, y,
                                ((x / 9 + y / 4) % 3 == 0)   ? QColor(0x30, 0x40, 0x20)
                                : ((x / 5 + y / 7) % 2 == 0) ? QColor(0x70, 0x68, 0x40)
                                                             : QColor(0xc8, 0xb4, 0x8c));
        }
    }
    const std::filesystem::path path = folder / "terrain.png";
    QVERIFY(photo.save(path_arg(path)));
    if (before.contains(QStringLiteral("seamless"))) {
        menu_entry(window.canvas(), QStringLiteral("Seamless"))->trigger();
    }
    if (before.contains(QStringLiteral("digital"))) {
        // The dialog's answer has to be set before the menu entry is triggered, as it is asked
        // during the call.
        window.dialogs->cells_answer = 60;
        menu_entry(window.canvas(), QStringLiteral("Digital\u2026"))->trigger();
    }
    if (before.contains(QStringLiteral("colour"))) {
        window.dialogs->color_answer = QColor(10, 20, 30);
        QTest::mouseClick(window.strip(), Qt::LeftButton, {}, QPoint(5, 25));
    }
    if (before == QStringLiteral("image")) {
        // Its weights and grid are its own pattern's, not the seeds' searched.
        const std::filesystem::path image = folder / "drawn.png";
        // A grid of 700 is neither the file's 256 pixels nor the preview's 1024. If the weights or
        // the grid of this image leaked into the pattern that is taken, its pixels would differ
        // from those scored.
        run_render({QStringLiteral("--seed"), QStringLiteral("5"), QStringLiteral("--size"),
                    QStringLiteral("256"), QStringLiteral("--drawing-size"), QStringLiteral("700"),
                    QStringLiteral("-o"), path_arg(image)});
        window.dialogs->answer = image;
        window.click(QStringLiteral("Load Preset"));
    }
    // Taken after the preparations and before the search, as the state to which one undo has to
    // lead.
    const QImage shown_before = window.shown_image();
    const std::string seed_before = window.app->settings().seed;

    window.dialogs->answer = path;
    menu_entry(window.canvas(), QStringLiteral("Find Better Seeds\u2026"))->trigger();
    auto* search = window.root.findChild<SeedSearchDialog*>();
    QVERIFY(search != nullptr);
    // Moved after the search has started. The seeds are scored with the settings from before, and
    // the pattern taken later must be the scored one, not one with the new number of layers.
    if (before == QStringLiteral("slider")) {
        window.press(window.slider(QStringLiteral("Layers")), Qt::Key_End);
    }
    const QProgressBar* progress = search->findChild<QProgressBar*>();
    QTRY_VERIFY_WITH_TIMEOUT(progress->value() >= 1, 60000);
    for (QPushButton* button : search->findChildren<QPushButton*>()) {
        if (button->text().contains(QStringLiteral("Cancel"))) {
            QTest::mouseClick(button, Qt::LeftButton);
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(search->finished(), 60000);
    QVERIFY2(!search->results().empty(),
             qPrintable(search->findChild<QLabel*>(QStringLiteral("status"))->text()));
    // The last shown, so that a row takes another seed than the first.
    const ScoredSeed found = search->results().back();
    auto* thumbnail =
        search->findChild<QToolButton*>(QStringLiteral("seed_%1").arg(found.seed));
    QVERIFY(thumbnail != nullptr);
    // Kept before the click; it is compared further down with the table of the score dialog.
    const QString listed = thumbnail->toolTip();
    QTest::mouseClick(thumbnail, Qt::LeftButton);
    QVERIFY2(window.dialogs->warnings.isEmpty(), qPrintable(window.dialogs->warnings.join('\n')));
    QCOMPARE(window.seed_entry()->text(), QString::number(found.seed));

    // The preview is the pattern scored, pixel for pixel: the seed's own, as the command line
    // draws it, whatever pattern was shown before.
    QVERIFY(as_image(window.shown_image()).rgb == found.pattern.rgb);
    PatternSettings own = window.app->settings();
    own.layer_weights.clear();
    // Drawn once more from the settings alone, without the weights, to show that the seed by
    // itself leads to these pixels.
    QVERIFY(settled_pattern(read_renderable(own), SIZE_PREVIEW).rgb == found.pattern.rgb);

    // Score Against Photo on it shows, at the width searched, the scores the search listed.
    window.dialogs->answer = path;
    menu_entry(window.canvas(), QStringLiteral("Score Against Photo\u2026"))->trigger();
    auto* scored = window.root.findChild<ScoreDialog*>();
    QVERIFY(scored != nullptr);
    const QTableWidget* widths = scored->findChild<QTableWidget*>(QStringLiteral("widths"));
    // The position of the searched width in the list is also its column in the table, as the
    // widths stand there in the same order.
    const auto searched_width = static_cast<int>(
        std::find(WINDOW_PATTERN_WIDTHS.begin(), WINDOW_PATTERN_WIDTHS.end(),
                  DEFAULT_PATTERN_WIDTH) -
        WINDOW_PATTERN_WIDTHS.begin());
    // Rebuilds the thumbnail's tooltip from the cells of the table: a heading with the width, then
    // a line "name: value" per row. Equal texts mean that both dialogs show the same scores for
    // the same pattern.
    QStringList shown{QStringLiteral("At width %1:").arg(DEFAULT_PATTERN_WIDTH)};
    const QStringList names = score_row_names();
    for (int row = 0; row < names.size(); ++row) {
        shown.push_back(names[row] + QStringLiteral(": ") +
                        widths->item(row, searched_width)->text());
    }
    QCOMPARE(shown.join(QLatin1Char('\n')), listed);
    const QStringList column = score_column(found.score);
    // The same cells once more against the score kept by the search, so both dialogs cannot be
    // wrong in the same way unnoticed.
    for (int row = 0; row < column.size(); ++row) {
        QCOMPARE(widths->item(row, searched_width)->text(), column[row]);
    }
    scored->close();

    // One step: Undo brings back the seed and the pattern before, Redo the one taken.
    window.app->undo();
    QCOMPARE(window.app->settings().seed, seed_before);
    // Seed and picture are checked separately, as the picture before may come from an image with
    // weights and a grid of its own.
    QCOMPARE(window.shown_image(), shown_before);
    window.app->redo();
    QVERIFY(as_image(window.shown_image()).rgb == found.pattern.rgb);
    // And Generate keeps it.
    window.click(QStringLiteral("Generate"));
    QVERIFY(as_image(window.shown_image()).rgb == found.pattern.rgb);
}


void WindowTest::a_fitted_pattern_is_taken_as_one_step_and_a_cancelled_fit_keeps_its_best() {
    Window window;
    const testing::TemporaryFolder folder;
    QImage photo(200, 150, QImage::Format_RGB32);
    for (int y = 0; y < 150; ++y) {
        for (int x = 0; x < 200; ++x) {
            photo.setPixelColor(x, y,
                                ((x / 9 + y / 6) % 3 == 0)   ? QColor(0x30, 0x40, 0x20)
                                : ((x / 5 + y / 11) % 2 == 0) ? QColor(0x70, 0x68, 0x40)
                                                              : QColor(0xc8, 0xb4, 0x8c));
        }
    }
    const std::filesystem::path path = folder / "terrain.png";
    QVERIFY(photo.save(QString::fromStdString(path.string())));
    // Kept for the comparison after the undo.
    const PatternSettings before = window.app->settings();

    window.dialogs->answer = path;
    menu_entry(window.strip(), QStringLiteral("Fit to Terrain\u2026"))->trigger();
    auto* fit = window.root.findChild<FitDialog*>();
    QVERIFY(fit != nullptr);
    auto* fit_button = fit->findChild<QPushButton*>(QStringLiteral("fit"));
    // Without a photo there is nothing to fit to, so the button waits for the first one.
    QVERIFY(!fit_button->isEnabled());
    QTest::mouseClick(fit->findChild<QPushButton*>(QStringLiteral("add_photo")), Qt::LeftButton);
    QCOMPARE(fit->findChild<QListWidget*>(QStringLiteral("photos"))->count(), 1);
    // Two widths, which is why each candidate has two scores below.
    fit->findChild<QLineEdit*>(QStringLiteral("widths"))->setText(QStringLiteral("0.2,0.4"));
    // Six evaluations are enough to get candidates and keep the test short; the later fit with 400
    // is there to be cancelled.
    fit->set_budget(6);
    QTest::mouseClick(fit_button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(fit->finished(), 60000);
    QVERIFY2(!fit->candidates().empty(),
             qPrintable(fit->findChild<QLabel*>(QStringLiteral("status"))->text()));
    // A reference into the dialog's own list. It is used up to the comparison of patterns and not
    // after the second fit starts, which may replace the list.
    const FitCandidate& best = fit->candidates().front();
    QCOMPARE(best.scores.scores.size(), std::size_t{2});

    // The candidates go to Find the Target as they were scored, on the photo they were fitted to.
    QTest::mouseClick(fit->findChild<QPushButton*>(QStringLiteral("trial")), Qt::LeftButton);
    auto* trial = window.root.findChild<TargetTrialDialog*>();
    QVERIFY(trial != nullptr);
    const TrialChoice choice = trial->choice();
    QCOMPARE(choice.candidates.size(), fit->candidates().size());
    QVERIFY(choice.candidates.front().pattern.rgb == best.pattern.rgb);
    // The trial identifies a candidate by its preset text, so the pattern on trial can be loaded
    // or saved again from that text.
    QCOMPARE(choice.candidates.front().source, preset_text(best.values));
    QCOMPARE(choice.photos, std::vector<std::filesystem::path>{path});
    trial->close();

    // Taken as one step: the settings, colours and shares of the pattern that was scored.
    QTest::mouseClick(fit->findChild<QToolButton*>(QStringLiteral("candidate_1")), Qt::LeftButton);
    QCOMPARE(as_preset(window.app->settings()),
             QString::fromStdString(preset_text(best.values)));
    RenderContext context(1);
    // Draws the pattern afresh from the settings the window now has. Equal pixels show that these
    // settings are all it takes, with nothing held only in the dialog.
    QVERIFY(fit_pattern(context, RenderableSettings(read_settings(window.app->settings()))).rgb ==
            best.pattern.rgb);
    window.app->undo();
    // One undo covers the settings, colours and shares together.
    QCOMPARE(as_preset(window.app->settings()), as_preset(before));

    // Cancelled after its first evaluations, a fit keeps the best found so far.
    fit->set_budget(400);
    QTest::mouseClick(fit_button, Qt::LeftButton);
    const QProgressBar* progress = fit->findChild<QProgressBar*>();
    // At least one evaluation has to be complete, otherwise there would be no best pattern to
    // keep.
    QTRY_VERIFY_WITH_TIMEOUT(progress->value() >= 1, 60000);
    for (QPushButton* button : fit->findChildren<QPushButton*>()) {
        if (button->text().contains(QStringLiteral("Cancel"))) {
            QTest::mouseClick(button, Qt::LeftButton);
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(fit->finished(), 60000);
    // Shows that the cancel had an effect: a fit that ran to its end would have reached 400.
    QVERIFY(progress->value() < 400);
    QVERIFY(!fit->candidates().empty());
    QVERIFY(window.dialogs->warnings.isEmpty());
}

namespace {

/// The pixels of `image` that differ from the first pixel of their cell, when its side is cut
/// into `cells` cells at floor(c * side / cells).
int pixels_off_their_cell(const QImage& image, int cells) {
    const int side = image.width();
    // For each column the first column of its cell; as the image is square, the same table serves
    // the rows. With a side of 1024 and 7 cells the starts are 0, 146, 292, 438, 585, 731 and 877,
    // so cells are 146 or 147 pixels wide.
    std::vector<int> cell_start(static_cast<std::size_t>(side));
    for (int c = 0; c < cells; ++c) {
        for (int x = c * side / cells; x < (c + 1) * side / cells; ++x) {
            cell_start[static_cast<std::size_t>(x)] = c * side / cells;
        }
    }
    int off = 0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // The comparison counts as 1 or 0. A result of 0 means that each cell has one colour
            // throughout.
            off += image.pixel(x, y) != image.pixel(cell_start[static_cast<std::size_t>(x)],
                                                    cell_start[static_cast<std::size_t>(y)]);
        }
    }
    return off;
}

}  // namespace

void WindowTest::digital_cuts_the_shown_pattern_into_cells_as_one_step_data() {
    QTest::addColumn<int>("cells");
    QTest::newRow("16, dividing the preview") << 16;
    QTest::newRow("7, not dividing it") << 7;
}

void WindowTest::digital_cuts_the_shown_pattern_into_cells_as_one_step() {
    QFETCH(int, cells);

    const TemporaryFolder folder;
    Window window;
    const QImage smooth = window.shown_image();
    // A smooth pattern has to break the cells; if it did not, the count of 0 after the cut would
    // prove nothing.
    QVERIFY(pixels_off_their_cell(smooth, cells) > 0);
    QAction* digital = menu_entry(window.canvas(), QStringLiteral("Digital\u2026"));

    // Cancelled: no step, nothing changed.
    digital->trigger();
    // 0 stands for smooth, and the most is the preview's side: a cell cannot be smaller than a
    // pixel.
    QCOMPARE(window.dialogs->offered_cells.back(), std::make_pair(0, 1024));
    QCOMPARE(window.app->steps().stack().count(), 0);

    window.dialogs->cells_answer = cells;
    digital->trigger();
    const QImage cut = window.shown_image();
    // The function places the cells by the same rounding as the window must, so for 7 cells a
    // boundary off by one pixel would be counted.
    QCOMPARE(pixels_off_their_cell(cut, cells), 0);
    QCOMPARE(window.app->settings().cells, std::optional<std::int64_t>(cells));
    QCOMPARE(window.app->steps().stack().count(), 1);
    window.dialogs->answer = folder / "digital.json";
    window.click(QStringLiteral("Save Preset"));
    // The member is the last in the file, after those every preset has.
    QVERIFY(read_file(folder / "digital.json")
                .ends_with(",\n    \"cells\": " + std::to_string(cells) + "\n}"));

    // The same draws: smooth again is the pattern from before, and so is undo.
    digital->trigger();
    QCOMPARE(window.dialogs->offered_cells.back(), std::make_pair(cells, 1024));
    // An answer of 0 is a real answer, smooth, and differs from an empty one, which is a cancel.
    window.dialogs->cells_answer = 0;
    digital->trigger();
    QCOMPARE(window.shown_image(), smooth);
    // Smooth is stored as no count at all and not as 0, so a preset saved now has no such member.
    QCOMPARE(window.app->settings().cells, std::nullopt);
    window.app->undo();
    // The first undo takes back the return to smooth, the second the cut itself.
    QCOMPARE(window.shown_image(), cut);
    window.app->undo();
    QCOMPARE(window.shown_image(), smooth);
    QCOMPARE(window.app->settings().cells, std::nullopt);
    QVERIFY2(window.dialogs->warnings.isEmpty(), qPrintable(window.dialogs->warnings.join('\n')));
}

void WindowTest::a_presets_cells_and_minimum_feature_are_saved_again() {
    const TemporaryFolder folder;
    SettingValues values = woodland_4242();
    values.cells = 24;
    values.min_feature = 50.0;
    const std::string text = preset_text(values);
    write_text(folder / "loaded.json", text);
    Window window;
    window.dialogs->answer = folder / "loaded.json";
    window.click(QStringLiteral("Load Preset"));
    // Already the picture after loading has to be cut into the 24 cells, without a Generate.
    QCOMPARE(pixels_off_their_cell(window.shown_image(), 24), 0);
    menu_entry(window.canvas(), QStringLiteral("Digital\u2026"))->trigger();
    QCOMPARE(window.dialogs->offered_cells.back(), std::make_pair(24, 1024));

    // A control moved since changes its own value only.
    window.type_seed(QStringLiteral("17"));
    window.dialogs->answer = folder / "saved.json";
    window.click(QStringLiteral("Save Preset"));
    // The expected file differs from the loaded one in the seed alone; the cells and the smallest
    // patch, which have no control in the window, come through unchanged.
    values.seed = 17;
    QCOMPARE(QString::fromStdString(read_file(folder / "saved.json")),
             QString::fromStdString(preset_text(values)));
    QVERIFY2(window.dialogs->warnings.isEmpty(), qPrintable(window.dialogs->warnings.join('\n')));
}

void WindowTest::save_swatches_writes_the_strip_colours_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("GIMP palette") << QStringLiteral("colours.gpl");
    QTest::newRow("Adobe Swatch Exchange") << QStringLiteral("colours.ase");
}

void WindowTest::save_swatches_writes_the_strip_colours() {
    QFETCH(QString, name);

    const TemporaryFolder folder;
    Window window;
    window.dialogs->color_answer = QColor(1, 2, 3);
    QTest::mouseClick(window.strip(), Qt::LeftButton, {}, QPoint(10, 25));
    // The names follow the shown pattern, not a seed typed since.
    const std::string title = window.app->settings().template_name + " " +
                              window.app->settings().seed;
    window.type_seed(QStringLiteral("31"));
    const std::filesystem::path path = folder / name.toStdString();
    window.dialogs->answer = path;
    menu_entry(window.strip(), QStringLiteral("Save Swatches\u2026"))->trigger();

    QVERIFY2(window.dialogs->warnings.isEmpty(), qPrintable(window.dialogs->warnings.join('\n')));
    // The dialog's default suffix is the same for both rows; the format written follows the
    // extension of the answer.
    QCOMPARE(window.dialogs->questions.back().option, QStringLiteral("gpl"));
    const std::vector<Color> saved = load_swatch_file(path);
    QCOMPARE(saved.size(), std::size_t{2});
    QCOMPARE(q_color(saved[0]), QColor(1, 2, 3));
    // Three quarters of the way along lies in the second of two blocks, whose colour is still the
    // template's.
    QCOMPARE(q_color(saved[1]), window.strip_image().pixelColor(window.strip()->width() * 3 / 4, 25));
    const std::string bytes = read_file(path);
    for (const std::string band : {" band 1", " band 2"}) {
        const QString label = QString::fromStdString(title + band);
        // The GIMP palette names in UTF-8, the ASE file in UTF-16, big-endian.
        QByteArray encoded = label.toUtf8();
        if (name.endsWith(QStringLiteral(".ase"))) {
            encoded.clear();
            for (const QChar unit : label) {
                // The high byte goes first: the letter W, 0x0057, becomes the bytes 00 57. A
                // search for the plain letters would not find the name in such a file.
                encoded.append(static_cast<char>(unit.unicode() >> 8));
                encoded.append(static_cast<char>(unit.unicode() & 0xFF));
            }
        }
        QVERIFY2(bytes.find(encoded.toStdString()) != std::string::npos, qPrintable(label));
    }
}

void WindowTest::a_swatch_file_gives_the_colours_in_equal_shares_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("dropped");
    QTest::newRow("GIMP palette dropped on the strip") << QStringLiteral("forest.gpl") << true;
    QTest::newRow("ASE file dropped on the strip") << QStringLiteral("forest.ASE") << true;
    QTest::newRow("GIMP palette from Colours from Photo") << QStringLiteral("forest.gpl") << false;
}

void WindowTest::a_swatch_file_gives_the_colours_in_equal_shares() {
    QFETCH(QString, name);
    QFETCH(bool, dropped);

    const TemporaryFolder folder;
    const std::vector<Color> colors{{0x30, 0x40, 0x20}, {0xc8, 0xb4, 0x8c}, {0x60, 0x50, 0x38}};
    const std::filesystem::path path = folder / name.toStdString();
    // Written by the same functions the program uses, with a capitalised extension in one row, so
    // reading has to accept that as well.
    write_swatch_file(path, "Forest", band_swatches("Forest", colors, {}));
    Window window;
    const PatternSettings before = window.app->settings();
    const QImage shown_before = window.shown_image();
    if (dropped) {
        QVERIFY(window.drop(*files_data({path}), window.strip()));
    } else {
        window.dialogs->answer = path;
        menu_entry(window.strip(), QStringLiteral("Colours from Photo\u2026"))->trigger();
        QVERIFY(window.dialogs->questions.back().option.contains(QStringLiteral("*.gpl *.ase")));
    }

    QVERIFY2(window.dialogs->warnings.isEmpty(), qPrintable(window.dialogs->warnings.join('\n')));
    QVERIFY(window.app->settings().colors == colors);
    // The file's three colours set the count, although the window started with two.
    QCOMPARE(window.app->settings().color_count, std::string("3"));
    // Compared exactly, so the shares have to be worked out as the same division, 1.0 / 3.0.
    QCOMPARE(window.app->settings().shares, std::vector<double>(3, 1.0 / 3.0));
    const QImage strip = window.strip_image();
    const int block = window.strip()->width() / 3;
    for (int band = 0; band < 3; ++band) {
        QCOMPARE(strip.pixelColor(band * block + block / 2, 25), q_color(colors[band]));
    }
    window.app->undo();
    // Colours, count and shares all go back with one undo.
    QVERIFY(window.app->settings() == before);
    QCOMPARE(window.shown_image(), shown_before);

    // On the preview a palette is no preset: the message says where it goes.
    QVERIFY(window.drop(*files_data({path}), window.canvas()));
    QCOMPARE(window.dialogs->warnings.size(), 1);
    QVERIFY2(window.dialogs->warnings.front().endsWith(
                 QStringLiteral("it is a swatch file; drop it on the palette strip to take its "
                                "colours")),
             qPrintable(window.dialogs->warnings.front()));
    // The refused drop comes after the undo, so the settings must still be those from the
    // beginning.
    QVERIFY(window.app->settings() == before);
}

void WindowTest::export_writes_a_plate_a_colour_with_its_trap_data() {
    QTest::addColumn<double>("trap");
    QTest::addColumn<bool>("in_mm");
    QTest::addColumn<int>("grown");
    QTest::newRow("no trap") << 0.0 << false << 0;
    QTest::newRow("3 px") << 3.0 << false << 3;
    // 254 dots per inch are 10 per millimetre, so 0.2 mm are 2 pixels. The column `grown` is this
    // radius in pixels.
    QTest::newRow("0.2 mm at 254 dpi") << 0.2 << true << 2;
}

void WindowTest::export_writes_a_plate_a_colour_with_its_trap() {
    QFETCH(double, trap);
    QFETCH(bool, in_mm);
    QFETCH(int, grown);

    const TemporaryFolder folder;
    Window window;
    window.dialogs->export_answer = ExportChoice{.path = folder / "print.png",
                                                 .size = 256,
                                                 .dots_per_inch = 254,
                                                 .separations = true,
                                                 .trap = trap,
                                                 .trap_in_mm = in_mm};
    menu_entry(window.canvas(), QStringLiteral("Export\u2026"))->trigger();
    window.app->wait_for_export();
    QVERIFY2(window.dialogs->warnings.isEmpty(), qPrintable(window.dialogs->warnings.join('\n')));
    // The image itself and one plate for each of the two colours.
    QCOMPARE(file_count(folder.path()), std::size_t{3});
    const QImage image(QString::fromStdString((folder / "print.png").string()));
    const QString notice = window.control<QLabel>(QStringLiteral("Notice"))->text();
    QVERIFY2(notice.contains(QStringLiteral("2 plates, print-1.png \u2026 print-2.png")),
             qPrintable(notice));

    // Plate k is black where a pixel of colour k lies within the trap, centre to centre.
    const Palette palette = palette_for(window.app->settings());
    for (int k = 0; k < 2; ++k) {
        const QRgb color = q_color(palette[static_cast<std::size_t>(k)]).rgb();
        const QImage plate(
            QString::fromStdString((folder / ("print-" + std::to_string(k + 1) + ".png")).string()));
        QCOMPARE(plate.size(), image.size());
        QCOMPARE(plate.depth(), 1);
        // 254 dots per inch written per metre, the unit PNG uses: the plates carry the resolution
        // that was asked for.
        QCOMPARE(plate.dotsPerMeterX(), 10000);
        int wrong = 0;
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                bool near = false;
                // Looks through a square around the pixel, clipped to the image, and stops at the
                // first hit.
                for (int v = std::max(0, y - grown); v <= std::min(255, y + grown) && !near; ++v) {
                    for (int u = std::max(0, x - grown); u <= std::min(255, x + grown) && !near;
                         ++u) {
                        // The square is narrowed to a disc by the squared distance. For a trap of
                        // 3, the offset (2, 2) gives 8 and counts, while (3, 1) gives 10 and does
                        // not, though both lie in the square. With no trap only the pixel itself
                        // remains.
                        near = (u - x) * (u - x) + (v - y) * (v - y) <= grown * grown &&
                               image.pixel(u, v) == color;
                    }
                }
                // Counts both errors: black where no such pixel is near, and white where one is.
                wrong += (plate.pixel(x, y) == qRgb(0, 0, 0)) != near;
            }
        }
        QCOMPARE(wrong, 0);
    }
}

void WindowTest::a_cancel_at_any_point_of_an_export_leaves_no_file() {
    const TemporaryFolder folder;
    PatternSettings settings;
    settings.color_count = "3";
    RenderContext context;
    // Made anew for each run, so no run can be affected by what an earlier one did to its order.
    const auto order = [&] {
        return ExportOrder{.choice = {.path = folder / "plates.png",
                                      .size = 256,
                                      .separations = true,
                                      .trap = 1.5},
                           .settings = read_settings(settings)};
    };
    // The export asks whether it is cancelled at points through the render, the plates and the
    // rows; a cancel at each of them must leave the folder empty.
    int asked = 0;
    // A run without a cancel comes first and counts how often the export asks; the loop below then
    // cancels at each of these points in turn.
    const auto never = ExportProgress{.report = [](WorkStage, double) {}, .cancelled = [&] {
                                          ++asked;
                                          return false;
                                      }};
    QCOMPARE(run_export(context, order(), never).plates.size(), std::size_t{3});
    // Three plates and the image, which is what a cancel has to clear away at the latest points.
    QCOMPARE(file_count(folder.path()), std::size_t{4});
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        // The folder has to be empty again, as each cancelled run is expected to leave 0 files.
        std::filesystem::remove(entry.path());
    }
    // With only a handful of questions, the loop would cover just the beginning of the work.
    QVERIFY(asked > 5);
    for (int cancel_at = 1; cancel_at <= asked; ++cancel_at) {
        // Answers yes from the chosen question onwards and not just once, like a user's cancel,
        // which stays in force.
        int count = 0;
        const ExportProgress progress{.report = [](WorkStage, double) {},
                                      .cancelled = [&] { return ++count >= cancel_at; }};
        QVERIFY_THROWS_EXCEPTION(ExportCancelled, run_export(context, order(), progress));
        QVERIFY2(file_count(folder.path()) == 0,
                 qPrintable(QStringLiteral("cancelled at check %1 of %2").arg(cancel_at).arg(asked)));
    }
}

void WindowTest::the_export_dialog_offers_separations_and_the_smallest_patch() {
    const ExportChoice initial{.path = "/tmp/print.png",
                               .size = 4096,
                               .dots_per_inch = 600,
                               .separations = true,
                               .trap = 0.25,
                               .trap_in_mm = true,
                               .min_feature = 120.0};
    // The function given to the dialog for choosing a path always answers with none; nothing in
    // this test asks for one.
    ExportDialog dialog(nullptr, initial, [](const std::filesystem::path&) {
        return std::optional<std::filesystem::path>();
    });
    ExportChoice shown = dialog.choice();
    QCOMPARE(shown.separations, true);
    QCOMPARE(shown.trap, 0.25);
    QVERIFY(shown.trap_in_mm);
    QCOMPARE(shown.min_feature, std::optional<double>(120.0));
    // Millimetres become pixels by way of inches: 0.25 / 25.4 * 600 is about 5.9.
    QCOMPARE(trap_pixels(shown), 0.25 * 600 / 25.4);

    // The trap is asked only for separations; "Keep all" is no minimum.
    QCheckBox* separations = nullptr;
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>()) {
        if (box->text() == QStringLiteral("Separations")) {
            separations = box;
        }
    }
    QVERIFY(separations != nullptr);
    // The choice came in with separations on, so this click switches them off.
    separations->click();
    const QList<QDoubleSpinBox*> numbers = dialog.findChildren<QDoubleSpinBox*>();
    QCOMPARE(numbers.size(), 2);
    // The two number fields are told apart by their unit. That works because the trap is in
    // millimetres in this choice; in pixels both could end in px.
    QDoubleSpinBox* min_feature = numbers[0]->suffix().contains(QStringLiteral("px")) ? numbers[0]
                                                                                    : numbers[1];
    QDoubleSpinBox* trap = min_feature == numbers[0] ? numbers[1] : numbers[0];
    QVERIFY(!trap->isEnabled());
    min_feature->setValue(0.0);
    // At 0 the field shows words in place of a number, and the choice below has no value rather
    // than 0.
    QCOMPARE(min_feature->text(), QStringLiteral("Keep all"));
    shown = dialog.choice();
    QVERIFY(!shown.separations);
    QCOMPARE(shown.min_feature, std::nullopt);
}


// The rows mix format, way of exporting, kind of change, tiling, cells and colours, so that each
// value of each column occurs at least once without trying all combinations.
void WindowTest::a_file_draws_its_own_pixels_again_data() {
    QTest::addColumn<QString>("name");  // its extension picks the format
    // "2048": Export 2048 PNG; "preview": Export... with Same pattern as the preview; "anew":
    // Export... drawn anew at its size.
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("size");  // of Export...
    QTest::addColumn<QString>("change");  // made just before the one Generate that precedes it
    QTest::addColumn<bool>("seamless");
    QTest::addColumn<int>("cells");  // 0: smooth
    QTest::addColumn<bool>("own_colours");

    QTest::newRow("png, 2048, new seed") << "x.png" << "2048" << 0 << "seed" << false << 0 << false;
    QTest::newRow("png, the preview at 1024, new template")
        << "x.png" << "preview" << 1024 << "template" << false << 0 << false;
    QTest::newRow("png, the preview at 512, seamless, new colour count")
        << "x.png" << "preview" << 512 << "colour count" << true << 0 << false;
    QTest::newRow("png, anew, cells and own colours, new seed")
        << "x.png" << "anew" << 768 << "seed" << false << 40 << true;
    QTest::newRow("svg, the preview, seamless, new seed")
        << "x.svg" << "preview" << 512 << "seed" << true << 0 << false;
    QTest::newRow("svg, 2048, own colours, new template")
        << "x.svg" << "2048" << 0 << "template" << false << 0 << true;
    QTest::newRow("pdf, the preview, cells, new colour count")
        << "x.pdf" << "preview" << 512 << "colour count" << false << 48 << false;
    QTest::newRow("pdf, anew, seamless and own colours, new seed")
        << "x.pdf" << "anew" << 512 << "seed" << true << 0 << true;
}

void WindowTest::a_file_draws_its_own_pixels_again() {
    QFETCH(QString, name);
    QFETCH(QString, how);
    QFETCH(int, size);
    QFETCH(QString, change);
    QFETCH(bool, seamless);
    QFETCH(int, cells);
    QFETCH(bool, own_colours);
    const TemporaryFolder folder;
    const std::filesystem::path file = folder / name.toStdString();
    const QString extension = QString::fromStdString(file.extension().string());

    Window window;
    if (seamless) {
        // The tiling, the cells and the colour are set before the change, so that the last
        // Generate is the first render with the changed setting.
        menu_entry(window.canvas(), QStringLiteral("Seamless"))->trigger();
    }
    if (cells > 0) {
        window.dialogs->cells_answer = cells;
        menu_entry(window.canvas(), QStringLiteral("Digital\u2026"))->trigger();
    }
    if (own_colours) {
        window.dialogs->color_answer = QColor(10, 20, 30);
        QTest::mouseClick(window.strip(), Qt::LeftButton, {}, QPoint(5, 25));
    }
    // The first render after the change draws its layer weights from the state the previous
    // settings' palette left: not the pattern these settings give on a second Generate.
    if (change == QStringLiteral("seed")) {
        window.type_seed(QStringLiteral("4242"));
    } else if (change == QStringLiteral("template")) {
        window.press(window.control<QComboBox>(QStringLiteral("Terrain Template")), Qt::Key_Down);
    } else {
        window.press(window.slider(QStringLiteral("Color Count (2\u20134)")), Qt::Key_End);
    }
    window.click(QStringLiteral("Generate"));
    const QImage preview = window.shown_image();
    if (how == QStringLiteral("2048")) {
        // The rows for this button give 0, as its size is fixed; the real size is needed for the
        // command line below.
        size = 2048;
        window.dialogs->answer = file;
        window.click(QStringLiteral("Export 2048 PNG"));
    } else {
        window.dialogs->export_answer =
            ExportChoice{.path = file,
                         .size = static_cast<std::size_t>(size),
                         .seamless = seamless,
                         .same_as_preview = how == QStringLiteral("preview")};
        menu_entry(window.canvas(), QStringLiteral("Export\u2026"))->trigger();
        window.app->wait_for_export();
    }
    QVERIFY2(window.dialogs->warnings.isEmpty(), qPrintable(window.dialogs->warnings.join('\n')));

    // The command line at the file's size draws the same file.
    const std::filesystem::path again = folder / ("again" + extension.toStdString());
    // The exported file is itself given as the preset, so everything needed to draw it again has
    // to be stored in it.
    QStringList arguments{QStringLiteral("--preset"), path_arg(file), QStringLiteral("--size"),
                          QString::number(size), QStringLiteral("-o"), path_arg(again)};
    if (how != QStringLiteral("2048")) {
        // Export... stores its resolution, which sizes an SVG in millimetres.
        arguments << QStringLiteral("--dpi") << QStringLiteral("300");
    }
    run_render(arguments);
    if (extension == QStringLiteral(".png")) {
        // Pixels and not bytes for PNG, as the files may differ in how they are packed while they
        // show the same.
        QCOMPARE(load_png(again).rgb, load_png(file).rgb);
    } else if (extension == QStringLiteral(".svg")) {
        // An SVG is text made from the outlines, so the two files can be demanded equal to the
        // last character.
        QCOMPARE(read_file(again), read_file(file));
    } else {
        const auto side = static_cast<std::size_t>(size);
        // PDFs are compared by what they show, both drawn by the same rasteriser at the same size.
        QCOMPARE(rasterised(again, side, Rasteriser::pdftoppm),
                 rasterised(file, side, Rasteriser::pdftoppm));
    }
    // At the preview's own size the chain closes: preview, exported file and redrawn file all have
    // the same pixels.
    if (how == QStringLiteral("preview") && size == 1024) {
        QCOMPARE(QImage(path_arg(file)).convertToFormat(QImage::Format_RGB32), preview);
    }

    // Loaded into a window that showed something else, it shows the pattern the command line
    // draws at the preview's size, and the next Generate keeps it.
    run_render({QStringLiteral("--preset"), path_arg(file), QStringLiteral("--size"),
                QStringLiteral("1024"), QStringLiteral("-o"), path_arg(folder / "at-1024.png")});
    const QImage expected =
        QImage(path_arg(folder / "at-1024.png")).convertToFormat(QImage::Format_RGB32);
    Window other;
    // Another seed and a Generate first, so this window's generator is in a state that has nothing
    // to do with the file. A load that depended on it would show another pattern.
    other.type_seed(QStringLiteral("99"));
    other.click(QStringLiteral("Generate"));
    other.dialogs->answer = file;
    other.click(QStringLiteral("Load Preset"));
    QVERIFY2(other.dialogs->warnings.isEmpty(), qPrintable(other.dialogs->warnings.join('\n')));
    QCOMPARE(other.shown_image(), expected);
    // Only an export of the shown pattern can give the preview back; one drawn anew at its own
    // size is another drawing.
    if (how == QStringLiteral("preview")) {
        QCOMPARE(other.shown_image(), preview);
    }
    other.click(QStringLiteral("Generate"));
    QCOMPARE(other.shown_image(), expected);
}

void WindowTest::each_settings_change_is_a_step_and_one_sliders_moves_join() {
    Window window;
    window.click(QStringLiteral("Generate"));
    const QUndoStack& steps = window.app->steps().stack();
    // Counted from here, since the Generate above is already a step.
    const int start = steps.count();
    QSlider* scale = window.slider(QStringLiteral("Region Scale"));
    QSlider* layers = window.slider(QStringLiteral("Layers"));
    std::vector<Shown> states{shown_now(window)};
    // Three presses, but one step, as they move the same slider without another action in between.
    window.press(scale, Qt::Key_Right, 3);
    states.push_back(shown_now(window));
    window.press(layers, Qt::Key_End);
    states.push_back(shown_now(window));
    window.click(QStringLiteral("Generate"));
    states.push_back(shown_now(window));
    // A slider moved after a step is a step of its own, not part of the one before.
    window.press(scale, Qt::Key_End);
    states.push_back(shown_now(window));
    // The scale, the layers, the Generate and the scale again: four steps, with the scale's two
    // moves kept apart by what lies between them.
    QCOMPARE(steps.count(), start + 4);
    // Moves of one slider in a row that end where they began leave no step.
    window.press(scale, Qt::Key_Left, 2);
    // The slider stands at its end, so two to the left and two back return it exactly to where it
    // was.
    window.press(scale, Qt::Key_Right, 2);
    QCOMPARE(steps.count(), start + 4);
    compare_shown(window, states.back(), "moved back where it was");

    // The body sees i from 3 down to 0, and each undo has to restore the state recorded before the
    // step.
    for (std::size_t i = states.size() - 1; i-- > 0;) {
        window.press_keys(window.seed_entry(), QKeySequence(Qt::CTRL | Qt::Key_Z));
        compare_shown(window, states[i], qPrintable(QStringLiteral("undone to %1").arg(i)));
    }
    for (std::size_t i = 1; i < states.size(); ++i) {
        window.press_keys(window.seed_entry(), QKeySequence(Qt::CTRL | Qt::Key_Y));
        compare_shown(window, states[i], qPrintable(QStringLiteral("redone to %1").arg(i)));
    }
    QVERIFY(window.dialogs->warnings.isEmpty());
}

void WindowTest::tiles_toggled_twice_return_to_the_view_before() {
    Window window;
    window.root.resize(1100, 700);
    window.settle();
    PreviewCanvas* canvas = window.canvas();
    const QPoint middle(canvas->width() / 2, canvas->height() / 2);
    // Zoomed in and moved away from the middle, then the tiles on and off, with the focus in the
    // seed entry.
    send_wheel(canvas, QPoint(canvas->width() / 3, canvas->height() / 4), 3);
    // Moved in both directions by different amounts, so a view that came back centred, or with its
    // axes mixed up, would look different.
    drag(canvas, middle, middle + QPoint(150, -90));
    const double zoom = canvas->zoom();
    QVERIFY(zoom > 1.0);
    const QImage before = window.screen_image();
    window.press_keys(window.seed_entry(), QKeySequence(Qt::CTRL | Qt::Key_T));
    QVERIFY(canvas->tiled());
    // Makes sure that the tiles really changed the view, as otherwise coming back to it would mean
    // nothing.
    QVERIFY(window.screen_image() != before);
    window.press_keys(window.seed_entry(), QKeySequence(Qt::CTRL | Qt::Key_T));
    QVERIFY(!canvas->tiled());
    QCOMPARE(canvas->zoom(), zoom);
    // Compared on the screen and not by the shown image, since the position is visible only there.
    QCOMPARE(window.screen_image(), before);

    // Fitted to the window, it comes back fitted.
    window.press_keys(window.seed_entry(), QKeySequence(Qt::CTRL | Qt::Key_0));
    const QImage fitted = window.screen_image();
    window.press_keys(window.seed_entry(), QKeySequence(Qt::CTRL | Qt::Key_T));
    window.press_keys(window.seed_entry(), QKeySequence(Qt::CTRL | Qt::Key_T));
    QVERIFY(canvas->fits());
    QCOMPARE(window.screen_image(), fitted);
}

void WindowTest::export_remembers_its_choices_and_keeps_the_previews_tiling() {
    const TemporaryFolder folder;
    Window window;
    const QImage preview = window.shown_image();
    // Asked for seamless on a preview that is not, the preview's pattern is written as shown.
    window.dialogs->export_answer = ExportChoice{.path = folder / "shown.png",
                                                 .size = 1024,
                                                 .seamless = true,
                                                 .same_as_preview = true,
                                                 .min_feature = 40.0};
    menu_entry(window.canvas(), QStringLiteral("Export\u2026"))->trigger();
    window.app->wait_for_export();
    QVERIFY2(window.dialogs->warnings.isEmpty(), qPrintable(window.dialogs->warnings.join('\n')));
    const QImage written = QImage(path_arg(folder / "shown.png")).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(written.size(), preview.size());
    // The smallest patch merges a few pixels; the rest is the preview's tiling, not a seamless one.
    int same = 0;
    for (int y = 0; y < written.height(); ++y) {
        for (int x = 0; x < written.width(); ++x) {
            // Counts the pixels that the export and the preview have in common.
            same += written.pixel(x, y) == preview.pixel(x, y);
        }
    }
    // At 1024 by 1024, at least 1,038,091 of 1,048,576 pixels have to agree. A seamless drawing
    // would differ over large areas and fall far below that.
    QVERIFY2(same >= 0.99 * written.width() * written.height(), qPrintable(QString::number(same)));

    // The next opening offers the smallest patch chosen, and the preview's tiling.
    menu_entry(window.canvas(), QStringLiteral("Export\u2026"))->trigger();
    // The scripted answer is unchanged, so this second opening starts another export, which has to
    // end before its folder is removed.
    window.app->wait_for_export();
    QCOMPARE(window.dialogs->offered_exports.size(), std::size_t{2});
    QCOMPARE(window.dialogs->offered_exports.back().min_feature, std::optional<double>(40.0));
    // The answer asked for a seamless export, but the offer follows the preview, which is not
    // seamless.
    QVERIFY(!window.dialogs->offered_exports.back().seamless);

    // In the dialog, seamless follows the preview while its pattern is chosen.
    for (const bool preview_seamless : {false, true}) {
        ExportDialog dialog(nullptr,
                            ExportChoice{.path = folder / "x.png", .seamless = preview_seamless},
                            [](const std::filesystem::path&) {
                                return std::optional<std::filesystem::path>();
                            });
        QCheckBox* seamless = nullptr;
        QCheckBox* same_as_preview = nullptr;
        for (QCheckBox* box : dialog.findChildren<QCheckBox*>()) {
            // Found by their texts, as the dialog gives the test no other access to its boxes.
            if (box->text() == QStringLiteral("Seamless")) {
                seamless = box;
            } else if (box->text() == QStringLiteral("Same pattern as the preview")) {
                same_as_preview = box;
            }
        }
        QVERIFY(seamless != nullptr && same_as_preview != nullptr);
        QVERIFY(same_as_preview->isChecked() && !seamless->isEnabled());
        // Locked while the preview's pattern is exported, the box shows the preview's own tiling,
        // for either value of it.
        QCOMPARE(dialog.choice().seamless, preview_seamless);
        same_as_preview->click();
        QVERIFY(seamless->isEnabled());
        seamless->click();
        // Once unlocked, a click reverses the value it started from, so the choice is now the
        // user's.
        QCOMPARE(dialog.choice().seamless, !preview_seamless);
        same_as_preview->click();
        QVERIFY(!seamless->isEnabled());
        // Ticking the first box again sets the user's choice aside and goes back to the preview's
        // tiling.
        QCOMPARE(dialog.choice().seamless, preview_seamless);
    }
}

void WindowTest::dialogs_fit_the_screen_and_scroll_what_does_not_data() {
    QTest::addColumn<int>("composite");  // the side of the score dialog's picture; 0: Export
    QTest::newRow("score, small photo") << 300;
    QTest::newRow("score, photo larger than the screen") << 4000;
    QTest::newRow("export") << 0;
}

void WindowTest::dialogs_fit_the_screen_and_scroll_what_does_not() {
    QFETCH(int, composite);
    // A small window as the parent, so that the dialog has to be larger than it and finds its
    // place by the screen.
    QWidget parent;
    parent.resize(400, 300);
    parent.show();
    std::unique_ptr<QDialog> dialog;
    if (composite > 0) {
        QImage picture(composite, composite, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        // One empty score per width: the layout is what is tested, and the numbers do not matter
        // for it.
        const std::vector<BlendScore> scores(WINDOW_PATTERN_WIDTHS.size());
        dialog = std::make_unique<ScoreDialog>(picture, WINDOW_PATTERN_WIDTHS,
                                               DEFAULT_PATTERN_WIDTH, scores,
                                               std::vector<std::string>{}, QStringLiteral("p.png"),
                                               &parent);
    } else {
        dialog = std::make_unique<ExportDialog>(
            &parent, ExportChoice{.path = "/tmp/x.png"},
            [](const std::filesystem::path&) { return std::optional<std::filesystem::path>(); });
    }
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    const QRect available = parent.screen()->availableGeometry();
    // frameGeometry() includes the title bar and borders, which have to fit on the screen as well.
    QVERIFY2(available.contains(dialog->frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                            .arg(dialog->frameGeometry().x())
                            .arg(dialog->frameGeometry().y())
                            .arg(dialog->width())
                            .arg(dialog->height())
                            .arg(available.width())
                            .arg(available.height())));
    // Every button is on the screen, whatever scrolls.
    for (const QPushButton* button : dialog->findChildren<QPushButton*>()) {
        // Only the row of buttons that closes the dialog has to be visible at once; a button
        // inside the scrolled part may lie outside the view.
        if (button->isVisible() && button->parentWidget()->inherits("QDialogButtonBox")) {
            const QRect placed(button->mapToGlobal(QPoint(0, 0)), button->size());
            QVERIFY2(available.contains(placed), qPrintable(button->text()));
        }
    }
    // Content that fits is shown whole, without scrolling.
    auto* area = dialog->findChild<QScrollArea*>();
    QVERIFY(area != nullptr);
    // The picture of 300 pixels fits on a screen at least twice as high, the one of 4000 does not;
    // Export counts as 0 and so has to fit.
    const bool fits = composite < available.height() / 2;
    // A scroll bar whose maximum is 0 has nothing to scroll, so the range has to be positive
    // exactly where the content is too large.
    QCOMPARE(area->verticalScrollBar()->maximum() > 0, !fits);
}

void WindowTest::bands_that_read_as_one_colour_are_named_under_the_strip() {
    Window window;
    QLabel* notice = window.control<QLabel>(QStringLiteral("Palette notice"));
    // isHidden() asks about the label's own state, without regard to whether its parents are on
    // show.
    QVERIFY(notice->isHidden());
    // Dazzle's seed 42 in two colours gives two greys a step apart: one flat grey.
    QComboBox* menu = window.control<QComboBox>(QStringLiteral("Terrain Template"));
    // To the last entry and one up again; the check of the name after it fails if the order of the
    // templates changes.
    window.press(menu, Qt::Key_End);
    window.press(menu, Qt::Key_Up);
    QCOMPARE(menu->currentText(), QStringLiteral("Dazzle"));
    window.type_seed(QStringLiteral("42"));
    window.press(window.slider(QStringLiteral("Color Count (2\u20134)")), Qt::Key_Home);
    window.click(QStringLiteral("Generate"));
    const QImage strip = window.strip_image();
    QVERIFY(!notice->isHidden());
    QVERIFY2(notice->text().startsWith(QStringLiteral("Bands 1 and 2 look alike")),
             qPrintable(notice->text()));
    // Said, not mended: the strip shows the template's two colours, each its own block.
    const int block = window.strip()->width() / 2;
    const Palette palette = window.app->generate_palette();
    QCOMPARE(palette.size(), std::size_t{2});
    // The function that judges the colours agrees with the notice, so the label is not there for
    // another reason.
    QVERIFY(!indistinguishable_pairs(palette).empty());
    // The strip shows both colours unaltered, although they can hardly be told apart.
    QCOMPARE(strip.pixelColor(block / 2, 5),
             QColor(palette[0].red, palette[0].green, palette[0].blue));
    QCOMPARE(strip.pixelColor(block + block / 2, 5),
             QColor(palette[1].red, palette[1].green, palette[1].blue));

    // Distinct colours: no notice.
    window.press(menu, Qt::Key_Home);
    window.press(menu, Qt::Key_Down);
    QCOMPARE(menu->currentText(), QStringLiteral("Woodland"));
    window.type_seed(QStringLiteral("4242"));
    window.press(window.slider(QStringLiteral("Color Count (2\u20134)")), Qt::Key_End);
    window.click(QStringLiteral("Generate"));
    // The counterpart to the check above: four colours, and no pair among them counts as alike.
    QVERIFY(indistinguishable_pairs(window.app->generate_palette()).empty());
    QVERIFY(notice->isHidden());
}

void WindowTest::the_score_dialog_sets_the_width_and_takes_the_photos_colours() {
    Window window;
    const testing::TemporaryFolder folder;
    QImage photo(240, 180, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x) {
            photo.setPixelColor(x, y, ((x / 7 + y / 5) % 3 == 0) ? QColor(0x30, 0x40, 0x20)
                                                                : QColor(0xc8, 0xb4, 0x8c));
        }
    }
    const std::filesystem::path path = folder / "terrain.png";
    QVERIFY(photo.save(path_arg(path)));
    window.dialogs->answer = path;
    menu_entry(window.canvas(), QStringLiteral("Score Against Photo\u2026"))->trigger();
    auto* scored = window.root.findChild<ScoreDialog*>();
    QVERIFY(scored != nullptr);
    auto* width = scored->findChild<QDoubleSpinBox*>(QStringLiteral("pattern_width"));
    const auto* table = scored->findChild<QTableWidget*>(QStringLiteral("widths"));
    const auto* composite = scored->findChild<QLabel*>(QStringLiteral("composite"));
    QCOMPARE(width->value(), DEFAULT_PATTERN_WIDTH);
    const QImage at_default = composite->pixmap().toImage();
    // Column 1 is the middle one of the three and the one that follows the chosen width; row 0 is
    // the blend.
    const QString blend_at_default = table->item(0, 1)->text();

    // A width between the far and near ones is scored between them and shown.
    width->setValue(0.4);
    QVERIFY2(window.dialogs->warnings.isEmpty(), qPrintable(window.dialogs->warnings.join('\n')));
    // Still three columns: the chosen width takes the place of the middle one between the far and
    // the near.
    QCOMPARE(table->columnCount(), 3);
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("Width 0.4 (shown)"));
    // The composite is drawn for the chosen width, so another width has to give another picture.
    QVERIFY(composite->pixmap().toImage() != at_default);
    // Back at the default, the scores are those it opened with.
    width->setValue(DEFAULT_PATTERN_WIDTH);
    // Also shows that the scoring has no memory: after a detour by another width the same numbers
    // come out.
    QCOMPARE(table->item(0, 1)->text(), blend_at_default);
    QCOMPARE(composite->pixmap().toImage(), at_default);

    // The photo's colours become the pattern's as one step, and the dialog scores the new one.
    const int steps = window.app->steps().stack().count();
    const PatternSettings before = window.app->settings();
    auto* take = scored->findChild<QPushButton*>(QStringLiteral("take_colours"));
    QTest::mouseClick(take, Qt::LeftButton);
    QVERIFY2(window.dialogs->warnings.isEmpty(), qPrintable(window.dialogs->warnings.join('\n')));
    // Worked out again from the photo with as many colours as the settings had before, as the
    // window must keep their number.
    const PhotoColors expected =
        colors_from_photo(path, static_cast<std::size_t>(std::stoi(before.color_count)));
    QCOMPARE(window.app->settings().colors, expected.colors);
    QCOMPARE(window.app->steps().stack().count(), steps + 1);
    // The open dialog follows the window: its composite now shows the pattern in the new colours,
    // at the same width.
    QVERIFY(composite->pixmap().toImage() != at_default);
    window.app->undo();
    QVERIFY(window.app->settings() == before);
}

void WindowTest::a_file_drawn_on_a_huge_grid_is_previewed_at_the_previews_size() {
    const TemporaryFolder folder;
    const SettingValues settings = woodland_4242();
    write_text(folder / "plain.json", preset_text(settings));
    // As an image drawn on a grid larger than the preview draws on would carry.
    std::string huge = preset_text(settings);
    // Inserted before the closing brace, found from the end of the text; the comma in front joins
    // it to the members already there.
    huge.insert(huge.rfind('}'), ",\n    \"drawing_size\": 16384\n");
    write_text(folder / "huge.json", huge);

    Window plain;
    plain.dialogs->answer = folder / "plain.json";
    plain.click(QStringLiteral("Load Preset"));
    Window window;
    window.dialogs->answer = folder / "huge.json";
    window.click(QStringLiteral("Load Preset"));
    QVERIFY2(window.dialogs->warnings.isEmpty(), qPrintable(window.dialogs->warnings.join('\n')));
    // The large grid would give another drawing of the same settings. Equality with the plain
    // preset shows that it was put aside for the preview.
    QCOMPARE(window.shown_image(), plain.shown_image());
    // The number is also gone from the settings, so a preset saved now would not carry it on.
    QCOMPARE(window.app->settings().drawing_size, std::nullopt);
    const QString said = window.control<QLabel>(QStringLiteral("Notice"))->text();
    // The user is told about it in the notice under a number that can be recognised, not by a
    // warning.
    QVERIFY2(said.contains(QStringLiteral("16384")), qPrintable(said));
}

void WindowTest::an_export_tells_its_progress_through_every_stage_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("same_as_preview");
    QTest::addColumn<bool>("small_patches");
    QTest::addColumn<bool>("separations");
    QTest::addColumn<QList<int>>("stages");  // WorkStage values, in the order they run
    // Turns the stages into plain numbers, because the column holds a list of int.
    const auto stages = [](std::initializer_list<WorkStage> list) {
        QList<int> values;
        for (const WorkStage stage : list) {
            values << static_cast<int>(stage);
        }
        return values;
    };
    using enum WorkStage;
    // Enlargement stands only in the rows that export the preview's pattern at 2048; a pattern
    // drawn anew is drawn at its size from the start. Clean-up and plates appear when patches and
    // separations are asked for, and an SVG has tracing in their place before the writing.
    QTest::newRow("png, the preview enlarged, patches and plates")
        << "x.png" << true << true << true
        << stages({field, enlargement, bands, clean_up, plates, writing});
    QTest::newRow("png drawn anew") << "x.png" << false << false << false
                                    << stages({field, bands, writing});
    QTest::newRow("svg, the preview enlarged, patches")
        << "x.svg" << true << true << false
        << stages({field, enlargement, bands, clean_up, tracing, writing});
}

void WindowTest::an_export_tells_its_progress_through_every_stage() {
    QFETCH(QString, name);
    QFETCH(bool, same_as_preview);
    QFETCH(bool, small_patches);
    QFETCH(bool, separations);
    QFETCH(QList<int>, stages);
    const TemporaryFolder folder;
    PatternSettings settings;
    settings.color_count = "3";
    RenderContext context;
    const ExportOrder order{
        .choice = {.path = folder / name.toStdString(),
                   .size = 2048,
                   .same_as_preview = same_as_preview,
                   .separations = separations,
                   .min_feature = small_patches ? std::optional<double>(20.0) : std::nullopt},
        .settings = read_settings(settings)};
    // Reports may arrive from more than one thread, and adding to a vector from two at once would
    // corrupt it.
    std::mutex guard;
    std::vector<std::pair<int, double>> told;
    const ExportProgress progress{.report =
                                      [&](WorkStage stage, double fraction) {
                                          const std::lock_guard lock(guard);
                                          told.emplace_back(static_cast<int>(stage), fraction);
                                      },
                                  .cancelled = [] { return false; }};
    run_export(context, order, progress);

    // Each stage is told, in order, each starting no earlier than the last one's start, and the
    // whole ends at 1.
    QList<int> seen;
    // The fraction with which each stage began, in the order of `seen`.
    std::vector<double> starts;
    for (const auto& [stage, fraction] : told) {
        QVERIFY(fraction >= 0.0 && fraction <= 1.0);
        // A stage begins where its number differs from the one reported before. If it has been
        // seen earlier, it was interrupted by another, and the progress went back and forth.
        if (seen.isEmpty() || seen.back() != stage) {
            QVERIFY2(!seen.contains(stage), qPrintable(QStringLiteral("stage %1 again").arg(stage)));
            seen << stage;
            starts.push_back(fraction);
        }
    }
    QCOMPARE(seen, stages);
    // Sorted starts mean that the bar does not jump back when one stage follows another.
    QVERIFY(std::is_sorted(starts.begin(), starts.end()));
    // The last report has to be the complete one, or the bar would stop short of its end.
    QCOMPARE(told.back().second, 1.0);
    // The long stages move the bar as they go, not only at their ends.
    for (const WorkStage moving : {WorkStage::enlargement, WorkStage::writing}) {
        // Skipped where the stage does not occur, and for SVG, where the number of intermediate
        // reports is not asked for.
        if (!stages.contains(static_cast<int>(moving)) || name.endsWith(QStringLiteral(".svg"))) {
            continue;
        }
        // A set keeps each fraction once, so ten entries mean ten different positions of the bar
        // and not one repeated ten times.
        std::set<double> values;
        for (const auto& [stage, fraction] : told) {
            if (stage == static_cast<int>(moving)) {
                values.insert(fraction);
            }
        }
        QVERIFY2(values.size() >= 10, qPrintable(QString::number(values.size())));
    }
}

QTEST_MAIN(WindowTest)
#include "window_test.moc"
