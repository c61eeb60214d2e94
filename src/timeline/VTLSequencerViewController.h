#pragma once
// The logic of the timeline pane of a composition window: owns the time scale, keeps one clip per
// object of the document's container with its frame and selection mark in step with the model and
// the window's editing state, keeps the timeline sized and scrolled to the playhead, runs the
// rubber-band selection and keeps the track column's border marks. It reads and writes the
// selection and the time only through EditingState, and never reaches the inspector or the canvas.
// Every observation is held per scope (the document, each object) and ends with it. Owned by the
// window's views; main thread only.

#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/StepCoalescedCall.h"
#include "timeline/CoalescedCall.h"
#include "timeline/RubberBandSelection.h"
#include "timeline/ScopedKeyObservation.h"
#include "timeline/SequencerGeometry.h"
#include "timeline/SequencerViews.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vtl {

class CompositionBaseState;
class EditingState;
class RefreshScheduler;
class UsageStatistics;

// What the controller works on while a document is attached. Not owned: the document and its
// window outlive the attachment (the window detaches before they go).
struct SequencerDocument {
    CompositionObjectsContainer* container = nullptr;
    EditingState* editingState = nullptr;
    UsageStatistics* usage = nullptr; // may be null: nothing is counted
};

// A message to show on the timeline: its text and where, in timeline coordinates.
struct TimelineMessage {
    std::string text;
    Point point;
};

// Whether the Shift key was held when the mouse went down.
enum class SelectionModifier { None, Extend };

class VTLSequencerViewController {
public:
    static constexpr double coalescingDelaySeconds = 0.001;
    // Clips made for new objects in one pass of the main loop; more wait for the next passes, so
    // a document of thousands of objects opens without one long task.
    static constexpr std::size_t clipsMadePerPass = 250;

    VTLSequencerViewController(RefreshScheduler& scheduler, SequencerViews& views);
    ~VTLSequencerViewController();
    VTLSequencerViewController(const VTLSequencerViewController&) = delete;
    VTLSequencerViewController& operator=(const VTLSequencerViewController&) = delete;

    // Attaches a document (observing it) or, with an empty one, detaches; the previous document's
    // observations and clips go first. Scrolls to the origin.
    void setDocument(const SequencerDocument& document);
    bool hasDocument() const { return document_.container != nullptr; }
    // Clips for every object (beyond clipsMadePerPass, over the coming passes), laid out, and the
    // track column filled.
    void syncObjects();
    // Objects still waiting for their clips.
    bool isMakingClips() const { return pendingClips_.isPending(); }
    // Drops every clip and observation (the window closes).
    void tearDown();

    // --- Time scale
    double pixelsPerSecond() const { return geometry_.pixelsPerSecond(); }
    const SequencerGeometry& geometry() const { return geometry_; }
    // Clamped to [1, 100]; the same value does nothing. Relayouts at once and keeps the playhead
    // centred.
    void setPixelsPerSecond(double pixelsPerSecond);
    // A scale read from the document's archive: ignored when not finite or not positive.
    void applyArchivedPixelsPerSecond(double stored);
    // A pinch: the scale grows by ten times the magnification.
    void magnify(double magnification);

    // --- Refresh
    // Any number of calls within one pass lead to one refresh; nothing without a document.
    void update();
    void relayoutAllClips(Animation animation);
    void recalculateSize();

    // --- The visible area moved or changed size.
    void visibleAreaScrolled();
    void visibleAreaResized();

    // --- Rubber band (mouse events on empty timeline space, in timeline coordinates)
    void sequencerMouseDown(Point point, SelectionModifier modifier);
    void sequencerMouseDragged(Point point);
    void sequencerMouseUp();
    // The mouse grab was lost before the mouse-up: ends as a mouse-up.
    void sequencerMouseGrabLost() { sequencerMouseUp(); }
    bool isInDragSelection() const { return rubberBand_.has_value(); }

    // --- Bringing clips into view
    void animatedScrollToObject(const CompositionBaseObject& object);
    void animatedScrollToObjects(const ObjectList& objects);

    // --- Refused effects
    static constexpr double effectMessageSeconds = 10;
    // "The effect cannot be added" for the object, at the centre of the visible part of its body;
    // nullopt when the object has no clip. A body out of view gets the point of the visible area
    // nearest to its centre, so the message still shows while the timeline glides there.
    std::optional<TimelineMessage> effectCannotBeAddedMessage(std::string_view effectName,
                                                              const CompositionBaseObject& object) const;
    void showEffectNameCantBeAddedToObject(std::string_view effectName, const CompositionBaseObject& object);
    // The same for the object the state belongs to.
    void showEffectNameCantBeAddedToState(std::string_view effectName, const CompositionBaseState& state);

    // The stacking of a clip item: transitions on top, selected clips above the rest.
    static int clipStackingLevel(bool isTransition, bool isSelected);

    // --- State, for the views
    bool isObserving(const CompositionBaseObject& object) const;
    std::size_t clipCount() const { return clips_.size(); }
    std::optional<Rect> clipFrame(const CompositionBaseObject& object) const;
    bool clipIsSelected(const CompositionBaseObject& object) const;
    // Clips looked at by the passes over the border marks (tests).
    std::size_t clipsPassedForBorderMarks() const { return clipsPassedForBorderMarks_; }

private:
    struct Clip {
        std::shared_ptr<CompositionBaseObject> object;
        std::optional<Rect> frame;
        bool selected = false;
        ScopedKeyObservation observation;
    };

    void addObservers();
    void removeObservers();
    void observeObject(Clip& clip);
    void syncClipsAndViews();
    // A later batch goes on where the one before stopped and lays out and marks only the clips it
    // makes; the first goes over every object and lays out every clip in the coming pass.
    enum class ClipBatch { First, Later };
    void syncClipsAndViews(ClipBatch batch);
    void syncTracks();
    void delayedUpdate();
    void delayedRelayoutClips();
    void relayoutClip(Clip& clip, Animation animation);
    void objectTimesChanged(const CompositionBaseObject& object);
    void syncSelection();
    void currentTimeChanged();
    void playingChanged();
    void redoBorderMarks();
    void scrollToX(double x);
    // The tops of the track rows, top down.
    std::vector<double> rowTops() const;
    Clip* clipFor(const CompositionBaseObject& object);
    const Clip* clipFor(const CompositionBaseObject& object) const;

    SequencerViews& views_;
    SequencerGeometry geometry_;
    SequencerDocument document_;
    std::map<const CompositionBaseObject*, Clip> clips_;
    std::vector<ScopedKeyObservation> documentObservations_;
    std::vector<ScopedNotificationObserver> documentNotifications_;
    CoalescedCall pendingUpdate_;
    CoalescedCall pendingRelayout_;
    CoalescedCall pendingClips_;
    // Where in the container's objects the next batch of clips goes on.
    std::size_t nextObjectToMake_ = 0;
    // The selection as the last sync of it found it: a later batch of clips looks its clips up
    // here instead of going over a selection of thousands again.
    std::unordered_set<const CompositionBaseObject*> selected_;
    // The timeline's size and border marks follow clips moved in time once per undo step.
    StepCoalescedCall clipTimesSettled_;
    Animation pendingAnimation_ = Animation::None;
    std::optional<RubberBandSelection> rubberBand_;
    std::set<std::shared_ptr<CompositionObjectsContainerTrack>> tracksShowingBorderMark_;
    Size previousVisibleSize_;
    // The clips across the column left of the visible part, as the last pass over every clip
    // found them, at that column and with the clips as they were (clipsMoved_ counts their
    // changes): a resize or a vertical scroll looks only at these.
    struct ClipAtEdge {
        Rect extent;
        std::shared_ptr<CompositionObjectsContainerTrack> track;
    };
    std::vector<ClipAtEdge> clipsAtEdge_;
    std::optional<double> clipsAtEdgeColumn_;
    std::uint64_t clipsMoved_ = 0, clipsAtEdgeFoundAt_ = 0;
    std::size_t clipsPassedForBorderMarks_ = 0;
};

} // namespace vtl
