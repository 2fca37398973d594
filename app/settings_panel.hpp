// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>
#include <QKeySequence>
#include <QList>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "settings.hpp"
#include "slider_scale.hpp"
#include "window_look.hpp"

class QComboBox;
class QLineEdit;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace tessvane {

class PatternHistory;
class PatternModel;

/// A slider's tooltip: its name without the range in brackets, then the stored value as it is
/// read, a whole number or a real with two decimals ("Region Scale: 6.00"), or the text as
/// stored when it is no number.
QString slider_tip(const QString& label, std::string_view stored, bool whole);

/// The panel of controls on the left: the template menu, the colour count, seed, layers, region
/// scale and angular breakup, then the buttons the application adds.
///
/// A control the user moves stores its text into the model at once and nothing more; the pattern
/// changes only through an action. The template menu and each slider store as a step of `history`
/// of their own, the moves of one slider in a row joining into one; the seed entry has its own
/// undo for typing, and what is typed goes with the next step. The panel shows the model's
/// settings whenever they are replaced. Its connections to the model end with the model, so a
/// panel that outlives the model stores nothing.
class SettingsPanel : public QFrame {
    Q_OBJECT

public:
    /// The controls, showing `model`'s settings. `entry_events` is installed as the text entries'
    /// event filter, for the window's keys.
    SettingsPanel(PatternModel& model, PatternHistory& history, const WindowLook& look,
                  QObject& entry_events);

    /// Adds a button below the last, `padding` pixels above and below it, its tooltip
    /// "<purpose> (<keys>)".
    QPushButton* add_button(const QString& text, int padding, const QString& purpose,
                            const QList<QKeySequence>& keys);

    /// Adds a separating line below the last control.
    void add_separator();

    /// Ends the panel: the space below the last control stays empty.
    void add_stretch();

    /// Shows every setting in its control without storing anything back.
    void show_settings(const PatternSettings& settings);

private:
    /// A text entry bound to a setting.
    struct SettingEntry {
        QLineEdit* entry;
        std::string PatternSettings::*setting;
    };

    /// A slider bound to a setting through its scale.
    struct SettingSlider {
        QSlider* slider;
        std::string PatternSettings::*setting;
        SliderScale scale;
        QString label;
        /// The setting is read as a whole number.
        bool whole;
    };

    void add_entry(const QString& label, std::string PatternSettings::*setting);
    void add_slider(const QString& label, std::string PatternSettings::*setting, double minv,
                    double maxv, bool whole);

    PatternModel& model;
    PatternHistory& history;
    const WindowLook look;
    QObject& entry_events;
    QVBoxLayout* layout;
    QComboBox* template_menu = nullptr;
    std::vector<SettingEntry> entries;
    std::vector<SettingSlider> sliders;
};

}  // namespace tessvane
