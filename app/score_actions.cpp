// SPDX-License-Identifier: GPL-3.0-or-later
// The window's scoring actions: Score Against Photo and Find Better Seeds, each opening its dialog
// on a terrain photo, and the seed taken from the search.
#include <QObject>
#include <QString>
#include <algorithm>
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

namespace {

/// What the score dialog shows of a pattern against a photo.
struct ScoredView {
    QImage composite;
    std::vector<double> widths;
    std::vector<BlendScore> scores;
    std::vector<std::string> advice;
};

/// `shown` scored against `photo` at the far and near widths and at `width`, which the composite
/// shows, the widths in increasing order.
ScoredView scored_view(const PhotoPixels& photo, double width, const ShownPattern& shown,
                       const SettingValues& values) {
    std::vector<double> widths = {WINDOW_PATTERN_WIDTHS.front(), width,
                                  WINDOW_PATTERN_WIDTHS.back()};
    std::sort(widths.begin(), widths.end());
    widths.erase(std::unique(widths.begin(), widths.end()), widths.end());
    const std::vector<ScoringPhoto> photos = scoring_widths(photo, widths);
    const Image pattern = paint_bands(*shown.bands, shown.palette);
    const PatternPicture scored = rendered_pattern(pattern);
    std::vector<BlendScore> scores = scores_of(photos, scored);
    std::vector<std::string> advice =
        score_advice({values, pattern, shown.palette, photos, scores},
                     [size = pattern.size](const SettingValues& changed) {
                         return settled_pattern(RenderableSettings(changed), size);
                     });
    const auto at = std::find(widths.begin(), widths.end(), width) - widths.begin();
    return {picture_image(photos[static_cast<std::size_t>(at)].composite(scored)),
            std::move(widths), std::move(scores), std::move(advice)};
}

}  // namespace

void Tessvane::score_against_photo() {
    if (!model.shown().bands) {
        throw std::logic_error("there is no pattern to score yet");
    }
    const std::optional<std::filesystem::path> path = dialogs->choose_open_file(
        &root, QStringLiteral("Score Against Photo"), photo_filter(), start_folder(photo_folder));
    if (!path) {
        return;
    }
    photo_folder = path->parent_path();
    auto photo = std::make_shared<const PhotoPixels>(photo_for_scoring(*path, SCORED_PHOTO_SIDE));
    const ScoredView view = scored_view(*photo, DEFAULT_PATTERN_WIDTH, model.shown(), model.values());
    auto* dialog = new ScoreDialog(view.composite, view.widths, DEFAULT_PATTERN_WIDTH, view.scores,
                                   view.advice, path_text(path->filename()), &root);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Scores the shown pattern again at `width`, into the dialog that asked.
    const auto rescore = [this, photo, dialog](double width) {
        const ScoredView again = scored_view(*photo, width, model.shown(), model.values());
        dialog->show_scores(again.composite, again.widths, width, again.scores, again.advice);
    };
    QObject::connect(dialog, &ScoreDialog::width_chosen, &connections,
                     [this, rescore](double width) {
                         run_action(QStringLiteral("Score Against Photo"),
                                    [&rescore, width] { rescore(width); });
                     });
    QObject::connect(
        dialog, &ScoreDialog::colors_requested, &connections,
        [this, rescore, dialog, photo_path = *path] {
            run_action(QStringLiteral("Take the Photo's Colours"), [&] {
                take_photo_colors(photo_path);
                // The dialog now scores the pattern with the photo's colours.
                rescore(dialog->chosen_width());
            });
        });
    dialog->show();
}

void Tessvane::find_better_seeds() {
    // Settings that cannot be rendered open no dialog.
    const RenderableSettings settings(model.values());
    const PatternSettings searched = model.settings();
    const std::optional<std::filesystem::path> path = dialogs->choose_open_file(
        &root, QStringLiteral("Find Better Seeds"), photo_filter(), start_folder(photo_folder));
    if (!path) {
        return;
    }
    photo_folder = path->parent_path();
    auto photo = std::make_shared<const ScoringPhoto>(photo_for_scoring(*path, SCORED_PHOTO_SIDE),
                                                      DEFAULT_PATTERN_WIDTH);
    auto* dialog = new SeedSearchDialog(model.context(), settings,
                                        first_searched_seed(settings.seed()), std::move(photo),
                                        path_text(path->filename()), &root);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &SeedSearchDialog::seed_chosen, &connections,
                     [this, searched](std::uint32_t seed, const std::vector<double>& weights) {
                         run_action(QStringLiteral("Find Better Seeds"), [&] {
                             adopt_seed(searched, seed, weights);
                         });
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

void Tessvane::adopt_seed(PatternSettings searched, std::uint32_t seed,
                          std::vector<double> layer_weights) {
    history.record(QStringLiteral("Adopt Seed"), [&] {
        // The settings scored, not those shown now (a control may have moved since), with the
        // weights that drew the thumbnail: an image's drawing size drew another pattern.
        searched.seed = std::to_string(seed);
        searched.layer_weights = std::move(layer_weights);
        searched.drawing_size.reset();
        model.replace_settings(StoredSettings(std::move(searched)));
        model.generate();
    });
}

}  // namespace tessvane
