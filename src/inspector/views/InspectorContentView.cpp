/*
 * Lays out an inspector group's rows and keeps them in step with its controller. Each add function
 * makes a control, connects the user's action to the row's commit, and stores a closure that shows
 * the model's value again; refresh() runs those closures in the order they were added. A commit
 * answers a Status, and showIfRefused() logs a failure and refreshes the rows. Setting a value
 * from code must not count as a user's change, so the rows listen to signals of user actions or
 * block signals while refreshing. Commits can end the group, so the controller is looked up anew
 * before use.
 */
#include "inspector/views/InspectorContentView.h"

#include "inspector/InspectorGroupViewController.h"
#include "inspector/views/InspectorNumberField.h"
#include "model/RGBAColor.h"
#include "platform/foundation/Log.h"
#include "platform/ui/SliderDragEnd.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

namespace vtl {

namespace {

// QSlider counts in whole numbers, so each range is spread over 1000 steps: a range of 0 to 50
// moves by 0.05.
constexpr int sliderSteps = 1000;

QColor toQColor(const RGBAColor& color) {
    return QColor::fromRgbF(color.red, color.green, color.blue, color.alpha);
}

RGBAColor fromQColor(const QColor& color) {
    return RGBAColor::device(color.redF(), color.greenF(), color.blueF(), color.alphaF());
}

} // namespace

InspectorContentView::InspectorContentView(QWidget* parent)
    : QWidget(parent)
    , outer_(new QVBoxLayout(this)) {
    outer_->setContentsMargins(12, 6, 12, 10);
    // The form sits in a widget of its own inside the outer layout, which lets setMessage() place
    // its text outside the rows.
    auto* rows = new QWidget(this);
    form_ = new QFormLayout(rows);
    form_->setContentsMargins(0, 0, 0, 0);
    outer_->addWidget(rows);
    form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
}

// Keeps the plain pointer beside a weak lifetime token. The pointer stays set after the group
// ends, which tells a view whose group has ended from one that never had a group.
void InspectorContentView::setGroupController(InspectorGroupViewController* controller) {
    controller_ = controller;
    controllerAlive_ = controller ? controller->groupLifetime() : std::weak_ptr<const void>();
}

InspectorGroupViewController* InspectorContentView::controller() const {
    return controllerAlive_.expired() ? nullptr : controller_;
}

// The target is a plain pointer that is not cleared here, so a widget set as target has to live as
// long as the view does. Null means there is neither a target nor a number field.
QWidget* InspectorContentView::focusTarget() const {
    if (focusTarget_) return focusTarget_;
    return fields_.empty() ? nullptr : fields_.front();
}

void InspectorContentView::reportHeight(int height) {
    // A view that reports no height yet (not laid out) would collapse the group to its title.
    if (height <= 0) return;
    if (heightChanged_) heightChanged_(height);
}

void InspectorContentView::addFullWidthWidget(QWidget* widget, std::function<void()> refresh) {
    widget->setParent(this);
    form_->addRow(widget);
    if (refresh) refreshers_.push_back(std::move(refresh));
}

InspectorNumberField* InspectorContentView::addNumber(NumberRow row) {
    auto* field = new InspectorNumberField(row.read, row.commit, row.decimals, this);
    field->setMaximumWidth(80);
    QWidget* widget = field;
    QSlider* slider = nullptr;
    if (row.hasSlider) {
        widget = new QWidget(this);
        auto* line = new QHBoxLayout(widget);
        line->setContentsMargins(0, 0, 0, 0);
        slider = new QSlider(Qt::Horizontal, widget);
        slider->setRange(0, sliderSteps);
        line->addWidget(slider, 1);
        line->addWidget(field);
        const double minimum = row.minimum;
        const double span = row.maximum - row.minimum;
        // With a range of 3 to 24, step 600 gives 3 + 21 * 600 / 1000 = 15.6.
        const auto toValue = [minimum, span](int position) {
            return minimum + span * position / sliderSteps;
        };
        // The drag writes each position it reaches, inside one undo group from press to release.
        connect(slider, &QSlider::sliderPressed, this, [this] {
            if (InspectorGroupViewController* group = controller()) group->beginContinuousEdit();
        });
        connect(slider, &QSlider::sliderMoved, field,
                [this, field, toValue, decimals = row.decimals, commit = row.commit](int position) {
                    // The field shows the rounded value but the commit below gets the full one:
                    // step 333 of a 0 to 1 range with two decimals shows 0.33 and commits 0.333.
                    field->setText(QString::number(toValue(position), 'f', decimals));
                    if (commit) showIfRefused(commit(toValue(position)));
                });
        connect(slider, &QSlider::sliderReleased, this,
                [this, slider, toValue, read = row.read, commit = row.commit, span] {
                    // A press and release without a move changes nothing and leaves no step.
                    const double value = toValue(slider->sliderPosition());
                    // Writes when the model is more than half a step from the handle. On 0 to 50
                    // half a step is 0.025, so a stored 12.51, shown at step 250 (12.5), survives
                    // a plain click on the handle. Without a reader there is nothing to compare,
                    // so the value is written.
                    if (commit && (!read || std::abs(read() - value) > std::abs(span) / sliderSteps / 2))
                        showIfRefused(commit(value));
                    // Comes after the last commit, so that it still falls inside the undo group;
                    // the controller is looked up again because that commit may have ended the
                    // group.
                    if (InspectorGroupViewController* group = controller()) group->endContinuousEdit();
                });
        endSliderDragOnGrabLoss(slider);
        // Keys and clicks on the track step the slider: each step is one.
        connect(slider, &QSlider::actionTriggered, this,
                [this, slider, toValue, commit = row.commit](int action) {
                    // Drags arrive here as SliderMove too and are committed by the sliderMoved
                    // handler, so they are left out.
                    if (action == QAbstractSlider::SliderMove || !commit) return;
                    // Qt sends this signal when sliderPosition() has moved but value() has not, so
                    // value() would give the step before.
                    showIfRefused(commit(toValue(slider->sliderPosition())));
                });
        refreshers_.push_back([slider, read = row.read, minimum, span] {
            // A handle being dragged is left under the pointer, and a zero span would divide by
            // zero below.
            if (slider->isSliderDown() || !read || span == 0) return;
            const QSignalBlocker block(slider);
            // Rounds to the nearest step: 12.51 on 0 to 50 gives 250.2 and so 250. QSlider bounds
            // what falls outside, so 60 would rest at 1000.
            slider->setValue(static_cast<int>(std::lround((read() - minimum) / span * sliderSteps)));
        });
    }
    form_->addRow(row.label, widget);
    fields_.push_back(field);
    refreshers_.push_back([field, widget, enabled = row.enabled] {
        field->refresh();
        // The widget is the whole line when there is a slider, so field and slider are disabled
        // together.
        if (enabled) widget->setEnabled(enabled());
    });
    return field;
}

void InspectorContentView::addCheckBox(const QString& label, std::function<bool()> read,
                                       std::function<Status(bool)> commit, std::function<bool()> enabled) {
    auto* box = new QCheckBox(label, this);
    // Qt sends clicked for the user's clicks and not for setChecked(), so a refresh does not write
    // back to the model.
    connect(box, &QCheckBox::clicked, this, [this, commit](bool checked) { showIfRefused(commit(checked)); });
    form_->addRow(QString(), box);
    refreshers_.push_back([box, read, enabled] {
        const QSignalBlocker block(box);
        box->setChecked(read());
        if (enabled) box->setEnabled(enabled());
    });
}

void InspectorContentView::addChoice(const QString& label, const QStringList& items,
                                     std::function<int()> read, std::function<Status(int)> commit,
                                     std::function<bool()> enabled) {
    auto* choice = new QComboBox(this);
    choice->addItems(items);
    // Qt sends activated for a user's pick only, also when the same item is picked again.
    connect(choice, &QComboBox::activated, this, [this, commit](int index) { showIfRefused(commit(index)); });
    form_->addRow(label, choice);
    refreshers_.push_back([choice, read, enabled] {
        const QSignalBlocker block(choice);
        choice->setCurrentIndex(read());
        if (enabled) choice->setEnabled(enabled());
    });
}

void InspectorContentView::addWidget(const QString& label, QWidget* widget, std::function<void()> refresh) {
    widget->setParent(this);
    form_->addRow(label, widget);
    if (refresh) refreshers_.push_back(std::move(refresh));
}

void InspectorContentView::addColor(const QString& label, std::function<std::optional<RGBAColor>()> read,
                                    std::function<Status(const RGBAColor&)> commit,
                                    std::function<bool()> enabled) {
    auto* well = new QPushButton(this);
    well->setFixedSize(44, 22);
    connect(well, &QPushButton::clicked, this, [this, read, commit] {
        // One colour dialogue per window, with alpha, as the colour wells share it.
        auto* dialog = window()->findChild<QColorDialog*>("inspectorColorDialog");
        if (!dialog) {
            dialog = new QColorDialog(window());
            dialog->setObjectName("inspectorColorDialog");
            dialog->setOption(QColorDialog::ShowAlphaChannel);
        }
        // Read at the click, so the dialogue opens on the model's colour and not on the one the
        // well was last painted with.
        const std::optional<RGBAColor> current = read();
        const QColor chosen = QColorDialog::getColor(current ? toQColor(*current) : Qt::black, window(),
                                                     QString(), QColorDialog::ShowAlphaChannel);
        // Cancelling gives an invalid colour, and then nothing is committed.
        if (chosen.isValid()) showIfRefused(commit(fromQColor(chosen)));
    });
    form_->addRow(label, well);
    // When the reader has no colour to give, the well keeps the look it had.
    refreshers_.push_back([well, read, enabled] {
        if (const std::optional<RGBAColor> color = read())
            well->setStyleSheet(QString("background-color: %1; border: 1px solid #888;")
                                    .arg(toQColor(*color).name(QColor::HexArgb)));
        if (enabled) well->setEnabled(enabled());
    });
}

void InspectorContentView::addText(const QString& label, std::function<QString()> read) {
    auto* text = new QLabel(this);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form_->addRow(label, text);
    refreshers_.push_back([text, read] { text->setText(read()); });
}

void InspectorContentView::addButton(const QString& title, std::function<void()> clicked,
                                     std::function<bool()> enabled) {
    auto* button = new QPushButton(title, this);
    // The action returns no Status, so one that can fail has to hand its result to the static
    // showIfRefused() itself.
    connect(button, &QPushButton::clicked, this, [clicked] { clicked(); });
    form_->addRow(QString(), button);
    refreshers_.push_back([button, enabled] { button->setEnabled(enabled ? enabled() : true); });
}

void InspectorContentView::setMessage(const QString& message) {
    auto* text = new QLabel(message, this);
    text->setObjectName("inspectorMessage");
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    // Equal stretches above and below keep the text in the middle of the free height.
    outer_->addStretch(1);
    outer_->addWidget(text);
    outer_->addStretch(1);
}

void InspectorContentView::showIfRefused(const Status& done) {
    // Success ends here without a refresh, so rows that depend on the changed value follow at the
    // next refresh() call.
    if (done) return;
    logMessage("inspector: the change was refused: " + done.error());
    // The control shows again what the model kept, as a number field does after a refused entry;
    // a group that has ended has nothing to show.
    if (controller_ && !controller()) return;
    refresh();
}

// For actions that may delete the view: the caller's QPointer is tested after the change has been
// made, and a refusal is logged even if the view is gone.
void InspectorContentView::showIfRefused(const QPointer<InspectorContentView>& view, const Status& done) {
    if (done) return;
    if (view)
        view->showIfRefused(done);
    else
        logMessage("inspector: the change was refused: " + done.error());
}

void InspectorContentView::refresh() {
    for (const auto& refresher : refreshers_)
        refresher();
}

void InspectorContentView::commitEditing(TypingAfterCommit after) {
    // A commit may end the group (the pane rebuilds): the rest then has nothing to commit to.
    const bool hasGroup = controller_ != nullptr;
    // Fields go first in row order, then the committers, with the group checked before each one. A
    // view that never had a group skips the check and commits them all.
    for (InspectorNumberField* field : fields_) {
        if (hasGroup && !controller()) return;
        field->commitEditing(after);
    }
    for (const auto& commit : committers_) {
        if (hasGroup && !controller()) return;
        commit(after);
    }
}

} // namespace vtl
