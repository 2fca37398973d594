// SPDX-License-Identifier: GPL-3.0-or-later
// The window's Fit to Terrain: the dialog on photos of a terrain, and the candidate taken from it.
#include <QObject>
#include <QString>

#include "file_choice.hpp"
#include "fit_dialog.hpp"
#include "number_text.hpp"
#include "preset_text.hpp"
#include "target_trial_view.hpp"
#include "tessvane.hpp"

namespace tessvane {

void Tessvane::fit_to_terrain() {
    const PatternSettings& settings = model.settings();
    auto* dialog = new FitDialog(
        model.context(),
        [this] {
            std::optional<std::filesystem::path> path = dialogs->choose_open_file(
                &root, QStringLiteral("Fit to Terrain"),
                QStringLiteral("Images (") + picture_patterns() + QStringLiteral(");;All files (*)"),
                start_folder(photo_folder));
            if (path) {
                photo_folder = path->parent_path();
            }
            return path;
        },
        settings.template_name, settings.cells, &root);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &FitDialog::candidate_chosen, &connections,
                     [this](const SettingValues& values) {
                         run_action(QStringLiteral("Fit to Terrain"),
                                    [this, values] { adopt_fit(values); });
                     });
    QObject::connect(
        dialog, &FitDialog::trial_requested, &connections,
        [this](const std::vector<FitCandidate>& fitted,
               const std::vector<std::filesystem::path>& photos) {
            run_action(QStringLiteral("Find the Target"), [&] {
                // Each candidate's pattern as scored, with the settings that make it.
                std::vector<TrialCandidate> candidates;
                for (std::size_t rank = 0; rank < fitted.size(); ++rank) {
                    candidates.push_back(
                        {QStringLiteral("Fit #%1 (%2 %3)")
                             .arg(rank + 1)
                             .arg(QString::fromStdString(fitted[rank].values.template_name))
                             .arg(fitted[rank].values.seed),
                         preset_text(fitted[rank].values), fitted[rank].pattern});
                }
                open_trial_setup(std::move(candidates), photos);
            });
        });
    dialog->show();
}

void Tessvane::adopt_fit(const SettingValues& values) {
    history.record(QStringLiteral("Fit to Terrain"), [this, &values] {
        PatternSettings settings = model.settings();
        settings.template_name = values.template_name;
        settings.seed = std::to_string(values.seed);
        settings.layers = std::to_string(values.layers);
        settings.scale = format_real(values.scale);
        settings.angular_strength = format_real(values.angular_strength);
        settings.color_count = std::to_string(values.color_count);
        settings.colors = values.colors;
        settings.shares = values.shares;
        settings.cells = values.cells;
        // The pattern as it was scored: bounded, every patch kept.
        settings.seamless = false;
        settings.min_feature.reset();
        model.replace_settings(StoredSettings(std::move(settings)));
        // Twice, as the pattern was scored: the second render draws from the state the seed's
        // palette leaves, which makes the pattern the settled one of these settings.
        model.generate();
        model.generate();
    });
}

}  // namespace tessvane
