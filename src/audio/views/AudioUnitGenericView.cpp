/*
 * Builds a row of controls for each parameter of an audio effect unit and carries values both
 * ways. A user's change goes from the widget to the edit target by parameter ID; refresh() brings
 * the unit's values back, finding each control by its object name, which is the parameter's name.
 * Signals are blocked on the way back, so showing a value does not write it again. The unit is
 * asked for anew in refresh() and after a slider's write, as it may have gone since the rows were
 * built.
 */
#include "audio/views/AudioUnitGenericView.h"

#include "audio/AudioUnitParameterInfo.h"
#include "platform/ui/SliderDragEnd.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QSlider>
#include <cmath>

namespace vtl {

namespace {

// QSlider counts in whole numbers, so a parameter's range is cut into this many steps: one from 0
// to 100 moves by 0.1.
constexpr int sliderSteps = 1000;

const char* unitSuffix(AudioUnitParameterUnit unit) {
    switch (unit) {
    case AudioUnitParameterUnit::Percent:
        return " %";
    case AudioUnitParameterUnit::Seconds:
        return " s";
    case AudioUnitParameterUnit::Hertz:
        return " Hz";
    case AudioUnitParameterUnit::Cents:
        return " cents";
    case AudioUnitParameterUnit::Decibels:
        return " dB";
    case AudioUnitParameterUnit::Ratio:
        return ":1";
    default:
        return "";
    }
}

QString valueText(const AudioUnitParameterInfo& info, float value) {
    // Four significant digits, not four decimals: 0.123456 in seconds reads "0.1235 s".
    return QString::number(static_cast<double>(value), 'g', 4) + QString::fromUtf8(unitSuffix(info.unit));
}

// On a range from -20 to 20 the value 10 lies 30/40 of the way along and gives step 750;
// sliderValue() turns 750 back into 10. An empty range gives 0 instead of dividing by zero.
int sliderPosition(const AudioUnitParameterInfo& info, float value) {
    const float span = info.maxValue - info.minValue;
    return span > 0 ? static_cast<int>(std::lround((value - info.minValue) / span * sliderSteps)) : 0;
}

float sliderValue(const AudioUnitParameterInfo& info, int position) {
    return info.minValue + (info.maxValue - info.minValue) * static_cast<float>(position) / sliderSteps;
}

} // namespace

AudioUnitGenericView::AudioUnitGenericView(std::shared_ptr<AudioUnitEditTarget> target, PresetRow presets,
                                           QWidget* parent)
    : QWidget(parent)
    , target_(std::move(target)) {
    auto* layout = new QFormLayout(this);
    const AudioEffectUnit* unit = target_ ? target_->unit() : nullptr;
    // This covers a null target as well, so the handlers connected below can use target_ without
    // checking it.
    if (!unit) return;
    const auto factoryPresets = unit->factoryPresets();
    if (presets == PresetRow::Shown && !factoryPresets.empty()) {
        presets_ = new QComboBox(this);
        presets_->setObjectName("presets");
        for (const auto& p : factoryPresets)
            presets_->addItem(QString::fromStdString(p.presetName), p.presetNumber);
        // `activated` is sent for a choice by the user, not for the setCurrentIndex() calls in
        // refresh().
        connect(presets_, &QComboBox::activated, this, [this](int index) {
            target_->choosePreset(presets_->itemData(index).toInt());
            // A preset may change several parameters, so the rows are read from the unit again.
            refresh();
        });
        layout->addRow(tr("Preset"), presets_);
    }
    for (const AudioUnitParameterInfo& info : unit->parameters()) {
        const QString name = QString::fromStdString(info.name);
        const std::uint32_t id = info.parameterID;
        // An indexed parameter without value names gets a slider like the others.
        if (info.unit == AudioUnitParameterUnit::Indexed && !info.valueNames.empty()) {
            auto* menu = new QComboBox(this);
            menu->setObjectName(name);
            for (const auto& v : info.valueNames)
                menu->addItem(QString::fromStdString(v));
            connect(menu, &QComboBox::activated, this, [this, id, info](int index) {
                // Menu entries count from 0, the parameter from its minimum: with a minimum of 1
                // the third entry, index 2, writes 3.
                target_->setParameter(id, info.minValue + static_cast<float>(index));
            });
            layout->addRow(name, menu);
            continue;
        }
        auto* row = new QWidget(this);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto* slider = new QSlider(Qt::Horizontal, row);
        slider->setObjectName(name);
        slider->setRange(0, sliderSteps);
        auto* value = new QLabel(row);
        value->setMinimumWidth(80);
        rowLayout->addWidget(slider);
        rowLayout->addWidget(value);
        // A drag is bracketed from press to release; steps by key or click on the track are one each.
        connect(slider, &QSlider::sliderPressed, this, [this] { target_->beginParameterGesture(); });
        connect(slider, &QSlider::sliderReleased, this, [this] { target_->endParameterGesture(); });
        endSliderDragOnGrabLoss(slider);
        connect(slider, &QSlider::valueChanged, this, [this, id, info, value](int position) {
            const float v = sliderValue(info, position);
            target_->setParameter(id, v);
            // The label shows what the unit reports after the write, which need not be what was
            // sent. The sent value stands in when the unit has gone or gives none.
            const AudioEffectUnit* now = target_->unit();
            value->setText(valueText(info, now ? now->parameter(id).value_or(v) : v));
        });
        layout->addRow(name, row);
    }
    refresh();
}

void AudioUnitGenericView::refresh() {
    const AudioEffectUnit* unit = target_ ? target_->unit() : nullptr;
    setEnabled(unit != nullptr);
    if (!unit) return;
    for (const AudioUnitParameterInfo& info : unit->parameters()) {
        const QString name = QString::fromStdString(info.name);
        const float v = unit->parameter(info.parameterID).value_or(info.defaultValue);
        if (auto* slider = findChild<QSlider*>(name)) {
            // A slider the user is holding keeps its place; moving it here would pull the handle
            // away in mid-drag.
            if (slider->isSliderDown()) continue;
            // Unblocked, setValue() would send valueChanged and write the value back to the unit,
            // rounded to a slider step.
            const QSignalBlocker block(slider);
            slider->setValue(sliderPosition(info, v));
            // The blocked signal leaves the label as it was, so it is set here, from the unit's
            // exact value and not from the slider's step.
            if (auto* label = slider->parentWidget()->findChild<QLabel*>())
                label->setText(valueText(info, v));
        } else if (auto* menu = findChild<QComboBox*>(name)) {
            const QSignalBlocker block(menu);
            // Reverses the menu handler's sum: with a minimum of 1, the value 3 selects index 2.
            menu->setCurrentIndex(static_cast<int>(std::lround(v - info.minValue)));
        }
    }
    if (presets_) {
        const QSignalBlocker block(presets_);
        const auto present = unit->presentPreset();
        // Index -1 shows no entry; it results both when the unit reports no preset and when
        // findData() does not know the number.
        presets_->setCurrentIndex(present ? presets_->findData(present->presetNumber) : -1);
    }
}

std::unique_ptr<QWidget>
AudioUnitGenericView::propertiesViewForUnit(std::shared_ptr<AudioUnitEditTarget> target, PresetRow presets) {
    if (!target || !target->unit()) return nullptr;
    // Made without a parent, so the caller owns the view until a Qt parent takes it over.
    auto view = std::make_unique<AudioUnitGenericView>(std::move(target), presets);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return view;
}

} // namespace vtl
