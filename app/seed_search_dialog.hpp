// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QFutureWatcher>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "blend_score.hpp"
#include "render_context.hpp"
#include "seed_search.hpp"
#include "settings.hpp"

class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;

namespace tessvane {

/// The seeds a search in the window tries, and the best it shows.
inline constexpr std::size_t SEEDS_SEARCHED = 200;
inline constexpr std::size_t SEEDS_SHOWN = 9;
/// The size each seed is drawn and scored at: the preview's, so that a seed taken shows the
/// pattern that was scored, and Score Against Photo gives it the blend listed.
inline constexpr std::size_t SEARCHED_SIZE = SIZE_PREVIEW;
/// The thumbnails' side in pixels.
inline constexpr int THUMBNAIL_SIDE = 128;

/// The first of SEEDS_SEARCHED seeds that starts at `seed` and stays within the seeds there are.
std::uint32_t first_searched_seed(std::uint32_t seed);

/// Find Better Seeds: scores SEEDS_SEARCHED seeds of `settings` (the other settings kept) against
/// a photo off the window's thread in `context`, with a progress bar and Cancel, then shows the
/// best SEEDS_SHOWN as thumbnails of the patterns scored, with their blend (and in the tooltip the
/// column Score Against Photo shows for them at the width searched). Clicking one emits seed_chosen with the seed and
/// the layer weights that drew it; Find the Target with These (offered for two seeds or more)
/// emits trial_requested with the seeds shown. Cancelling stops the search and shows the best of
/// the seeds done; closing the dialog stops it too.
class SeedSearchDialog : public QDialog {
    Q_OBJECT

public:
    SeedSearchDialog(RenderContext& context, RenderableSettings settings, std::uint32_t first_seed,
                     std::shared_ptr<const ScoringPhoto> photo, const QString& photo_name,
                     QWidget* parent);
    ~SeedSearchDialog() override;

    /// Whether the search has ended and its thumbnails are shown.
    bool finished() const { return finished_; }

    /// The seeds shown, best first, once finished.
    const std::vector<ScoredSeed>& results() const { return *results_; }

signals:
    void seed_chosen(std::uint32_t seed, const std::vector<double>& layer_weights);
    void trial_requested(const std::vector<tessvane::ScoredSeed>& seeds);

private:
    void show_results();

    std::shared_ptr<const ScoringPhoto> photo_;
    std::shared_ptr<std::vector<ScoredSeed>> results_;
    std::shared_ptr<QString> error_;
    QFutureWatcher<void> watcher_;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* trial_ = nullptr;
    QGridLayout* thumbnails_ = nullptr;
    bool finished_ = false;
};

}  // namespace tessvane
