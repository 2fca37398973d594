// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <filesystem>
#include <functional>
#include <optional>

#include "export_job.hpp"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace tessvane {

/// The Export dialog: the file (its extension selects the format), the size in pixels with its
/// print size in centimetres at the chosen resolution, the resolution, seamless, whether to
/// export the pattern shown in the preview, the smallest patch kept, and separations with their
/// trap in pixels or millimetres. While the preview's pattern is chosen, seamless is the
/// preview's own (`initial`'s) and cannot be changed: seamless or not, the shapes differ.
class ExportDialog : public QDialog {
    Q_OBJECT

public:
    /// Asks where to save, starting from a path; nothing when cancelled.
    using FileChooser =
        std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)>;

    ExportDialog(QWidget* parent, const ExportChoice& initial, FileChooser choose_file);

    /// What the dialog shows now.
    ExportChoice choice() const;

private:
    void show_print_size();

    FileChooser choose_file;
    QLineEdit* file = nullptr;
    QSpinBox* size = nullptr;
    QSpinBox* dots_per_inch = nullptr;
    QLabel* print_size = nullptr;
    QCheckBox* seamless = nullptr;
    QCheckBox* same_as_preview = nullptr;
    QDoubleSpinBox* min_feature = nullptr;
    QCheckBox* separations = nullptr;
    QDoubleSpinBox* trap = nullptr;
    QComboBox* trap_unit = nullptr;
};

}  // namespace tessvane
