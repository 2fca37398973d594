// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings_panel.hpp"

#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

#include "pattern_history.hpp"
#include "pattern_model.hpp"
#include "window_text.hpp"

namespace tessvane {

namespace {

/// A template name as `menu` can show it: cut, with an ellipsis, to what fits its text field. Only
/// the first characters are measured; laying out all of a million-character name from a file
/// would take long for nothing.
QString menu_text(const QComboBox& menu, std::string_view name) {
    constexpr qsizetype MEASURED = 200;
    QString text = text_of(name);
    if (text.size() > MEASURED) {
        qsizetype cut = MEASURED;
        if (text[cut - 1].isHighSurrogate()) {
            --cut;
        }
        text = text.left(cut) + QChar(0x2026);
    }
    QStyleOptionComboBox option;
    option.initFrom(&menu);
    const QRect field = menu.style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                     QStyle::SC_ComboBoxEditField, &menu);
    return menu.fontMetrics().elidedText(text, Qt::ElideRight, field.width());
}

}  // namespace

QString slider_tip(const QString& label, std::string_view stored, bool whole) {
    const QString name = label.section(QStringLiteral(" ("), 0, 0);
    try {
        const QString value = whole ? QString::number(read_integer_setting("value", stored))
                                    : QString::number(read_real_setting("value", stored), 'f', 2);
        return name + QStringLiteral(": ") + value;
    } catch (const std::exception&) {
        // A preset's value that is no number is shown as it is; Generate will say what is wrong.
        return name + QStringLiteral(": ") + text_of(stored);
    }
}

SettingsPanel::SettingsPanel(PatternModel& pattern, PatternHistory& steps,
                             const WindowLook& window_look, QObject& events)
    : model(pattern),
      history(steps),
      look(window_look),
      entry_events(events),
      layout(tight(new QVBoxLayout(this))) {
    setPalette(look.frame);
    setAutoFillBackground(true);

    const QString template_label = QStringLiteral("Terrain Template");
    add_label(*layout, template_label, look);
    template_menu = new QComboBox;
    template_menu->setAccessibleName(template_label);
    for (const std::string_view name : TERRAIN_TYPES) {
        template_menu->addItem(text_of(name));
    }
    // A preset can name a template outside the list; the menu shows it as placeholder text, which
    // should look like any chosen item.
    QPalette menu_look = look.control;
    menu_look.setColor(QPalette::PlaceholderText, menu_look.color(QPalette::ButtonText));
    template_menu->setPalette(menu_look);
    // The listed names set the menu's width; a name from a preset is shown within it, never
    // widening the panel (and narrowing the strip after its blocks were laid out).
    template_menu->setMinimumWidth(template_menu->sizeHint().width());
    template_menu->setSizePolicy(QSizePolicy::Ignored,
                                 template_menu->sizePolicy().verticalPolicy());
    layout->addWidget(template_menu);
    QObject::connect(template_menu, &QComboBox::activated, &model, [this, template_label](int index) {
        history.record(template_label, [this, index] {
            model.store(&PatternSettings::template_name,
                        std::string(TERRAIN_TYPES[static_cast<std::size_t>(index)]));
        });
    });

    const QString color_count_label = QStringLiteral("Color Count (2\u20134)");
    add_label(*layout, color_count_label, look);
    add_slider(color_count_label, &PatternSettings::color_count, 2, 4, true);
    add_separator();
    add_entry(QStringLiteral("Seed"), &PatternSettings::seed);
    add_label(*layout, QStringLiteral("Layers"), look);
    add_slider(QStringLiteral("Layers"), &PatternSettings::layers, 1, 5, true);
    add_label(*layout, QStringLiteral("Region Scale"), look);
    add_slider(QStringLiteral("Region Scale"), &PatternSettings::scale, 3, 12, false);
    add_label(*layout, QStringLiteral("Angular Breakup"), look);
    add_slider(QStringLiteral("Angular Breakup"), &PatternSettings::angular_strength, 0, 0.5,
               false);
    add_separator();

    QObject::connect(&model, &PatternModel::settings_changed, this,
                     [this] { show_settings(model.settings()); });
    show_settings(model.settings());
}

void SettingsPanel::add_entry(const QString& label, std::string PatternSettings::*setting) {
    add_label(*layout, label, look);
    auto* entry = new QLineEdit;
    entry->setAccessibleName(label);
    entry->setPalette(look.control);
    layout->addWidget(entry);
    entry->installEventFilter(&entry_events);
    QObject::connect(entry, &QLineEdit::textEdited, &model, [this, setting](const QString& text) {
        model.store(setting, text.toStdString());
    });
    entries.push_back({entry, setting});
}

void SettingsPanel::add_slider(const QString& label, std::string PatternSettings::*setting,
                               double minv, double maxv, bool whole) {
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setAccessibleName(label);
    slider->setPalette(look.control);
    slider->setRange(0, SliderScale::STEPS);
    slider->setSingleStep(SliderScale::STEPS / 100);
    slider->setPageStep(SliderScale::STEPS / 10);
    layout->addWidget(slider);
    const SliderScale scale{minv, maxv};
    // Each slider's moves in a row join into one step, told apart from other sliders' by its place.
    const auto merge_key = static_cast<int>(sliders.size());
    // Only the user's moves reach the model: show_settings blocks this signal.
    QObject::connect(slider, &QSlider::valueChanged, &model,
                     [this, setting, scale, slider, label, whole, merge_key](int position) {
                         std::string text = scale.value_at(position);
                         slider->setToolTip(slider_tip(label, text, whole));
                         history.record(
                             label,
                             [this, setting, &text] { model.store(setting, std::move(text)); },
                             merge_key);
                     });
    // While dragged, the value follows the handle.
    QObject::connect(slider, &QSlider::sliderMoved, slider,
                     [slider] { QToolTip::showText(QCursor::pos(), slider->toolTip(), slider); });
    sliders.push_back({slider, setting, scale, label, whole});
}

QPushButton* SettingsPanel::add_button(const QString& text, int padding, const QString& purpose,
                                       const QList<QKeySequence>& keys) {
    auto* button = new QPushButton(text);
    button->setPalette(look.button);
    button->setToolTip(tip_with_keys(purpose, keys));
    layout->addSpacing(padding);
    layout->addWidget(button);
    layout->addSpacing(padding);
    return button;
}

void SettingsPanel::add_separator() {
    auto* separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    separator->setPalette(look.control);
    layout->addSpacing(10);
    layout->addWidget(separator);
    layout->addSpacing(10);
}

void SettingsPanel::add_stretch() { layout->addStretch(1); }

void SettingsPanel::show_settings(const PatternSettings& settings) {
    const auto listed =
        std::find(TERRAIN_TYPES.begin(), TERRAIN_TYPES.end(), settings.template_name);
    if (listed != TERRAIN_TYPES.end()) {
        template_menu->setCurrentIndex(static_cast<int>(listed - TERRAIN_TYPES.begin()));
    } else {
        template_menu->setCurrentIndex(-1);
        template_menu->setPlaceholderText(menu_text(*template_menu, settings.template_name));
    }
    for (const SettingEntry& binding : entries) {
        binding.entry->setText(text_of(settings.*binding.setting));
    }
    for (const SettingSlider& binding : sliders) {
        const QSignalBlocker quiet(binding.slider);
        binding.slider->setValue(binding.scale.position_of(settings.*binding.setting));
        binding.slider->setToolTip(
            slider_tip(binding.label, settings.*binding.setting, binding.whole));
    }
}

}  // namespace tessvane
