/*
 * Builds a form that edits one triggered state of an object and shows it in a transient popover. A
 * user's choice becomes a setter passed to change(), which runs it through changeTriggeredState
 * and then reloads the controls from the state, so a failed change doesn't leave a wrong value on
 * display. syncControls raises syncing_ while it moves the sliders, which keeps their handlers
 * from writing the loaded values back. Observers reload the form when the kind changes and close
 * the popover once the object no longer lists the state.
 */
#include "timeline/views/SequencerTriggeredStateInspectionPopover.h"

#include "model/CompositionBaseObject.h"
#include "model/CompositionEventTriggeredState.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Popover.h"
#include "timeline/TriggeredStateBars.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <algorithm>
#include <cmath>
#include <optional>

namespace vtl {

namespace {

QString inspectionText(const std::string& key) {
    return QString::fromStdString(localizedString(key));
}

// The layout makes the slider and label children of the new row widget; enableInterfaceElements
// relies on this when it reaches the row through the slider's parentWidget(). The slider takes all
// spare width.
QWidget* sliderRow(QWidget* parent, QSlider* slider, QLabel* value) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(slider, 1);
    layout->addWidget(value);
    return row;
}

// The order of the keys matters: the handlers store an item's index as the setting, so the first
// key stands for 0 and the second for 1.
QComboBox* behaviourPopup(QWidget* parent, std::initializer_list<const char*> keys) {
    auto* popup = new QComboBox(parent);
    int value = 0;
    for (const char* key : keys)
        popup->addItem(inspectionText(key), value++);
    return popup;
}

} // namespace

SequencerTriggeredStateInspectionPopover::SequencerTriggeredStateInspectionPopover(
    std::shared_ptr<CompositionEventTriggeredState> state, std::shared_ptr<CompositionBaseObject> object,
    bool hasFocusWindowRects, bool hasMouseClicks)
    : state_(std::move(state))
    , object_(std::move(object)) {
    setObjectName("SequencerTriggeredStateInspectionPopover");
    auto* form = new QFormLayout(this);
    kindChooser_ = new QComboBox(this);
    kindChooser_->setObjectName("kindChooser");
    // The item data is the kind: the kinds offered depend on what was recorded.
    for (int32_t kind : triggeredbars::kindChooserKinds(hasFocusWindowRects, hasMouseClicks))
        kindChooser_->addItem(inspectionText("TriggeredStateKind_" + std::to_string(kind)), kind);
    form->addRow(inspectionText("TriggeredStateInspector_Kind"), kindChooser_);
    // This popup and the next edit the same suspensionBehaviour value. Index 1 reads as typing
    // here and as outside the focus there; the state's kind decides which of them is visible.
    mouseSuspension_ =
        behaviourPopup(this, {"TriggeredStateSuspension_Never", "TriggeredStateSuspension_Typing"});
    focusRectSuspension_ =
        behaviourPopup(this, {"TriggeredStateSuspension_Never", "TriggeredStateSuspension_OutsideFocus"});
    mouseDuration_ = behaviourPopup(this, {"TriggeredStateFollow_Smooth", "TriggeredStateFollow_Immediate"});
    followBehaviourLabel_ = new QLabel(inspectionText("TriggeredStateInspector_Follow"), this);
    durationLabel_ = new QLabel(inspectionText("TriggeredStateInspector_Duration"), this);
    maximumZoomLabel_ = new QLabel(inspectionText("TriggeredStateInspector_MaximumZoom"), this);
    zoomTimeLabel_ = new QLabel(inspectionText("TriggeredStateInspector_ZoomTime"), this);
    maximumZoomSlider_ = new QSlider(Qt::Horizontal, this);
    maximumZoomSlider_->setRange(100, 800); // hundredths of the zoom factor
    zoomTimeSlider_ = new QSlider(Qt::Horizontal, this);
    zoomTimeSlider_->setRange(0, 300); // hundredths of a second
    form->addRow(followBehaviourLabel_, mouseSuspension_);
    // The empty label keeps the popup in the field column; a widget added alone would span both
    // columns.
    form->addRow(new QLabel(this), focusRectSuspension_);
    form->addRow(durationLabel_, mouseDuration_);
    maximumZoomValue_ = new QLabel(this);
    maximumZoomValue_->setObjectName("maximumZoomValue");
    zoomTimeValue_ = new QLabel(this);
    zoomTimeValue_->setObjectName("zoomTimeValue");
    // The values stay readable while a slider is dragged and before anything is changed.
    for (QLabel* value : {maximumZoomValue_, zoomTimeValue_})
        value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("00.00 s")));
    form->addRow(maximumZoomLabel_, sliderRow(this, maximumZoomSlider_, maximumZoomValue_));
    form->addRow(zoomTimeLabel_, sliderRow(this, zoomTimeSlider_, zoomTimeValue_));
    // Runs before the signals are connected, so loading the initial values can't trigger a change.
    syncControls();

    // activated fires for a user's choice but not for setCurrentIndex, so the popups need no
    // syncing_ check.
    connect(kindChooser_, &QComboBox::activated, this, [this](int index) {
        // The index can't serve as the kind, because the list leaves out kinds that aren't
        // offered.
        const int32_t kind = kindChooser_->itemData(index).toInt();
        change([this, kind] { state_->setKind(kind); });
    });
    connect(mouseSuspension_, &QComboBox::activated, this,
            [this](int index) { change([this, index] { state_->setSuspensionBehaviour(index); }); });
    connect(focusRectSuspension_, &QComboBox::activated, this,
            [this](int index) { change([this, index] { state_->setSuspensionBehaviour(index); }); });
    connect(mouseDuration_, &QComboBox::activated, this,
            [this](int index) { change([this, index] { state_->setFollowBehaviour(index); }); });
    // A slider's drag ends in one change, at its release; keys change it step by step.
    const auto applyZoom = [this] {
        // Read before change() runs, as its reload moves the slider: position 250 gives a factor
        // of 2.5.
        const double factor = maximumZoomSlider_->value() / 100.0;
        change([this, factor] { state_->setMaximumZoomFactor(factor); });
    };
    const auto applyZoomTime = [this] {
        const double seconds = zoomTimeSlider_->value() / 100.0;
        change([this, seconds] { state_->setZoomTime(seconds); });
    };
    connect(maximumZoomSlider_, &QSlider::sliderReleased, this, applyZoom);
    connect(zoomTimeSlider_, &QSlider::sliderReleased, this, applyZoomTime);
    // Covers keys and the wheel as well as drags. The label follows every step, but the state is
    // written only when the slider isn't held down and the value didn't come from syncControls.
    connect(maximumZoomSlider_, &QSlider::valueChanged, this, [this, applyZoom] {
        showSliderValues();
        if (!maximumZoomSlider_->isSliderDown() && !syncing_) applyZoom();
    });
    connect(zoomTimeSlider_, &QSlider::valueChanged, this, [this, applyZoomTime] {
        showSliderValues();
        if (!zoomTimeSlider_->isSliderDown() && !syncing_) applyZoomTime();
    });

    // The kind decides which rows are visible, so a change made outside this form must reload it
    // too.
    if (state_)
        kindObservation_ =
            ScopedKeyObservation::observe(std::static_pointer_cast<ObservableObject>(state_), "kind",
                                          [this](const KeyValueChange&) { syncControls(); });
    if (object_)
        statesObservation_ = ScopedKeyObservation::observe(
            std::static_pointer_cast<ObservableObject>(object_), "triggeredStates",
            [this](const KeyValueChange&) {
                // The list also changes when other states come or go; the popover stays open as
                // long as this very state, compared by pointer, is still in it.
                const auto& states = object_->triggeredStates();
                if (std::find(states.begin(), states.end(), state_) != states.end()) return;
                // The state is gone: nothing may change it any more.
                kindObservation_.reset();
                statesObservation_.reset();
                // The back link is weak, so the popover may already be gone.
                if (auto popover = popover_.lock()) popover->close();
            });
}

// Both callbacks capture this, so they are released before the members they use are destroyed.
SequencerTriggeredStateInspectionPopover::~SequencerTriggeredStateInspectionPopover() {
    kindObservation_.reset();
    statesObservation_.reset();
}

std::shared_ptr<Popover> SequencerTriggeredStateInspectionPopover::present(
    std::shared_ptr<CompositionEventTriggeredState> state, std::shared_ptr<CompositionBaseObject> object,
    bool hasFocusWindowRects, bool hasMouseClicks, const Rect& anchor, View* view) {
    auto* content = new SequencerTriggeredStateInspectionPopover(std::move(state), std::move(object),
                                                                 hasFocusWindowRects, hasMouseClicks);
    auto popover = Popover::create();
    popover->setContentView(content);
    // The content needs this link to close its popover when the state disappears. It is held
    // weakly, so the two don't keep each other alive.
    content->setPopover(popover);
    popover->setBehavior(PopoverBehavior::Transient);
    popover->showRelativeToRect(anchor, view, RectEdge::MinY);
    return popover;
}

// Does nothing without both a state and its object. A failure is only logged; the reload
// afterwards runs in either case and puts the controls back to what the state really holds.
void SequencerTriggeredStateInspectionPopover::change(const std::function<void()>& setter) {
    if (!state_ || !object_) return;
    if (Status changed = changeTriggeredState(*object_, setter); !changed)
        logMessage("The state's setting was not changed: " + changed.error());
    syncControls();
}

void SequencerTriggeredStateInspectionPopover::syncControls() {
    if (!state_) return;
    syncing_ = true;
    // findData gives -1 for a kind that isn't among those offered, and the chooser then shows no
    // selection.
    const int kindIndex = kindChooser_->findData(state_->kind());
    kindChooser_->setCurrentIndex(kindIndex);
    mouseSuspension_->setCurrentIndex(state_->suspensionBehaviour());
    focusRectSuspension_->setCurrentIndex(state_->suspensionBehaviour());
    mouseDuration_->setCurrentIndex(state_->followBehaviour());
    // Rounded, not cut: 1.15 * 100 is slightly below 115 in floating point and would otherwise
    // show as 114. The slider clamps to its range, so a factor above 8 sits at the right end
    // without altering the state.
    maximumZoomSlider_->setValue(static_cast<int>(std::lround(state_->maximumZoomFactor() * 100)));
    zoomTimeSlider_->setValue(static_cast<int>(std::lround(state_->zoomTime() * 100)));
    syncing_ = false;
    // Needed even though valueChanged updates the labels: that signal stays silent when a value
    // equals the slider's current one, and during construction it isn't connected yet.
    showSliderValues();
    enableInterfaceElements();
}

// Reads the sliders, not the state, so the text follows a drag that hasn't been applied. Position
// 250 shows a factor of 2.5, and position 45 shows 0.45 seconds.
void SequencerTriggeredStateInspectionPopover::showSliderValues() {
    maximumZoomValue_->setText(inspectionText("TriggeredStateInspector_FactorFormat")
                                   .arg(maximumZoomSlider_->value() / 100.0, 0, 'f', 1));
    zoomTimeValue_->setText(inspectionText("TriggeredStateInspector_SecondsFormat")
                                .arg(zoomTimeSlider_->value() / 100.0, 0, 'f', 2));
}

void SequencerTriggeredStateInspectionPopover::enableInterfaceElements() {
    if (!state_) return;
    const std::optional<triggeredbars::TriggeredStateControls> shown =
        triggeredbars::controlsForKind(state_->kind());
    // For a kind without a control set, the visibility stays as it was.
    if (!shown) return;
    mouseSuspension_->setVisible(shown->mouseSuspension);
    focusRectSuspension_->setVisible(shown->focusRectSuspension);
    mouseDuration_->setVisible(shown->mouseDuration);
    durationLabel_->setVisible(shown->durationLabel);
    followBehaviourLabel_->setVisible(shown->followBehaviourLabel);
    maximumZoomLabel_->setVisible(shown->maximumZoom);
    maximumZoomSlider_->setVisible(shown->maximumZoom);
    maximumZoomValue_->setVisible(shown->maximumZoom);
    // The row widget is hidden along with its contents, so no empty row is left in the form.
    maximumZoomSlider_->parentWidget()->setVisible(shown->maximumZoom);
    zoomTimeLabel_->setVisible(shown->zoomTime);
    zoomTimeSlider_->setVisible(shown->zoomTime);
    zoomTimeValue_->setVisible(shown->zoomTime);
    zoomTimeSlider_->parentWidget()->setVisible(shown->zoomTime);
}

} // namespace vtl
