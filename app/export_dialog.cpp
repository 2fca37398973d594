// SPDX-License-Identifier: GPL-3.0-or-later
#include "export_dialog.hpp"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "image_file.hpp"
#include "path_text.hpp"

namespace tessvane {

ExportDialog::ExportDialog(QWidget* parent, const ExportChoice& initial, FileChooser chooser)
    : QDialog(parent), choose_file(std::move(chooser)) {
    setWindowTitle(QStringLiteral("Export"));
    auto* form = new QFormLayout;

    auto* file_row = new QHBoxLayout;
    file = new QLineEdit(path_text(initial.path));
    file->setToolTip(
        QStringLiteral("The format follows the extension: .png, .svg, .pdf and the others "
                       "Qt writes"));
    file->setMinimumWidth(360);
    auto* browse = new QPushButton(QStringLiteral("Browse\u2026"));
    file_row->addWidget(file, 1);
    file_row->addWidget(browse);
    form->addRow(QStringLiteral("File"), file_row);
    connect(browse, &QPushButton::clicked, this, [this] {
        if (const std::optional<std::filesystem::path> chosen =
                choose_file(path_of(file->text()))) {
            file->setText(path_text(*chosen));
        }
    });

    size = new QSpinBox;
    size->setRange(static_cast<int>(MIN_EXPORT_SIZE), static_cast<int>(MAX_EXPORT_SIZE));
    size->setSingleStep(256);
    size->setSuffix(QStringLiteral(" px"));
    size->setValue(static_cast<int>(initial.size));
    form->addRow(QStringLiteral("Size"), size);

    dots_per_inch = new QSpinBox;
    dots_per_inch->setRange(MIN_DOTS_PER_INCH, 4800);
    dots_per_inch->setSuffix(QStringLiteral(" dpi"));
    dots_per_inch->setValue(initial.dots_per_inch);
    form->addRow(QStringLiteral("Resolution"), dots_per_inch);

    print_size = new QLabel;
    form->addRow(QStringLiteral("Print size"), print_size);

    seamless = new QCheckBox(QStringLiteral("Seamless"));
    seamless->setToolTip(QStringLiteral("Copies placed side by side join without a seam"));
    seamless->setChecked(initial.seamless);
    form->addRow(QString(), seamless);

    same_as_preview = new QCheckBox(QStringLiteral("Same pattern as the preview"));
    same_as_preview->setToolTip(
        QStringLiteral("Draws the pattern at the preview's size and enlarges it, so that the "
                       "export shows the shapes you see;\nunchecked, the pattern is drawn anew "
                       "at the export's size, with finer detail and other shapes"));
    same_as_preview->setChecked(initial.same_as_preview);
    form->addRow(QString(), same_as_preview);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Export"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(size, &QSpinBox::valueChanged, this, &ExportDialog::show_print_size);
    connect(dots_per_inch, &QSpinBox::valueChanged, this, &ExportDialog::show_print_size);
    show_print_size();
}

ExportChoice ExportDialog::choice() const {
    return {.path = path_of(file->text()),
            .size = static_cast<std::size_t>(size->value()),
            .dots_per_inch = dots_per_inch->value(),
            .seamless = seamless->isChecked(),
            .same_as_preview = same_as_preview->isChecked()};
}

void ExportDialog::show_print_size() {
    const double cm =
        print_size_cm(static_cast<std::size_t>(size->value()), dots_per_inch->value());
    print_size->setText(QStringLiteral("%1 \u00d7 %1 cm").arg(cm, 0, 'f', 1));
}

}  // namespace tessvane
