#pragma once
// The popover that inspects an event-triggered state (a zoom that follows the recorded pointer
// and focus): a kind chooser whose items carry the kind, and the controls of that kind for the
// suspension and follow behaviours, the maximum zoom and the zoom time. Every change is one undo
// step. It closes when its state leaves the object. Owned by its popover (the content's owner).

#include "platform/foundation/Geometry.h"
#include "timeline/ScopedKeyObservation.h"

#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QSlider;

namespace vtl {

class CompositionBaseObject;
class CompositionEventTriggeredState;
class Popover;
class View;

class SequencerTriggeredStateInspectionPopover : public QWidget {
    Q_OBJECT
public:
    // The state's object decides which kinds are offered (focus-window rects, mouse clicks).
    SequencerTriggeredStateInspectionPopover(std::shared_ptr<CompositionEventTriggeredState> state,
                                             std::shared_ptr<CompositionBaseObject> object,
                                             bool hasFocusWindowRects, bool hasMouseClicks);
    ~SequencerTriggeredStateInspectionPopover() override;

    // Opens a transient popover for the state below the rectangle of the view.
    static std::shared_ptr<Popover> present(std::shared_ptr<CompositionEventTriggeredState> state,
                                            std::shared_ptr<CompositionBaseObject> object,
                                            bool hasFocusWindowRects, bool hasMouseClicks, const Rect& anchor,
                                            View* view);

    void setPopover(const std::shared_ptr<Popover>& popover) { popover_ = popover; }
    const std::shared_ptr<CompositionEventTriggeredState>& triggeredState() const { return state_; }
    // Shows the controls of the state's kind; an unknown kind leaves them as they are.
    void enableInterfaceElements();

    QComboBox* kindChooser() const { return kindChooser_; }
    QComboBox* mouseSuspensionPopup() const { return mouseSuspension_; }
    QComboBox* focusRectSuspensionPopup() const { return focusRectSuspension_; }
    QComboBox* mouseDurationPopup() const { return mouseDuration_; }
    QLabel* durationLabel() const { return durationLabel_; }
    QLabel* followBehaviourLabel() const { return followBehaviourLabel_; }
    QSlider* maximumZoomSlider() const { return maximumZoomSlider_; }
    QSlider* zoomTimeSlider() const { return zoomTimeSlider_; }
    // The sliders' values as numbers: the factor ("2.0×") and the seconds ("0.50 s").
    QLabel* maximumZoomValue() const { return maximumZoomValue_; }
    QLabel* zoomTimeValue() const { return zoomTimeValue_; }

private:
    void change(const std::function<void()>& setter);
    void syncControls();
    void showSliderValues();

    std::shared_ptr<CompositionEventTriggeredState> state_;
    std::shared_ptr<CompositionBaseObject> object_;
    std::weak_ptr<Popover> popover_;
    QComboBox* kindChooser_ = nullptr;
    QComboBox* mouseSuspension_ = nullptr;
    QComboBox* focusRectSuspension_ = nullptr;
    QComboBox* mouseDuration_ = nullptr;
    QLabel* durationLabel_ = nullptr;
    QLabel* followBehaviourLabel_ = nullptr;
    QLabel* maximumZoomLabel_ = nullptr;
    QSlider* maximumZoomSlider_ = nullptr;
    QLabel* zoomTimeLabel_ = nullptr;
    QSlider* zoomTimeSlider_ = nullptr;
    QLabel* maximumZoomValue_ = nullptr;
    QLabel* zoomTimeValue_ = nullptr;
    ScopedKeyObservation kindObservation_;
    ScopedKeyObservation statesObservation_;
    bool syncing_ = false;
};

} // namespace vtl
