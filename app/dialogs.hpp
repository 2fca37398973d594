// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QString>
#include <filesystem>
#include <optional>
#include <vector>

#include "export_job.hpp"

class QWidget;

namespace tessvane {

/// The questions the window asks its user. The window asks through this interface so that tests
/// can answer without a modal dialog.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    /// A file to create or replace, asking before replacing an existing one; `default_suffix`
    /// (without the dot) is appended to a name without an extension. The dialog opens in `folder`
    /// with `suggested_name` filled in. Nothing when cancelled.
    virtual std::optional<std::filesystem::path> choose_save_file(
        QWidget* parent, const QString& caption, const QString& default_suffix,
        const std::filesystem::path& folder, const QString& suggested_name) = 0;

    /// An existing file, offering the file types of `filter`, Qt name filters separated by ";;"
    /// (as "Presets (*.json);;All files (*)"); the dialog opens in `folder`. Nothing when
    /// cancelled.
    virtual std::optional<std::filesystem::path> choose_open_file(
        QWidget* parent, const QString& caption, const QString& filter,
        const std::filesystem::path& folder) = 0;

    /// Existing files, several at once, as choose_open_file offers them; none when cancelled.
    /// By default, the one file choose_open_file gives.
    virtual std::vector<std::filesystem::path> choose_open_files(
        QWidget* parent, const QString& caption, const QString& filter,
        const std::filesystem::path& folder);

    /// Tells the user that an action failed; returns once the user has seen it.
    virtual void warn(QWidget* parent, const QString& message) = 0;

    /// A colour, the dialog titled `caption` and starting from `initial`. Nothing when cancelled.
    virtual std::optional<QColor> choose_color(QWidget* parent, const QString& caption,
                                               const QColor& initial) = 0;

    /// The file, size, resolution and kind of an export, starting from `initial`. Nothing when
    /// cancelled.
    virtual std::optional<ExportChoice> choose_export(QWidget* parent,
                                                      const ExportChoice& initial) = 0;

    /// The cells across a digital pattern, 1 to `most`, or 0 for a smooth pattern, starting from
    /// `current`. Nothing when cancelled.
    virtual std::optional<int> choose_cells(QWidget* parent, int current, int most) = 0;
};

/// Qt's own file and colour dialogs and a warning message box.
class StandardDialogs : public Dialogs {
public:
    std::optional<std::filesystem::path> choose_save_file(QWidget* parent, const QString& caption,
                                                          const QString& default_suffix,
                                                          const std::filesystem::path& folder,
                                                          const QString& suggested_name) override;
    std::optional<std::filesystem::path> choose_open_file(
        QWidget* parent, const QString& caption, const QString& filter,
        const std::filesystem::path& folder) override;
    std::vector<std::filesystem::path> choose_open_files(
        QWidget* parent, const QString& caption, const QString& filter,
        const std::filesystem::path& folder) override;
    void warn(QWidget* parent, const QString& message) override;
    std::optional<QColor> choose_color(QWidget* parent, const QString& caption,
                                       const QColor& initial) override;
    std::optional<ExportChoice> choose_export(QWidget* parent,
                                              const ExportChoice& initial) override;
    std::optional<int> choose_cells(QWidget* parent, int current, int most) override;
};

}  // namespace tessvane
