// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QFutureWatcher>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "render_context.hpp"
#include "settings.hpp"
#include "terrain_fit.hpp"

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace tessvane {

/// The most photos the window fits to, and the candidates it shows.
inline constexpr std::size_t MOST_FIT_PHOTOS = 4;
inline constexpr std::size_t FIT_SHOWN = 9;
/// Each candidate's composite is shown this wide.
inline constexpr int FIT_COMPOSITE_WIDTH = 200;

/// The widths a text lists, comma-separated, each above 0 and at most 1; nothing when any entry
/// is not such a number, or there is none.
std::optional<std::vector<double>> pattern_widths_of(const QString& text);

/// Fit to Terrain: the user chooses one to MOST_FIT_PHOTOS photos (Add Photo… or dropped on the
/// dialog), the viewing widths, the colour count (or the photos' own choice) and a smooth or
/// digital pattern; Fit searches off the window's thread in `context` with a progress bar and
/// Cancel (which keeps the best found so far), then shows the best FIT_SHOWN as composites in the
/// first photo at the first width with their worst blend. Clicking one emits candidate_chosen
/// with its settings. Closing the dialog stops the fit.
class FitDialog : public QDialog {
    Q_OBJECT

public:
    /// `choose_photo` asks the user for a photo (nothing when they cancel); `template_name` and
    /// `cells` start the pattern's choices from the window's settings.
    FitDialog(RenderContext& context, std::function<std::optional<std::filesystem::path>()> choose_photo,
              std::string template_name, std::optional<std::int64_t> cells, QWidget* parent);
    ~FitDialog() override;

    /// Adds a photo to the list, unless there are MOST_FIT_PHOTOS already or it is listed.
    void add_photo(const std::filesystem::path& path);
    /// Starts the fit with the choices made; a photo that cannot be read or widths that cannot be
    /// read are told in the status line and start nothing.
    void start_fit();

    /// The patterns a fit renders and scores (DEFAULT_FIT_BUDGET unless set), from the next Fit.
    void set_budget(std::size_t budget) { budget_ = budget; }

    /// Whether a fit has ended and its candidates are shown.
    bool finished() const { return finished_; }
    const std::vector<FitCandidate>& candidates() const { return *results_; }

signals:
    void candidate_chosen(const SettingValues& values);
    /// Find the Target with These: the candidates shown, and the photos they were fitted to.
    void trial_requested(const std::vector<tessvane::FitCandidate>& candidates,
                         const std::vector<std::filesystem::path>& photos);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void show_results();
    void set_choosing(bool choosing);

    RenderContext& context_;
    std::function<std::optional<std::filesystem::path>()> choose_photo_;
    std::string template_name_;
    std::vector<std::filesystem::path> photos_;
    /// The photos of the fit whose candidates are shown: the list may change after it.
    std::vector<std::filesystem::path> fitted_photos_;
    std::shared_ptr<const TerrainPhotos> ready_;
    std::shared_ptr<std::vector<FitCandidate>> results_;
    std::shared_ptr<QString> error_;
    QFutureWatcher<void> watcher_;
    QListWidget* photo_list_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* remove_ = nullptr;
    QLineEdit* widths_ = nullptr;
    QComboBox* colors_ = nullptr;
    QComboBox* kind_ = nullptr;
    QSpinBox* cells_ = nullptr;
    QPushButton* fit_ = nullptr;
    QPushButton* trial_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QGridLayout* candidates_ = nullptr;
    std::size_t budget_ = DEFAULT_FIT_BUDGET;
    bool finished_ = false;
};

}  // namespace tessvane
