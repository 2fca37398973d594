// SPDX-License-Identifier: GPL-3.0-or-later
#include "seed_search_dialog.hpp"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <exception>

#include "score_dialog.hpp"
#include "screen_fit.hpp"
#include "trial_order.hpp"

namespace tessvane {

// Runs a background search that scores a run of seeds against a photo and turns the outcome into a
// grid of clickable thumbnails. The constructor builds the widgets and starts the worker, which
// writes into a result list and an error text held through shared pointers. Progress and
// completion come back through the future watcher, and show_results reads those two objects only
// once the worker has ended. Clicks then leave the dialog as signals carrying the stored results.
// Destruction cancels the worker and waits for it.
std::uint32_t first_searched_seed(std::uint32_t seed) {
    // The last start that still leaves room for a full run: with 200 seeds it is MAX_SEED - 199,
    // so a seed of MAX_SEED is moved back and the run ends exactly on MAX_SEED.
    constexpr auto LAST_FIRST = static_cast<std::uint32_t>(MAX_SEED - (SEEDS_SEARCHED - 1));
    return std::min(seed, LAST_FIRST);
}

namespace {

QImage thumbnail(const Image& pattern) {
    // Wraps the pattern's own bytes without copying, so the pattern must outlive this image. The
    // row length is given because QImage otherwise expects rows padded to 4 bytes: a 250 pixel row
    // has 750 bytes, not 752.
    const QImage image(pattern.rgb.data(), static_cast<int>(pattern.size),
                       static_cast<int>(pattern.size), static_cast<qsizetype>(pattern.size * 3),
                       QImage::Format_RGB888);
    return image.scaled(THUMBNAIL_SIDE, THUMBNAIL_SIDE, Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
}

}  // namespace

SeedSearchDialog::SeedSearchDialog(RenderContext& context, RenderableSettings settings,
                                   std::uint32_t first_seed,
                                   std::shared_ptr<const ScoringPhoto> photo,
                                   const QString& photo_name, QWidget* parent)
    : QDialog(parent),
      photo_(std::move(photo)),
      results_(std::make_shared<std::vector<ScoredSeed>>()),
      error_(std::make_shared<QString>()) {
    setObjectName(QStringLiteral("seed_search_dialog"));
    setWindowTitle(QStringLiteral("Find Better Seeds"));
    auto* layout = new QVBoxLayout(this);
    // The last seed is summed in 64 bits so that it cannot wrap; a first seed of 5 gives "5 to
    // 204".
    status_ = new QLabel(QStringLiteral("Scoring seeds %1 to %2 against %3\u2026")
                             .arg(first_seed)
                             .arg(std::uint64_t{first_seed} + SEEDS_SEARCHED - 1)
                             .arg(photo_name),
                         this);
    status_->setObjectName(QStringLiteral("status"));
    layout->addWidget(status_);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, static_cast<int>(SEEDS_SEARCHED));
    layout->addWidget(progress_);
    thumbnails_ = new QGridLayout();
    layout->addLayout(thumbnails_);
    auto* buttons = new QDialogButtonBox(this);
    cancel_ = buttons->addButton(QDialogButtonBox::Cancel);
    trial_ = buttons->addButton(QStringLiteral("Find the Target with These\u2026"),
                                QDialogButtonBox::ActionRole);
    // Stays off while the worker may still be writing the results this button sends.
    trial_->setEnabled(false);
    auto* close = buttons->addButton(QDialogButtonBox::Close);
    layout->addWidget(buttons);
    // Cancelling only marks the future; the worker notices when its progress callback next returns
    // false.
    connect(cancel_, &QPushButton::clicked, &watcher_, &QFutureWatcher<void>::cancel);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(trial_, &QPushButton::clicked, this, [this] { emit trial_requested(*results_); });
    connect(&watcher_, &QFutureWatcher<void>::progressValueChanged, progress_,
            &QProgressBar::setValue);
    // The watcher's signals are connected before setFuture, so that even a search that ends at
    // once is reported. A cancelled search also arrives here.
    connect(&watcher_, &QFutureWatcher<void>::finished, this, &SeedSearchDialog::show_results);
    watcher_.setFuture(
        QtConcurrent::run([&context, settings = std::move(settings), first_seed, photo = photo_,
                           results = results_, error = error_](QPromise<void>& promise) {
            promise.setProgressRange(0, static_cast<int>(SEEDS_SEARCHED));
            try {
                *results = best_seeds(context, settings, first_seed, SEEDS_SEARCHED, SEARCHED_SIZE,
                                      *photo, SEEDS_SHOWN, [&promise](std::size_t done) {
                                          promise.setProgressValue(static_cast<int>(done));
                                          return !promise.isCanceled();
                                      });
            } catch (const std::exception& failure) {
                *error = QString::fromUtf8(failure.what());
            }
        }));
    // Comes last because it moves the finished layout into a scroll area and takes the button box
    // out of it.
    fit_to_screen(*this);
}

SeedSearchDialog::~SeedSearchDialog() {
    // The search uses what this dialog shares with it; it stops after the seed it is on.
    watcher_.cancel();
    // cancel() returns at once, so this wait is what keeps the worker from using `context`, which
    // it holds by reference, after the dialog is gone.
    watcher_.waitForFinished();
}

// Runs once the worker has ended, whether it completed, was cancelled or threw. An exception
// leaves the results empty, so the error is checked first.
void SeedSearchDialog::show_results() {
    finished_ = true;
    cancel_->setEnabled(false);
    if (!error_->isEmpty()) {
        status_->setText(QStringLiteral("The search failed: ") + *error_);
        return;
    }
    if (results_->empty()) {
        status_->setText(QStringLiteral("Cancelled before any seed was scored."));
        return;
    }
    trial_->setEnabled(results_->size() >= MIN_TRIAL_CANDIDATES);
    status_->setText(QStringLiteral("The best %1 of %2 seeds; click one to take its seed:")
                         .arg(results_->size())
                         .arg(progress_->value()));
    int index = 0;
    for (const ScoredSeed& found : *results_) {
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("seed_%1").arg(found.seed));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIcon(QIcon(QPixmap::fromImage(thumbnail(found.pattern))));
        button->setIconSize(QSize(THUMBNAIL_SIDE, THUMBNAIL_SIDE));
        // Two decimals, as the command line prints it: the nine best often round to one whole
        // number. The tooltip is the column that Score Against Photo shows at this width for
        // the pattern the seed brings when taken.
        button->setText(QStringLiteral("seed %1\nblend %2")
                            .arg(found.seed)
                            .arg(QString::number(found.score.blend, 'f', 2)));
        const QStringList column = score_column(found.score);
        QStringList rows{QStringLiteral("At width %1:").arg(DEFAULT_PATTERN_WIDTH)};
        const QStringList names = score_row_names();
        // Bounded by both lists, so a difference in length drops rows instead of reading past an
        // end.
        for (qsizetype row = 0; row < names.size() && row < column.size(); ++row) {
            rows.push_back(names[row] + QStringLiteral(": ") + column[row]);
        }
        button->setToolTip(rows.join(QLatin1Char('\n')));
        connect(button, &QToolButton::clicked, this,
                [this, at = static_cast<std::size_t>(index)] {
                    const ScoredSeed& chosen = (*results_)[at];
                    emit seed_chosen(chosen.seed, chosen.layer_weights);
                });
        // Fills rows of three: index 5 lands in row 1, column 2. Adding to the grid also moves the
        // button into the scrolled content, whose layout request makes the dialog fit itself
        // again.
        thumbnails_->addWidget(button, index / 3, index % 3);
        ++index;
    }
}

}  // namespace tessvane
