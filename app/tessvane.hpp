// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPalette>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialogs.hpp"
#include "export_job.hpp"
#include "field.hpp"
#include "general_generator.hpp"
#include "palette.hpp"
#include "pattern_history.hpp"
#include "pattern_model.hpp"
#include "renderer.hpp"
#include "settings.hpp"
#include "settings_file.hpp"
#include "window_look.hpp"

class QAction;
class QLabel;
class QProgressDialog;
class QPushButton;
template <typename T>
class QFutureWatcher;
class QEvent;
class QObject;
class QWidget;

namespace tessvane {

class EventHook;
class Notice;
class PaletteStrip;
class PreviewCanvas;
class SettingsPanel;
struct TrialCandidate;
struct TrialChoice;

/// The largest grid the window draws its preview on: settings loaded with a larger drawing size
/// are shown drawn at the preview's own size (a render on a 16384 grid takes most of a minute and
/// gigabytes).
inline constexpr std::size_t MAX_PREVIEW_DRAWING_SIZE = 4096;

/// The application: lays out the panel of controls, the preview and the palette strip on a
/// top-level window around the pattern being designed (a PatternModel), and runs the actions
/// behind the buttons, keys, menus and drops. The views show the model; the actions change it.
///
/// The controls only store text into the settings; the pattern changes only through Generate,
/// Randomize Seed, Load Preset and a dropped file. Each button, its keyboard shortcuts and a drop
/// run their action through one handler that catches any error, abandons the rest of the action,
/// and reports it on stderr and in a warning dialog. The public operations below throw instead;
/// they are the steps the buttons run.
///
/// Shortcuts work wherever the focus is in the window; only a text entry holding a selection keeps
/// Ctrl+C, to copy that text. Within one run each file dialog opens in the folder last chosen for
/// its kind (presets or images), the first time in the current folder.
///
/// tessvane.cpp builds the window, wires the buttons, keys, menus and drops to the actions, and
/// holds the actions on the pattern and the preview. The other actions are defined in a file of
/// their own per group, beside the dialogs they open, as the comments over each group below say.
class Tessvane {
public:
    /// Builds the window on `root` with a general generator seeded from the operating system's
    /// entropy and Qt's file dialogs, and renders the first pattern.
    explicit Tessvane(QWidget& root);

    /// The same with a general generator seeded with `general_seed` and the given dialogs.
    Tessvane(QWidget& root, std::uint32_t general_seed, std::unique_ptr<Dialogs> dialogs);

    Tessvane(const Tessvane&) = delete;
    Tessvane& operator=(const Tessvane&) = delete;
    ~Tessvane();

    /// The settings as stored: the six texts, the own colours and the shares.
    PatternSettings settings() const;

    // The pattern and the preview.

    /// Sets the seed to I(0, 9999) from the general generator, then generates.
    void randomize_seed();

    /// Renders the preview, shows it and redraws the palette strip, keeping the band of every
    /// pixel shown. When the render throws, the preview and the strip keep what they showed.
    void generate();

    /// Draws the current palette as blocks of width / colour count pixels (integer division), the
    /// width being the strip's, or 800 while the strip is not laid out yet. Throws
    /// std::logic_error, after clearing the strip, when the palette is empty.
    void draw_palette_preview();

    /// The palette of the current template, colour count and seed; reseeds the general generator.
    /// Throws UnreadableSetting or SettingOutOfRange for a setting it cannot use.
    Palette generate_palette();

    /// The pattern field of the current settings at `size`, its layer weights drawn from the
    /// general generator as it stands. Throws like `render`.
    Field multi_layer_field(std::size_t size);

    /// Renders the current settings at `size` and makes the result's palette the current palette.
    /// Throws UnreadableSetting or SettingOutOfRange before anything changes.
    Image render(std::size_t size);

    /// Asks for the cells across a digital pattern (0: smooth), starting from the stored count,
    /// and generates with it as one step; the count is kept in presets saved afterwards.
    /// Cancelling changes nothing. Throws UnreadableSetting or SettingOutOfRange before the
    /// dialog.
    void make_digital();

    /// Takes back the last step: the controls, the shown pattern pixel for pixel, the strip and
    /// the general generator are as before it. Nothing to undo does nothing.
    void undo();

    /// Makes the last step taken back again.
    void redo();

    /// The steps that can be taken back.
    PatternHistory& steps() { return history; }

    /// Renders the shown pattern again, seamless or not, from the same draws; later patterns are
    /// rendered so too.
    void set_seamless(bool seamless);
    void toggle_seamless();

    /// Shows the preview as 3 x 3 copies at a third of its size, or as itself again.
    void toggle_tile_preview();

    /// Shows the whole preview scaled to the preview area; the image itself is unchanged.
    void fit_to_window();

    /// Shows the preview at one image pixel per screen pixel (the start-up view).
    void actual_size();

    /// Puts the shown preview on the clipboard as an image, whole and pixel for pixel however it
    /// is shown. Throws std::logic_error when no pattern has been shown yet.
    void copy_preview();

    // Presets and dropped files, in preset_actions.cpp.

    /// Reads the settings, then asks for a file name, proposing "tessvane-<template>-<seed>.json",
    /// and writes them as a preset; cancelling writes nothing. Throws UnreadableSetting before the
    /// dialog, FileError when writing fails.
    void save_preset();

    /// Asks for a preset file or an image this program exported, offering both and all files;
    /// loads it with load_settings_file, which tells them apart by content, stores its six values
    /// as given (all or none; text that cannot be read fails the render), shows them in the
    /// controls and generates. Throws FileError, changing
    /// nothing, for a file without settings.
    void load_preset();

    /// Loads the settings from the one local file that `urls` names as load_preset does after its
    /// dialog, whatever the file's name. Throws FileError, changing nothing, for no URL or several,
    /// a remote one, a folder, and a file without settings.
    void load_dropped(const QList<QUrl>& urls);

    /// What a drop on the palette strip does: a file with Tessvane settings is loaded as
    /// load_dropped loads it, a swatch file (.gpl, .ase) and any other picture the image plug-ins
    /// read give the colours as colours_from_photo does. Throws FileError, changing nothing, as
    /// load_dropped does.
    void drop_on_strip(const QList<QUrl>& urls);

    // Exports, in export_actions.cpp.

    /// Renders at 2048, then asks for a file name, proposing "tessvane-<template>-<seed>.png",
    /// and writes the image there with the settings it was rendered from; cancelling writes
    /// nothing. Throws the render's errors before the dialog, FileError when writing fails.
    void export_image();

    /// Asks for a file, a size, a print resolution, seamless and whether to keep the preview's
    /// pattern, then renders and writes it off the window's thread with a progress dialog whose
    /// Cancel leaves no file.
    void export_as();

    /// Whether an export started by export_as is still running.
    bool exporting() const;

    /// Waits until a running export has ended and its end is shown.
    void wait_for_export();

    // The colours on the palette strip, in color_actions.cpp.

    /// Asks for a colour for band `band` of the shown pattern, starting from its colour. A chosen
    /// colour becomes the band's own colour (the bands below it without one take theirs from the
    /// shown palette, so they keep their look), and the preview and the strip are repainted with
    /// it at once: the same shapes, no render. Cancelling changes nothing. Throws
    /// std::logic_error when the shown pattern has no such band.
    void choose_band_color(std::size_t band);

    /// Gives every band in use the same share, 1/n of the pattern for n bands, and generates.
    void equal_shares();

    /// Clears the shares, so that the bands cover equal value ranges as the template has them,
    /// and generates.
    void template_shares();

    /// Clears the own colours and repaints the shown preview in its template's colours: the same
    /// shapes, no render.
    void template_colors();

    /// Puts the colours of the shown preview on the clipboard as text, one "#rrggbb" a line, in
    /// band order. Throws std::logic_error when no pattern has been shown yet.
    void copy_colors();

    /// Reads the colour count, asks for a picture or a swatch file, and generates with its
    /// colours as one step. A picture gives its dominant colours for that count and their shares;
    /// a swatch file (.gpl, .ase) gives its colours in its order, their count as the colour count
    /// and equal shares. Cancelling changes nothing. Throws UnreadableSetting or
    /// SettingOutOfRange before the dialog, FileError for a file that cannot be read.
    void colors_from_photo();

    /// Asks for a file name, proposing "tessvane-<template>-<seed>.gpl", and writes the shown
    /// palette there as a GIMP palette, or as an Adobe Swatch Exchange file for a name ending in
    /// .ase: colour i named "<template> <seed> band i", with its share of the preview in the GIMP
    /// palette. Throws std::logic_error when no pattern has been shown yet, FileError for another
    /// extension or when writing fails.
    void save_swatches();

    // Scoring against a terrain photo, in score_actions.cpp.

    /// Asks for a terrain photo and shows the shown pattern scored against it (see ScoringPhoto):
    /// the photo with the targets filled with the pattern, and the four numbers. Throws FileError
    /// for a photo that cannot be read, SizeOutOfRange for one too small to score against.
    void score_against_photo();

    /// Reads the settings, asks for a terrain photo and opens Find Better Seeds on it, which
    /// scores SEEDS_SEARCHED seeds from the current one on; a seed chosen there is taken as one
    /// step that Undo takes back. Throws as score_against_photo does, and UnreadableSetting or
    /// SettingOutOfRange before the dialog.
    void find_better_seeds();

    /// Takes `searched` (the settings a search scored) with `seed` and the layer weights that drew
    /// its pattern there, and shows that pattern, as one step: the preview is then the pattern
    /// scored, and Generate keeps it.
    void adopt_seed(PatternSettings searched, std::uint32_t seed,
                    std::vector<double> layer_weights);
    /// Fit to Terrain: opens the fit's dialog.
    void fit_to_terrain();
    /// Takes a fitted candidate's settings, colours and shares as one undoable step.
    void adopt_fit(const SettingValues& values);

    // Find the Target, in target_trial_actions.cpp.

    /// Opens Find the Target's set-up with the shown pattern as the first candidate; Start there
    /// runs the trial (see start_trial).
    void find_the_target();

    /// Opens Find the Target's set-up with `candidates` and `photos` filled in.
    void open_trial_setup(std::vector<TrialCandidate> candidates,
                          const std::vector<std::filesystem::path>& photos);

    /// Reads the photos and scores every candidate against each, opens the trial file, and shows
    /// the trial full screen; each target done is added to the file at once, and the end shows
    /// the summary. Throws FileError for a photo or a trial file at fault, before the trial.
    void start_trial(const TrialChoice& choice);

private:
    // Building and wiring the window, showing the pattern.

    void build_ui(const WindowLook& look);

    /// Adds a panel button that runs `action` through run_action, with its shortcut.
    QPushButton* add_button(const QString& text, int padding, void (Tessvane::*action)(),
                            const QString& purpose, const QList<QKeySequence>& keys);

    /// Runs `action` of `keys` through run_action, named `name` in its errors, from anywhere in the
    /// window.
    void add_shortcut(const QList<QKeySequence>& keys, const QString& name,
                      void (Tessvane::*action)());

    /// Adds the palette strip's and the preview's right-click menus. Actions that act on the shown
    /// pattern go on the preview's menu, actions on its colours on the strip's.
    void add_context_menus();

    /// Adds Score Against Photo, Find Better Seeds and Find the Target to the right-click menu of
    /// `widget`.
    void add_score_entries(QWidget& widget);

    /// Adds an entry `text` to the right-click menu of `widget` that runs `action` through
    /// run_action; `keys` are shown beside it (their shortcut is added on its own).
    QAction* add_menu_entry(QWidget& widget, const QString& text, void (Tessvane::*action)(),
                            const QList<QKeySequence>& keys = {});

    /// Adds a separating line to the right-click menu of `widget`.
    void add_menu_separator(QWidget& widget);

    /// Runs one action; an exception ends it and is reported as "<action> failed: <reason>".
    void run_action(const QString& action, const std::function<void()>& steps);

    /// The window's part in the events of the root and the text entries: drops of a file, and
    /// Ctrl+C inside an entry without a selection. True for an event it has dealt with.
    bool filter_event(QObject& watched, QEvent& event);

    /// Shows the model's new pattern: the preview and the strip.
    void show_pattern();

    /// Paints the shown bands with the shown palette into the preview.
    void show_preview();

    /// Asks where to save a file of `suffix`, opening in `last_folder` (or the current folder) and
    /// suggesting a name from the template and seed; a chosen file's folder becomes `last_folder`.
    std::optional<std::filesystem::path> ask_file_to_save(const QString& caption,
                                                          const QString& suffix,
                                                          std::filesystem::path& last_folder);

    // Behind the preset actions.

    /// Loads a preset that was read whole: stores its six values as given, shows them in the
    /// controls and generates. A drawing size above MAX_PREVIEW_DRAWING_SIZE is dropped, with a
    /// notice.
    void apply_preset(const PatternSettings& loaded);

    /// The one local file, not a folder, that a drop names. Throws FileError otherwise.
    std::filesystem::path dropped_file(const QList<QUrl>& urls) const;

    /// Loads dropped settings as apply_preset does; a preset's folder becomes the preset folder.
    void load_dropped_settings(const std::filesystem::path& path, const LoadedSettings& loaded);

    // Behind the export actions.

    /// How an export on another thread ended, for the window's thread.
    struct ExportOutcome {
        std::optional<ExportReport> report;
        bool cancelled = false;
        QString error;
    };

    /// Runs `order` on another thread behind a progress dialog whose Cancel stops it.
    void start_export(ExportOrder order);

    /// Shows how the running export ended: a notice of the file written, or a warning.
    void finish_export(const ExportOutcome& outcome);

    // Behind the colour actions.

    /// Sets the own colours and the shares from the picture or swatch file at `path` (as
    /// colours_from_photo describes), and generates; its folder becomes the image folder.
    void take_photo_colors(const std::filesystem::path& path);

    QWidget& root;
    std::unique_ptr<Dialogs> dialogs;
    std::unique_ptr<EventHook> event_hook;
    PatternModel model;
    PatternHistory history;

    /// The folders of the last preset, export and photo chosen or dropped; empty until then.
    std::filesystem::path preset_folder;
    std::filesystem::path export_folder;
    std::filesystem::path photo_folder;

    /// The last export's choices, offered again, once the dialog has been answered.
    ExportChoice last_export;
    bool export_chosen = false;
    std::unique_ptr<QFutureWatcher<void>> export_watcher;
    std::unique_ptr<QProgressDialog> export_progress;

    SettingsPanel* panel = nullptr;
    PreviewCanvas* canvas = nullptr;
    PaletteStrip* palette_preview = nullptr;
    /// Below the strip: which bands read as one colour, when any do.
    QLabel* palette_notice = nullptr;
    QAction* tile_action = nullptr;
    QAction* seamless_action = nullptr;
    Notice* notice = nullptr;

    /// The context of every connection whose function uses this object. Declared last, it is
    /// destroyed first: once this object starts going away, no signal of the widgets, which
    /// outlive it, reaches it.
    QObject connections;
};

}  // namespace tessvane
