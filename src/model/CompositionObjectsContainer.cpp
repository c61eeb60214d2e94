/*
 * Holds the objects, tracks and chapter marks of one composition and keeps the lists derived from
 * them current. A change first asks refusesChangeDuringExport in the editing methods that must not
 * run during an export, then registers its undo, alters the list and ends in
 * recacheObjectsAndTransitionsDuringDrag, which refills the cached lists, trims spare tracks, sums
 * the track heights and posts the track count notice. Undo actions call the same public methods
 * again, so replaying one registers its inverse. Lookups by track number use the number as an
 * index, so tracks_ has to stay sorted and without gaps. Export freezes and the extraction mutex
 * guard the model from outside work.
 */
#include "model/CompositionObjectsContainer.h"

#include "model/AudioCapability.h"
#include "model/CompositionBaseObject.h"
#include "model/CompositionChapterMark.h"
#include "model/CompositionDocumentServices.h"
#include "model/CompositionModelNotifications.h"
#include "model/CompositionUndoManager.h"
#include "model/MediaTrackCapability.h"
#include "model/VistrelLanguage.h"
#include "model/VisualCapability.h"
#include "platform/foundation/DispatchTimer.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/StepCoalescedCall.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_set>
#include <utility>

namespace vtl {

namespace {

using Container = CompositionObjectsContainer;

// Gives -1 for an object without a track, so such objects sort ahead of those on track 0.
int32_t trackNumberOf(const CompositionBaseObject& object) {
    return object.containerTrack() ? object.containerTrack()->trackNumber() : -1;
}

// Decided by the visual capability alone, so an object that also carries audio still counts if it
// has one.
bool isRectangular(const CompositionBaseObject& object) {
    return object.asVisual() != nullptr;
}

// An object without a track counts as visible; a disabled track is the one thing that hides it
// here.
bool isVisible(const CompositionBaseObject& object) {
    return !(object.containerTrack() && object.containerTrack()->isDisabled());
}

// Stable, so objects on the same track keep the order they had in the list passed in. The combined
// lists rely on this to keep transitions ahead of the objects of their track.
void sortByTrackNumber(ObjectList& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return trackNumberOf(*a) < trackNumberOf(*b); });
}

} // namespace

// Built on the first call and then shared by the containers. "objects" is entered as a to-many key
// with insert and remove by index, so a change of one member can be announced and undone without
// replacing the whole list; the other keys are plain values with a getter and a setter.
const ModelKeyTable<CompositionObjectsContainer>& CompositionObjectsContainer::keyValueTable() {
    static const auto table =
        ModelKeyTable<Container>()
            .undoableToMany("objects", &Container::countOfObjects, &Container::objectInObjectsAtIndex,
                            &Container::insertObjectInObjectsAtIndex,
                            &Container::removeObjectFromObjectsAtIndex, &Container::objects,
                            &Container::setObjects)
            .undoable("backgroundColor1", &Container::backgroundColor1, &Container::setBackgroundColor1)
            .undoable("backgroundColor2", &Container::backgroundColor2, &Container::setBackgroundColor2)
            .undoable("backgroundKind", &Container::backgroundKind, &Container::setBackgroundKind)
            .undoable("backgroundReflects", &Container::backgroundReflects, &Container::setBackgroundReflects)
            .undoable("globalShadowColor", &Container::globalShadowColor, &Container::setGlobalShadowColor)
            .undoable("globalShadowAngle", &Container::globalShadowAngle, &Container::setGlobalShadowAngle)
            .undoable("globalShadowOpacity", &Container::globalShadowOpacity,
                      &Container::setGlobalShadowOpacity)
            .undoable("globalShadowDistance", &Container::globalShadowDistance,
                      &Container::setGlobalShadowDistance)
            .undoable("globalShadowRadius", &Container::globalShadowRadius,
                      &Container::setGlobalShadowRadius);
    return table;
}

Container::CompositionObjectsContainer() = default;

// The timer and the observers go first, so that none of their callbacks reaches a container that
// is half taken apart. Then the objects, which may outlive the container, lose their pointer to
// it.
Container::~CompositionObjectsContainer() {
    if (delayedUpdateTimer_) delayedUpdateTimer_->cancel();
    observers_.clear();
    for (const auto& object : objects_) {
        // An object that has since been given to another container keeps its links, masks
        // included.
        if (object->compositionObjectsContainer() != this) continue;
        object->setObjectsContainer(nullptr);
        VisualCapability* visual = object->asVisual();
        if (!visual) continue;
        // Mask links are cut from both ends, on the masked object and on the mask, whichever role
        // this object has.
        if (visual->hasMask()) visual->setMaskObject(nullptr);
        if (visual->isAMask()) visual->setMaskForObject(nullptr);
    }
    // A mutex still held by an interrupt is released before it is destroyed.
    resumeExtraction();
}

void Container::didConstruct() {
    CompositionUndoObject::didConstruct();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    std::weak_ptr<CompositionUndoObject> weak = weak_from_this();
    // The callbacks capture a bare this, which is why the destructor clears observers_ before
    // anything else is taken apart. The time notice is passed on during playback only, and one
    // without a "time" value is ignored.
    observers_.emplace_back(
        center, center.addObserver(manuallyChangedTimeNotification, this, [this](const Notification& note) {
            if (!document_ || !document_->isPlaying()) return;
            const double* time = note.value<double>("time");
            if (!time) return;
            for (const auto& object : objects_)
                object->setCurrentMovieTime(*time);
        }));
    // Batch moves set deferringTrackRecache_ and rebuild once themselves; without the flag each
    // object that changes track would cause a full rebuild.
    observers_.emplace_back(
        center, center.addObserver(objectTrackChangedNotification, this, [this](const Notification&) {
            if (!deferringTrackRecache_) recacheObjectsAndTransitionsDuringDrag(DuringDrag::No);
        }));
    // Folds the notices about single objects into one objectsChangedNotification per undo step. It
    // asks for the undo manager on each use, since the document may be set later or go away. It
    // has to exist before the observer below, whose callback calls request on it.
    objectChangesOfStep_ = std::make_unique<StepCoalescedCall>(
        [this]() -> const UndoManager* { return undoManager(); },
        [this] { NotificationCenter::defaultCenter().post(objectsChangedNotification, this); });
    objectChangeObserver_ = ScopedNotificationObserver(
        center, center.addObserver(objectChangedNotificationName, this,
                                   [this](const Notification&) { objectChangesOfStep_->request(); }));
}

// Null while there is no document, so callers test the result before using it.
CompositionUndoManager* Container::undoManager() const {
    return document_ ? document_->undoManager() : nullptr;
}

// An offscreen container, one with undo disabled and one without a document record nothing.
// registerUndoAction relies on this test before it dereferences the undo manager.
bool Container::registersUndo() const {
    return !isOffscreen_ && !undoDisabled() && undoManager() != nullptr;
}

// False without an undo manager. The rebuild asks this before it trims tracks.
bool Container::isReplayingUndoOrRedo() const {
    const CompositionUndoManager* manager = undoManager();
    return manager && (manager->isUndoing() || manager->isRedoing());
}

// The action should go through a public method that registers its own inverse; that is how an undo
// leaves a redo behind. If undo is off the action is dropped without a notice.
void Container::registerUndoAction(std::function<void()> action) {
    if (!registersUndo()) return;
    // The undo stack keeps the container alive for as long as a step refers to it.
    std::shared_ptr<CompositionUndoObject> self = weak_from_this().lock();
    // The actions passed in capture a bare this; the shared pointer captured beside them is what
    // keeps it valid when the step is replayed.
    undoManager()->registerUndo(this, [self, action = std::move(action)] { action(); });
}

void Container::askDocumentToUpdateViews() const {
    if (!document_) return;
    document_->updateSequencerView();
    document_->updatePreviewView();
}

// Covers the tracks held now and the container itself. A track made later takes over the flag in
// makeTrack.
void Container::setUndoDisabledForContainer(bool disabled) {
    for (const auto& track : tracks_)
        track->setUndoDisabled(disabled);
    setUndoDisabled(disabled);
}

// --- Canvas

void Container::setCanvasSize(Size size) {
    if (refusesChangeDuringExport("setCanvasSize")) return;
    const Size old = canvasSize_;
    // Registered with the old size before the change; replaying it calls setCanvasSize again,
    // which records the newer size for the redo.
    registerUndoAction([this, old] { setCanvasSize(old); });
    // Observed by the document, whose snippet previews depend on the canvas.
    setObservedValue("canvasSize", canvasSize_, size);
    recacheBackground();
}

// True if either side would grow, so it can hold together with wouldDecreaseCanvasSize: going from
// 1920 x 1080 to 1080 x 1920 both increases and decreases the canvas.
bool Container::wouldIncreaseCanvasSize(Size size) const {
    return size.width > canvasSize_.width || size.height > canvasSize_.height;
}

bool Container::wouldDecreaseCanvasSize(Size size) const {
    return !(size.width >= canvasSize_.width && size.height >= canvasSize_.height);
}

void Container::increaseCanvasSizeTo(Size size) {
    if (refusesChangeDuringExport("increaseCanvasSizeTo")) return;
    if (wouldIncreaseCanvasSize(size)) setCanvasSize(size);
}

// --- Objects

void Container::addObjectsFromArray(const ObjectList& objects) {
    if (refusesChangeDuringExport("addObjectsFromArray")) return;
    for (const auto& object : objects)
        addObject(object);
}

// Compares addresses, not unique IDs, and walks the whole list. Code that tests many objects
// builds a set instead, as insertObjectsInObjects does.
bool Container::containsObject(const CompositionBaseObject* object) const {
    return std::any_of(objects_.begin(), objects_.end(),
                       [&](const auto& member) { return member.get() == object; });
}

// With FreeTrack the object goes to the lowest track it fits on; with KeepTrack it stays on the
// track it already has. Returns whether the newly made track was taken, but also returns true,
// changing nothing, for an object the container already holds.
bool Container::addObjectAndAssignFreeTrackID(const std::shared_ptr<CompositionBaseObject>& object,
                                              TrackAssignment assignment) {
    if (refusesChangeDuringExport("addObjectAndAssignFreeTrackID")) return false;
    if (!object) return false;
    if (containsObject(object.get())) return true;
    bool tookNewTrack = false;
    if (assignment == TrackAssignment::FreeTrack) {
        // A spare track is appended before the search, so there is always a fallback at index
        // count. With three tracks, count is 3 and track 3 is made; if the object fits on track 1
        // it goes there and the result is false.
        const int32_t count = static_cast<int32_t>(tracks_.size());
        increaseNumberOfTracksTo(count + 1);
        TrackList sorted = tracks_;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& b) { return a->trackNumber() < b->trackNumber(); });
        std::shared_ptr<CompositionObjectsContainerTrack> chosen;
        for (const auto& track : sorted) {
            if (track->wouldFitObject(*object)) {
                chosen = track;
                break;
            }
        }
        // Covers both ways of ending on the spare track: nothing fitted, or the spare was the
        // first that did.
        if (!chosen || chosen == tracks_[static_cast<std::size_t>(count)]) {
            chosen = tracks_[static_cast<std::size_t>(count)];
            tookNewTrack = true;
        }
        // The old track lets go of the clip before the new one is assigned, so the object is not
        // listed on two tracks.
        if (object->containerTrack()) object->containerTrack()->removeClip(object.get());
        object->setContainerTrack(chosen);
    }
    insertObjectInObjectsAtIndex(object, objects_.size());
    recacheObjectsAndTransitionsDuringDrag(DuringDrag::No);
    return tookNewTrack;
}

// Puts the whole group on one track: the lowest on which each object fits, or else the track
// appended here. The entries are dereferenced and must not be null. Returns whether the new track
// was taken.
bool Container::addObjectsOnNextFreeTrack(const ObjectList& objects) {
    if (refusesChangeDuringExport("addObjectsOnNextFreeTrack")) return false;
    const int32_t count = static_cast<int32_t>(tracks_.size());
    increaseNumberOfTracksTo(count + 1);
    TrackList sorted = tracks_;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a->trackNumber() < b->trackNumber(); });
    std::shared_ptr<CompositionObjectsContainerTrack> chosen;
    for (const auto& track : sorted) {
        // Each object is tested against what the track holds now, not against the others of the
        // group, so the group itself must be free of overlaps. An empty group fits on the first
        // track.
        if (std::all_of(objects.begin(), objects.end(),
                        [&](const auto& o) { return track->wouldFitObject(*o); })) {
            chosen = track;
            break;
        }
    }
    const auto& newTrack = tracks_[static_cast<std::size_t>(count)];
    const bool tookNewTrack = !chosen || chosen == newTrack;
    if (!chosen) chosen = newTrack;
    // Each object's move to the track would rebuild the caches; the insert below does it once.
    const bool wasDeferring = std::exchange(deferringTrackRecache_, true);
    for (const auto& object : objects)
        object->setContainerTrack(chosen);
    deferringTrackRecache_ = wasDeferring;
    // insertObjectsInObjects returns early, without a rebuild, if the objects are all held
    // already. The unchanged size is how that case is noticed below.
    const std::size_t before = objects_.size();
    insertObjectsInObjects(objects);
    // Nothing new: the track made above is still trimmed away.
    if (objects_.size() == before) recacheObjectsAndTransitionsDuringDrag(DuringDrag::No);
    return tookNewTrack;
}

// Goes through the removal by index, so observers, undo and notices work the same for both. An
// object that is not held is ignored.
void Container::removeObject(const CompositionBaseObject* object) {
    if (refusesChangeDuringExport("removeObject")) return;
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        if (objects_[i].get() == object) {
            removeObjectFromObjectsAtIndex(i);
            return;
        }
    }
}

// Replaces the whole list and is also the setter that the "objects" key uses. Nulls and repeats
// are dropped and the first occurrence keeps its place: A, B, A becomes A, B.
void Container::setObjects(const ObjectList& objects) {
    if (refusesChangeDuringExport("setObjects")) return;
    // The list is a set: an object given again is left out.
    ObjectList distinct;
    distinct.reserve(objects.size());
    std::unordered_set<const CompositionBaseObject*> seen;
    for (const auto& object : objects)
        if (object && seen.insert(object.get()).second) distinct.push_back(object);
    // anchorIndex_ is derived from the list, so it is dropped before the new list is announced to
    // observers.
    anchorIndex_.reset();
    setObservedValue("objects", objects_, std::move(distinct));
    recacheObjectsAndTransitionsDuringDrag(DuringDrag::No);
    // Asks for one more rebuild and a view update a moment later, when a run of such calls has
    // settled.
    updateAfterUndo();
    recomputeAllTrackHeights();
}

// An index past the end is logged and gives null instead of stopping the program.
std::shared_ptr<CompositionBaseObject> Container::objectInObjectsAtIndex(std::size_t index) const {
    if (index >= objects_.size()) {
        logMessage("objectInObjectsAtIndex: index out of range");
        return nullptr;
    }
    return objects_[index];
}

// The index may equal the size, which appends. A null object or one already held is ignored, which
// keeps objects_ free of nulls and repeats; much of the code here dereferences its members without
// a test.
void Container::insertObjectInObjectsAtIndex(const std::shared_ptr<CompositionBaseObject>& object,
                                             std::size_t index) {
    if (refusesChangeDuringExport("insertObjectInObjectsAtIndex")) return;
    if (!object || containsObject(object.get())) return;
    if (index > objects_.size()) {
        logMessage("insertObjectInObjectsAtIndex: index out of range");
        return;
    }
    // willChange and didChange must enclose the insertion with the same kind, index and key. The
    // undo of a single insertion comes from this pair through the key table, so none is registered
    // by hand.
    willChange(KeyValueChangeKind::insertion, {index}, "objects");
    objects_.insert(objects_.begin() + static_cast<std::ptrdiff_t>(index), object);
    // Dropped before didChange, so an observer that reacts there cannot meet an index of the old
    // list.
    anchorIndex_.reset();
    didChange(KeyValueChangeKind::insertion, {index}, "objects");
    recacheObjectsAndTransitionsDuringDrag(DuringDrag::No);
    // Posted after the rebuild, so listeners that read the cached lists already find the new
    // object in them.
    NotificationCenter::defaultCenter().post(objectsAddedOrRemovedNotification, this,
                                             {{objectsAddedKey, object}});
    askDocumentToUpdateViews();
}

// Appends a group with one change notice, one rebuild and one notification, where repeated single
// inserts would cause one of each per object. Nulls, objects already held and repeats within the
// group are left out; if nothing remains, nothing is posted.
void Container::insertObjectsInObjects(const ObjectList& objects) {
    if (refusesChangeDuringExport("insertObjectsInObjects")) return;
    std::unordered_set<const CompositionBaseObject*> held;
    held.reserve(objects_.size() + objects.size());
    for (const auto& object : objects_)
        held.insert(object.get());
    ObjectList added;
    added.reserve(objects.size());
    for (const auto& object : objects)
        if (object && held.insert(object.get()).second) added.push_back(object);
    if (added.empty()) return;
    // The positions the objects will have after the append: with 5 objects held and 3 added they
    // are 5, 6 and 7.
    std::vector<std::size_t> indexes(added.size());
    for (std::size_t i = 0; i < added.size(); ++i)
        indexes[i] = objects_.size() + i;
    // The change registers no undo of its own (that would take out a single index); the action
    // below takes them all out, one removal each, so a redo puts them back in order.
    const bool undoWasDisabled = undoDisabled();
    setUndoDisabled(true);
    willChange(KeyValueChangeKind::insertion, indexes, "objects");
    objects_.insert(objects_.end(), added.begin(), added.end());
    anchorIndex_.reset();
    didChange(KeyValueChangeKind::insertion, indexes, "objects");
    // Put back before registerUndoAction, which records nothing while undo is disabled. The former
    // value is restored, not simply false, in case the caller had undo off.
    setUndoDisabled(undoWasDisabled);
    registerUndoAction([this, added] {
        for (auto it = added.rbegin(); it != added.rend(); ++it)
            removeObject(it->get());
    });
    recacheObjectsAndTransitionsDuringDrag(DuringDrag::No);
    NotificationCenter::defaultCenter().post(objectsAddedOrRemovedNotification, this,
                                             {{objectsAddedListKey, added}});
    askDocumentToUpdateViews();
}

// Removes one object. A container on screen also prepares the object for deletion, rebuilds,
// updates the views and posts a notice; an offscreen one just changes the list.
void Container::removeObjectFromObjectsAtIndex(std::size_t index) {
    if (refusesChangeDuringExport("removeObjectFromObjectsAtIndex")) return;
    if (index >= objects_.size()) {
        logMessage("[CompositionObjectsContainer removeObjectFromObjectsAtIndex:], index >= count!");
        return;
    }
    // A copy of the pointer, not a reference into the list: the object must survive the erase to
    // be passed on in the notification.
    const std::shared_ptr<CompositionBaseObject> object = objects_[index];
    // Called while the object is still in the list and on its track, so it can reach both during
    // its clean-up.
    if (!isOffscreen_) object->prepareForDeletion();
    willChange(KeyValueChangeKind::removal, {index}, "objects");
    objects_.erase(objects_.begin() + static_cast<std::ptrdiff_t>(index));
    anchorIndex_.reset();
    didChange(KeyValueChangeKind::removal, {index}, "objects");
    // Without the rebuild, the cached lists of an offscreen container keep their former content
    // until the next one.
    if (isOffscreen_) return;
    recacheObjectsAndTransitionsDuringDrag(DuringDrag::No);
    askDocumentToUpdateViews();
    NotificationCenter::defaultCenter().post(objectsAddedOrRemovedNotification, this,
                                             {{objectsRemovedKey, object}});
}

// Searches from the back, so if two objects share an ID the one later in the list is found. Null
// if there is none.
std::shared_ptr<CompositionBaseObject> Container::objectWithID(const std::string& uniqueID) const {
    for (auto it = objects_.rbegin(); it != objects_.rend(); ++it) {
        if ((*it)->uniqueID() == uniqueID) return *it;
    }
    return nullptr;
}

// Sorts objects_ into six lists: objects, transitions and both together, each once for enabled
// tracks and once regardless of them. An object that is neither a transition nor visual is in none
// of them. Call it after any change to objects, tracks or the disabled state. With DuringDrag::No
// it may also remove empty tracks, so tracks_ can be shorter afterwards.
void Container::recacheObjectsAndTransitionsDuringDrag(DuringDrag duringDrag) {
    cachedOnlyObjects_.clear();
    cachedOnlyTransitions_.clear();
    cachedTransitionsAndObjects_.clear();
    cachedOnlyObjectsIgnoringVisibility_.clear();
    cachedOnlyTransitionsIgnoringVisibility_.clear();
    cachedTransitionsAndObjectsIgnoringVisibility_.clear();
    ObjectList visibleObjects, allObjectsWithAudio;
    for (const auto& object : objects_) {
        const bool visible = isVisible(*object);
        if (object->isTransition()) {
            cachedOnlyTransitionsIgnoringVisibility_.push_back(object);
            if (visible) cachedOnlyTransitions_.push_back(object);
        } else if (isRectangular(*object)) {
            cachedOnlyObjectsIgnoringVisibility_.push_back(object);
            if (visible) {
                visibleObjects.push_back(object);
                // A visible audio object with a visual side is left out of cachedOnlyObjects_ but
                // still gets into cachedTransitionsAndObjects_ through visibleObjects.
                if (!object->isAudioObject()) cachedOnlyObjects_.push_back(object);
            }
        }
    }
    // Transitions go in first; the stable sort below then keeps them ahead of the objects on the
    // same track.
    cachedTransitionsAndObjects_ = cachedOnlyTransitions_;
    cachedTransitionsAndObjects_.insert(cachedTransitionsAndObjects_.end(), visibleObjects.begin(),
                                        visibleObjects.end());
    cachedTransitionsAndObjectsIgnoringVisibility_ = cachedOnlyTransitionsIgnoringVisibility_;
    cachedTransitionsAndObjectsIgnoringVisibility_.insert(
        cachedTransitionsAndObjectsIgnoringVisibility_.end(), cachedOnlyObjectsIgnoringVisibility_.begin(),
        cachedOnlyObjectsIgnoringVisibility_.end());
    for (ObjectList* list : {&cachedOnlyObjects_, &cachedOnlyTransitions_, &cachedTransitionsAndObjects_,
                             &cachedOnlyObjectsIgnoringVisibility_, &cachedOnlyTransitionsIgnoringVisibility_,
                             &cachedTransitionsAndObjectsIgnoringVisibility_})
        sortByTrackNumber(*list);
    // Holds the number of tracks, one more than the highest track number.
    maxTrackID_ = static_cast<int32_t>(tracks_.size());
    // Trimming is part of the user's operation and is undone with it. While an undo or redo replays
    // a step, the lists pass through states in between (tracks back before their clips), and a trim
    // then would drop a track that a later action of the same step fills again.
    if (duringDrag == DuringDrag::No && !isReplayingUndoOrRedo()) {
        // The list was just sorted by track number, so its last member is on the highest track in
        // use. With no such objects the value is 0, which leaves up to three tracks standing.
        const int32_t top = cachedOnlyObjectsIgnoringVisibility_.empty()
                                ? 0
                                : trackNumberOf(*cachedOnlyObjectsIgnoringVisibility_.back());
        // Drops empty tracks from the top until at most two remain above the highest one in use.
        // With top 2 and seven tracks, tracks 6 and 5 go (7 > 5, 6 > 5) and five stay. A track
        // that still holds something, such as an audio clip without a visual side, ends the loop.
        while (maxTrackID_ > top + 3 && !tracks_.empty() && tracks_.back()->isEmptyTrack()) {
            const TrackList previous = tracks_;
            registerUndoAction([this, previous] { setTracks(previous); });
            // Posted before the track leaves the list, so listeners can still look it up.
            NotificationCenter::defaultCenter().post(trackWillBeDeletedNotification, tracks_.back().get());
            tracks_.pop_back();
            maxTrackID_ = static_cast<int32_t>(tracks_.size());
        }
    }
    recomputeAllTrackHeights();
    postNumberOfTracksChanged();
}

// Starts from 0, so it is negative if an object begins before zero and 0 otherwise: starts of 2
// and 5 give 0, starts of -1.5 and 3 give -1.5. Transitions do not count.
double Container::minimumTime() const {
    double minimum = 0;
    for (const auto& object : objects_) {
        if (!object->isTransition()) minimum = std::min(minimum, object->snapStartTime());
    }
    return minimum;
}

// The latest end of an object that is not a transition, and 0 for an empty composition.
double Container::maximumTime() const {
    double maximum = 0;
    for (const auto& object : objects_) {
        if (!object->isTransition()) maximum = std::max(maximum, object->snapEndTime());
    }
    return maximum;
}

// Like maximumTime, but limited to objects that draw in the preview, so sound that runs on after
// the last picture does not lengthen it.
double Container::maximumVisibleTime() const {
    double maximum = 0;
    for (const auto& object : objects_) {
        const VisualCapability* visual = object->asVisual();
        if (!object->isTransition() && visual && visual->drawsInPreviewView())
            maximum = std::max(maximum, object->snapEndTime());
    }
    return maximum;
}

// How far left the object can go on its track: the end of the nearest earlier clip that is not
// moving with it, or 0 if there is none. With clips ending at 4 and 6 before the object, the limit
// is 6; if the second clip moves along, it is 4.
double Container::earliestTimeOnSameTrackForObject(const CompositionBaseObject& object,
                                                   const ObjectList& movingAlong) const {
    const auto& track = object.containerTrack();
    if (!track || !track->containsClip(&object)) {
        assertionFailure(__FILE__, __LINE__, "object not in its own track");
        return 0;
    }
    const auto movesAlong = [&movingAlong](const CompositionBaseObject* clip) {
        return std::any_of(movingAlong.begin(), movingAlong.end(),
                           [clip](const auto& member) { return member.get() == clip; });
    };
    const auto sorted = track->chronologicallySortedClips();
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (sorted[i].get() != &object) continue;
        for (std::size_t j = i; j > 0; --j)
            if (!movesAlong(sorted[j - 1].get())) return sorted[j - 1]->snapEndTime();
        return 0;
    }
    return 0;
}

// Shifts what begins at or after the given time by delta. A dependent object follows the start of
// its owner, so the two are not torn apart when the time falls between their starts.
void Container::moveAllObjectsBeginningAfter(const TimeMoveKey& key, double time, double delta) {
    if (refusesChangeDuringExport("moveAllObjectsBeginningAfter")) return;
    // Decided before anything moves, from where each owner lies now.
    const auto movesFrom = [time](const CompositionBaseObject& object) {
        // The margin of 0.01 takes in starts that rounding has put just before the time: for time
        // 5, a start of 4.995 still moves.
        return object.snapStartTime() >= time - 0.01;
    };
    ObjectList moving;
    for (const auto& object : objects_) {
        const std::shared_ptr<CompositionBaseObject> owner = object->owningTrack();
        // The owner decides only if it is in this container; otherwise the object goes by its own
        // start.
        if (movesFrom(owner && containsObject(owner.get()) ? *owner : *object)) moving.push_back(object);
    }
    for (const auto& object : moving)
        object->moveSnapStartTimeByTimeValue(key, delta);
}

// Moves an object up if it touches or overlaps the next clip on its track. With no track, no later
// clip or a gap above 0 it stays where it is.
void Container::shiftObjectToOtherTrackIfNecessary(const std::shared_ptr<CompositionBaseObject>& object) {
    const auto track = object ? object->containerTrack() : nullptr;
    if (!track || !track->nextObject(*object) || track->timeToNextObject(*object) > 0) return;
    for (int32_t number = track->trackNumber() + 1;; ++number) {
        // Higher tracks are made on demand, so the search goes on past the present top track
        // instead of failing there.
        auto candidate = trackByNumber(number, TrackCreation::IfMissing);
        if (!candidate) return;
        if (candidate->wouldFitObject(*object)) {
            object->setContainerTrack(candidate);
            return;
        }
    }
}

void Container::reinitializeAfterPathChanged() {
    for (const auto& object : objects_) {
        if (MediaTrackCapability* media = object->asMediaTrack()) media->reinitializeAfterPathChanged();
    }
}

void Container::loadTrackResources() {
    for (const auto& object : objects_)
        object->loadResources();
}

void Container::tearDownObjects() {
    // Each object leaving its track would rebuild the caches; they are rebuilt once at the end.
    const bool wasDeferring = std::exchange(deferringTrackRecache_, true);
    for (const auto& object : objects_)
        object->tearDown();
    deferringTrackRecache_ = wasDeferring;
    // If a caller further out is deferring too, the rebuild is left to it.
    if (!wasDeferring) recacheObjectsAndTransitionsDuringDrag(DuringDrag::No);
}

// --- Tracks

std::shared_ptr<CompositionObjectsContainerTrack> Container::objectInTracksAtIndex(std::size_t index) const {
    return index < tracks_.size() ? tracks_[index] : nullptr;
}

// Uses the number as an index into tracks_, which holds while tracks are numbered 0, 1, 2 and so
// on in list order. With three tracks, asking for number 5 gives null under Never; under IfMissing
// it makes tracks 3, 4 and 5, with an undo for them.
std::shared_ptr<CompositionObjectsContainerTrack> Container::trackByNumber(int32_t number,
                                                                           TrackCreation creation) {
    if (number < 0) return nullptr;
    if (static_cast<std::size_t>(number) >= tracks_.size()) {
        if (creation == TrackCreation::Never) return nullptr;
        increaseNumberOfTracksTo(number + 1);
    }
    return tracks_[static_cast<std::size_t>(number)];
}

// The new track takes over the undo flag of the container but is not yet in tracks_; the caller
// adds it.
std::shared_ptr<CompositionObjectsContainerTrack> Container::makeTrack(int32_t number) {
    auto track = makeModelObject<CompositionObjectsContainerTrack>(this, number);
    track->setUndoDisabled(undoDisabled());
    return track;
}

// Grows the list and never shrinks it. If there are enough tracks already, the heights are still
// summed again and the notice is still posted.
void Container::increaseNumberOfTracksTo(int32_t count) {
    if (static_cast<int32_t>(tracks_.size()) < count) {
        const TrackList previous = tracks_;
        // The snapshot holds pointers to the same tracks, so restoring it brings back which tracks
        // there are and their order, not the values inside them.
        registerUndoAction([this, previous] { setTracks(previous); });
        for (int32_t number = static_cast<int32_t>(tracks_.size()); number < count; ++number) {
            auto track = makeTrack(number);
            if (!tracks_.empty())
                track->setAccumulatedHeightBelow(tracks_.back()->accumulatedHeightBelow() +
                                                 track->heightInSequencer());
            tracks_.push_back(std::move(track));
        }
    }
    recomputeAllTrackHeights();
    postNumberOfTracksChanged();
}

// Both the setter and the undo action of the track operations: it records the list it replaces,
// which gives the redo.
void Container::setTracks(const TrackList& tracks) {
    if (refusesChangeDuringExport("setTracks")) return;
    const TrackList previous = tracks_;
    registerUndoAction([this, previous] { setTracks(previous); });
    tracks_ = tracks;
    recacheObjectsAndTransitionsDuringDrag(DuringDrag::No);
}

// Registers no undo of its own; callers take a snapshot of the list first. It is what makes list
// positions match track numbers again after a renumbering.
void Container::sortTracks() {
    std::stable_sort(tracks_.begin(), tracks_.end(),
                     [](const auto& a, const auto& b) { return a->trackNumber() < b->trackNumber(); });
    recomputeAllTrackHeights();
}

// The sum includes the track's own height: heights of 20, 30 and 10 give 20, 50 and 60. It follows
// list order, so tracks_ must be sorted by number before this runs.
void Container::recomputeAllTrackHeights() {
    float sum = 0;
    for (const auto& track : tracks_) {
        sum += track->heightInSequencer();
        track->setAccumulatedHeightBelow(sum);
    }
}

void Container::postNumberOfTracksChanged() const {
    NotificationCenter::defaultCenter().post(numberOfTracksChangedNotification, this);
}

// One new empty track at the bottom: the shift appends it (numbered 0) and moves the others up.
void Container::insertEmptyTrackAtop() {
    if (refusesChangeDuringExport("insertEmptyTrackAtop")) return;
    const TrackList previous = tracks_;
    registerUndoAction([this, previous] { setTracks(previous); });
    // The range takes in each existing number: tracks 0, 1 and 2 become 1, 2 and 3, and the shift
    // by 1 then adds the new track 0.
    shiftTracks(0, static_cast<int32_t>(tracks_.size()), 1, DuringDrag::No);
}

// Moves one track to another position and numbers them all afresh. Equal or out-of-range numbers
// are ignored before any undo is registered, so they leave no empty step.
void Container::moveTrackID(int32_t from, int32_t to, DuringDrag duringDrag) {
    if (refusesChangeDuringExport("moveTrackID")) return;
    if (from == to || from < 0 || to < 0 || static_cast<std::size_t>(from) >= tracks_.size() ||
        static_cast<std::size_t>(to) >= tracks_.size())
        return;
    const TrackList previous = tracks_;
    registerUndoAction([this, previous] { setTracks(previous); });
    auto moved = tracks_[static_cast<std::size_t>(from)];
    // The target counts as the position after the track has been taken out: moving 0 to 2 in A, B,
    // C, D gives B, C, D and then B, C, A, D.
    tracks_.erase(tracks_.begin() + from);
    tracks_.insert(tracks_.begin() + to, moved);
    // Restores the rule that a track's number is its position, which trackByNumber depends on.
    for (std::size_t i = 0; i < tracks_.size(); ++i)
        tracks_[i]->setTrackNumber(static_cast<int32_t>(i));
    sortTracks();
    recacheObjectsAndTransitionsDuringDrag(duringDrag);
    askDocumentToUpdateViews();
}

// Changes the numbers from "from" to "to", both included, by delta. Outside a drag, a shift by -1
// also removes the track just below the range and a shift by 1 adds an empty one at its start, so
// the numbering stays without gaps. During a drag only the numbers change.
void Container::shiftTracks(int32_t from, int32_t to, int32_t delta, DuringDrag duringDrag) {
    if (refusesChangeDuringExport("shiftTracks")) return;
    const TrackList previous = tracks_;
    registerUndoAction([this, previous] { setTracks(previous); });
    // The track below must go before the shift, or two tracks would share its number. With from 3,
    // to 4 and delta -1, track 2 is removed and 3 and 4 become 2 and 3.
    if (delta == -1 && duringDrag == DuringDrag::No && from >= 1) {
        auto removed = trackByNumber(from - 1, TrackCreation::IfMissing);
        NotificationCenter::defaultCenter().post(trackWillBeDeletedNotification, removed.get());
        std::erase(tracks_, removed);
    }
    for (const auto& track : tracks_) {
        if (track->trackNumber() >= from && track->trackNumber() <= to) track->shiftTrackNumberBy(delta);
    }
    if (delta == 1 && duringDrag == DuringDrag::No) {
        // Made after the loop, so the new track is not shifted itself. It is appended at the end,
        // and sortTracks below moves it to its place.
        auto track = makeTrack(from);
        track->setAccumulatedHeightBelow(0);
        tracks_.push_back(std::move(track));
    }
    sortTracks();
    recacheObjectsAndTransitionsDuringDrag(duringDrag);
}

// Turns the dependents of an object into independent objects of the container. They are added with
// KeepTrack, so they stay on the tracks they are on.
void Container::separateDependentTracksOfTrack(const std::shared_ptr<CompositionBaseObject>& owner) {
    if (!owner) return;
    // A copy, because removeSubtrack takes entries out of the owner's list while the loop runs.
    const ObjectList dependents = owner->dependentTracks();
    // Encloses the whole separation, so observers of "objects" get a final notice once the owner
    // links are cut as well.
    willChangeValueForKey("objects");
    for (const auto& dependent : dependents)
        addObjectAndAssignFreeTrackID(dependent, TrackAssignment::KeepTrack);
    for (const auto& dependent : dependents) {
        owner->removeSubtrack(dependent.get());
        dependent->setOwningTrack(nullptr);
    }
    recacheObjectsAndTransitionsDuringDrag(DuringDrag::No);
    didChangeValueForKey("objects");
}

// A number outside the list counts as not disabled; trackIsLocked answers in the same way.
bool Container::trackIsDisabled(int32_t number) const {
    return number >= 0 && static_cast<std::size_t>(number) < tracks_.size() &&
           tracks_[static_cast<std::size_t>(number)]->isDisabled();
}

bool Container::trackIsLocked(int32_t number) const {
    return number >= 0 && static_cast<std::size_t>(number) < tracks_.size() &&
           tracks_[static_cast<std::size_t>(number)]->trackLocked();
}

void Container::setTrackDisabled(int32_t number, bool disabled) {
    if (refusesChangeDuringExport("setTrackDisabled")) return;
    if (number < 0 || static_cast<std::size_t>(number) >= tracks_.size()) return;
    // disabledTracks is computed from the flags of the tracks and has no stored value, so its
    // change has to be announced by hand.
    willChangeValueForKey("disabledTracks");
    tracks_[static_cast<std::size_t>(number)]->setDisabled(disabled);
    didChangeValueForKey("disabledTracks");
}

// Playback is stopped around the change and started again afterwards, so it does not run while the
// lists of visible objects are being refilled.
void Container::toggleTrackDisabled(int32_t number) {
    if (refusesChangeDuringExport("toggleTrackDisabled")) return;
    if (number < 0 || static_cast<std::size_t>(number) >= tracks_.size()) return;
    const bool wasPlaying = document_ && document_->isPlaying();
    if (wasPlaying) document_->stopPlay();
    willChangeValueForKey("disabledTracks");
    auto& track = tracks_[static_cast<std::size_t>(number)];
    track->setDisabled(!track->isDisabled());
    // Done before didChangeValueForKey, so observers of the key read lists that match the new
    // state.
    recacheObjectsAndTransitionsDuringDrag(DuringDrag::No);
    didChangeValueForKey("disabledTracks");
    if (wasPlaying) document_->startPlay();
}

// Unlike the disabled state, locking plays no part in the cached lists, so no rebuild follows.
void Container::toggleTrackLocked(int32_t number) {
    if (refusesChangeDuringExport("toggleTrackLocked")) return;
    if (number < 0 || static_cast<std::size_t>(number) >= tracks_.size()) return;
    auto& track = tracks_[static_cast<std::size_t>(number)];
    track->setTrackLocked(!track->trackLocked());
}

TrackList Container::disabledTracks() const {
    TrackList out;
    for (const auto& track : tracks_) {
        if (track->isDisabled()) out.push_back(track);
    }
    return out;
}

// --- Languages

void Container::setLanguageScript(int32_t languageScript) {
    currentLanguageScript_ = languageScript;
    NotificationCenter::defaultCenter().post(currentLanguageScriptChangedNotification, this);
}

// An object plays if no single language is chosen, if it cannot be given a language, or if it is
// meant for all languages. Otherwise its code must match: with script 3 chosen, an object with
// code 4 is left out.
bool Container::shouldPlay(const CompositionBaseObject& object) const {
    if (currentLanguageScript_ == VistrelLanguage::allLanguages || !object.allowsSettingVistrelLanguage())
        return true;
    const int32_t code = object.languageScriptCode();
    return code == VistrelLanguage::allLanguages || code == currentLanguageScript_;
}

// Each language once, compared with isEqualTo, in the order first met. Reads a cached list, so it
// reflects the last rebuild; objects on disabled tracks count too.
std::vector<std::shared_ptr<VistrelLanguage>> Container::usedLanguages() const {
    std::vector<std::shared_ptr<VistrelLanguage>> used;
    auto addLanguage = [&](const std::shared_ptr<VistrelLanguage>& language) {
        if (!language) return;
        if (std::none_of(used.begin(), used.end(), [&](const auto& l) { return l->isEqualTo(*language); }))
            used.push_back(language);
    };
    for (const auto& object : cachedOnlyObjectsIgnoringVisibility_) {
        for (const auto& language : object->contentLanguages())
            addLanguage(language);
    }
    return used;
}

// "All languages" is not a version to export by itself. Next to others it is dropped, since
// shouldPlay lets its objects play in each of them: all, 3 and 4 gives 3 and 4. Standing alone it
// is replaced by the language of script 0. An empty list stays empty.
std::vector<std::shared_ptr<VistrelLanguage>> Container::languagesToExport() const {
    auto languages = usedLanguages();
    auto all = std::find_if(languages.begin(), languages.end(), [](const auto& l) {
        return l->languageScript() == VistrelLanguage::allLanguages;
    });
    if (languages.size() == 1 && all != languages.end()) {
        languages[0] = VistrelLanguage::languageWithLanguageScript(0);
    } else if (languages.size() >= 2 && all != languages.end()) {
        languages.erase(all);
    }
    return languages;
}

// Goes through objects_ directly, because the cached lists leave out audio objects without a
// visual side.
ObjectList Container::activeUncachedAudioTracks() const {
    ObjectList out;
    for (const auto& object : objects_) {
        if (object->isAudioObject() && isVisible(*object)) out.push_back(object);
    }
    return out;
}

// Objects meant for all languages are included for whichever script is asked for.
ObjectList Container::activeUncachedAudioTracksWithLanguageScript(int32_t languageScript) const {
    ObjectList out;
    for (const auto& object : activeUncachedAudioTracks()) {
        const int32_t code = object->languageScriptCode();
        if (code == languageScript || code == VistrelLanguage::allLanguages) out.push_back(object);
    }
    return out;
}

// Hands the scale to each object with audio and keeps it, then asks for the sequencer redraw last,
// so it shows the new scale.
void Container::setAudioExtentScale(float scale) {
    for (const auto& object : objects_) {
        if (AudioCapability* audio = object->asAudio()) audio->setAudioScale(scale);
    }
    audioExtentScale_ = scale;
    if (document_) document_->updateSequencerView();
}

// --- Chapter marks

void Container::addChapterMark(const std::shared_ptr<CompositionChapterMark>& mark) {
    if (refusesChangeDuringExport("addChapterMark")) return;
    // Compares pointers, so two different marks at the same time can both be held.
    if (!mark || std::find(chapterMarks_.begin(), chapterMarks_.end(), mark) != chapterMarks_.end()) return;
    chapterMarks_.push_back(mark);
    // Adding and removing are each other's undo action, so a replay of one registers the other for
    // the redo.
    registerUndoAction([this, mark] { removeChapterMark(mark); });
    // The sender is the document, not the container as with the object and track notices here; an
    // observer has to be registered for it accordingly.
    NotificationCenter::defaultCenter().post(chapterMarksChangedNotification, document_.get());
}

void Container::removeChapterMark(const std::shared_ptr<CompositionChapterMark>& mark) {
    if (refusesChangeDuringExport("removeChapterMark")) return;
    auto found = std::find(chapterMarks_.begin(), chapterMarks_.end(), mark);
    if (found == chapterMarks_.end()) return;
    chapterMarks_.erase(found);
    // A mark brought back by undo is appended at the end, so the order of chapterMarks_ says
    // nothing about time.
    registerUndoAction([this, mark] { addChapterMark(mark); });
    NotificationCenter::defaultCenter().post(chapterMarksChangedNotification, document_.get());
}

// Returns a sorted copy and leaves the stored order alone; marks at the same time keep their
// stored order.
std::vector<std::shared_ptr<CompositionChapterMark>> Container::chronologicallySortedChapterMarks() const {
    auto sorted = chapterMarks_;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a->time() < b->time(); });
    return sorted;
}

// Null during an export, so callers have to test the result.
std::shared_ptr<CompositionChapterMark> Container::createChapterMarkAtTime(double time) {
    if (refusesChangeDuringExport("createChapterMarkAtTime")) return nullptr;
    auto mark = makeModelObject<CompositionChapterMark>(document_.get(), time);
    addChapterMark(mark);
    return mark;
}

// --- Playback, export

void Container::prepareForPlayBackAtTime(double time) {
    // Comes first: it may wait for the extraction mutex, and the objects are prepared once it is
    // held. donePlayBackAtTime gives it back.
    interruptExtraction();
    for (const auto& object : objects_)
        object->prepareForPlayBackAtTime(time);
}

void Container::donePlayBackAtTime(double time) {
    resumeExtraction();
    for (const auto& object : objects_)
        object->donePlayBackAtTime(time);
}

void Container::setIsInExport(bool inExport) {
    for (const auto& object : objects_) {
        if (MediaTrackCapability* media = object->asMediaTrack()) media->setIsExporting(inExport);
    }
    inExport_ = inExport;
    // Undo and redo would replay methods that refuse changes during an export, so the undo manager
    // is told to hold them off for that time.
    if (CompositionUndoManager* manager = undoManager()) manager->setRefusesUndoAndRedo(inExport);
}

// Freezes are counted, so exports may overlap: the first one switches the export state on, further
// ones just add to the count, and the last endExportFreeze switches it off.
void Container::beginExportFreeze() {
    if (exportFreezes_.fetch_add(1) == 0) setIsInExport(true);
}

// Uses the count from before the subtraction: 2 leaves the freeze on, 1 ends it. For a call
// without a matching begin the count is set back to 0; left at -1, the next beginExportFreeze
// would not see 0 and would freeze nothing.
void Container::endExportFreeze() {
    const int before = exportFreezes_.fetch_sub(1);
    VTL_ASSERT(before > 0, "endExportFreeze without beginExportFreeze");
    if (before == 1)
        setIsInExport(false);
    else if (before <= 0)
        exportFreezes_ = 0;
}

// Tests the state first, so the message text is not put together for each change outside an
// export.
bool Container::refusesObjectChange(const std::string& key) const {
    if (!inExport_.load()) return false;
    return refusesChangeDuringExport(("a change of an object's " + key).c_str());
}

// Returns true if the caller must give up. Call it at the top of a changing method, before an undo
// is registered or observers are told, so a refused change leaves no trace.
bool Container::refusesChangeDuringExport(const char* operation) const {
    if (!inExport_.load()) return false;
    assertionFailure(__FILE__, __LINE__,
                     std::string(operation) + ": the composition cannot change while it is being exported");
    return true;
}

// The lock is taken here and released in resumeExtraction. The flag pairs the two, so a second
// interrupt does not lock again and a resume without an interrupt does not unlock.
void Container::interruptExtraction() {
    if (extractionInterrupted_.load()) return;
    // Set before waiting for the mutex, so code that watches the flag can see the request while it
    // still holds the lock.
    extractionInterrupted_.store(true);
    extractionPlayMutex_.lock();
}

void Container::resumeExtraction() {
    if (!extractionInterrupted_.load()) return;
    // Cleared before the unlock, so whoever gets the mutex next no longer finds the interrupt set.
    extractionInterrupted_.store(false);
    extractionPlayMutex_.unlock();
}

// --- Editing

ObjectList Container::splitObjects(const TimeMoveKey& key, const ObjectList& objects, double time) {
    // Works in two passes: the first cuts each object and notes which copy belongs to it, the
    // second links the copies of dependents to the copies of their owners. The result lists first
    // and second half in turn; objects that cannot be cut are logged and left out.
    ObjectList result;
    std::map<std::string, std::string> copyIDs;
    for (const auto& object : objects) {
        if (!object || object->isTransition()) continue;
        if (!object->canBeSplitAtGlobalTime(time)) {
            logMessage("the object cannot be split at this time");
            continue;
        }
        MediaTrackCapability* media = object->asMediaTrack();
        // The media must accept the cut both as an end, for the first half, and as a start, for
        // the second. The time is counted from the start of the object: a cut at 12 in an object
        // starting at 10 is tested at 2.
        if (media && (!media->canSetMovieEndTimeTo(time - object->startTime()) ||
                      !media->canSetMovieStartTimeTo(time - object->startTime()))) {
            logMessage("the media of the object cannot be cut at this time");
            continue;
        }
        VisualCapability* visual = object->asVisual();
        // Detached before the object is copied, so the copy is made without it. The transition out
        // belongs to the old end, which the second half takes over.
        const VisualCapability::TransitionHandOver handOver =
            visual ? visual->detachOutgoingTransitionForSplit() : nullptr;
        const double oldStart = object->startTime();
        std::shared_ptr<CompositionBaseObject> second = object->copy();
        addObjectAndAssignFreeTrackID(second, TrackAssignment::KeepTrack);
        const StretchMode objectMode = object->stretchMode();
        const StretchMode copyMode = second->stretchMode();
        // Both halves are switched to Keep while their ends move, and get their own modes back
        // once the cut is done.
        object->setStretchMode(StretchMode::Keep);
        second->setStretchMode(StretchMode::Keep);
        if (MediaTrackCapability* secondMedia = second->asMediaTrack(); media && secondMedia) {
            // Media is cut in time counted from the object's start. The copy still has the old
            // start here, so both calls get the same value.
            media->setMovieEndTime(time - object->startTime());
            secondMedia->setMovieStartTime(time - second->startTime());
        } else {
            object->setEndTime(key, time);
            second->setStartTime(key, time);
            // The second half now starts later, so its keyframes are shifted by the opposite
            // amount: a start of 10 and a cut at 14 give -4.
            second->shiftAllStatesBy(oldStart - time);
        }
        object->setStretchMode(objectMode);
        second->setStretchMode(copyMode);
        // Handed over when the second half has its final range and stretch mode.
        if (handOver) handOver(second);
        copyIDs[object->uniqueID()] = second->uniqueID();
        result.push_back(object);
        result.push_back(second);
    }
    // A separate pass, because a dependent may come after its owner in the list and has no copy
    // until the first pass is over.
    for (const auto& object : objects) {
        if (!object || !object->hasDependentTracks()) continue;
        auto ownerCopyID = copyIDs.find(object->uniqueID());
        std::shared_ptr<CompositionBaseObject> ownerCopy =
            ownerCopyID == copyIDs.end() ? nullptr : objectWithID(ownerCopyID->second);
        for (const auto& dependent : object->dependentTracks()) {
            // A dependent that was not cut has no copy and stays with the first half.
            auto dependentCopyID = copyIDs.find(dependent->uniqueID());
            if (dependentCopyID == copyIDs.end()) continue;
            std::shared_ptr<CompositionBaseObject> dependentCopy = objectWithID(dependentCopyID->second);
            // Also reached if the dependent was cut but its owner was not: there is then no second
            // owner to attach the copy to.
            if (!dependentCopy || !ownerCopy) {
                logMessage("copy not found");
                continue;
            }
            ownerCopy->addDependentTrack(dependentCopy);
        }
    }
    recacheObjectsAndTransitionsDuringDrag(DuringDrag::No);
    return result;
}

// Aligns or spreads objects by their enclosing rectangles at the given time. A single object is
// aligned with the canvas, several with the rectangle around them all.
void Container::arrangeObjects(const ObjectList& objects, double time, ArrangeCriterion criterion) {
    const bool distributes = criterion == ArrangeCriterion::DistributeVertically ||
                             criterion == ArrangeCriterion::DistributeHorizontally;
    // Only objects with a frame on the canvas take part.
    struct Item {
        VisualCapability* object;
        Rect rect;
    };
    std::vector<Item> items;
    for (const auto& object : objects) {
        if (VisualCapability* visual = object ? object->asVisual() : nullptr)
            items.push_back({visual, visual->enclosingRectAtTime(time, RotationHandling::Respect)});
    }
    // Spreading needs at least two objects; with one, the step below would divide by zero.
    if (items.empty() || (distributes && items.size() == 1)) return;
    if (distributes) {
        const bool horizontal = criterion == ArrangeCriterion::DistributeHorizontally;
        // Sorted by centre, so objects keep their order across the canvas when spread. For
        // alignment the order does not matter, as each object gets the same value.
        std::stable_sort(items.begin(), items.end(), [horizontal](const Item& a, const Item& b) {
            return horizontal
                       ? a.rect.origin.x + a.rect.size.width / 2 < b.rect.origin.x + b.rect.size.width / 2
                       : a.rect.origin.y + a.rect.size.height / 2 < b.rect.origin.y + b.rect.size.height / 2;
        });
    }
    float minX, minY, maxX, maxY;
    if (items.size() == 1) {
        minX = 0;
        minY = 0;
        maxX = static_cast<float>(canvasSize_.width);
        maxY = static_cast<float>(canvasSize_.height);
    } else {
        minX = minY = std::numeric_limits<float>::max();
        maxX = maxY = std::numeric_limits<float>::lowest();
        for (const Item& item : items) {
            minX = std::min(minX, static_cast<float>(item.rect.origin.x));
            minY = std::min(minY, static_cast<float>(item.rect.origin.y));
            maxX = std::max(maxX, static_cast<float>(item.rect.origin.x + item.rect.size.width));
            maxY = std::max(maxY, static_cast<float>(item.rect.origin.y + item.rect.size.height));
        }
    }
    double step = 0;
    if (distributes) {
        const Rect& first = items.front().rect;
        const Rect& last = items.back().rect;
        // Spreading works on centres, so the range is narrowed by half the first object at one end
        // and half the last at the other.
        minX += static_cast<float>(first.size.width / 2);
        minY += static_cast<float>(first.size.height / 2);
        maxX -= static_cast<float>(last.size.width / 2);
        maxY -= static_cast<float>(last.size.height / 2);
        const double extent =
            criterion == ArrangeCriterion::DistributeHorizontally ? maxX - minX : maxY - minY;
        // Three boxes 20 wide at x 0, 30 and 100 span 0 to 120; the centres run from 10 to 110, so
        // the extent is 100 and the step 50.
        step = extent / static_cast<double>(items.size() - 1);
    }
    double value = 0;
    switch (criterion) {
    case ArrangeCriterion::LeftEdges:
        value = minX;
        break;
    case ArrangeCriterion::HorizontalCentres:
        value = (static_cast<double>(minX) + maxX) / 2;
        break;
    case ArrangeCriterion::RightEdges:
        value = maxX;
        break;
    // The y axis points up here, so the top edge is the largest y and the bottom edge the
    // smallest.
    case ArrangeCriterion::TopEdges:
        value = maxY;
        break;
    case ArrangeCriterion::VerticalCentres:
        value = (static_cast<double>(minY) + maxY) / 2;
        break;
    case ArrangeCriterion::BottomEdges:
        value = minY;
        break;
    case ArrangeCriterion::DistributeVertically:
        value = minY;
        break;
    case ArrangeCriterion::DistributeHorizontally:
        value = minX;
        break;
    }
    // For alignment the step is 0 and each object gets the same value. In the spreading example
    // the centres become 10, 60 and 110.
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i].object->alignWithValueAtTime(criterion, value + static_cast<double>(i) * step, time);
}

// --- Undo

void Container::updateAfterUndo() {
    // Cancelling the pending timer folds a run of calls into one update, after the last of them.
    if (delayedUpdateTimer_) delayedUpdateTimer_->cancel();
    std::weak_ptr<CompositionUndoObject> weak = weak_from_this();
    // Holds the container weakly, so a pending update neither keeps it alive nor runs once it is
    // gone.
    delayedUpdateTimer_ = DispatchTimer::scheduleOnce(0.001, [weak] {
        if (auto self = std::static_pointer_cast<Container>(weak.lock())) self->delayedUpdateAfterUndo();
    });
}

// Does nothing while undo is disabled for the container.
void Container::delayedUpdateAfterUndo() {
    delayedUpdateTimer_.reset();
    if (undoDisabled()) return;
    // Once no undo or redo is being replayed, this rebuild may trim the empty tracks that the
    // rebuilds during the replay had to leave.
    recacheObjectsAndTransitionsDuringDrag(DuringDrag::No);
    askDocumentToUpdateViews();
}

} // namespace vtl
