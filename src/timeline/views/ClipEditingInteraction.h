#pragma once
// Carries the clip gestures out on the timeline's items: forwards the bodies' and trim handles'
// mouse events to the gesture logic, shows each preview (dragged clips under the pointer, in-the-way
// and snap marks, snap lines fading in and out), glides refused drops back, autoscrolls a drag
// outside the visible area, shows the trim and insert popovers and shakes the clips that stop a
// track move. Owned by the sequencer pane; main thread.

#include "platform/foundation/Geometry.h"
#include "timeline/ClipDragGesture.h"
#include "timeline/ClipEditingContext.h"
#include "timeline/InsertInto.h"
#include "timeline/TransitionTrimGesture.h"
#include "timeline/TrimGesture.h"

#include <QGraphicsObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

class QAbstractAnimation;

namespace vtl {

class Popover;
class VTLClipBaseContentView;
class VTLSequencerInsertPopoverController;
class VTLSequencerView;
class VTLSnapIndicatorView;
class VTLTrimPopoverViewController;
class View;

// What the interaction asks of the pane around it.
struct ClipEditingHost {
    // The document's context; a null container while no document is shown.
    std::function<ClipEditingContext()> context;
    std::function<Rect()> visibleRect;
    std::function<void(Point)> scrollTo;
    // The view and rectangle a popover over a timeline rectangle is shown against.
    std::function<std::pair<View*, Rect>(const Rect& timelineRect)> popoverAnchor;
    std::function<void(const std::string& message, Point timelinePoint)> showMessage;
    std::function<void()> beep;
    std::function<void()> hideAllMenus;
    // A double click on a clip: its details popover.
    std::function<void(const std::shared_ptr<CompositionBaseObject>& object)> showClipDetails;
};

class ClipEditingInteraction : public QObject {
    Q_OBJECT
public:
    static constexpr int autoscrollIntervalMs = 50;
    static constexpr int snapLineFadeMs = 250;

    ClipEditingInteraction(VTLSequencerView& scene, ClipEditingHost host, QObject* parent = nullptr);
    ~ClipEditingInteraction() override;

    void bodyMouse(VTLClipBaseContentView& body, ClipMousePhase phase, const GestureEvent& pointer);
    void trimMouse(VTLClipBaseContentView& body, bool beginning, ClipMousePhase phase,
                   const GestureEvent& pointer);

    // --- Keys of the focused timeline; false when they did nothing.
    bool moveUp() { return moveByTrack(-1); }
    bool moveDown() { return moveByTrack(1); }
    bool moveLeft();
    bool moveRight();
    bool deleteBackward();

    // The window closes: a gesture under way is taken back, popovers close.
    void windowWillClose();
    // The window lost the pointer mid-gesture (deactivated, or the grab taken): the gesture ends
    // where it stands, as its release would end it.
    void endGestureAsReleased();

    // --- State, for tests
    bool isDragging() const { return drag_ && drag_->isDragging(); }
    const std::map<int, VTLSnapIndicatorView*>& snapLines() const { return snapLines_; }
    std::shared_ptr<Popover> trimPopover() const { return trimPopover_; }
    VTLTrimPopoverViewController* trimPopoverController() const;
    std::shared_ptr<Popover> insertPopover() const { return insertPopover_; }
    VTLSequencerInsertPopoverController* insertPopoverController() const;
    bool isShaking(const CompositionBaseObject& object) const;
    bool isAutoscrolling() const { return autoscroll_.isActive(); }
    // The hints a drag shows over clip bodies.
    enum class HintKind { Transition, Insertion, PossibleBeginning, PossibleEnd };
    bool showsHint(const CompositionBaseObject& object, HintKind kind) const;
    // Answers of the insert popover.
    void insertFromPopover(InsertVariant variant);
    void cancelInsertFromPopover();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchForLostRelease();
    void stopWatchingForLostRelease();
    bool moveByTrack(int32_t delta);
    void transitionTrimMouse(VTLClipBaseContentView& body, bool beginning, ClipMousePhase phase,
                             const GestureEvent& pointer);
    void applyPreview(const ClipDragPreview& preview);
    void finishDrop(const ClipDropResult& result);
    void clearDragMarks();
    void syncSnapLines(const std::set<int>& xs);
    using HintKey = std::pair<const CompositionBaseObject*, HintKind>;
    // Makes the shown hints those given: frames in each body's coordinates.
    void syncHints(const std::map<HintKey, Rect>& wanted);
    void syncFlags(const ObjectList& inTheWay, const ObjectList& snapTargets);
    void glideToModel(const ObjectList& objects, bool animated);
    void showInsertPopover(const InsertOffer& offer, VTLClipBaseContentView& body);
    void closeInsertPopover();
    void closeTrimPopover();
    void autoscrollStep();
    void shake(const ObjectList& objects);
    Rect modelFrame(const CompositionBaseObject& object) const;

    VTLSequencerView& scene_;
    ClipEditingHost host_;
    std::unique_ptr<ClipDragGesture> drag_;
    std::unique_ptr<TrimGesture> trim_;
    std::unique_ptr<TransitionTrimGesture> transitionTrim_;
    // A drag step is under way: a pointer move it causes itself (a scroll, a view moved under the
    // pointer) is no step of its own.
    bool draggedStepRunning_ = false;
    QPointer<VTLClipBaseContentView> pressedBody_;
    GestureEvent lastPointer_;
    ObjectList draggedShown_;
    std::set<const CompositionBaseObject*> inTheWay_;
    std::set<const CompositionBaseObject*> snapTargets_;
    std::map<int, VTLSnapIndicatorView*> snapLines_;
    std::map<HintKey, QPointer<QGraphicsObject>> hints_;
    QTimer autoscroll_;
    std::shared_ptr<Popover> trimPopover_;
    std::shared_ptr<Popover> insertPopover_;
    std::optional<InsertOffer> insertOffer_;
    ObjectList insertDragged_;
    std::map<const CompositionBaseObject*, QPointer<QAbstractAnimation>> shakes_;
    std::shared_ptr<void> insertDelegate_;
    bool watchingForLostRelease_ = false;
};

} // namespace vtl
