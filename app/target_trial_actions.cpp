// SPDX-License-Identifier: GPL-3.0-or-later
// Find the Target: the set-up on the shown pattern, the trial full screen, its results kept as
// they come, and the summary at the end.
#include <QCursor>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QString>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "path_text.hpp"
#include "preset_text.hpp"
#include "target_trial_dialog.hpp"
#include "target_trial_view.hpp"
#include "tessvane.hpp"
#include "trial_candidate.hpp"
#include "trial_file.hpp"
#include "trial_summary_dialog.hpp"

namespace tessvane {

namespace {

/// A wait cursor while photos are read and scored, put back however that ends.
class WaitCursor {
public:
    // Qt keeps override cursors on a stack, so each one set here needs exactly one restore.
    WaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    // A copy would restore a second time for a single set and pop a cursor that belongs to other
    // code.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

// Name, preset text and picture are all taken from the same shown pattern, so the source kept in
// the results describes the picture that was tested.
void Tessvane::find_the_target() {
    const ShownPattern& shown = model.shown();
    if (!shown.bands) {
        throw std::logic_error("there is no pattern to test yet");
    }
    const SettingValues& rendered = shown.settings.values();
    TrialCandidate current{QString::fromStdString(rendered.template_name + " " +
                                                  std::to_string(rendered.seed)),
                           preset_text(rendered), paint_bands(*shown.bands, shown.palette)};
    // Filled by push_back because a braced list would copy the candidate, picture included,
    // instead of moving it.
    std::vector<TrialCandidate> candidates;
    candidates.push_back(std::move(current));
    open_trial_setup(std::move(candidates), {});
}

// Returns as soon as the dialog is shown. The trial itself starts later, from the dialog's
// start_requested signal.
void Tessvane::open_trial_setup(std::vector<TrialCandidate> candidates,
                                const std::vector<std::filesystem::path>& photos) {
    const auto seed = static_cast<std::uint64_t>(std::random_device{}());
    // Files are first looked for where the last trial's photos were; start_trial sets
    // photo_folder, and until then the export folder serves.
    auto* dialog = new TargetTrialDialog(std::move(candidates), *dialogs,
                                         photo_folder.empty() ? export_folder : photo_folder, seed,
                                         &root);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    for (const std::filesystem::path& photo : photos) {
        dialog->add_photo(photo);
    }
    // The dialog deletes itself on closing, so a plain pointer could dangle by the time the trial
    // has started; the QPointer turns null instead.
    const QPointer<TargetTrialDialog> set_up(dialog);
    QObject::connect(dialog, &TargetTrialDialog::start_requested, &connections,
                     [this, set_up](const TrialChoice& choice) {
                         // The choice is captured by reference, which holds only as long as
                         // run_action calls the action before it returns.
                         run_action(QStringLiteral("Find the Target"), [this, &choice, set_up] {
                             // An exception from start_trial skips the accept below, so the dialog
                             // stays open with its entries.
                             start_trial(choice);
                             if (set_up) {
                                 set_up->accept();
                             }
                         });
                     });
    dialog->show();
}

// Reading the photos and making the writer come before the view is created, so an exception from
// either leaves no trial window behind.
void Tessvane::start_trial(const TrialChoice& choice) {
    TrialSetup setup;
    setup.observer = choice.observer;
    setup.seed = choice.seed;
    setup.candidates = choice.candidates;
    setup.per_pair = choice.per_pair;
    setup.width_fraction = choice.width_fraction;
    setup.shape = choice.shape;
    // Widened before the multiplication, so the product is computed in 64 bits: 30 seconds become
    // 30000 ms.
    setup.time_limit_ms = std::int64_t{choice.time_limit_seconds} * 1000;
    {
        const WaitCursor wait;
        for (const std::filesystem::path& path : choice.photos) {
            // The candidates and the width must already be in the setup, as each photo is scored
            // with them.
            setup.photos.push_back(trial_photo(path, setup.candidates, setup.width_fraction));
        }
    }
    if (!choice.photos.empty()) {
        photo_folder = choice.photos.back().parent_path();
    }
    std::vector<std::string> term_names;
    // The first score supplies the column names for the whole file; end_target fills each record
    // through the same score_terms. Both front() calls need a photo and a score, and the dialog's
    // ready() demands at least one photo.
    for (const ScoreTerm& term : score_terms(setup.photos.front().scores.front())) {
        term_names.push_back(term.name);
    }
    // Writer and rows are shared by the two handlers below and live until the last of them is
    // gone.
    auto writer = std::make_shared<TrialFileWriter>(choice.file, term_names);
    auto rows = std::make_shared<std::vector<TrialRecord>>();

    // The setup is moved away here, so nothing below may read it.
    auto* view = new TargetTrialView(std::move(setup), std::make_shared<ElapsedClock>(), &root);
    view->setWindowFlag(Qt::Window);
    view->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(view, &TargetTrialView::target_done, view,
                     [this, view, writer, rows](const TrialRecord& record) {
                         // Kept in memory before the file is written, so a target whose write
                         // fails still counts in the summary.
                         rows->push_back(record);
                         try {
                             writer->append(record);
                         } catch (const std::exception& error) {
                             // This emits finished at once, so the handler below closes the view
                             // and opens the summary before the warning appears.
                             view->abort();
                             dialogs->warn(&root, QStringLiteral("Find the Target failed: ") +
                                                      QString::fromStdString(error.what()));
                         }
                     });
    QObject::connect(
        view, &TargetTrialView::finished, &connections,
        [this, view, writer, rows](bool complete) {
            view->close();
            // A trial ended before its first target was done has nothing to sum up.
            if (rows->empty()) {
                return;
            }
            auto* summary = new TrialSummaryDialog(summarize_trials(*rows),
                                                   path_text(writer->path()), complete, &root);
            summary->setAttribute(Qt::WA_DeleteOnClose);
            summary->show();
        });
    // The screen's size as well as the full-screen state: without a window manager to honour
    // the state, the trial would open at its smallest size.
    if (const QScreen* screen = root.screen()) {
        view->setGeometry(screen->geometry());
    }
    view->showFullScreen();
    view->activateWindow();
    // Esc and Space reach the view's keyPressEvent only while it has the focus.
    view->setFocus();
}

}  // namespace tessvane
