// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessvane.hpp"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFont>
#include <QFrame>
#include <QFutureWatcher>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QPixmap>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QSpacerItem>
#include <QStringList>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <iostream>
#include <random>
#include <span>
#include <stdexcept>
#include <system_error>

#include "event_hook.hpp"
#include "export_job.hpp"
#include "file_error.hpp"
#include "no_settings_error.hpp"
#include "image_file.hpp"
#include "notice.hpp"
#include "number_text.hpp"
#include "palette_strip.hpp"
#include "path_text.hpp"
#include "photo_file.hpp"
#include "preset_file.hpp"
#include "preset_text.hpp"
#include "preview_canvas.hpp"
#include "recolor.hpp"
#include "score_dialog.hpp"
#include "seed_search_dialog.hpp"
#include "settings_file.hpp"
#include "settings_panel.hpp"
#include "suggested_name.hpp"
#include "swatches.hpp"
#include "traced_pattern.hpp"
#include "vector_image.hpp"
#include "version.hpp"
#include "window_text.hpp"

namespace tessvane {

namespace {

/// Before the window is shown the strip has no width of its own; blocks are laid out for this.
constexpr int UNLAID_STRIP_WIDTH = 800;

// Qt::CTRL is the Command key on macOS, as users there expect.
const QList<QKeySequence> GENERATE_KEYS = {QKeySequence(Qt::Key_F5),
                                           QKeySequence(Qt::CTRL | Qt::Key_Return)};
const QList<QKeySequence> RANDOMIZE_KEYS = {QKeySequence(Qt::CTRL | Qt::Key_R)};
const QList<QKeySequence> EXPORT_KEYS = {QKeySequence(Qt::CTRL | Qt::Key_E)};
const QList<QKeySequence> SAVE_KEYS = {QKeySequence(Qt::CTRL | Qt::Key_S)};
const QList<QKeySequence> LOAD_KEYS = {QKeySequence(Qt::CTRL | Qt::Key_O)};
const QList<QKeySequence> FIT_KEYS = {QKeySequence(Qt::CTRL | Qt::Key_0)};
const QList<QKeySequence> ACTUAL_SIZE_KEYS = {QKeySequence(Qt::CTRL | Qt::Key_1)};
const QList<QKeySequence> EXPORT_AS_KEYS = {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)};
const QList<QKeySequence> UNDO_KEYS = {QKeySequence(Qt::CTRL | Qt::Key_Z)};
const QList<QKeySequence> REDO_KEYS = {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                                       QKeySequence(Qt::CTRL | Qt::Key_Y)};
const QList<QKeySequence> SEAMLESS_KEYS = {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T)};
const QList<QKeySequence> TILE_KEYS = {QKeySequence(Qt::CTRL | Qt::Key_T)};
const QKeySequence COPY_KEY(Qt::CTRL | Qt::Key_C);
const QKeySequence QUIT_KEY(Qt::CTRL | Qt::Key_Q);

/// Whether `keys` is one of the window's shortcuts.
bool is_window_shortcut(const QKeySequence& keys) {
    for (const QList<QKeySequence>* action :
         {&GENERATE_KEYS, &RANDOMIZE_KEYS, &EXPORT_KEYS, &SAVE_KEYS, &LOAD_KEYS, &EXPORT_AS_KEYS,
          &UNDO_KEYS, &REDO_KEYS, &SEAMLESS_KEYS, &TILE_KEYS, &FIT_KEYS, &ACTUAL_SIZE_KEYS}) {
        if (action->contains(keys)) {
            return true;
        }
    }
    return keys == COPY_KEY || keys == QUIT_KEY;
}

/// What a drop can load, for the messages that refuse anything else.
constexpr std::string_view DROPPABLE = "a preset (.json) or a PNG or SVG exported by Tessvane";

/// What Load Preset's dialog offers: the files it can load, told apart by content, not by name.
const QString SETTINGS_FILE_FILTER =
    QStringLiteral("Presets and Tessvane images (*.json *.png *.svg);;All files (*)");

/// What the palette strip offers, for its tooltip.
const QString STRIP_TIP = QStringLiteral(
    "The pattern's colours, one block per band, in band order.\n"
    "Click a block to choose its colour: the preview is repainted at once.\n"
    "Right-click to take colours from a photo, for equal or the template's shares, the "
    "template's colours, or to copy the colours.\n"
    "Drop a photo here to take its colours and their shares, or a swatch file (.gpl, .ase) to "
    "take its colours.");

/// Name patterns of every format the image plug-ins read, as "*.png *.jpg ...".
QString picture_patterns() {
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        patterns.push_back(QStringLiteral("*.") + QString::fromLatin1(format));
    }
    return patterns.join(QLatin1Char(' '));
}

/// The photos scoring offers: every format the image plug-ins read.
QString photo_filter() {
    return QStringLiteral("Images (") + picture_patterns() + QStringLiteral(");;All files (*)");
}

/// What Colours from Photo offers: the photos and the swatch files.
QString colors_filter() {
    return QStringLiteral("Images and swatches (") + picture_patterns() +
           QStringLiteral(" *.gpl *.ase);;Swatches (*.gpl *.ase);;All files (*)");
}

/// The format the image plug-ins read the file at `path` in ("png", "jpeg"...), told by its
/// content; empty when it is no picture to them.
QByteArray picture_format(const std::filesystem::path& path) {
    QImageReader reader(path_text(path));
    reader.setDecideFormatFromContent(true);
    return reader.canRead() ? reader.format() : QByteArray();
}

/// The settings in a file dropped on the palette strip; nothing for a picture that carries none,
/// as a photo. A PNG or SVG whose settings cannot be read counts as a photo too: an image this
/// program wrote carries readable ones.
std::optional<LoadedSettings> dropped_settings(const std::filesystem::path& path) {
    const bool picture = !picture_format(path).isEmpty();
    try {
        return load_settings_file(path);
    } catch (const FileError&) {
        // A JPEG is read as a preset and fails as one, or as too large for one.
        if (picture) {
            return std::nullopt;
        }
        throw;
    }
}

/// The settings in the file at `path`, for Load Preset and a drop on the preview. A picture that
/// carries none is refused with what this window can do with it; every other refusal keeps its
/// own reason (damaged, oversized or ambiguous settings, a cut file, a PDF).
LoadedSettings settings_for_window(const std::filesystem::path& path) {
    const auto no_settings = [&path](const std::string& what_it_is) {
        return FileError("cannot load settings from '" + path.string() + "': " + what_it_is +
                         "; drop it on the palette strip to take its colours");
    };
    try {
        return load_settings_file(path);
    } catch (const NoSettingsError& error) {
        throw no_settings(error.what_it_is());
    } catch (const FileError&) {
        // A picture of a kind the loader knows by no signature is read as a preset and fails as
        // one. PNG and SVG images are read as images, and their errors name the true reason.
        const QByteArray format = picture_format(path);
        if (format.isEmpty() || format == "png" || format.startsWith("svg")) {
            throw;
        }
        throw no_settings("the image carries no Tessvane settings");
    }
}

/// "Saved <file>: <n> × <n> pixels, <bytes> bytes", for the notice after a file is written.
QString written_message(const std::filesystem::path& path, std::optional<std::size_t> pixels) {
    std::error_code unknown;
    const std::uintmax_t bytes = std::filesystem::file_size(path, unknown);
    QString message = QStringLiteral("Saved ") + path_text(path);
    QStringList sizes;
    if (pixels) {
        sizes.push_back(QStringLiteral("%1 \u00d7 %1 pixels").arg(*pixels));
    }
    if (!unknown) {
        sizes.push_back(QLocale().toString(static_cast<qulonglong>(bytes)) +
                        QStringLiteral(" bytes"));
    }
    if (!sizes.isEmpty()) {
        message += QStringLiteral(": ") + sizes.join(QStringLiteral(", "));
    }
    return message;
}

/// Where a dialog for a kind of file opens: the folder last chosen for it, else the current one.
std::filesystem::path start_folder(const std::filesystem::path& last) {
    return last.empty() ? path_of(QDir::currentPath()) : last;
}

/// Whether a drag could be dropped: it carries files, and copying them is allowed. A move is never
/// accepted, so the files' source never deletes them afterwards. Which files can be loaded (one, on
/// this computer, a preset or an exported image) is told on the drop, with a message.
bool is_droppable(const QDropEvent& drag) {
    return drag.mimeData()->hasUrls() && (drag.possibleActions() & Qt::CopyAction);
}

/// A block's tooltip: its colour's hex code and the fraction of the preview's pixels in its band.
QString block_tip(Color color, double fraction) {
    return QStringLiteral("%1, %2% of the pattern\nClick to choose another colour")
        .arg(text_of(hex_color(color)), QString::number(fraction * 100.0, 'f', 1));
}

}  // namespace

Tessvane::Tessvane(QWidget& root_window)
    : Tessvane(root_window, std::random_device{}(), std::make_unique<StandardDialogs>()) {}

Tessvane::Tessvane(QWidget& root_window, std::uint32_t general_seed,
                   std::unique_ptr<Dialogs> file_dialogs)
    : root(root_window),
      dialogs(std::move(file_dialogs)),
      event_hook(std::make_unique<EventHook>(
          [this](QObject& watched, QEvent& event) { return filter_event(watched, event); })),
      model(general_seed),
      history(model) {
    root.setWindowTitle(QStringLiteral("Tessvane ") + QLatin1String(VERSION));
    root.resize(1500, 900);
    build_ui(WindowLook::applied());
    QObject::connect(&model, &PatternModel::shown_changed, &connections,
                     [this] { show_pattern(); });
    root.setAcceptDrops(true);
    root.installEventFilter(event_hook.get());
    // The first pattern is where the history starts, no step to take back.
    run_action(QStringLiteral("Generate"), [this] { model.generate(); });
    history.clear();
}

Tessvane::~Tessvane() {
    // The export's thread holds no part of this object; it is told to stop, and waited for, so
    // that nothing of it outlives the window.
    if (export_watcher) {
        export_watcher->cancel();
        export_watcher->waitForFinished();
    }
}

PatternSettings Tessvane::settings() const { return model.settings(); }

void Tessvane::build_ui(const WindowLook& look) {
    auto* window_layout = tight(new QVBoxLayout(&root));

    // The 10-pixel gaps above and below the header show the window's own background.
    window_layout->addSpacing(10);
    QFrame* header = add_frame(*window_layout, look);
    window_layout->addSpacing(10);
    auto* header_layout = tight(new QVBoxLayout(header));
    QLabel* title = add_label(*header_layout, QStringLiteral("TESSVANE"), look);
    title->setFont(QFont(QStringLiteral("Segoe UI"), 22, QFont::Bold));
    header_layout->setAlignment(title, Qt::AlignHCenter);
    QLabel* version =
        add_label(*header_layout, QStringLiteral("Version ") + QLatin1String(VERSION), look);
    version->setFont(QFont(QStringLiteral("Segoe UI"), 10));
    header_layout->setAlignment(version, Qt::AlignHCenter);

    QFrame* main_frame = add_frame(*window_layout, look);
    window_layout->setStretchFactor(main_frame, 1);
    auto* main_layout = tight(new QHBoxLayout(main_frame));

    main_layout->addSpacing(20);
    panel = new SettingsPanel(model, look, *event_hook);
    main_layout->addWidget(panel);
    main_layout->addSpacing(20);
    add_button(QStringLiteral("Randomize Seed"), 0, &Tessvane::randomize_seed,
               QStringLiteral("Pick a new seed and render the pattern"), RANDOMIZE_KEYS);
    add_button(QStringLiteral("Generate"), 4, &Tessvane::generate,
               QStringLiteral("Render the pattern"), GENERATE_KEYS);
    QPushButton* export_2048 = add_button(
        QStringLiteral("Export 2048 PNG"), 4, &Tessvane::export_image,
        QStringLiteral("Draw the pattern anew at 2048 \u00d7 2048 and save it as an image"),
        EXPORT_KEYS);
    export_2048->setToolTip(
        export_2048->toolTip() +
        QStringLiteral("\nIts shapes differ from the preview's. To save the pattern as the preview "
                       "shows it, at any size: Export\u2026 on the preview's right-click menu (%1)")
            .arg(EXPORT_AS_KEYS.front().toString(QKeySequence::NativeText)));
    panel->add_separator();
    add_button(QStringLiteral("Save Preset"), 0, &Tessvane::save_preset,
               QStringLiteral("Save the settings as a preset file"), SAVE_KEYS);
    add_button(QStringLiteral("Load Preset"), 0, &Tessvane::load_preset,
               QStringLiteral("Load the settings from a preset file"), LOAD_KEYS);
    panel->add_stretch();
    add_shortcut({COPY_KEY}, QStringLiteral("Copy"), &Tessvane::copy_preview);
    auto* quit = new QShortcut(QUIT_KEY, &root);
    quit->setContext(Qt::WindowShortcut);
    QObject::connect(quit, &QShortcut::activated, &connections, [this] { root.close(); });

    // The strip sits at the top of the space between the panel and the preview. It keeps a usable
    // width however small the window gets; the preview is cut instead.
    auto* strip_layout = new QVBoxLayout;
    strip_layout->setSpacing(0);
    main_layout->addLayout(strip_layout, 1);
    palette_preview = new PaletteStrip;
    palette_preview->setAccessibleName(QStringLiteral("Palette"));
    palette_preview->setToolTip(STRIP_TIP);
    palette_preview->setAcceptDrops(true);
    palette_preview->installEventFilter(event_hook.get());
    QObject::connect(palette_preview, &PaletteStrip::block_clicked, &connections, [this](int band) {
        run_action(QStringLiteral("Choose Colour"),
                   [this, band] { choose_band_color(static_cast<std::size_t>(band)); });
    });
    // Zero wide until the window is first laid out, which draw_palette_preview relies on.
    palette_preview->resize(0, PaletteStrip::HEIGHT);
    strip_layout->addWidget(palette_preview);
    // The column's least width, held by an empty item so that the strip itself stays zero wide
    // until it is laid out.
    strip_layout->addSpacerItem(
        new QSpacerItem(PaletteStrip::MIN_WIDTH, 0, QSizePolicy::Minimum, QSizePolicy::Fixed));
    strip_layout->addStretch(1);

    main_layout->addSpacing(20);
    canvas = new PreviewCanvas;
    canvas->setAccessibleName(QStringLiteral("Preview"));
    canvas->setPalette(look.label);
    // The image's size is only a wish: a smaller window clips the image instead of growing.
    canvas->setMinimumSize(1, 1);
    main_layout->addWidget(canvas);
    main_layout->addSpacing(20);

    add_shortcut(FIT_KEYS, QStringLiteral("Fit to Window"), &Tessvane::fit_to_window);
    add_shortcut(ACTUAL_SIZE_KEYS, QStringLiteral("Actual Size"), &Tessvane::actual_size);
    add_shortcut(UNDO_KEYS, QStringLiteral("Undo"), &Tessvane::undo);
    add_shortcut(REDO_KEYS, QStringLiteral("Redo"), &Tessvane::redo);
    add_shortcut(TILE_KEYS, QStringLiteral("Tile Preview"), &Tessvane::toggle_tile_preview);
    add_shortcut(SEAMLESS_KEYS, QStringLiteral("Seamless"), &Tessvane::toggle_seamless);
    add_shortcut(EXPORT_AS_KEYS, QStringLiteral("Export"), &Tessvane::export_as);
    add_context_menus();
    notice = new Notice(&root);
}

QPushButton* Tessvane::add_button(const QString& text, int padding, void (Tessvane::*action)(),
                                  const QString& purpose, const QList<QKeySequence>& keys) {
    QPushButton* button = panel->add_button(text, padding, purpose, keys);
    QObject::connect(button, &QPushButton::clicked, &connections, [this, text, action] {
        run_action(text, [this, action] { (this->*action)(); });
    });
    add_shortcut(keys, text, action);
    return button;
}

void Tessvane::add_shortcut(const QList<QKeySequence>& keys, const QString& name,
                            void (Tessvane::*action)()) {
    auto* shortcut = new QShortcut(&root);
    shortcut->setKeys(keys);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, &connections, [this, name, action] {
        run_action(name, [this, action] { (this->*action)(); });
    });
}

void Tessvane::add_context_menus() {
    palette_preview->setContextMenuPolicy(Qt::ActionsContextMenu);
    add_menu_entry(*palette_preview, QStringLiteral("Colours from Photo\u2026"),
                   &Tessvane::colors_from_photo);
    add_menu_entry(*palette_preview, QStringLiteral("Equal Shares"), &Tessvane::equal_shares);
    add_menu_entry(*palette_preview, QStringLiteral("Template Shares"), &Tessvane::template_shares);
    add_menu_entry(*palette_preview, QStringLiteral("Template Colours"),
                   &Tessvane::template_colors);
    add_menu_entry(*palette_preview, QStringLiteral("Copy Colours"), &Tessvane::copy_colors);
    add_menu_entry(*palette_preview, QStringLiteral("Save Swatches\u2026"),
                   &Tessvane::save_swatches);
    add_score_entries(*palette_preview);

    canvas->setContextMenuPolicy(Qt::ActionsContextMenu);
    add_menu_entry(*canvas, QStringLiteral("Fit to Window"), &Tessvane::fit_to_window, FIT_KEYS);
    add_menu_entry(*canvas, QStringLiteral("Actual Size"), &Tessvane::actual_size,
                   ACTUAL_SIZE_KEYS);
    tile_action = add_menu_entry(*canvas, QStringLiteral("Tile Preview"),
                                 &Tessvane::toggle_tile_preview, TILE_KEYS);
    tile_action->setCheckable(true);
    seamless_action = add_menu_entry(*canvas, QStringLiteral("Seamless"),
                                     &Tessvane::toggle_seamless, SEAMLESS_KEYS);
    seamless_action->setCheckable(true);
    add_menu_entry(*canvas, QStringLiteral("Digital\u2026"), &Tessvane::make_digital);
    add_menu_separator(*canvas);
    add_menu_entry(*canvas, QStringLiteral("Export\u2026"), &Tessvane::export_as, EXPORT_AS_KEYS);
    add_score_entries(*canvas);
    add_menu_entry(*canvas, QStringLiteral("Copy"), &Tessvane::copy_preview, {COPY_KEY});
}

void Tessvane::add_score_entries(QWidget& widget) {
    add_menu_separator(widget);
    add_menu_entry(widget, QStringLiteral("Score Against Photo\u2026"),
                   &Tessvane::score_against_photo);
    add_menu_entry(widget, QStringLiteral("Find Better Seeds\u2026"), &Tessvane::find_better_seeds);
}

void Tessvane::add_menu_separator(QWidget& widget) {
    auto* separator = new QAction(&widget);
    separator->setSeparator(true);
    widget.addAction(separator);
}

QAction* Tessvane::add_menu_entry(QWidget& widget, const QString& text, void (Tessvane::*action)(),
                                  const QList<QKeySequence>& keys) {
    // The keys only label the entry; a shortcut of the action itself would clash with the
    // window's shortcut for the same keys.
    auto* entry = new QAction(menu_text_with_keys(text, keys), &widget);
    widget.addAction(entry);
    // An error names the action without the ellipsis that says a dialog comes first.
    QString name = text;
    if (name.endsWith(QChar(0x2026))) {
        name.chop(1);
    }
    QObject::connect(entry, &QAction::triggered, &connections, [this, name, action] {
        run_action(name, [this, action] { (this->*action)(); });
    });
    return entry;
}

void Tessvane::run_action(const QString& action, const std::function<void()>& steps) {
    QString reason;
    try {
        steps();
        return;
    } catch (const std::exception& error) {
        reason = QString::fromUtf8(error.what());
    } catch (...) {
        reason = QStringLiteral("unknown error");
    }
    const QString message = action + QStringLiteral(" failed: ") + reason;
    std::cerr << "tessvane: " << message.toStdString() << std::endl;
    dialogs->warn(&root, message);
}

void Tessvane::randomize_seed() {
    history.record(QStringLiteral("Randomize Seed"), [this] {
        model.randomize_seed();
        model.generate();
    });
}

void Tessvane::generate() {
    history.record(QStringLiteral("Generate"), [this] { model.generate(); });
}

void Tessvane::undo() { history.stack().undo(); }

void Tessvane::redo() { history.stack().redo(); }

void Tessvane::set_seamless(bool seamless) {
    // The menu entry checks itself when clicked; it shows the model's tiling however this ends.
    const auto show_tiling =
        qScopeGuard([this] { seamless_action->setChecked(model.tiling() == Tiling::seamless); });
    history.record(QStringLiteral("Seamless"), [this, seamless] {
        model.set_tiling(seamless ? Tiling::seamless : Tiling::bounded);
    });
}

void Tessvane::toggle_seamless() { set_seamless(model.tiling() != Tiling::seamless); }

void Tessvane::toggle_tile_preview() {
    canvas->set_tiled(!canvas->tiled());
    tile_action->setChecked(canvas->tiled());
}

void Tessvane::show_pattern() {
    show_preview();
    draw_palette_preview();
    seamless_action->setChecked(model.tiling() == Tiling::seamless);
}

void Tessvane::show_preview() {
    const ShownPattern& shown = model.shown();
    if (!shown.bands) {
        return;
    }
    const int size = static_cast<int>(shown.bands->size);
    // Painted straight in the screen's pixel format: no RGB image to convert and copy.
    canvas->show_painted(QSize(size, size), [this, &shown](std::span<std::uint32_t> rgb32) {
        paint_bands_rgb32(model.context().workers(), *shown.bands, shown.palette, rgb32);
    });
}

void Tessvane::draw_palette_preview() {
    palette_preview->clear();
    const Palette& palette = model.palette();
    const std::vector<double>& shown_fractions = model.shown().fractions;
    if (palette.empty()) {
        throw std::logic_error("the palette has no colours to draw");
    }
    int width = palette_preview->width();
    if (width < 10) {
        width = UNLAID_STRIP_WIDTH;
    }
    const int block = width / static_cast<int>(palette.size());
    std::vector<PaletteStrip::Block> blocks;
    blocks.reserve(palette.size());
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const Color color = palette[i];
        const double fraction = i < shown_fractions.size() ? shown_fractions[i] : 0.0;
        blocks.push_back({QColor(color.red, color.green, color.blue), block_tip(color, fraction)});
    }
    palette_preview->set_blocks(std::move(blocks), block);
}

Palette Tessvane::generate_palette() { return model.generate_palette(); }

Field Tessvane::multi_layer_field(std::size_t size) { return model.multi_layer_field(size); }

Image Tessvane::render(std::size_t size) { return model.render(size); }

void Tessvane::export_image() {
    // The render and the text stored with it come first: a failing render opens no dialog. What
    // is made of the field, pixels or outlines, depends on the name chosen.
    const std::string preset = preset_text(model.values());
    const BandedField banded = model.render_field(SIZE_EXPORT);
    const std::optional<std::filesystem::path> path =
        ask_file_to_save(QStringLiteral("Export 2048 PNG"), QStringLiteral("png"), export_folder);
    if (!path) {
        return;
    }
    const ImageNotes notes{.preset = preset, .dots_per_inch = std::nullopt};
    if (is_vector_image_name(*path)) {
        write_vector_image(*path, traced_pattern(banded, model.tiling()), notes);
    } else {
        // Rows are painted as the encoder asks for them: no whole image is made for a PNG.
        write_image(model.context(), *path, painted_image(banded), notes);
    }
    notice->show_message(written_message(*path, SIZE_EXPORT));
}

void Tessvane::save_preset() {
    // A setting that cannot be read opens no dialog.
    const SettingValues values = model.values();
    const std::optional<std::filesystem::path> path =
        ask_file_to_save(QStringLiteral("Save Preset"), QStringLiteral("json"), preset_folder);
    if (path) {
        save_preset_file(*path, values);
        notice->show_message(written_message(*path, std::nullopt));
    }
}

std::optional<std::filesystem::path> Tessvane::ask_file_to_save(
    const QString& caption, const QString& suffix, std::filesystem::path& last_folder) {
    const std::optional<std::filesystem::path> path = dialogs->choose_save_file(
        &root, caption, suffix, start_folder(last_folder),
        suggested_file_name(model.settings().template_name, model.settings().seed, suffix));
    if (path) {
        // Remembered even when the write then fails: the user chose the place.
        last_folder = path->parent_path();
    }
    return path;
}

void Tessvane::load_preset() {
    const std::optional<std::filesystem::path> path = dialogs->choose_open_file(
        &root, QStringLiteral("Load Preset"), SETTINGS_FILE_FILTER, start_folder(preset_folder));
    if (!path) {
        return;
    }
    preset_folder = path->parent_path();
    apply_preset(settings_for_window(*path).settings);
}

std::filesystem::path Tessvane::dropped_file(const QList<QUrl>& urls) const {
    if (urls.isEmpty()) {
        throw FileError("only a file can be dropped here: " + std::string(DROPPABLE));
    }
    if (urls.size() > 1) {
        throw FileError(std::to_string(urls.size()) +
                        " files were dropped; drop one file: " + std::string(DROPPABLE));
    }
    const QUrl& url = urls.front();
    if (!url.isLocalFile()) {
        throw FileError("cannot load '" + url.toDisplayString().toStdString() +
                        "': only a file on this computer can be dropped");
    }
    const std::filesystem::path path = path_of(url.toLocalFile());
    std::error_code unknown;
    if (std::filesystem::is_directory(path, unknown)) {
        throw FileError("cannot load '" + path.string() +
                        "': it is a folder; drop one file: " + std::string(DROPPABLE));
    }
    return path;
}

void Tessvane::load_dropped(const QList<QUrl>& urls) {
    const std::filesystem::path path = dropped_file(urls);
    if (is_swatch_name(path)) {
        throw FileError("cannot load settings from '" + path.string() +
                        "': it is a swatch file; drop it on the palette strip to take its "
                        "colours");
    }
    load_dropped_settings(path, settings_for_window(path));
}

void Tessvane::drop_on_strip(const QList<QUrl>& urls) {
    const std::filesystem::path path = dropped_file(urls);
    if (is_swatch_name(path)) {
        take_photo_colors(path);
        return;
    }
    const std::optional<LoadedSettings> loaded = dropped_settings(path);
    if (loaded) {
        load_dropped_settings(path, *loaded);
    } else {
        take_photo_colors(path);
    }
}

void Tessvane::load_dropped_settings(const std::filesystem::path& path,
                                     const LoadedSettings& loaded) {
    // A preset counts as the preset folder, as a file chosen in Load Preset's dialog does; an
    // image was most likely dropped from wherever images are kept.
    if (loaded.kind == SettingsFileKind::preset) {
        preset_folder = path.parent_path();
    }
    apply_preset(loaded.settings);
}

void Tessvane::colors_from_photo() {
    // A colour count that cannot be read opens no dialog.
    model.values();
    const std::optional<std::filesystem::path> path = dialogs->choose_open_file(
        &root, QStringLiteral("Colours from Photo"), colors_filter(), start_folder(photo_folder));
    if (path) {
        take_photo_colors(*path);
    }
}

void Tessvane::take_photo_colors(const std::filesystem::path& path) {
    // Remembered even when the file cannot be read: the user chose the place.
    photo_folder = path.parent_path();
    if (is_swatch_name(path)) {
        // A palette names the pattern's colours: their count and an equal share each.
        PatternSettings text = model.settings();
        text.colors = load_swatch_file(path);
        const std::size_t count = std::min<std::size_t>(text.colors.size(), MAX_COLOR_COUNT);
        text.color_count = std::to_string(count);
        text.shares.assign(count, 1.0 / static_cast<double>(count));
        const StoredSettings taken(std::move(text));
        // Checked before the step: settings that cannot be rendered are not stored.
        check_renderable(taken.values());
        history.record(QStringLiteral("Colours from Swatches"), [this, &taken] {
            model.replace_settings(taken);
            model.generate();
        });
        return;
    }
    const SettingValues values = model.values();
    const PhotoColors taken =
        tessvane::colors_from_photo(path, static_cast<std::size_t>(values.color_count));
    history.record(QStringLiteral("Colours from Photo"), [this, &taken] {
        model.set_colors_and_shares(taken.colors, taken.shares);
        model.generate();
    });
}

void Tessvane::score_against_photo() {
    const ShownPattern& shown = model.shown();
    if (!shown.bands) {
        throw std::logic_error("there is no pattern to score yet");
    }
    const std::optional<std::filesystem::path> path = dialogs->choose_open_file(
        &root, QStringLiteral("Score Against Photo"), photo_filter(), start_folder(photo_folder));
    if (!path) {
        return;
    }
    photo_folder = path->parent_path();
    const ScoringPhoto photo(photo_for_scoring(*path, SCORED_PHOTO_SIDE), DEFAULT_PATTERN_WIDTH);
    const Image pattern = paint_bands(*shown.bands, shown.palette);
    auto* dialog = new ScoreDialog(picture_image(photo.composite(pattern)), photo.score(pattern),
                                   path_text(path->filename()), &root);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void Tessvane::find_better_seeds() {
    // Settings that cannot be rendered open no dialog.
    const SettingValues values = model.values();
    check_renderable(values);
    const std::optional<std::filesystem::path> path = dialogs->choose_open_file(
        &root, QStringLiteral("Find Better Seeds"), photo_filter(), start_folder(photo_folder));
    if (!path) {
        return;
    }
    photo_folder = path->parent_path();
    auto photo = std::make_shared<const ScoringPhoto>(photo_for_scoring(*path, SCORED_PHOTO_SIDE),
                                                      DEFAULT_PATTERN_WIDTH);
    auto* dialog =
        new SeedSearchDialog(values, first_searched_seed(checked_seed(values.seed)),
                             std::move(photo), path_text(path->filename()), &root);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(
        dialog, &SeedSearchDialog::seed_chosen, &connections, [this](std::uint32_t seed) {
            run_action(QStringLiteral("Find Better Seeds"), [this, seed] { adopt_seed(seed); });
        });
    dialog->show();
}

void Tessvane::adopt_seed(std::uint32_t seed) {
    history.record(QStringLiteral("Adopt Seed"), [this, seed] {
        PatternSettings settings = model.settings();
        settings.seed = std::to_string(seed);
        model.replace_settings(StoredSettings(std::move(settings)));
        // Twice, as the pattern was scored: the second render draws from the state the seed's
        // palette leaves, which makes the pattern the settled one of these settings.
        model.generate();
        model.generate();
    });
}

void Tessvane::copy_preview() {
    if (canvas->image().isNull()) {
        throw std::logic_error("there is no pattern to copy yet");
    }
    QGuiApplication::clipboard()->setImage(canvas->image());
}

void Tessvane::choose_band_color(std::size_t band) {
    const Palette& shown = model.shown().palette;
    if (band >= shown.size() || !model.shown().bands) {
        throw std::logic_error("the shown pattern has no band " + std::to_string(band + 1));
    }
    const Color current = shown[band];
    const std::optional<QColor> chosen =
        dialogs->choose_color(&root, QStringLiteral("Colour of Band %1").arg(band + 1),
                              QColor(current.red, current.green, current.blue));
    if (!chosen) {
        return;
    }
    const QColor rgb = chosen->toRgb();
    const Color color{static_cast<std::uint8_t>(rgb.red()), static_cast<std::uint8_t>(rgb.green()),
                      static_cast<std::uint8_t>(rgb.blue())};
    history.record(QStringLiteral("Choose Colour"),
                   [this, band, color] { model.set_band_color(band, color); });
}

void Tessvane::equal_shares() {
    history.record(QStringLiteral("Equal Shares"), [this] {
        model.set_equal_shares();
        model.generate();
    });
}

void Tessvane::template_shares() {
    history.record(QStringLiteral("Template Shares"), [this] {
        model.clear_shares();
        model.generate();
    });
}

void Tessvane::template_colors() {
    history.record(QStringLiteral("Template Colours"), [this] { model.clear_own_colors(); });
}

void Tessvane::copy_colors() {
    if (model.shown().palette.empty()) {
        throw std::logic_error("there are no colours to copy yet");
    }
    std::string lines;
    for (const Color color : model.shown().palette) {
        lines += hex_color(color) + '\n';
    }
    QGuiApplication::clipboard()->setText(text_of(lines));
}

void Tessvane::save_swatches() {
    const ShownPattern& shown = model.shown();
    if (shown.empty()) {
        throw std::logic_error("there are no colours to save yet");
    }
    const std::optional<std::filesystem::path> path =
        ask_file_to_save(QStringLiteral("Save Swatches"), QStringLiteral("gpl"), export_folder);
    if (!path) {
        return;
    }
    // Named as the shown pattern was rendered, whatever the controls hold since.
    const SettingValues& rendered = shown.settings.values();
    const std::string title = rendered.template_name + " " + std::to_string(rendered.seed);
    write_swatch_file(*path, title, band_swatches(title, shown.palette, shown.fractions));
    notice->show_message(written_message(*path, std::nullopt));
}

void Tessvane::make_digital() {
    // Settings that cannot be rendered open no dialog.
    check_renderable(model.values());
    const std::optional<std::int64_t> stored = model.settings().cells;
    const int current = static_cast<int>(
        std::min<std::int64_t>(stored.value_or(0), static_cast<std::int64_t>(SIZE_PREVIEW)));
    const std::optional<int> chosen =
        dialogs->choose_cells(&root, current, static_cast<int>(SIZE_PREVIEW));
    if (!chosen) {
        return;
    }
    history.record(QStringLiteral("Digital"), [this, cells = *chosen] {
        model.set_cells(cells > 0 ? std::optional<std::int64_t>(cells) : std::nullopt);
    });
}

void Tessvane::fit_to_window() { canvas->set_fit(true); }

void Tessvane::actual_size() { canvas->set_fit(false); }

bool Tessvane::filter_event(QObject& watched, QEvent& event) {
    // An entry keeps the text dragged onto it; a file is dropped on the window wherever it lands.
    const bool on_root = &watched == &root;
    switch (event.type()) {
        case QEvent::ShortcutOverride: {
            // A line edit claims keys of its own that are the window's shortcuts too: Ctrl+E
            // (end of line where the key bindings follow X11's or macOS's), Ctrl+C even with
            // nothing selected, Ctrl+Z with nothing typed to undo. Ignored here, the key goes to
            // the window's shortcut instead; only a selection keeps Ctrl+C, to copy it.
            const auto* entry = qobject_cast<const QLineEdit*>(&watched);
            auto& key = static_cast<QKeyEvent&>(event);
            const QKeySequence pressed(key.keyCombination());
            const bool copies_selection =
                pressed == COPY_KEY && entry != nullptr && entry->hasSelectedText();
            // As in any text field, typing of its own is undone and redone there first.
            const bool undoes_typing =
                entry != nullptr && ((UNDO_KEYS.contains(pressed) && entry->isUndoAvailable()) ||
                                     (REDO_KEYS.contains(pressed) && entry->isRedoAvailable()));
            if (entry != nullptr && !copies_selection && !undoes_typing &&
                is_window_shortcut(pressed)) {
                key.ignore();
                return true;
            }
            return false;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto& drag = static_cast<QDragMoveEvent&>(event);
            if (!on_root && drag.mimeData()->urls().isEmpty()) {
                return false;
            }
            if (is_droppable(drag)) {
                drag.setDropAction(Qt::CopyAction);
                drag.accept();
            } else {
                drag.ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto& drop = static_cast<QDropEvent&>(event);
            if (!on_root && drop.mimeData()->urls().isEmpty()) {
                return false;
            }
            drop.setDropAction(Qt::CopyAction);
            drop.accept();
            // Loading waits until the drop has returned: the program the file came from is not
            // kept waiting through a render or a warning. The hook's queue ends with the window.
            QMetaObject::invokeMethod(
                event_hook.get(),
                [this, urls = drop.mimeData()->urls(), on_strip = &watched == palette_preview] {
                    if (on_strip) {
                        run_action(QStringLiteral("Drop on Palette"),
                                   [this, &urls] { drop_on_strip(urls); });
                    } else {
                        run_action(QStringLiteral("Load Preset"),
                                   [this, &urls] { load_dropped(urls); });
                    }
                },
                Qt::QueuedConnection);
            return true;
        }
        default:
            return false;
    }
}

void Tessvane::apply_preset(const PatternSettings& loaded) {
    history.record(QStringLiteral("Load Preset"), [this, &loaded] {
        model.replace_settings(StoredSettings(loaded));
        model.generate();
    });
}

}  // namespace tessvane

namespace tessvane {

void Tessvane::export_as() {
    if (export_watcher) {
        throw std::logic_error("an export is already running; wait for it or cancel it");
    }
    const ShownPattern& shown = model.shown();
    if (shown.empty()) {
        throw std::logic_error("there is no pattern to export yet");
    }
    ExportChoice initial = last_export;
    initial.path = start_folder(export_folder) /
                   path_of(suggested_file_name(shown.settings.text().template_name,
                                               shown.settings.text().seed, QStringLiteral("png")));
    initial.seamless = model.tiling() == Tiling::seamless;
    initial.min_feature = model.settings().min_feature;
    const std::optional<ExportChoice> choice = dialogs->choose_export(&root, initial);
    if (!choice) {
        return;
    }
    // Remembered even when the export then fails: the user chose the place.
    export_folder = choice->path.parent_path();
    last_export = *choice;
    ExportOrder order;
    order.choice = *choice;
    if (choice->same_as_preview) {
        // The shown pattern's own draws, in the colours it is shown in.
        order.settings = shown.settings.values();
        order.settings.colors = model.settings().colors;
        order.generator = shown.generator_before;
        order.palette = shown.palette;
    } else {
        // Drawn anew as the next Generate would draw it; the window's generator stays as it is.
        order.settings = model.values();
        order.generator = model.state().generator;
    }
    start_export(std::move(order));
}

void Tessvane::start_export(ExportOrder order) {
    const ExportChoice choice = order.choice;
    auto outcome = std::make_shared<ExportOutcome>();
    constexpr int STEPS = 1000;
    export_watcher = std::make_unique<QFutureWatcher<void>>();
    export_progress = std::make_unique<QProgressDialog>(
        QStringLiteral("Exporting %1 at %2 \u00d7 %2 pixels\u2026")
            .arg(path_text(choice.path.filename()))
            .arg(choice.size),
        QStringLiteral("Cancel"), 0, STEPS, &root);
    export_progress->setWindowTitle(QStringLiteral("Export"));
    export_progress->setWindowModality(Qt::WindowModal);
    export_progress->setMinimumDuration(0);
    export_progress->setAutoClose(false);
    export_progress->setAutoReset(false);
    QObject::connect(export_progress.get(), &QProgressDialog::canceled, export_watcher.get(),
                     &QFutureWatcher<void>::cancel);
    QObject::connect(export_watcher.get(), &QFutureWatcher<void>::progressValueChanged,
                     export_progress.get(), &QProgressDialog::setValue);
    QObject::connect(export_watcher.get(), &QFutureWatcher<void>::finished, &connections,
                     [this, outcome] { finish_export(*outcome); });
    export_watcher->setFuture(
        // In the window's context, which outlives the export: the window waits for it to end.
        QtConcurrent::run([order = std::move(order), outcome, context = &model.context()](
                              QPromise<void>& promise) mutable {
            promise.setProgressRange(0, STEPS);
            const ExportProgress progress{
                .report =
                    [&promise](double fraction) {
                        promise.setProgressValue(static_cast<int>(fraction * STEPS));
                    },
                .cancelled = [&promise] { return promise.isCanceled(); }};
            try {
                outcome->report = run_export(*context, std::move(order), progress);
            } catch (const ExportCancelled&) {
                outcome->cancelled = true;
            } catch (const std::exception& error) {
                outcome->error = QString::fromUtf8(error.what());
            } catch (...) {
                outcome->error = QStringLiteral("unknown error");
            }
        }));
    export_progress->show();
}

void Tessvane::finish_export(const ExportOutcome& outcome) {
    // A job cancelled before it started never ran, and tells nothing itself.
    const bool cancelled = outcome.cancelled || export_watcher->isCanceled();
    // Released after this returns: this runs in a signal of the watcher.
    export_watcher.release()->deleteLater();
    // Not deleted here: a modal progress dialog's setValue runs the event loop, so this may run
    // inside it.
    export_progress->hide();
    export_progress.release()->deleteLater();
    if (outcome.report) {
        QString message = written_message(outcome.report->path, outcome.report->size);
        if (!outcome.report->plates.empty()) {
            message += QStringLiteral(", and %1 plates, %2 \u2026 %3")
                           .arg(outcome.report->plates.size())
                           .arg(path_text(outcome.report->plates.front().filename()),
                                path_text(outcome.report->plates.back().filename()));
        }
        notice->show_message(message);
    } else if (!cancelled) {
        run_action(QStringLiteral("Export"),
                   [&outcome] { throw std::runtime_error(outcome.error.toStdString()); });
    }
}

bool Tessvane::exporting() const { return export_watcher != nullptr; }

void Tessvane::wait_for_export() {
    if (export_watcher) {
        export_watcher->waitForFinished();
        // The finished signal is queued to this thread.
        QCoreApplication::sendPostedEvents(export_watcher.get());
        QCoreApplication::processEvents();
    }
}

}  // namespace tessvane
