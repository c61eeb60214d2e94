/*
 * Keeps the timeline's views in step with a document's objects, tracks, selection and playhead.
 * Model observations and notifications lead to sync methods, which update the clips_ map and pass
 * the differences to views_. Costly work is coalesced: layout, track updates and large batches of
 * new clips run in delayed passes, and size and border marks wait until clip times settle.
 * clipsMoved_ ties these together, as each change to the clips raises it and so marks the cached
 * clips at the left edge as stale. Zooming, rubber-band selection, scrolling and refused-effect
 * messages use the same geometry.
 */
#include "timeline/VTLSequencerViewController.h"

#include "document/UsageStatistics.h"
#include "editing/EditingState.h"
#include "model/CompositionBaseObject.h"
#include "model/CompositionBaseState.h"
#include "model/CompositionModelNotifications.h"
#include "model/CompositionUndoManager.h"
#include "model/ShownName.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/SinglePrecision.h"
#include "timeline/RefreshScheduler.h"
#include "timeline/SequencerScrolling.h"
#include "timeline/SequencerViews.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <unordered_set>
#include <vector>

namespace vtl {

VTLSequencerViewController::VTLSequencerViewController(RefreshScheduler& scheduler, SequencerViews& views)
    : views_(views)
    , pendingUpdate_(scheduler, coalescingDelaySeconds, [this] { delayedUpdate(); })
    , pendingRelayout_(scheduler, coalescingDelaySeconds, [this] { delayedRelayoutClips(); })
    , pendingClips_(scheduler, coalescingDelaySeconds, [this] { syncClipsAndViews(ClipBatch::Later); })
    , clipTimesSettled_(
          [this]() -> const UndoManager* {
              // Asked for when needed instead of stored, because the document can be replaced
              // during this object's life.
              return hasDocument() ? document_.container->undoManager() : nullptr;
          },
          [this] {
              recalculateSize();
              redoBorderMarks();
          }) {
    // The views start with the geometry's own zoom, so both agree before the first zoom change.
    views_.setPixelsPerSecond(geometry_.pixelsPerSecond());
}

VTLSequencerViewController::~VTLSequencerViewController() {
    // The observers and the delayed passes hold this pointer, so they are stopped before the clips
    // go.
    removeObservers();
    clips_.clear();
}

void VTLSequencerViewController::setDocument(const SequencerDocument& document) {
    if (hasDocument()) {
        // The old document's observers go first, so taking its clips down cannot set off a sync.
        // This happens while document_ still holds the old document.
        removeObservers();
        tearDown();
    }
    // A document with one half missing is replaced by an empty one, so hasDocument() can stand for
    // both pointers in the other methods.
    document_ = document.container && document.editingState ? document : SequencerDocument{};
    VTL_ASSERT(document_.container || !document.container, "a document needs its editing state");
    if (hasDocument()) addObservers();
    tracksShowingBorderMark_.clear();
    views_.scrollTo(Point{0, 0});
}

// Needs a document, since both pointers are dereferenced unchecked; setDocument() tests for it
// first. The entries are held in two lists that removeObservers() empties.
void VTLSequencerViewController::addObservers() {
    CompositionObjectsContainer& container = *document_.container;
    EditingState& state = *document_.editingState;
    documentObservations_.push_back(ScopedKeyObservation::observe(
        container, "objects", [this](const KeyValueChange&) { syncClipsAndViews(); }));
    documentObservations_.push_back(ScopedKeyObservation::observe(
        state, EditingState::selectedObjectsKey, [this](const KeyValueChange&) { syncSelection(); }));
    documentObservations_.push_back(ScopedKeyObservation::observe(
        state, EditingState::currentTimeKey, [this](const KeyValueChange&) { currentTimeChanged(); }));
    documentObservations_.push_back(ScopedKeyObservation::observe(
        state, EditingState::isPlayingKey, [this](const KeyValueChange&) { playingChanged(); }));

    // Registered with this document's container as the sender, so other documents' changes never
    // arrive here, and dropped with the document.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const auto add = [&](const char* name, NotificationCenter::Observer observer) {
        documentNotifications_.emplace_back(center,
                                            center.addObserver(name, &container, std::move(observer)));
    };
    add(numberOfTracksChangedNotification, [this](const Notification&) { syncTracks(); });
    const auto redisplay = [this](const Notification& notification) {
        const auto found = notification.userInfo.find(extractedTrackKey);
        if (found == notification.userInfo.end()) return;
        // The pointer form of any_cast yields null when the value has another type, so an
        // unexpected payload is ignored instead of throwing. A null object, or one without a clip,
        // is ignored too.
        if (const auto* track = std::any_cast<std::shared_ptr<CompositionBaseObject>>(&found->second)) {
            if (*track && clipFor(**track)) views_.redisplayClipsOfTrack(**track);
        }
    };
    add(objectChangedNotificationName, [this](const Notification&) { views_.recheckClipTrimmability(); });
    // A split hands the later pieces of a clip's sound to the clip's later piece after both clips
    // show; the dependency menu's changes come the same way.
    add(objectDependencyStatusMightHaveChangedNotification, [this](const Notification& notification) {
        const auto found = notification.userInfo.find(compositionObjectKey);
        if (found == notification.userInfo.end()) return;
        if (const auto* object = std::any_cast<std::shared_ptr<CompositionBaseObject>>(&found->second))
            if (*object && clipFor(**object)) views_.clipDependencyChanged(**object);
    });
    add(waveformGeneratedNotification, redisplay);
    add(thumbnailsPartiallyGeneratedNotification, redisplay);
}

void VTLSequencerViewController::removeObservers() {
    documentObservations_.clear();
    documentNotifications_.clear();
    // A pass requested for the old document must not run against the next one.
    pendingUpdate_.cancel();
    pendingRelayout_.cancel();
    pendingClips_.cancel();
}

void VTLSequencerViewController::observeObject(Clip& clip) {
    const std::shared_ptr<CompositionBaseObject>& object = clip.object;
    // The callback captures a plain pointer, which stays valid because the clip entry owns both
    // the object and this observation.
    const CompositionBaseObject* key = object.get();
    // One observation a clip: thousands of clips are made and let go of at once.
    clip.observation =
        ScopedKeyObservation::observe(object,
                                      {"movieStartTime", "movieEndTime", "startTime", "endTime",
                                       "snapStartTime", "snapEndTime", "containerTrack", "name"},
                                      [this, key](const KeyValueChange& change) {
                                          if (change.key == "containerTrack") {
                                              // A new track can leave the frame as it was, so
                                              // relayoutClip() might not raise the count. It is
                                              // raised here because the edge cache stores each
                                              // clip's track.
                                              ++clipsMoved_;
                                              relayoutAllClips(Animation::Animated);
                                          } else if (change.key == "name") {
                                              views_.clipNameChanged(*key);
                                          } else {
                                              objectTimesChanged(*key);
                                          }
                                      });
}

// Brings the views fully up to date for a document. The layout is run at once rather than after
// the delay, because redoBorderMarks() needs the clip frames and passes over clips that have none.
void VTLSequencerViewController::syncObjects() {
    if (!hasDocument()) return;
    syncClipsAndViews();
    relayoutAllClips(Animation::None);
    pendingRelayout_.runNow();
    redoBorderMarks();
    syncTracks();
}

void VTLSequencerViewController::syncClipsAndViews() {
    syncClipsAndViews(ClipBatch::First);
}

// A first batch starts at the head of the list, makes up to clipsMadePerPass clips, removes clips
// whose objects have gone and syncs the selection. If objects are left, later batches continue at
// nextObjectToMake_ and handle just the clips they make.
void VTLSequencerViewController::syncClipsAndViews(ClipBatch batch) {
    if (!hasDocument()) return;
    const ObjectList& objects = document_.container->objects();
    // The pass that may be waiting is dropped, since this run does its work or requests a new one.
    pendingClips_.cancel();
    // A later batch finds the objects as the batch before left them: any change of the list runs a
    // first batch again.
    if (batch == ClipBatch::First) nextObjectToMake_ = 0;
    // Points into clips_ while entries are still being added, so clips_ has to be a container
    // whose elements stay in place on insertion.
    std::vector<Clip*> made;
    for (; nextObjectToMake_ < objects.size(); ++nextObjectToMake_) {
        const std::shared_ptr<CompositionBaseObject>& object = objects[nextObjectToMake_];
        // Null entries and objects that already have a clip do not count towards the batch.
        if (!object || clips_.count(object.get())) continue;
        if (made.size() == clipsMadePerPass) {
            // The loop stops without advancing the index, so the later batch begins with this very
            // object.
            pendingClips_.request();
            break;
        }
        Clip& clip = clips_[object.get()];
        ++clipsMoved_;
        // Must be set before observeObject(), which reads the object from the clip.
        clip.object = object;
        observeObject(clip);
        views_.addClip(object);
        made.push_back(&clip);
    }
    if (batch == ClipBatch::Later) {
        // Laid out and marked now, without going over the clips made before, nor the selection.
        for (Clip* clip : made) {
            relayoutClip(*clip, Animation::None);
            // syncSelection() has already stored the whole selection in selected_, including
            // objects without a clip at that time, so a late clip finds its state here.
            if (!selected_.count(clip->object.get())) continue;
            clip->selected = true;
            views_.setClipSelected(*clip->object, true);
        }
        views_.restackClips();
        return;
    }
    // Looked up, not searched: a removal of many objects runs this once per object.
    std::unordered_set<const CompositionBaseObject*> present;
    present.reserve(objects.size());
    for (const auto& object : objects)
        present.insert(object.get());
    for (auto it = clips_.begin(); it != clips_.end();) {
        if (present.count(it->first)) {
            ++it;
            continue;
        }
        // The entry keeps the object alive until its observation and its view have gone.
        views_.removeClip(*it->second.object);
        // The iterator returned by erase() continues the walk, as the erased one is no longer
        // valid.
        it = clips_.erase(it);
        ++clipsMoved_;
    }
    recalculateSize();
    syncSelection();
    // New clips get their frames in the coming pass, with whatever else changes in it.
    if (!made.empty()) relayoutAllClips(Animation::None);
}

void VTLSequencerViewController::tearDown() {
    pendingClips_.cancel();
    selected_.clear();
    // The views are told of each clip while clips_ still owns its object; after clear() the
    // references could dangle.
    for (auto& [key, clip] : clips_)
        views_.removeClip(*clip.object);
    clips_.clear();
    ++clipsMoved_;
}

void VTLSequencerViewController::syncTracks() {
    if (!hasDocument()) return;
    views_.setNumberOfTracks(document_.container->uncachedMaxTrackID());
    // The number of tracks can change where the rows lie, so the clips are laid out again, in the
    // coalesced pass.
    relayoutAllClips(Animation::Animated);
}

// Applies a zoom and then scrolls with the playhead's time in view of the new scale. The size and
// the clip frames are renewed before the scroll position is computed. Without a document the zoom
// is still kept and passed to the views; just the scroll is left out.
void VTLSequencerViewController::setPixelsPerSecond(double pixelsPerSecond) {
    if (!geometry_.setPixelsPerSecond(pixelsPerSecond)) return;
    views_.hideAllMenus();
    // The value is read back from the geometry, which has the last word on the zoom in use.
    views_.setPixelsPerSecond(geometry_.pixelsPerSecond());
    recalculateSize();
    pendingAnimation_ = Animation::None;
    // Runs without the delay so the clips have their new frames before they are redrawn and
    // scrolled.
    pendingRelayout_.runNow();
    views_.redisplayAllClips();
    if (!hasDocument()) return;
    const Rect visible = views_.visibleRect();
    const Size required = geometry_.requiredSize(*document_.container);
    const double width = SequencerGeometry::timelineFrameSize(required, visible.size).width;
    scrollToX(scrolling::afterZoom(document_.editingState->currentTime(), geometry_.pixelsPerSecond(),
                                   visible, width));
}

void VTLSequencerViewController::applyArchivedPixelsPerSecond(double stored) {
    // A stored value the geometry finds unusable leaves the current zoom as it is.
    if (const auto usable = SequencerGeometry::pixelsPerSecondFromArchive(stored))
        setPixelsPerSecond(*usable);
}

void VTLSequencerViewController::magnify(double magnification) {
    // A NaN or infinity would otherwise spread into the zoom and every position computed from it.
    if (!std::isfinite(magnification)) return;
    // One unit of magnification is worth 10 pixels per second, added and not multiplied: 0.2 turns
    // 50 into 52.
    setPixelsPerSecond(geometry_.pixelsPerSecond() + singlePrecision(magnification * 10));
}

void VTLSequencerViewController::update() {
    // Cancelling before the request restarts the delay, so a run of calls ends in one pass after
    // the last of them.
    pendingUpdate_.cancel();
    if (hasDocument()) pendingUpdate_.request();
}

void VTLSequencerViewController::delayedUpdate() {
    if (!hasDocument()) return;
    // The tracks are sorted before they are counted and the clips laid out, so both use the new
    // order.
    document_.container->sortTracks();
    syncTracks();
    relayoutAllClips(Animation::Animated);
    views_.redisplayAllClips();
}

void VTLSequencerViewController::relayoutAllClips(Animation animation) {
    // The last request before the pass decides for all clips: an animated request followed by one
    // without animation gives a layout without animation.
    pendingAnimation_ = animation;
    pendingRelayout_.request();
}

void VTLSequencerViewController::delayedRelayoutClips() {
    if (!hasDocument()) return;
    for (auto& [key, clip] : clips_)
        relayoutClip(clip, pendingAnimation_);
    views_.restackClips();
}

void VTLSequencerViewController::relayoutClip(Clip& clip, Animation animation) {
    const Rect rect = geometry_.rectForObject(*document_.container, *clip.object, ClipRectPart::WholeClip);
    // An object without a rectangle keeps its last frame, or stays without one if it was not laid
    // out before.
    if (rect.isEmpty()) return;
    const Rect frame = SequencerGeometry::clipViewFrame(rect);
    // A clip not yet laid out has an empty optional, which differs from any frame, so its first
    // layout passes this test. An equal frame saves the view call and keeps the edge cache valid.
    if (clip.frame == frame) return;
    clip.frame = frame;
    ++clipsMoved_;
    views_.setClipFrame(*clip.object, frame, animation);
}

// The changed clip follows at once, without animation, so it keeps up with a drag. The timeline's
// size and the border marks concern all clips and are left to clipTimesSettled_.
void VTLSequencerViewController::objectTimesChanged(const CompositionBaseObject& object) {
    Clip* clip = clipFor(object);
    if (!clip || !hasDocument()) return;
    relayoutClip(*clip, Animation::None);
    views_.restackClips();
    clipTimesSettled_.request();
}

void VTLSequencerViewController::recalculateSize() {
    if (!hasDocument()) return;
    const Rect visible = views_.visibleRect();
    // The frame depends on the visible size as well as the content, so it must be worked out again
    // after a resize.
    Size frame =
        SequencerGeometry::timelineFrameSize(geometry_.requiredSize(*document_.container), visible.size);
    frame.height = scrolling::wholeRowsTimelineHeight(frame.height, visible.height(), rowTops());
    views_.setTimelineFrameSize(frame);
}

// Needs a document, which its callers check. A track whose accumulated height is 150 and whose own
// height is 50 has its top at 100. The result is sorted, whatever order the container keeps its
// tracks in.
std::vector<double> VTLSequencerViewController::rowTops() const {
    std::vector<double> tops;
    for (const auto& track : document_.container->tracks())
        if (track) tops.push_back(double(track->accumulatedHeightBelow()) - track->heightInSequencer());
    std::sort(tops.begin(), tops.end());
    return tops;
}

void VTLSequencerViewController::syncSelection() {
    if (!hasDocument()) return;
    const ObjectList& selected = document_.editingState->selectedObjects();
    // Rebuilt even for objects that have no clip yet, because later batches look their new clips
    // up here.
    selected_.clear();
    selected_.reserve(selected.size());
    for (const auto& object : selected)
        selected_.insert(object.get());
    for (auto& [key, clip] : clips_) {
        const bool isSelected = selected_.count(key) != 0;
        // Just the clips whose state differs are passed on, so a small change in a long timeline
        // costs few view calls.
        if (isSelected == clip.selected) continue;
        clip.selected = isSelected;
        views_.setClipSelected(*clip.object, isSelected);
    }
    views_.restackClips();
}

void VTLSequencerViewController::currentTimeChanged() {
    if (!hasDocument()) return;
    const double seconds = document_.editingState->currentTime();
    views_.setRulerCurrentTime(seconds);
    const Rect visible = views_.visibleRect();
    const double width =
        SequencerGeometry::timelineFrameSize(geometry_.requiredSize(*document_.container), visible.size)
            .width;
    const Playback playback = document_.editingState->isPlaying() ? Playback::Playing : Playback::Stopped;
    // No value means the playhead asks for no scroll, and the visible area stays where the user
    // left it.
    if (const auto x = scrolling::followPlayhead(seconds, geometry_.pixelsPerSecond(), visible, width,
                                                 playback, ClipDrag::None))
        scrollToX(*x);
}

void VTLSequencerViewController::playingChanged() {
    if (!hasDocument()) return;
    views_.setUserScrollingLocked(document_.editingState->isPlaying());
}

void VTLSequencerViewController::visibleAreaScrolled() {
    redoBorderMarks();
}

void VTLSequencerViewController::visibleAreaResized() {
    // The size is left alone during playback, while the border marks are renewed in both cases.
    if (hasDocument() && !document_.editingState->isPlaying()) recalculateSize();
    redoBorderMarks();
}

// Marks the tracks that have a clip crossing the left edge of the visible area. The search through
// all clips is cached by column and clipsMoved_, so a purely vertical scroll tests just the few
// clips found before. The views then hear of the differences from the marks already shown.
void VTLSequencerViewController::redoBorderMarks() {
    if (!hasDocument()) return;
    const Rect visible = views_.visibleRect();
    // A strip one pixel wide just outside the visible area: with the left edge at 500 it covers
    // 499 to 500, so a clip starting exactly at 500 is not cut off and gets no mark.
    const Rect strip{visible.minX() - 1, visible.minY(), 1, visible.height()};
    if (visible.size != previousVisibleSize_) {
        previousVisibleSize_ = visible.size;
        // Forgetting the marks makes the loop below show them again at the new size.
        tracksShowingBorderMark_.clear();
    }
    if (clipsAtEdgeColumn_ != strip.minX() || clipsAtEdgeFoundAt_ != clipsMoved_) {
        // Every row of the column: its clips then serve any height and vertical scroll.
        const Rect column{strip.minX(), -1e15, 1, 2e15};
        clipsAtEdge_.clear();
        for (const auto& [key, clip] : clips_) {
            if (!clip.frame) continue;
            // The view's frame is wider than the clip by an outset on each side, which is taken
            // off so the margin alone causes no mark.
            const Rect extent = clip.frame->insetBy(clipViewOutset, 0);
            const auto& track = clip.object->containerTrack();
            if (track && extent.intersects(column)) clipsAtEdge_.push_back({extent, track});
        }
        clipsPassedForBorderMarks_ += clips_.size();
        clipsAtEdgeColumn_ = strip.minX();
        clipsAtEdgeFoundAt_ = clipsMoved_;
    }
    std::set<std::shared_ptr<CompositionObjectsContainerTrack>> marked;
    for (const ClipAtEdge& clip : clipsAtEdge_)
        if (clip.extent.intersects(strip)) marked.insert(clip.track);
    for (const auto& track : marked) {
        // insert() reports whether the track is new to the set, so a mark already showing is not
        // shown twice.
        if (tracksShowingBorderMark_.insert(track).second) views_.showBorderMark(*track);
    }
    for (auto it = tracksShowingBorderMark_.begin(); it != tracksShowingBorderMark_.end();) {
        if (marked.count(*it)) {
            ++it;
            continue;
        }
        views_.hideBorderMark(**it);
        it = tracksShowingBorderMark_.erase(it);
    }
}

void VTLSequencerViewController::scrollToX(double x) {
    // The vertical position is kept, as callers change just the time in view.
    views_.scrollTo(Point{x, views_.visibleRect().minY()});
}

// Starts a rubber band. Without a modifier the selection is emptied first; with one it stays and
// is given to the band as its starting selection.
void VTLSequencerViewController::sequencerMouseDown(Point point, SelectionModifier modifier) {
    if (!hasDocument()) return;
    EditingState& state = *document_.editingState;
    state.setSelectedState(nullptr);
    state.setSelectedTriggeredState(nullptr);
    if (modifier == SelectionModifier::None && !state.selectedObjects().empty()) state.setSelectedObjects({});
    // The selection is read after the possible clearing above, so the band does not bring
    // deselected objects back.
    rubberBand_.emplace(point, state.selectedObjects());
    views_.startDragSelection(rubberBand_->rect());
}

void VTLSequencerViewController::sequencerMouseDragged(Point point) {
    if (!rubberBand_ || !hasDocument()) return;
    EditingState& state = *document_.editingState;
    const auto outcome = rubberBand_->dragTo(point, *document_.container, geometry_, state.selectedObjects());
    views_.moveDragSelection(rubberBand_->rect());
    if (document_.usage) {
        for (const std::string& key : outcome.usageKeys)
            document_.usage->count(key);
    }
    // Setting the selection triggers the observer that runs syncSelection(), so the clips are
    // updated from there and not here.
    if (outcome.changed) state.setSelectedObjects(outcome.selection);
}

void VTLSequencerViewController::sequencerMouseUp() {
    // A release without a press that began a band does nothing, so endDragSelection() is paired
    // with a start.
    if (!rubberBand_) return;
    rubberBand_.reset();
    views_.endDragSelection();
}

void VTLSequencerViewController::animatedScrollToObject(const CompositionBaseObject& object) {
    if (!hasDocument()) return;
    const Rect rect = geometry_.rectForObject(*document_.container, object, ClipRectPart::WholeClip);
    const Rect visible = views_.visibleRect();
    // A clip that is even partly in view is left where it is.
    if (rect.isEmpty() || rect.intersects(visible)) return;
    views_.glideToRect(scrolling::wholeRowsGlideRect(rect, visible, rowTops()));
}

void VTLSequencerViewController::animatedScrollToObjects(const ObjectList& objects) {
    if (!hasDocument() || objects.empty() || !objects.front()) return;
    const CompositionObjectsContainer& container = *document_.container;
    // The first object decides whether to scroll at all; later ones without a rectangle are merely
    // left out.
    if (geometry_.rectForObject(container, *objects.front(), ClipRectPart::WholeClip).isEmpty()) return;
    Rect all;
    for (const auto& object : objects) {
        if (!object) continue;
        const Rect rect = geometry_.rectForObject(container, *object, ClipRectPart::WholeClip);
        // The union starts from the first real rectangle, because joining with the default one
        // could stretch the area to the origin.
        if (!rect.isEmpty()) all = all.isEmpty() ? rect : all.unionWith(rect);
    }
    views_.glideToRect(scrolling::wholeRowsGlideRect(all, views_.visibleRect(), rowTops()));
}

int VTLSequencerViewController::clipStackingLevel(bool isTransition, bool isSelected) {
    // A transition lies above both its neighbours even when one is selected, so the transition
    // test comes first.
    if (isTransition) return 2;
    return isSelected ? 1 : 0;
}

bool VTLSequencerViewController::isObserving(const CompositionBaseObject& object) const {
    const Clip* clip = clipFor(object);
    return clip && clip->observation.isActive();
}

std::optional<Rect> VTLSequencerViewController::clipFrame(const CompositionBaseObject& object) const {
    const Clip* clip = clipFor(object);
    // No value means either that the object has no clip or that its clip has not been laid out
    // yet.
    return clip ? clip->frame : std::nullopt;
}

bool VTLSequencerViewController::clipIsSelected(const CompositionBaseObject& object) const {
    const Clip* clip = clipFor(object);
    return clip && clip->selected;
}

VTLSequencerViewController::Clip* VTLSequencerViewController::clipFor(const CompositionBaseObject& object) {
    const auto found = clips_.find(&object);
    return found == clips_.end() ? nullptr : &found->second;
}

const VTLSequencerViewController::Clip*
VTLSequencerViewController::clipFor(const CompositionBaseObject& object) const {
    const auto found = clips_.find(&object);
    return found == clips_.end() ? nullptr : &found->second;
}

// --- Refused effects

namespace {

// The localized format with its "%@" placeholders filled in order; extra placeholders stay.
std::string withObjectsInFormat(std::string format, std::initializer_list<std::string_view> values) {
    std::size_t from = 0;
    for (std::string_view value : values) {
        const std::size_t at = format.find("%@", from);
        if (at == std::string::npos) break;
        format.replace(at, 2, value);
        // Searching goes on after the inserted text, so a name that itself contains "%@" is not
        // filled with the next value.
        from = at + value.size();
    }
    return format;
}

} // namespace

std::optional<TimelineMessage>
VTLSequencerViewController::effectCannotBeAddedMessage(std::string_view effectName,
                                                       const CompositionBaseObject& object) const {
    if (!hasDocument() || !clipFor(object)) return std::nullopt;
    const Rect body = geometry_.rectForObject(*document_.container, object, ClipRectPart::BodyOnly);
    const Rect visible = views_.visibleRect();
    // Finds a point in view for the message. With a body from 900 to 1100 and a visible area from
    // 0 to 1000, the shown part is 900 to 1000 and x becomes 950. A body wholly to the right,
    // centred at 1300, has its point moved to 1000. If nothing is visible, the body's centre is
    // used.
    Point point = body.center();
    if (const Rect shown = body.intersection(visible); !shown.isEmpty()) {
        point = shown.center();
    } else if (!visible.isEmpty()) {
        point.x = std::clamp(point.x, visible.minX(), visible.maxX());
        point.y = std::clamp(point.y, visible.minY(), visible.maxY());
    }
    return TimelineMessage{withObjectsInFormat(localizedString("_EffectCannotAddToObject"),
                                               {effectName, shownName(object.name())}),
                           point};
}

void VTLSequencerViewController::showEffectNameCantBeAddedToObject(std::string_view effectName,
                                                                   const CompositionBaseObject& object) {
    if (const auto message = effectCannotBeAddedMessage(effectName, object))
        views_.showTransientMessage(message->text, message->point, effectMessageSeconds);
}

void VTLSequencerViewController::showEffectNameCantBeAddedToState(std::string_view effectName,
                                                                  const CompositionBaseState& state) {
    // A state without a base object has no clip to point at, so no message appears.
    if (const CompositionBaseObject* object = state.baseObject())
        showEffectNameCantBeAddedToObject(effectName, *object);
}

} // namespace vtl
