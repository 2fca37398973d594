// SPDX-License-Identifier: GPL-3.0-or-later
#include "fit_dialog.hpp"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPixmap>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <algorithm>
#include <exception>

#include "path_text.hpp"
#include "photo_file.hpp"
#include "screen_fit.hpp"
#include "score_dialog.hpp"
#include "trial_order.hpp"

namespace tessvane {

// Runs the dialog that searches for patterns blending into photos of a terrain and offers the best
// as buttons. The user's photos and options become a request in start_fit, which reads the photos
// on the window's thread and then runs the search on a worker. The worker shares only the results,
// the error text and the prepared photos with the dialog; the future watcher carries progress and
// cancellation, and its finished signal leads to show_results. set_choosing switches the controls
// between choosing and running. A chosen candidate, or the whole set for a trial, leaves as a
// signal.
std::optional<std::vector<double>> pattern_widths_of(const QString& text) {
    std::vector<double> widths;
    for (const QString& entry : text.split(QLatin1Char(','))) {
        bool read = false;
        const double width = entry.trimmed().toDouble(&read);
        // One bad entry refuses the whole text, so a trailing comma does too, as its last entry is
        // empty. The negated range test also refuses NaN, for which both comparisons are false.
        if (!read || !(width > 0.0 && width <= 1.0)) {
            return std::nullopt;
        }
        widths.push_back(width);
    }
    if (widths.empty()) {
        return std::nullopt;
    }
    return widths;
}

namespace {

/// The cells a digital fit starts from when the window's pattern is smooth.
constexpr int DEFAULT_FIT_CELLS = 64;

}  // namespace

FitDialog::FitDialog(RenderContext& context,
                     std::function<std::optional<std::filesystem::path>()> choose_photo,
                     std::string template_name, std::optional<std::int64_t> cells,
                     QWidget* parent)
    : QDialog(parent),
      context_(context),
      choose_photo_(std::move(choose_photo)),
      template_name_(std::move(template_name)),
      results_(std::make_shared<std::vector<FitCandidate>>()),
      error_(std::make_shared<QString>()) {
    setObjectName(QStringLiteral("fit_dialog"));
    setWindowTitle(QStringLiteral("Fit to Terrain"));
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);

    layout->addWidget(new QLabel(
        QStringLiteral("Photos of the terrain (one to %1; drop them here too):").arg(MOST_FIT_PHOTOS),
        this));
    photo_list_ = new QListWidget(this);
    photo_list_->setObjectName(QStringLiteral("photos"));
    photo_list_->setMaximumHeight(100);
    layout->addWidget(photo_list_);
    auto* photo_buttons = new QHBoxLayout();
    add_ = new QPushButton(QStringLiteral("Add Photo\u2026"), this);
    add_->setObjectName(QStringLiteral("add_photo"));
    remove_ = new QPushButton(QStringLiteral("Remove"), this);
    remove_->setObjectName(QStringLiteral("remove_photo"));
    photo_buttons->addWidget(add_);
    photo_buttons->addWidget(remove_);
    photo_buttons->addStretch();
    layout->addLayout(photo_buttons);

    auto* form = new QFormLayout();
    widths_ = new QLineEdit(QStringLiteral("0.25"), this);
    widths_->setObjectName(QStringLiteral("widths"));
    widths_->setToolTip(QStringLiteral(
        "The pattern's width as a part of the photo's, for each viewing distance: 0.1,0.25,0.5"));
    form->addRow(QStringLiteral("Viewing widths:"), widths_);
    colors_ = new QComboBox(this);
    colors_->setObjectName(QStringLiteral("color_count"));
    // The data 0 stands for a count worked out from the photos when the fit starts; the other
    // items carry their own count.
    colors_->addItem(QStringLiteral("As the photos need"), 0);
    for (std::size_t count = MIN_FIT_COLORS; count <= MAX_FIT_COLORS; ++count) {
        colors_->addItem(QString::number(count), static_cast<int>(count));
    }
    form->addRow(QStringLiteral("Colours:"), colors_);
    kind_ = new QComboBox(this);
    kind_->setObjectName(QStringLiteral("kind"));
    kind_->addItems({QStringLiteral("Smooth"), QStringLiteral("Digital")});
    cells_ = new QSpinBox(this);
    cells_->setObjectName(QStringLiteral("cells"));
    cells_->setRange(1, static_cast<int>(FIT_SCORED_SIZE));
    // Clamped as a 64-bit number before narrowing to int, so that a huge cell count ends at the
    // upper limit instead of wrapping.
    cells_->setValue(cells ? static_cast<int>(std::clamp<std::int64_t>(*cells, 1, FIT_SCORED_SIZE))
                           : DEFAULT_FIT_CELLS);
    cells_->setSuffix(QStringLiteral(" cells across"));
    kind_->setCurrentIndex(cells ? 1 : 0);
    // Set by hand because the signal that ties this box to the pattern kind is connected only
    // further down.
    cells_->setEnabled(cells.has_value());
    auto* kind_row = new QHBoxLayout();
    kind_row->addWidget(kind_);
    kind_row->addWidget(cells_);
    form->addRow(QStringLiteral("Pattern:"), kind_row);
    layout->addLayout(form);

    status_ = new QLabel(QStringLiteral("Add a photo to fit to."), this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setWordWrap(true);
    layout->addWidget(status_);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, static_cast<int>(DEFAULT_FIT_BUDGET));
    layout->addWidget(progress_);
    candidates_ = new QGridLayout();
    layout->addLayout(candidates_);

    auto* buttons = new QDialogButtonBox(this);
    fit_ = buttons->addButton(QStringLiteral("Fit"), QDialogButtonBox::ActionRole);
    fit_->setObjectName(QStringLiteral("fit"));
    cancel_ = buttons->addButton(QDialogButtonBox::Cancel);
    trial_ = buttons->addButton(QStringLiteral("Find the Target with These\u2026"),
                                QDialogButtonBox::ActionRole);
    trial_->setObjectName(QStringLiteral("trial"));
    trial_->setEnabled(false);
    auto* close = buttons->addButton(QDialogButtonBox::Close);
    layout->addWidget(buttons);
    // Needs every control above to exist. With no photo yet it leaves Fit, Remove and Cancel
    // disabled.
    set_choosing(true);
    // Passes on the photos the results were fitted to, not the current list, which may have
    // changed since.
    connect(trial_, &QPushButton::clicked, this,
            [this] { emit trial_requested(*results_, fitted_photos_); });

    connect(add_, &QPushButton::clicked, this, [this] {
        if (const auto path = choose_photo_()) {
            add_photo(*path);
        }
    });
    connect(remove_, &QPushButton::clicked, this, [this] {
        const int row = photo_list_->currentRow();
        if (row >= 0) {
            // takeItem gives up ownership, so the item is deleted here. Rows of the list and
            // entries of photos_ share their index, and both must lose the same one.
            delete photo_list_->takeItem(row);
            photos_.erase(photos_.begin() + row);
            set_choosing(true);
        }
    });
    connect(kind_, &QComboBox::currentIndexChanged, this,
            [this](int index) { cells_->setEnabled(index == 1); });
    connect(fit_, &QPushButton::clicked, this, &FitDialog::start_fit);
    // Cancel only asks: the controls stay locked until the worker returns and finished is emitted,
    // after which show_results presents whatever was found.
    connect(cancel_, &QPushButton::clicked, &watcher_, &QFutureWatcher<void>::cancel);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(&watcher_, &QFutureWatcher<void>::progressValueChanged, progress_,
            &QProgressBar::setValue);
    connect(&watcher_, &QFutureWatcher<void>::finished, this, &FitDialog::show_results);
    fit_to_screen(*this);
}

FitDialog::~FitDialog() {
    // The fit uses what this dialog shares with it; it stops after the batch it is on.
    watcher_.cancel();
    // The worker uses the render context by reference, so the dialog waits here rather than let a
    // fit outlive it.
    watcher_.waitForFinished();
}

void FitDialog::add_photo(const std::filesystem::path& path) {
    // Paths are compared as written, so one file reached by two spellings counts as two photos. A
    // photo over the limit or already listed is ignored without a message.
    if (photos_.size() >= MOST_FIT_PHOTOS ||
        std::find(photos_.begin(), photos_.end(), path) != photos_.end()) {
        return;
    }
    photos_.push_back(path);
    photo_list_->addItem(path_text(path.filename()));
    set_choosing(true);
}

// Called after each change to the photo list as well as at the start and end of a fit, since Add,
// Remove and Fit also depend on how many photos there are.
void FitDialog::set_choosing(bool choosing) {
    const bool running = !choosing;
    add_->setEnabled(choosing && photos_.size() < MOST_FIT_PHOTOS);
    remove_->setEnabled(choosing && !photos_.empty());
    widths_->setEnabled(choosing);
    colors_->setEnabled(choosing);
    kind_->setEnabled(choosing);
    cells_->setEnabled(choosing && kind_->currentIndex() == 1);
    fit_->setEnabled(choosing && !photos_.empty());
    cancel_->setEnabled(running);
    // Once a fit has finished, its status line stays while photos are added or removed; start_fit
    // clears finished_ for the next one.
    if (choosing && !photos_.empty() && !finished_) {
        status_->setText(QStringLiteral("Press Fit to search for the patterns that hide best in "
                                        "every photo at every width."));
    }
}

void FitDialog::start_fit() {
    if (photos_.empty() || watcher_.isRunning()) {
        return;
    }
    const std::optional<std::vector<double>> widths = pattern_widths_of(widths_->text());
    if (!widths) {
        status_->setText(QStringLiteral("The viewing widths must be numbers above 0 and at most "
                                        "1, separated by commas: 0.1,0.25,0.5"));
        return;
    }
    FitRequest request;
    try {
        std::vector<ScoringPhoto> scoring;
        for (const std::filesystem::path& path : photos_) {
            const PhotoPixels pixels = photo_for_scoring(path, SCORED_PHOTO_SIDE);
            try {
                for (ScoringPhoto& photo : scoring_widths(pixels, *widths)) {
                    scoring.push_back(std::move(photo));
                }
            } catch (const SizeOutOfRange& error) {
                // Names the photo at fault, as the error alone does not say which of several it
                // was. The outer handler puts "Cannot fit: " before it.
                throw SizeOutOfRange(path_text(path.filename()).toStdString() + ": " +
                                     error.what());
            }
        }
        ready_ = std::make_shared<const TerrainPhotos>(std::move(scoring), *widths);
        const int count = colors_->currentData().toInt();
        request.template_name = template_name_;
        request.colors = terrain_colors(
            *ready_, count == 0 ? terrain_color_count(*ready_) : static_cast<std::size_t>(count));
        // For a smooth pattern the request's cells are left unset, even though the disabled box
        // still holds a number.
        if (kind_->currentIndex() == 1) {
            request.cells = cells_->value();
        }
        request.budget = budget_;
        // No more candidates are asked for than patterns the budget lets the fit try.
        request.best = std::min(FIT_SHOWN, budget_);
    } catch (const std::exception& error) {
        status_->setText(QStringLiteral("Cannot fit: ") + QString::fromUtf8(error.what()));
        return;
    }
    // Reached only with a complete request: a bad width or an unreadable photo has returned above,
    // leaving the earlier candidates on show.
    finished_ = false;
    fitted_photos_ = photos_;
    trial_->setEnabled(false);
    results_->clear();
    error_->clear();
    // The layout hands back only its item, so the button inside it is deleted separately;
    // otherwise it would remain a child of the dialog.
    while (QLayoutItem* item = candidates_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    progress_->setRange(0, static_cast<int>(request.budget));
    progress_->setValue(0);
    status_->setText(QStringLiteral("Fitting %1 colours to %2 photo(s) at %3 width(s)\u2026")
                         .arg(request.colors.colors.size())
                         .arg(photos_.size())
                         .arg(widths->size()));
    set_choosing(false);
    // The task captures no dialog pointer: the shared pointers and the request are copied, and
    // only the context is a reference. Failures are caught in the task and kept as text for
    // show_results.
    watcher_.setFuture(QtConcurrent::run([&context = context_, photos = ready_, request,
                                          results = results_,
                                          error = error_](QPromise<void>& promise) {
        promise.setProgressRange(0, static_cast<int>(request.budget));
        try {
            *results = fit_terrain(context, *photos, request, [&promise](const FitProgress& now) {
                // One callback serves both ways: it publishes the number done and its return value
                // tells the fit whether to go on.
                promise.setProgressValue(static_cast<int>(now.done));
                return !promise.isCanceled();
            });
        } catch (const std::exception& failure) {
            *error = QString::fromUtf8(failure.what());
        }
    }));
}

void FitDialog::show_results() {
    finished_ = true;
    set_choosing(true);
    cancel_->setEnabled(false);
    // Checked before the empty results, since a failed fit leaves them empty too and would
    // otherwise be reported as cancelled.
    if (!error_->isEmpty()) {
        status_->setText(QStringLiteral("The fit failed: ") + *error_);
        return;
    }
    if (results_->empty()) {
        status_->setText(QStringLiteral("Cancelled before any pattern was scored."));
        return;
    }
    trial_->setEnabled(results_->size() >= MIN_TRIAL_CANDIDATES);
    status_->setText(
        QStringLiteral("The best %1 after %2 patterns, in the first photo; click one to take it:")
            .arg(results_->size())
            .arg(progress_->value()));
    // Taken from the photos prepared for this fit, so the composites match what was scored even if
    // the list is edited later.
    const ScoringPhoto& first = ready_->at(0, 0);
    int index = 0;
    for (const FitCandidate& candidate : *results_) {
        const QImage composite = picture_image(first.composite(candidate.pattern));
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("candidate_%1").arg(index + 1));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        // The height follows the composite's shape: for an icon 300 wide, a composite of 1200 by
        // 800 gives 300 * 800 / 1200 = 200. The lower bound of 1 avoids dividing by zero for an
        // empty image.
        const QSize icon(FIT_COMPOSITE_WIDTH,
                         FIT_COMPOSITE_WIDTH * composite.height() / std::max(1, composite.width()));
        button->setIcon(QIcon(QPixmap::fromImage(
            composite.scaled(icon, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))));
        button->setIconSize(icon);
        button->setText(QStringLiteral("#%1  worst blend %2")
                            .arg(index + 1)
                            .arg(QString::number(candidate.scores.worst, 'f', 2)));
        // Copied for the click handler, because the next fit clears results_ and a reference into
        // it would dangle.
        const SettingValues values = candidate.values;
        connect(button, &QToolButton::clicked, this,
                [this, values] { emit candidate_chosen(values); });
        // Three buttons a row: the fifth candidate, index 4, goes to row 1, column 1, counted from
        // 0.
        candidates_->addWidget(button, index / 3, index % 3);
        ++index;
    }
}

void FitDialog::dragEnterEvent(QDragEnterEvent* event) {
    // Refused while a fit runs, as add_photo would unlock the controls. Qt delivers no drop for a
    // drag that was not accepted here.
    if (event->mimeData()->hasUrls() && !watcher_.isRunning()) {
        event->acceptProposedAction();
    }
}

void FitDialog::dropEvent(QDropEvent* event) {
    // Several files may arrive at once. Links that are not local files are skipped, and add_photo
    // applies the limit and the check for duplicates to the rest; whether a file is a readable
    // picture shows only when Fit is pressed.
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            add_photo(path_of(url.toLocalFile()));
        }
    }
    event->acceptProposedAction();
}

}  // namespace tessvane
