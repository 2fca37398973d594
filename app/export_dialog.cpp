// SPDX-License-Identifier: GPL-3.0-or-later
#include "export_dialog.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "image_file.hpp"
#include "path_text.hpp"
#include "screen_fit.hpp"

namespace tessvane {

// Builds a form from an initial choice, keeps its dependent controls in step while it is open, and
// reads the widgets back into a new choice on request. The widgets are the only store of the
// answer, so nothing has to be copied when the dialog is accepted. Toggling the preview box locks
// or frees the seamless box, toggling separations does the same for the trap controls, and a new
// size or resolution recomputes the print size. These handlers also run once during construction,
// because the initial values are set before their signals are connected.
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
    // Starts from the path now in the field, which may have been edited by hand, and leaves the
    // field alone when the chooser is cancelled.
    connect(browse, &QPushButton::clicked, this, [this] {
        if (const std::optional<std::filesystem::path> chosen =
                choose_file(path_of(file->text()))) {
            file->setText(path_text(*chosen));
        }
    });

    size = new QSpinBox;
    // The range has to come before the value: a spin box clips to its current range, and Qt's
    // default maximum of 99 would turn a size of 2048 into 99.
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
    seamless->setChecked(initial.seamless);
    form->addRow(QString(), seamless);

    same_as_preview = new QCheckBox(QStringLiteral("Same pattern as the preview"));
    same_as_preview->setToolTip(
        QStringLiteral("Draws the pattern at the preview's size and enlarges it, so that the "
                       "export shows the shapes you see;\nunchecked, the pattern is drawn anew "
                       "at the export's size, with finer detail and other shapes"));
    same_as_preview->setChecked(initial.same_as_preview);
    form->addRow(QString(), same_as_preview);
    // Seamless draws other shapes from the same draws, so the preview's pattern is only the
    // preview's with the preview's own tiling: the box then shows it and says where to change it.
    const bool preview_seamless = initial.seamless;
    auto* seamless_note = new QLabel(
        preview_seamless ? QStringLiteral("Seamless, as the preview is")
                         : QStringLiteral("Not seamless, as the preview is not"));
    seamless_note->setEnabled(false);
    form->addRow(QString(), seamless_note);
    // Outlives the constructor as a signal handler, so it captures the local flag and the label
    // pointer by value; capturing them by reference would leave them dangling.
    const auto follow_preview = [this, preview_seamless, seamless_note] {
        const bool preview = same_as_preview->isChecked();
        if (preview) {
            // Overwrites the user's own tick, which is not restored later. With a preview that is
            // not seamless, ticking Seamless and then checking the preview box clears the tick,
            // and it stays clear when the preview box is unchecked again.
            seamless->setChecked(preview_seamless);
        }
        seamless->setEnabled(!preview);
        seamless_note->setVisible(preview);
        seamless->setToolTip(
            preview ? (preview_seamless
                           ? QStringLiteral("The preview is seamless, and so is its pattern; "
                                            "uncheck Same pattern as the preview to draw one "
                                            "that is not")
                           : QStringLiteral("The preview is not seamless, and neither is its "
                                            "pattern: make the preview seamless first "
                                            "(Ctrl+Shift+T), or uncheck Same pattern as the "
                                            "preview to draw a seamless one anew"))
                    : QStringLiteral("Copies placed side by side join without a seam"));
    };
    connect(same_as_preview, &QCheckBox::toggled, this, follow_preview);
    // Sets the first enabled state, note and tooltip, which no toggle has done yet.
    follow_preview();

    min_feature = new QDoubleSpinBox;
    min_feature->setRange(0.0, 1.0e6);
    min_feature->setDecimals(0);
    min_feature->setSingleStep(10.0);
    min_feature->setSuffix(QStringLiteral(" px\u00b2"));
    // Shown in place of the minimum, 0, which choice() returns as no smallest patch at all.
    min_feature->setSpecialValueText(QStringLiteral("Keep all"));
    min_feature->setToolTip(
        QStringLiteral("Patches of one colour smaller than this many pixels take the colour "
                       "around them,\nso that nothing is too small to print, cut or weed"));
    // Comes after the range and decimals, which clip and round it. With no decimals, 12.4 becomes
    // 12, and 0.4 becomes 0 and so reads Keep all.
    min_feature->setValue(initial.min_feature.value_or(0.0));
    form->addRow(QStringLiteral("Smallest patch"), min_feature);

    separations = new QCheckBox(QStringLiteral("Separations"));
    separations->setToolTip(
        QStringLiteral("Also writes one plate a colour beside the file, NAME-1, NAME-2 \u2026: "
                       "that colour's own region in black, for screen printing"));
    separations->setChecked(initial.separations);
    form->addRow(QString(), separations);

    auto* trap_row = new QHBoxLayout;
    trap = new QDoubleSpinBox;
    trap->setRange(0.0, 1000.0);
    trap->setDecimals(2);
    trap->setValue(initial.trap);
    trap->setToolTip(QStringLiteral("Every plate grows by this much all round, so that "
                                    "neighbouring colours overlap"));
    trap_unit = new QComboBox;
    // The order matters: index 0 is pixels and index 1 millimetres, both in the initial selection
    // below and in choice().
    trap_unit->addItems({QStringLiteral("px"), QStringLiteral("mm")});
    trap_unit->setCurrentIndex(initial.trap_in_mm ? 1 : 0);
    trap_row->addWidget(trap, 1);
    trap_row->addWidget(trap_unit);
    form->addRow(QStringLiteral("Trap"), trap_row);
    // Only disables the trap controls. Their values stay, so choice() can return a trap above zero
    // with separations off, and checking the box again brings the earlier trap back.
    const auto enable_trap = [this] {
        trap->setEnabled(separations->isChecked());
        trap_unit->setEnabled(separations->isChecked());
    };
    connect(separations, &QCheckBox::toggled, this, enable_trap);
    enable_trap();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // Changes only the label; the button keeps its accept role, so it still triggers accepted.
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Export"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    // The rows' widgets were made without a parent. Adding the form to the dialog's layout makes
    // them children of the dialog, which then deletes them.
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(size, &QSpinBox::valueChanged, this, &ExportDialog::show_print_size);
    connect(dots_per_inch, &QSpinBox::valueChanged, this, &ExportDialog::show_print_size);
    show_print_size();
    fit_to_screen(*this);
}

// Reads the widgets as they stand, disabled ones included, so it can be called at any time while
// the dialog object exists, also after exec has returned.
ExportChoice ExportDialog::choice() const {
    return {.path = path_of(file->text()),
            .size = static_cast<std::size_t>(size->value()),
            .dots_per_inch = dots_per_inch->value(),
            .seamless = seamless->isChecked(),
            .same_as_preview = same_as_preview->isChecked(),
            .separations = separations->isChecked(),
            .trap = trap->value(),
            .trap_in_mm = trap_unit->currentIndex() == 1,
            .min_feature = min_feature->value() > 0.0 ? std::optional<double>(min_feature->value())
                                                      : std::nullopt};
}

void ExportDialog::show_print_size() {
    const double cm =
        print_size_cm(static_cast<std::size_t>(size->value()), dots_per_inch->value());
    // The one number fills both places of %1, since the export is square. For example, 2048 pixels
    // at 300 dpi are 2048 / 300 × 2.54, about 17.34, shown as 17.3 × 17.3 cm.
    print_size->setText(QStringLiteral("%1 \u00d7 %1 cm").arg(cm, 0, 'f', 1));
}

}  // namespace tessvane
