// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "target_trial_view.hpp"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace tessvane {

class Dialogs;

/// What the set-up asks of a trial, before its photos are read.
struct TrialChoice {
    QString observer;
    std::uint64_t seed = 0;
    std::vector<TrialCandidate> candidates;
    std::vector<std::filesystem::path> photos;
    std::size_t per_pair = DEFAULT_TARGETS_PER_PAIR;
    double width_fraction = DEFAULT_PATTERN_WIDTH;
    TargetShape shape = TargetShape::ellipse;
    int time_limit_seconds = DEFAULT_TIME_LIMIT_SECONDS;
    /// The trial file the targets are added to as they are done.
    std::filesystem::path file;
};

/// Find the Target's set-up: the observer, the candidates (2 to 9: those given, and preset or
/// picture files added), the photos, the targets per candidate and photo, the target's width in
/// the photo, its shape, the time limit, the trial seed and the file the results go to. Start is
/// offered once the trial is complete and emits start_requested, leaving the dialog open for the
/// receiver to close once the trial runs; files are chosen through `dialogs`, and a file that
/// cannot be taken is reported there.
class TargetTrialDialog : public QDialog {
    Q_OBJECT

public:
    TargetTrialDialog(std::vector<TrialCandidate> candidates, Dialogs& dialogs,
                      std::filesystem::path folder, std::uint64_t seed, QWidget* parent);

    /// The trial as set up so far.
    TrialChoice choice() const;
    bool ready() const;

    void add_candidate(TrialCandidate candidate);
    void add_photo(const std::filesystem::path& path);

signals:
    void start_requested(const tessvane::TrialChoice& choice);

private:
    void add_candidate_files();
    void add_photo_files();
    void choose_file();
    void refresh();

    Dialogs& dialogs_;
    std::filesystem::path folder_;
    std::vector<TrialCandidate> candidates_;
    std::vector<std::filesystem::path> photos_;
    QLineEdit* observer_ = nullptr;
    QListWidget* candidate_list_ = nullptr;
    QListWidget* photo_list_ = nullptr;
    QSpinBox* per_pair_ = nullptr;
    QDoubleSpinBox* width_ = nullptr;
    QComboBox* shape_ = nullptr;
    QSpinBox* time_limit_ = nullptr;
    QLineEdit* seed_ = nullptr;
    QLineEdit* file_ = nullptr;
    QLabel* plan_ = nullptr;
    QPushButton* start_ = nullptr;
};

}  // namespace tessvane
