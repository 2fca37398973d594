// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessvane.hpp"

#include <QAction>
#include <QClipboard>
#include <QColor>
#include <QDropEvent>
#include <QFont>
#include <QFrame>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QSpacerItem>
#include <QUndoStack>
#include <QVBoxLayout>
#include <algorithm>
#include <iostream>
#include <random>
#include <span>
#include <stdexcept>

#include "color_difference.hpp"
#include "event_hook.hpp"
#include "file_choice.hpp"
#include "notice.hpp"
#include "palette_strip.hpp"
#include "preview_canvas.hpp"
#include "settings_panel.hpp"
#include "suggested_name.hpp"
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

/// What the palette strip offers, for its tooltip.
const QString STRIP_TIP = QStringLiteral(
    "The pattern's colours, one block per band, in band order.\n"
    "Click a block to choose its colour: the preview is repainted at once.\n"
    "Right-click to take colours from a photo, for equal or the template's shares, the "
    "template's colours, or to copy the colours.\n"
    "Drop a photo here to take its colours and their shares, or a swatch file (.gpl, .ase) to "
    "take its colours.");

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
    panel = new SettingsPanel(model, history, look, *event_hook);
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
    // Said beside the strip, not mended: some templates give two bands one colour by design.
    palette_notice = new QLabel;
    palette_notice->setAccessibleName(QStringLiteral("Palette notice"));
    palette_notice->setPalette(look.label);
    palette_notice->setWordWrap(true);
    palette_notice->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    palette_notice->hide();
    strip_layout->addWidget(palette_notice);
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
    add_menu_entry(widget, QStringLiteral("Fit to Terrain\u2026"), &Tessvane::fit_to_terrain);
    add_menu_entry(widget, QStringLiteral("Find the Target\u2026"), &Tessvane::find_the_target);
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
    const QString alike = alike_bands_notice(indistinguishable_pairs(palette));
    palette_notice->setText(alike);
    palette_notice->setVisible(!alike.isEmpty());
}

Palette Tessvane::generate_palette() { return model.generate_palette(); }

Field Tessvane::multi_layer_field(std::size_t size) { return model.multi_layer_field(size); }

Image Tessvane::render(std::size_t size) { return model.render(size); }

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

void Tessvane::copy_preview() {
    if (canvas->image().isNull()) {
        throw std::logic_error("there is no pattern to copy yet");
    }
    QGuiApplication::clipboard()->setImage(canvas->image());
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

}  // namespace tessvane
