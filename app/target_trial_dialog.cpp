// SPDX-License-Identifier: GPL-3.0-or-later
#include "target_trial_dialog.hpp"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "dialogs.hpp"
#include "file_choice.hpp"
#include "path_text.hpp"
#include "screen_fit.hpp"
#include "trial_candidate.hpp"

namespace tessvane {

namespace {

/// The longest time limit offered; a target not found in two minutes is not going to be.
constexpr int MAX_TIME_LIMIT_SECONDS = 120;
/// Targets narrower than this part of the photo are hard to see at all on a small screen.
constexpr double MIN_WIDTH_FRACTION = 0.02;

// No default case, so a compiler can warn when a new shape lacks a label. Ellipse leaves the
// switch to share the final return, which gives every path a value.
QString shape_label(TargetShape shape) {
    switch (shape) {
        case TargetShape::circle:
            return QStringLiteral("Circle");
        case TargetShape::rectangle:
            return QStringLiteral("Rectangle");
        case TargetShape::ellipse:
            break;
    }
    return QStringLiteral("Ellipse");
}

/// A list with Add… and Remove buttons below it.
QWidget* list_with_buttons(QListWidget* list, QPushButton* add, QPushButton* remove) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    layout->addLayout(buttons);
    return box;
}

}  // namespace

// The dialogs object is kept by reference and must outlive this dialog. The widgets are made
// without a parent and get one when their layouts are attached to this dialog further down.
TargetTrialDialog::TargetTrialDialog(std::vector<TrialCandidate> candidates, Dialogs& dialogs,
                                     std::filesystem::path folder, std::uint64_t seed,
                                     QWidget* parent)
    : QDialog(parent), dialogs_(dialogs), folder_(std::move(folder)) {
    setWindowTitle(QStringLiteral("Find the Target"));
    auto* form = new QFormLayout;

    observer_ = new QLineEdit;
    observer_->setPlaceholderText(QStringLiteral("who searches, as kept in the results"));
    form->addRow(QStringLiteral("Observer:"), observer_);

    candidate_list_ = new QListWidget;
    candidate_list_->setMaximumHeight(140);
    auto* add_candidates = new QPushButton(QStringLiteral("Add Files\u2026"));
    add_candidates->setToolTip(
        QStringLiteral("A preset, an image exported by Tessvane, or any picture of a pattern"));
    auto* remove_candidate = new QPushButton(QStringLiteral("Remove"));
    form->addRow(QStringLiteral("Candidates (2 to 9):"),
                 list_with_buttons(candidate_list_, add_candidates, remove_candidate));

    photo_list_ = new QListWidget;
    photo_list_->setMaximumHeight(100);
    auto* add_photos = new QPushButton(QStringLiteral("Add Photos\u2026"));
    auto* remove_photo = new QPushButton(QStringLiteral("Remove"));
    form->addRow(QStringLiteral("Terrain photos:"),
                 list_with_buttons(photo_list_, add_photos, remove_photo));

    per_pair_ = new QSpinBox;
    per_pair_->setRange(1, static_cast<int>(MAX_TARGETS_PER_PAIR));
    per_pair_->setValue(static_cast<int>(DEFAULT_TARGETS_PER_PAIR));
    form->addRow(QStringLiteral("Targets per candidate and photo:"), per_pair_);

    width_ = new QDoubleSpinBox;
    // The upper end, 1.0, is a target as wide as the photo itself.
    width_->setRange(MIN_WIDTH_FRACTION, 1.0);
    width_->setSingleStep(0.01);
    width_->setDecimals(2);
    width_->setValue(DEFAULT_PATTERN_WIDTH);
    width_->setToolTip(QStringLiteral("The target's width as a part of the photo's width, as "
                                      "Score Against Photo sets the pattern in"));
    form->addRow(QStringLiteral("Target width in the photo:"), width_);

    shape_ = new QComboBox;
    // Rows follow the order of TARGET_SHAPES, because choice() uses the current row as an index
    // into it.
    for (const TargetShape shape : TARGET_SHAPES) {
        shape_->addItem(shape_label(shape));
    }
    form->addRow(QStringLiteral("Target shape:"), shape_);

    time_limit_ = new QSpinBox;
    time_limit_->setRange(1, MAX_TIME_LIMIT_SECONDS);
    time_limit_->setValue(DEFAULT_TIME_LIMIT_SECONDS);
    time_limit_->setSuffix(QStringLiteral(" s"));
    form->addRow(QStringLiteral("Time limit:"), time_limit_);

    // A text field, since QSpinBox holds an int and a seed has 64 bits. ready() checks that the
    // text reads as a number.
    seed_ = new QLineEdit(QString::number(seed));
    seed_->setToolTip(QStringLiteral("The order and places of the targets; kept in the results, "
                                     "so that a trial can be run again the same"));
    form->addRow(QStringLiteral("Trial seed:"), seed_);

    file_ = new QLineEdit;
    auto* choose = new QPushButton(QStringLiteral("Choose\u2026"));
    auto* file_row = new QHBoxLayout;
    file_row->addWidget(file_);
    file_row->addWidget(choose);
    form->addRow(QStringLiteral("Results file (CSV):"), file_row);

    plan_ = new QLabel;
    plan_->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    // A button of AcceptRole makes the box emit accepted, which is connected below to a check and
    // a signal rather than to QDialog::accept.
    start_ = buttons->addButton(QStringLiteral("Start"), QDialogButtonBox::AcceptRole);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(plan_);
    layout->addWidget(buttons);

    QObject::connect(add_candidates, &QPushButton::clicked, this,
                     [this] { add_candidate_files(); });
    QObject::connect(remove_candidate, &QPushButton::clicked, this, [this] {
        // The list's rows and candidates_ run in the same order, so one row number serves both. It
        // is -1 when nothing is selected, and then nothing is removed.
        const int row = candidate_list_->currentRow();
        if (row >= 0) {
            candidates_.erase(candidates_.begin() + row);
            // takeItem hands the item over to the caller, so it has to be deleted here.
            delete candidate_list_->takeItem(row);
            refresh();
        }
    });
    QObject::connect(add_photos, &QPushButton::clicked, this, [this] { add_photo_files(); });
    QObject::connect(remove_photo, &QPushButton::clicked, this, [this] {
        // Photos follow the same rule as candidates: photo_list_ and photos_ must lose the same
        // row together.
        const int row = photo_list_->currentRow();
        if (row >= 0) {
            photos_.erase(photos_.begin() + row);
            delete photo_list_->takeItem(row);
            refresh();
        }
    });
    QObject::connect(choose, &QPushButton::clicked, this, [this] { choose_file(); });
    // Width and shape have no such connection, as neither the plan text nor ready() depends on
    // them.
    for (QLineEdit* edit : {observer_, seed_, file_}) {
        QObject::connect(edit, &QLineEdit::textChanged, this, [this] { refresh(); });
    }
    QObject::connect(per_pair_, &QSpinBox::valueChanged, this, [this] { refresh(); });
    QObject::connect(time_limit_, &QSpinBox::valueChanged, this, [this] { refresh(); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // The receiver closes the dialog once the trial has started: a photo that cannot be
        // read leaves the set-up as it was.
        if (ready()) {
            emit start_requested(choice());
        }
    });
    // Comes after all the widgets are made, because add_candidate calls refresh(), which reads the
    // fields and writes to plan_ and start_.
    for (TrialCandidate& candidate : candidates) {
        add_candidate(std::move(candidate));
    }
    // Needed when no candidate was passed in, as the plan text and the Start button would
    // otherwise not be set yet.
    refresh();
    fit_to_screen(*this);
}

// Adds the candidate to the list and to candidates_ at the same position, which removing by row
// depends on.
void TargetTrialDialog::add_candidate(TrialCandidate candidate) {
    // Names tell candidates apart in the results: a second of one name gets a number.
    QString name = candidate.name;
    // Three candidates called "Dune" become "Dune", "Dune (2)" and "Dune (3)". The number is put
    // on the original name each time, so suffixes do not pile up, and the loop ends at the first
    // free one. A name freed by Remove can be given again.
    for (int copy = 2;; ++copy) {
        const bool taken = std::any_of(candidates_.begin(), candidates_.end(),
                                       [&](const TrialCandidate& c) { return c.name == name; });
        if (!taken) {
            break;
        }
        name = candidate.name + QStringLiteral(" (%1)").arg(copy);
    }
    candidate.name = name;
    candidate_list_->addItem(name);
    candidates_.push_back(std::move(candidate));
    refresh();
}

// Only the path is kept; the picture is read in start_trial, so an unreadable photo shows up
// there. The same photo added twice counts as two photos and doubles its targets.
void TargetTrialDialog::add_photo(const std::filesystem::path& path) {
    photo_list_->addItem(path_text(path.filename()));
    photos_.push_back(path);
    refresh();
}

// Each file is read as it is added, unlike the photos, so a bad one is reported right away and the
// loop goes on with the next.
void TargetTrialDialog::add_candidate_files() {
    const std::vector<std::filesystem::path> paths = dialogs_.choose_open_files(
        this, QStringLiteral("Add Candidates"),
        QStringLiteral("Presets and pictures (*.json ") + picture_patterns() +
            QStringLiteral(" *.svg);;All files (*)"),
        start_folder(folder_));
    for (const std::filesystem::path& path : paths) {
        // Moved on before the file is read, so the next file dialog starts in this folder even
        // when the file turns out to be unusable.
        folder_ = path.parent_path();
        try {
            add_candidate(candidate_from_file(path));
        } catch (const std::exception& error) {
            // One file at fault leaves the others added.
            dialogs_.warn(this, QStringLiteral("Add Candidates failed: ") +
                                    QString::fromStdString(error.what()));
        }
    }
}

// Needs no error handling of its own for reading, since add_photo opens nothing.
void TargetTrialDialog::add_photo_files() {
    const std::vector<std::filesystem::path> paths = dialogs_.choose_open_files(
        this, QStringLiteral("Add Terrain Photos"),
        QStringLiteral("Images (") + picture_patterns() + QStringLiteral(");;All files (*)"),
        start_folder(folder_));
    for (const std::filesystem::path& path : paths) {
        folder_ = path.parent_path();
        add_photo(path);
    }
}

// The proposed name follows the observer: "Ann" gives trial-Ann.csv, a blank field trial.csv.
// Without a chosen path the field keeps its text.
void TargetTrialDialog::choose_file() {
    const QString suggested = observer_->text().trimmed().isEmpty()
                                  ? QStringLiteral("trial.csv")
                                  : QStringLiteral("trial-%1.csv").arg(observer_->text().trimmed());
    // A trial file grows: choosing an existing one adds to it (the writer checks its header).
    const std::optional<std::filesystem::path> path = dialogs_.choose_save_file(
        this, QStringLiteral("Results File"), QStringLiteral("csv"), start_folder(folder_),
        suggested);
    if (path) {
        // Setting the text fires textChanged, which runs refresh(), so Start is brought up to date
        // without a call here.
        file_->setText(path_text(*path));
    }
}

// Can be called at any time, also while the set-up is incomplete. The lists are copied, so later
// edits in the dialog do not reach a trial already started.
TrialChoice TargetTrialDialog::choice() const {
    TrialChoice choice;
    choice.observer = observer_->text().trimmed();
    // Text that is no number reads as 0 here, which is also a valid seed; ready() is what tells
    // the two apart.
    choice.seed = seed_->text().trimmed().toULongLong();
    choice.candidates = candidates_;
    choice.photos = photos_;
    choice.per_pair = static_cast<std::size_t>(per_pair_->value());
    choice.width_fraction = width_->value();
    choice.shape = TARGET_SHAPES[shape_->currentIndex()];
    choice.time_limit_seconds = time_limit_->value();
    choice.file = path_of(file_->text().trimmed());
    return choice;
}

// Start and the start_requested signal both depend on this one test, so a new requirement for a
// trial belongs here.
bool TargetTrialDialog::ready() const {
    bool seed_read = false;
    // Only the flag matters: it stays false for an empty field, for "12a" and for a number too
    // large for 64 bits.
    seed_->text().trimmed().toULongLong(&seed_read);
    return !observer_->text().trimmed().isEmpty() && seed_read &&
           candidates_.size() >= MIN_TRIAL_CANDIDATES &&
           candidates_.size() <= MAX_TRIAL_CANDIDATES && !photos_.empty() &&
           !file_->text().trimmed().isEmpty();
}

// Has to run after every change to something the plan or ready() reads; the field connections and
// the add and remove steps see to that.
void TargetTrialDialog::refresh() {
    // Every candidate is shown on every photo per_pair times: 3 candidates, 2 photos and 10 per
    // pair make 60 targets.
    const std::size_t targets = candidates_.size() * photos_.size() *
                                static_cast<std::size_t>(per_pair_->value());
    QString plan;
    // The first thing lacking decides the text, so the size and length of the trial are stated
    // only once there are enough candidates and a photo.
    if (candidates_.size() < MIN_TRIAL_CANDIDATES || candidates_.size() > MAX_TRIAL_CANDIDATES) {
        plan = QStringLiteral("Choose 2 to 9 candidates (%1 now).").arg(candidates_.size());
    } else if (photos_.empty()) {
        plan = QStringLiteral("Add a terrain photo or more.");
    } else {
        // Each target: the fixation cross, then at most the time limit.
        const double most_minutes =
            static_cast<double>(targets) * (FIXATION_MS / 1000.0 + time_limit_->value()) / 60.0;
        plan = QStringLiteral("%1 targets, at most %2 minutes. The trial fills the screen; click "
                              "each target as soon as you see it. Esc pauses.")
                   .arg(targets)
                   .arg(static_cast<int>(most_minutes + 0.999));
        if (observer_->text().trimmed().isEmpty()) {
            plan += QStringLiteral(" Name the observer.");
        }
        if (file_->text().trimmed().isEmpty()) {
            plan += QStringLiteral(" Choose a results file.");
        }
    }
    plan_->setText(plan);
    start_->setEnabled(ready());
}

}  // namespace tessvane
