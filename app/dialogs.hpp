// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <filesystem>
#include <optional>

class QWidget;

namespace tessvane {

/// The questions the window asks its user. The window asks through this interface so that tests
/// can answer without a modal dialog.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    /// A file to create or replace, asking before replacing an existing one; `default_suffix`
    /// (without the dot) is appended to a name without an extension. Nothing when cancelled.
    virtual std::optional<std::filesystem::path> save_file_name(QWidget* parent,
                                                                const QString& caption,
                                                                const QString& default_suffix) = 0;

    /// An existing file, offering the one file-type `filter` (as "JSON (*.json)"). Nothing when
    /// cancelled.
    virtual std::optional<std::filesystem::path> open_file_name(QWidget* parent,
                                                                const QString& caption,
                                                                const QString& filter) = 0;

    /// Tells the user that an action failed; returns once the user has seen it.
    virtual void warn(QWidget* parent, const QString& message) = 0;
};

/// Qt's own file dialogs and a warning message box.
class StandardDialogs : public Dialogs {
public:
    std::optional<std::filesystem::path> save_file_name(QWidget* parent, const QString& caption,
                                                        const QString& default_suffix) override;
    std::optional<std::filesystem::path> open_file_name(QWidget* parent, const QString& caption,
                                                        const QString& filter) override;
    void warn(QWidget* parent, const QString& message) override;
};

}  // namespace tessvane
