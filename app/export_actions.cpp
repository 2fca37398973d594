// SPDX-License-Identifier: GPL-3.0-or-later
// The window's export actions: Export 2048 PNG, and Export… with its dialog, its thread and its
// progress dialog.
#include <QCoreApplication>
#include <QFutureWatcher>
#include <QProgressDialog>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>
#include <stdexcept>

#include "export_job.hpp"
#include "file_choice.hpp"
#include "image_file.hpp"
#include "notice.hpp"
#include "path_text.hpp"
#include "preset_text.hpp"
#include "suggested_name.hpp"
#include "tessvane.hpp"
#include "traced_pattern.hpp"
#include "vector_image.hpp"

namespace tessvane {

void Tessvane::export_image() {
    // The render and the text stored with it come first: a failing render opens no dialog. What
    // is made of the field, pixels or outlines, depends on the name chosen.
    const SettingValues values = model.values();
    const BandedField banded = model.render_field(SIZE_EXPORT);
    // With the drawing's own weights, so that the file draws its pixels again.
    const std::string preset =
        image_preset_text(values, banded.layer_weights, banded.drawing_size, SIZE_EXPORT);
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
    // The dialog takes this as the preview's tiling, which the preview's pattern keeps.
    initial.seamless = shown.tiling == Tiling::seamless;
    if (!export_chosen) {
        // Until the dialog has been answered once, the smallest patch a loaded file asked for.
        initial.min_feature = model.settings().min_feature;
    }
    const std::optional<ExportChoice> choice = dialogs->choose_export(&root, initial);
    if (!choice) {
        return;
    }
    // Remembered even when the export then fails: the user chose the place.
    export_folder = choice->path.parent_path();
    last_export = *choice;
    export_chosen = true;
    ExportOrder order;
    order.choice = *choice;
    if (choice->same_as_preview) {
        // The shown pattern's own draws, in the colours and tiling it is shown in.
        order.choice.seamless = shown.tiling == Tiling::seamless;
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
    const QString exporting = QStringLiteral("Exporting %1 at %2 \u00d7 %2 pixels\u2026")
                                  .arg(path_text(choice.path.filename()))
                                  .arg(choice.size);
    export_progress = std::make_unique<QProgressDialog>(exporting, QStringLiteral("Cancel"), 0,
                                                        STEPS, &root);
    export_progress->setWindowTitle(QStringLiteral("Export"));
    export_progress->setWindowModality(Qt::WindowModal);
    export_progress->setMinimumDuration(0);
    export_progress->setAutoClose(false);
    export_progress->setAutoReset(false);
    QObject::connect(export_progress.get(), &QProgressDialog::canceled, export_watcher.get(),
                     &QFutureWatcher<void>::cancel);
    QObject::connect(export_watcher.get(), &QFutureWatcher<void>::progressValueChanged,
                     export_progress.get(), &QProgressDialog::setValue);
    // The stage at work under the file's name.
    QObject::connect(export_watcher.get(), &QFutureWatcher<void>::progressTextChanged,
                     export_progress.get(), [dialog = export_progress.get(), exporting](
                                                const QString& stage) {
                         dialog->setLabelText(exporting + QLatin1Char('\n') + stage);
                     });
    QObject::connect(export_watcher.get(), &QFutureWatcher<void>::finished, &connections,
                     [this, outcome] { finish_export(*outcome); });
    export_watcher->setFuture(
        // In the window's context, which outlives the export: the window waits for it to end.
        QtConcurrent::run([order = std::move(order), outcome, context = &model.context()](
                              QPromise<void>& promise) mutable {
            promise.setProgressRange(0, STEPS);
            const ExportProgress progress{
                .report =
                    [&promise](WorkStage stage, double fraction) {
                        promise.setProgressValueAndText(
                            static_cast<int>(fraction * STEPS),
                            QString::fromStdString(stage_text(stage)));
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
