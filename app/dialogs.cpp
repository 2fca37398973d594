// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs.hpp"

#include <QColorDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QSpinBox>

#include "export_dialog.hpp"
#include "path_text.hpp"

namespace tessvane {

namespace {

// Runs modal Qt dialogs and turns their answers into optionals or lists, so that a cancelled
// dialog reaches the caller as nothing or an empty list. Saving and opening a single file differ
// only in how the QFileDialog is set up; both then run it through this helper, which converts Qt's
// file name to a filesystem path. No state is kept between questions, and a call returns only once
// the user has answered.
std::optional<std::filesystem::path> chosen_file(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return path_of(dialog.selectedFiles().constFirst());
}

}  // namespace

std::optional<std::filesystem::path> StandardDialogs::choose_save_file(
    QWidget* parent, const QString& caption, const QString& default_suffix,
    const std::filesystem::path& folder, const QString& suggested_name) {
    // The static QFileDialog::getSaveFileName cannot append a default suffix.
    QFileDialog dialog(parent, caption, path_text(folder));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Accepts a name that does not exist yet, which a new file needs.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(default_suffix);
    if (!suggested_name.isEmpty()) {
        dialog.selectFile(suggested_name);
    }
    return chosen_file(dialog);
}

std::optional<std::filesystem::path> StandardDialogs::choose_open_file(
    QWidget* parent, const QString& caption, const QString& filter,
    const std::filesystem::path& folder) {
    QFileDialog dialog(parent, caption, path_text(folder));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(filter);
    return chosen_file(dialog);
}

// Goes through the virtual one-file question, so a class that overrides only that one answers this
// too, with a list of no or one path.
std::vector<std::filesystem::path> Dialogs::choose_open_files(QWidget* parent,
                                                             const QString& caption,
                                                             const QString& filter,
                                                             const std::filesystem::path& folder) {
    const std::optional<std::filesystem::path> path =
        choose_open_file(parent, caption, filter, folder);
    return path ? std::vector<std::filesystem::path>{*path}
                : std::vector<std::filesystem::path>{};
}

std::vector<std::filesystem::path> StandardDialogs::choose_open_files(
    QWidget* parent, const QString& caption, const QString& filter,
    const std::filesystem::path& folder) {
    QFileDialog dialog(parent, caption, path_text(folder));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The plural mode is what permits several files; ExistingFile would limit the selection to
    // one.
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(filter);
    std::vector<std::filesystem::path> paths;
    // The selection is read only after acceptance, so a cancelled dialog gives an empty list.
    if (dialog.exec() == QDialog::Accepted) {
        for (const QString& name : dialog.selectedFiles()) {
            paths.push_back(path_of(name));
        }
    }
    return paths;
}

void StandardDialogs::warn(QWidget* parent, const QString& message) {
    QMessageBox::warning(parent, QGuiApplication::applicationDisplayName(), message);
}

std::optional<QColor> StandardDialogs::choose_color(QWidget* parent, const QString& caption,
                                                    const QColor& initial) {
    const QColor chosen = QColorDialog::getColor(initial, parent, caption);
    // QColorDialog reports a cancel as an invalid colour, not through a separate flag.
    if (!chosen.isValid()) {
        return std::nullopt;
    }
    return chosen;
}

std::optional<ExportChoice> StandardDialogs::choose_export(QWidget* parent,
                                                           const ExportChoice& initial) {
    // Browse inside the export dialog reuses the save question, with the export dialog as its
    // parent. A current path of art/tile.svg opens the folder art with tile.svg filled in; png is
    // added only to a name without an extension. Capturing the dialog by reference holds because
    // the callback is used while the dialog runs.
    ExportDialog dialog(parent, initial, [this, &dialog](const std::filesystem::path& current) {
        return choose_save_file(&dialog, QStringLiteral("Export"), QStringLiteral("png"),
                                current.parent_path(), path_text(current.filename()));
    });
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.choice();
}

std::optional<int> StandardDialogs::choose_cells(QWidget* parent, int current, int most) {
    QInputDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Digital"));
    dialog.setLabelText(QStringLiteral(
        "Cells across the pattern, each of one colour.\nSmooth (0) turns the cells off."));
    dialog.setInputMode(QInputDialog::IntInput);
    dialog.setIntRange(0, most);
    dialog.setIntStep(8);
    // Set after the range, as a spin box clips its value to the range in force: a current above
    // most is shown as most.
    dialog.setIntValue(current);
    // QInputDialog makes its spin box when the mode is set; naming 0 is only possible on it.
    if (auto* cells = dialog.findChild<QSpinBox*>()) {
        // Qt shows the special text at the minimum, here 0, while intValue still returns the
        // number 0.
        cells->setSpecialValueText(QStringLiteral("Smooth"));
    }
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.intValue();
}

}  // namespace tessvane
