// SPDX-License-Identifier: GPL-3.0-or-later
#include "trial_summary_dialog.hpp"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "screen_fit.hpp"

namespace tessvane {

namespace {

// Leaves out Qt::ItemIsEditable, so the cell can be selected but not changed. The item has no
// owner until setItem hands it to the table.
QTableWidgetItem* cell(const QString& text, bool number) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (number) {
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    return item;
}

}  // namespace

// Handles two separate gaps: without an agreement only the reason is returned, and without an
// interval ρ stands alone. The members of `agreement` may be read only after the first check.
QString agreement_text(const TrialSummary& summary) {
    if (!summary.agreement) {
        return QStringLiteral("The score's agreement cannot be measured: it needs two candidates "
                              "or more whose scores and times are not all equal.");
    }
    QString text = QStringLiteral("Agreement of the score's ranking with the observers': "
                                  "Spearman's \u03c1 = %1")
                       .arg(summary.agreement->rho, 0, 'f', 2);
    if (summary.agreement->interval) {
        text += QStringLiteral(" (95 %: %1 to %2)")
                    .arg(summary.agreement->interval->low, 0, 'f', 2)
                    .arg(summary.agreement->interval->high, 0, 'f', 2);
    }
    // The literal opens with the full stop that ends the sentence before it, whether or not an
    // interval was added: ρ = 0.8 without one reads "= 0.80. 1: the same order".
    return text + QStringLiteral(". 1: the same order; 0: none; \u22121: the reverse.");
}

// Builds the dialog from top to bottom: heading, table, agreement, where the results are kept,
// Close button. The widgets are created without a parent; adding them to the layout makes them
// children of the dialog, which then deletes them.
TrialSummaryDialog::TrialSummaryDialog(const TrialSummary& summary, const QString& kept_in,
                                       bool complete, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Find the Target: Results"));
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(
        QStringLiteral("%1 targets, %2. Who hid best comes first: the longest search "
                       "(a time-out counts as the limit).")
            .arg(summary.targets)
            .arg(complete ? QStringLiteral("the whole trial")
                          : QStringLiteral("the trial was ended early")));
    heading->setWordWrap(true);
    layout->addWidget(heading);

    const QStringList headers = {QStringLiteral("Rank"),        QStringLiteral("Candidate"),
                                 QStringLiteral("Found"),       QStringLiteral("Median time"),
                                 QStringLiteral("Mean ln(s)"),  QStringLiteral("95 % interval"),
                                 QStringLiteral("Score")};
    // The column count follows from `headers`, but the loop below fills columns 0 to 6 by number,
    // so a new or moved header needs the matching change there.
    table_ = new QTableWidget(static_cast<int>(summary.candidates.size()),
                              static_cast<int>(headers.size()));
    table_->setHorizontalHeaderLabels(headers);
    table_->verticalHeader()->hide();
    for (int row = 0; row < static_cast<int>(summary.candidates.size()); ++row) {
        // Rows keep the order of summary.candidates; nothing is sorted here, so the summary has to
        // arrive with the best hidden first, as the heading says.
        const CandidateSummary& c = summary.candidates[static_cast<std::size_t>(row)];
        // The rank is the summary's own and not row + 1, so it is shown as given even where it
        // differs from the row's position.
        table_->setItem(row, 0, cell(QString::number(c.rank), true));
        table_->setItem(row, 1, cell(QString::fromStdString(c.candidate), false));
        table_->setItem(row, 2,
                        cell(QStringLiteral("%1 of %2").arg(c.found).arg(c.shown), true));
        table_->setItem(row, 3, cell(QStringLiteral("%1 s").arg(c.median_seconds, 0, 'f', 1), true));
        // The mean is of natural logarithms of seconds, so it does not compare directly with the
        // median beside it: 2.30 here stands for about 10 s.
        table_->setItem(row, 4, cell(QString::number(c.mean_log_seconds, 'f', 2), true));
        table_->setItem(row, 5, cell(QStringLiteral("%1 to %2")
                                         .arg(c.mean_log_interval.low, 0, 'f', 2)
                                         .arg(c.mean_log_interval.high, 0, 'f', 2),
                                     true));
        table_->setItem(row, 6, cell(QString::number(c.score, 'f', 2), true));
    }
    // Has to follow the loop, since the widths are measured from the cells' contents. The last
    // column then takes up whatever width is left.
    table_->resizeColumnsToContents();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setMinimumWidth(620);
    layout->addWidget(table_);

    auto* agreement = new QLabel(agreement_text(summary));
    agreement->setWordWrap(true);
    layout->addWidget(agreement);
    auto* kept = new QLabel(
        QStringLiteral("Each target is kept in %1. Pool several observers' files with "
                       "tessvane-render --trials A.csv B.csv \u2026; few observers give wide "
                       "intervals.")
            .arg(kept_in));
    kept->setWordWrap(true);
    // Lets the user copy the location and the command out of the label.
    kept->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(kept);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // A Close button has the reject role, so the box emits rejected() for it and this one
    // connection is enough to close the dialog.
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    fit_to_screen(*this);
}

}  // namespace tessvane
