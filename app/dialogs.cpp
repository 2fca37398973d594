// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs.hpp"

#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

namespace tessvane {

namespace {

std::optional<std::filesystem::path> chosen_file(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    // The file system's own encoding of the name, not UTF-8 by assumption.
    return std::filesystem::path(
        QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString());
}

}  // namespace

std::optional<std::filesystem::path> StandardDialogs::save_file_name(
    QWidget* parent, const QString& caption, const QString& default_suffix) {
    // The static QFileDialog::getSaveFileName cannot append a default suffix.
    QFileDialog dialog(parent, caption);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(default_suffix);
    return chosen_file(dialog);
}

std::optional<std::filesystem::path> StandardDialogs::open_file_name(QWidget* parent,
                                                                     const QString& caption,
                                                                     const QString& filter) {
    QFileDialog dialog(parent, caption);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(filter);
    return chosen_file(dialog);
}

void StandardDialogs::warn(QWidget* parent, const QString& message) {
    QMessageBox::warning(parent, QGuiApplication::applicationDisplayName(), message);
}

}  // namespace tessvane
