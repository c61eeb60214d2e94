/*
 * Builds a form with one row per published input and keeps it in step with an input store. User
 * edits go from the widgets to the store; the store's notification then runs refresh, which has
 * each row's refresher read its value back. The refreshing_ flag breaks the loop that would
 * otherwise follow, as widgets also signal when code sets them.
 */
#include "platform/quartz/views/QuartzCompositionParameterView.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSlider>
#include <cmath>

namespace vtl {

namespace {

constexpr int sliderSteps = 1000;

QColor qColorOf(const quartz::InputColor& color) {
    return QColor::fromRgbF(float(color.red), float(color.green), float(color.blue), float(color.alpha));
}

void paintSwatch(QPushButton* button, const quartz::InputColor& color) {
    button->setStyleSheet(QString("background-color: %1;").arg(qColorOf(color).name(QColor::HexArgb)));
}

} // namespace

QuartzCompositionParameterView::QuartzCompositionParameterView(QWidget* parent)
    : QWidget(parent) {
    form_ = new QFormLayout(this);
    form_->setContentsMargins(4, 4, 4, 4);
    // Cancelling the dialog returns an invalid colour, passed on as nullopt so that the click
    // handler leaves the store alone.
    chooser_ = [this](const quartz::InputColor& start) -> std::optional<quartz::InputColor> {
        const QColor chosen =
            QColorDialog::getColor(qColorOf(start), this, QString(), QColorDialog::ShowAlphaChannel);
        if (!chosen.isValid()) return std::nullopt;
        return quartz::InputColor{chosen.redF(), chosen.greenF(), chosen.blueF(), chosen.alphaF()};
    };
}

// The store's observer captures this view, so it has to be removed before the view goes. The store
// must therefore still exist here, unless it was already detached with a null pointer.
QuartzCompositionParameterView::~QuartzCompositionParameterView() {
    setInputStore(nullptr);
}

void QuartzCompositionParameterView::setInputStore(quartz::InputStore* store) {
    if (store_) store_->removeObserver(observation_);
    store_ = store;
    observation_ = 0;
    if (store_)
        observation_ =
            store_->addObserver([this](const std::string&, quartz::InputStore::Change) { refresh(); });
    build();
}

void QuartzCompositionParameterView::build() {
    // Removing a row deletes its widgets, and the refreshers hold raw pointers to them, so both
    // are dropped together before new rows are made.
    while (form_->rowCount() > 0)
        form_->removeRow(0);
    refreshers_.clear();
    if (!store_ || !store_->composition()) return;
    for (const quartz::InputDescription& input : store_->composition()->inputs()) {
        const QString label = QString::fromStdString(input.name);
        const std::string key = input.key;
        switch (input.type) {
        case quartz::InputType::Number: {
            auto* row = new QWidget(this);
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* slider = new QSlider(Qt::Horizontal, row);
            slider->setObjectName(QString::fromStdString("slider_" + key));
            slider->setRange(0, sliderSteps);
            auto* field = new QDoubleSpinBox(row);
            field->setObjectName(QString::fromStdString("field_" + key));
            // Range and decimals are set before the signals are connected, because either can
            // alter the field's value and would otherwise write it to the store.
            field->setRange(input.minimum, input.maximum);
            // A range of 0 to 300 shows whole numbers, 0 to 1 shows two decimals.
            field->setDecimals(input.maximum - input.minimum >= 100 ? 0 : 2);
            // Typing 250 reports one value when the entry is finished, not 2 and 25 on the way.
            field->setKeyboardTracking(false);
            layout->addWidget(slider, 1);
            layout->addWidget(field);
            const double minimum = input.minimum, span = input.maximum - input.minimum;
            // For 0 to 300, the value 150 sits at step 500. An empty range stays at step 0 rather
            // than dividing by zero.
            auto toSlider = [minimum, span](double v) {
                return span > 0 ? int(std::lround((v - minimum) / span * sliderSteps)) : 0;
            };
            // A drag is one change: the store hears its steps as continuing.
            QObject::connect(slider, &QSlider::sliderPressed, this,
                             [this] { store_->beginContinuousEdit(); });
            QObject::connect(slider, &QSlider::sliderReleased, this, [this] { store_->endContinuousEdit(); });
            QObject::connect(slider, &QSlider::valueChanged, this, [this, key, minimum, span](int step) {
                // Without this check a refresh would store the slider's rounded position: in a
                // range of 0 to 3000, a typed 100 lands on step 33 and would come back as 99.
                if (refreshing_) return;
                // Moves by keyboard or wheel come without a press, so each one reaches the store
                // as a whole change.
                store_->setValue(key, minimum + span * step / sliderSteps);
            });
            QObject::connect(field, &QDoubleSpinBox::valueChanged, this, [this, key](double value) {
                if (!refreshing_) store_->setValue(key, value);
            });
            refreshers_.push_back([this, key, slider, field, toSlider] {
                const quartz::InputValue stored = store_->value(key);
                const double* value = std::get_if<double>(&stored);
                if (!value) return;
                slider->setValue(toSlider(*value));
                field->setValue(*value);
            });
            form_->addRow(label, row);
            break;
        }
        case quartz::InputType::Boolean: {
            auto* box = new QCheckBox(this);
            box->setObjectName(QString::fromStdString("check_" + key));
            QObject::connect(box, &QCheckBox::toggled, this, [this, key](bool on) {
                if (!refreshing_) store_->setValue(key, on);
            });
            refreshers_.push_back([this, key, box] {
                const quartz::InputValue value = store_->value(key);
                if (const bool* on = std::get_if<bool>(&value)) box->setChecked(*on);
            });
            form_->addRow(label, box);
            break;
        }
        case quartz::InputType::Color: {
            auto* button = new QPushButton(this);
            button->setObjectName(QString::fromStdString("color_" + key));
            button->setFixedSize(44, 20);
            QObject::connect(button, &QPushButton::clicked, this, [this, key] {
                // Read at the click, so the dialog starts from the present colour and not the one
                // at build time.
                const quartz::InputValue value = store_->value(key);
                const quartz::InputColor* current = std::get_if<quartz::InputColor>(&value);
                if (!current || !chooser_) return;
                if (std::optional<quartz::InputColor> chosen = chooser_(*current))
                    store_->setValue(key, *chosen);
            });
            refreshers_.push_back([this, key, button] {
                const quartz::InputValue value = store_->value(key);
                if (const quartz::InputColor* color = std::get_if<quartz::InputColor>(&value))
                    paintSwatch(button, *color);
            });
            form_->addRow(label, button);
            break;
        }
        }
    }
    // The new widgets still show their own defaults; this first pass fills in the stored values.
    refresh();
}

void QuartzCompositionParameterView::refresh() {
    if (!store_) return;
    refreshing_ = true;
    for (const auto& refresher : refreshers_)
        refresher();
    refreshing_ = false;
}

} // namespace vtl
