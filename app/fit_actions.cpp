// SPDX-License-Identifier: GPL-3.0-or-later
// The window's Fit to Terrain: the dialog on photos of a terrain, and the candidate taken from it.
#include <QObject>
#include <QString>

#include "file_choice.hpp"
#include "fit_dialog.hpp"
#include "number_text.hpp"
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
