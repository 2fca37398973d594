// SPDX-License-Identifier: GPL-3.0-or-later
// The window's scoring actions: Score Against Photo and Find Better Seeds, each opening its dialog
// on a terrain photo, and the seed taken from the search.
#include <QObject>
#include <QString>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "blend_score.hpp"
#include "file_choice.hpp"
#include "path_text.hpp"
#include "photo_file.hpp"
#include "preset_text.hpp"
#include "score_advice.hpp"
#include "score_dialog.hpp"
#include "seed_search.hpp"
#include "seed_search_dialog.hpp"
#include "target_trial_view.hpp"
#include "tessvane.hpp"

namespace tessvane {

namespace {

/// The photos scoring offers: every format the image plug-ins read.
QString photo_filter() {
    return QStringLiteral("Images (") + picture_patterns() + QStringLiteral(");;All files (*)");
}

}  // namespace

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
    const std::vector<ScoringPhoto> photos =
        scoring_widths(photo_for_scoring(*path, SCORED_PHOTO_SIDE), WINDOW_PATTERN_WIDTHS);
    const Image pattern = paint_bands(*shown.bands, shown.palette);
    const PatternPicture scored = rendered_pattern(pattern);
    const std::vector<BlendScore> scores = scores_of(photos, scored);
    const std::vector<std::string> advice =
        score_advice({model.values(), pattern, shown.palette, photos, scores},
                     [size = pattern.size](const SettingValues& changed) {
                         return settled_pattern(RenderableSettings(changed), size);
                     });
    // The composite at the middle width, the one scored when no width is chosen.
    auto* dialog = new ScoreDialog(picture_image(photos[1].composite(scored)),
                                   WINDOW_PATTERN_WIDTHS, scores, advice,
                                   path_text(path->filename()), &root);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void Tessvane::find_better_seeds() {
    // Settings that cannot be rendered open no dialog.
    const RenderableSettings settings(model.values());
    const std::optional<std::filesystem::path> path = dialogs->choose_open_file(
        &root, QStringLiteral("Find Better Seeds"), photo_filter(), start_folder(photo_folder));
    if (!path) {
        return;
    }
    photo_folder = path->parent_path();
    auto photo = std::make_shared<const ScoringPhoto>(photo_for_scoring(*path, SCORED_PHOTO_SIDE),
                                                      DEFAULT_PATTERN_WIDTH);
    auto* dialog =
        new SeedSearchDialog(settings, first_searched_seed(settings.seed()), std::move(photo),
                             path_text(path->filename()), &root);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(
        dialog, &SeedSearchDialog::seed_chosen, &connections, [this](std::uint32_t seed) {
            run_action(QStringLiteral("Find Better Seeds"), [this, seed] { adopt_seed(seed); });
        });
    QObject::connect(
        dialog, &SeedSearchDialog::trial_requested, &connections,
        [this, values = settings.values(), photo_path = *path](const std::vector<ScoredSeed>& seeds) {
            run_action(QStringLiteral("Find the Target"), [&] {
                // Each seed's pattern as scored, with the settings that make it.
                std::vector<TrialCandidate> candidates;
                for (const ScoredSeed& found : seeds) {
                    SettingValues seeded = values;
                    seeded.seed = found.seed;
                    candidates.push_back({QString::fromStdString(seeded.template_name + " " +
                                                                 std::to_string(found.seed)),
                                          preset_text(seeded), found.pattern});
                }
                open_trial_setup(std::move(candidates), {photo_path});
            });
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

}  // namespace tessvane
