// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>

#include "trial_summary.hpp"

class QTableWidget;

namespace tessvane {

/// "Spearman's ρ = 0.80 (95 %: 0.40 to 1.00)" and what it means, or why there is none.
QString agreement_text(const TrialSummary& summary);

/// The summary of a trial: one row a candidate, best hidden first (rank, name, found, median
/// time, mean log time with its interval, score), how well the score agreed, and where the
/// results were kept. Passive: it shows what it is given.
class TrialSummaryDialog : public QDialog {
    Q_OBJECT

public:
    TrialSummaryDialog(const TrialSummary& summary, const QString& kept_in, bool complete,
                       QWidget* parent);

    QTableWidget* table() const { return table_; }

private:
    QTableWidget* table_ = nullptr;
};

}  // namespace tessvane
