/*
 * Keeps a track's clips in join order in a vector of weak slots, with a map from clip address to
 * slot index, so membership tests and removals need no scan. The vector, the map and the count of
 * emptied slots must change together; appendClip, removeClip, compactSlotsIfSparse and the decoder
 * do that. Queries about time take a fresh list of the living clips, sort it by snap start and
 * look for the object in it. Number, disabled and locked changes pass through setObservedValue,
 * while undo questions are forwarded to the container.
 */
#include "model/CompositionObjectsContainerTrack.h"

#include "model/CompositionBaseObject.h"
#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cstdio>

namespace vtl {

namespace {

using Track = CompositionObjectsContainerTrack;

} // namespace

const ModelKeyTable<CompositionObjectsContainerTrack>& CompositionObjectsContainerTrack::keyValueTable() {
    // Built once, on the first call. The names match the keys the setters hand to
    // setObservedValue, so a renamed key has to change in both places.
    static const auto table = ModelKeyTable<Track>()
                                  .undoable("disabled", &Track::isDisabled, &Track::setDisabled)
                                  .undoable("trackNumber", &Track::trackNumber, &Track::setTrackNumber)
                                  .undoable("trackLocked", &Track::trackLocked, &Track::setTrackLocked);
    return table;
}

Track::CompositionObjectsContainerTrack(CompositionObjectsContainer* container, int32_t trackNumber)
    : trackNumber_(trackNumber) {
    setObjectsContainer(container);
}

CompositionObjectsContainer* Track::objectsContainer() const {
    // A tracked container that has gone leaves container_ dangling, so the weak reference is asked
    // before the raw pointer is handed out.
    if (containerTracked_ && containerRef_.expired()) return nullptr;
    return container_;
}

void Track::setObjectsContainer(CompositionObjectsContainer* container) {
    container_ = container;
    // weak_from_this gives an empty reference when no std::shared_ptr owns the container.
    // containerTracked_ then stays false and objectsContainer returns the raw pointer unchecked,
    // so such a container must outlive the track or be replaced here.
    containerRef_ = container ? container->weak_from_this() : std::weak_ptr<CompositionUndoObject>();
    containerTracked_ = !containerRef_.expired();
}

void Track::setTrackNumber(int32_t number) {
    if (number == trackNumber_) return;
    setObservedValue("trackNumber", trackNumber_, number);
}

void Track::setDisabled(bool disabled) {
    setObservedValue("disabled", disabled_, disabled);
    // clips() returns owning pointers, so a clip that leaves the track during its call does not
    // disturb the loop. The clips are told on each call, even when the flag keeps its value.
    for (const auto& clip : clips())
        clip->noteTrackEnabledChanged();
}

void Track::setTrackLocked(bool locked) {
    setObservedValue("trackLocked", trackLocked_, locked);
}

std::vector<std::shared_ptr<CompositionBaseObject>> Track::clips() const {
    std::vector<std::shared_ptr<CompositionBaseObject>> out;
    for (const auto& weak : clips_) {
        // Skips both slots emptied by removeClip and clips destroyed without leaving the track.
        if (auto clip = weak.lock()) out.push_back(std::move(clip));
    }
    return out;
}

std::size_t Track::countOfClips() const {
    // clips_.size() would count emptied slots too, so the living references are counted.
    return static_cast<std::size_t>(
        std::count_if(clips_.begin(), clips_.end(), [](const auto& weak) { return !weak.expired(); }));
}

bool Track::containsClip(const CompositionBaseObject* object) const {
    const auto slot = slots_.find(object);
    if (slot == slots_.end()) return false;
    // A clip gone without leaving the track may have left its address to a newer object.
    auto clip = clips_[slot->second].lock();
    return clip && clip.get() == object;
}

void Track::appendClip(const std::shared_ptr<CompositionBaseObject>& object) {
    // The index is taken before the push, when the size equals the position the clip is about to
    // get. Callers make sure the object is non-null and not yet in slots_.
    slots_[object.get()] = clips_.size();
    clips_.push_back(object);
}

void Track::addClip(const std::shared_ptr<CompositionBaseObject>& object) {
    if (!object || containsClip(object.get())) return;
    // The slot of a clip gone before at this address is emptied first.
    removeClip(object.get());
    appendClip(object);
}

void Track::removeClip(const CompositionBaseObject* object) {
    // The address serves as a key and is not dereferenced. An unknown address, null included,
    // changes nothing.
    const auto slot = slots_.find(object);
    if (slot == slots_.end()) return;
    clips_[slot->second].reset();
    slots_.erase(slot);
    ++emptySlots_;
    // Must come last: compaction rebuilds slots_ and clips_, which makes the iterator and the old
    // indices useless.
    compactSlotsIfSparse();
}

void Track::compactSlotsIfSparse() {
    // Compacts when more than half the slots are emptied: 2 of 4 stay (4 <= 4), 3 of 5 are dropped
    // (6 > 5).
    if (emptySlots_ * 2 <= clips_.size()) return;
    std::vector<std::weak_ptr<CompositionBaseObject>> kept;
    kept.reserve(clips_.size() - emptySlots_);
    slots_.clear();
    // Living clips keep their relative order but get new indices, so the map is refilled from
    // nothing. Clips that expired without removeClip are dropped here as well, along with their
    // stale addresses.
    for (const auto& weak : clips_)
        if (auto clip = weak.lock()) {
            slots_[clip.get()] = kept.size();
            kept.push_back(weak);
        }
    clips_ = std::move(kept);
    emptySlots_ = 0;
}

std::vector<std::shared_ptr<CompositionBaseObject>> Track::chronologicallySortedClips() const {
    auto sorted = clips();
    // The stable sort keeps clips with equal start times in join order, so neighbour queries give
    // the same answer each time.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a->snapStartTime() < b->snapStartTime(); });
    return sorted;
}

bool Track::wouldFitObject(const CompositionBaseObject& object) const {
    for (const auto& clip : clips()) {
        if (clip.get() != &object && clip->timeOverlapsObject(object)) return false;
    }
    return true;
}

std::ptrdiff_t Track::chronologicalIndex(const std::vector<std::shared_ptr<CompositionBaseObject>>& sorted,
                                         const CompositionBaseObject& object) const {
    // Compares addresses, so an equal copy of a clip is not found. Callers must handle -1.
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (sorted[i].get() == &object) return static_cast<std::ptrdiff_t>(i);
    }
    logMessage("it has happened!");
    return -1;
}

double Track::timeToPreviousObject(const CompositionBaseObject& object) const {
    const auto sorted = chronologicallySortedClips();
    const std::ptrdiff_t index = chronologicalIndex(sorted, object);
    // Covers both the first clip (0) and an object that is not here (-1). Otherwise, a previous
    // end at 4.0 and a start at 6.5 give 2.5.
    if (index <= 0) return -1.0;
    return object.snapStartTime() - sorted[static_cast<std::size_t>(index - 1)]->snapEndTime();
}

double Track::timeToNextObject(const CompositionBaseObject& object) const {
    const auto sorted = chronologicallySortedClips();
    const std::ptrdiff_t index = chronologicalIndex(sorted, object);
    if (index < 0 || static_cast<std::size_t>(index) + 1 >= sorted.size()) return -1.0;
    return sorted[static_cast<std::size_t>(index + 1)]->snapStartTime() - object.snapEndTime();
}

std::shared_ptr<CompositionBaseObject> Track::previousObject(const CompositionBaseObject& object) const {
    const auto sorted = chronologicallySortedClips();
    // For an unknown object the loop starts at -2 and ends at once, so null is returned without a
    // separate test.
    for (std::ptrdiff_t i = chronologicalIndex(sorted, object) - 1; i >= 0; --i) {
        if (!sorted[static_cast<std::size_t>(i)]->isTransition()) return sorted[static_cast<std::size_t>(i)];
    }
    return nullptr;
}

std::shared_ptr<CompositionBaseObject> Track::nextObject(const CompositionBaseObject& object) const {
    const auto sorted = chronologicallySortedClips();
    const std::ptrdiff_t index = chronologicalIndex(sorted, object);
    // Needed because -1 + 1 would start the search at the first clip and return it as a neighbour.
    if (index < 0) return nullptr;
    for (std::size_t i = static_cast<std::size_t>(index) + 1; i < sorted.size(); ++i) {
        if (!sorted[i]->isTransition()) return sorted[i];
    }
    return nullptr;
}

CompositionUndoManager* Track::undoManager() const {
    CompositionObjectsContainer* container = objectsContainer();
    return container ? container->undoManager() : nullptr;
}

void Track::updateAfterUndo() {
    if (CompositionObjectsContainer* container = objectsContainer()) container->updateAfterUndo();
}

bool Track::acceptsUndoRegistration() const {
    CompositionObjectsContainer* container = objectsContainer();
    // An offscreen container or one with undo disabled vetoes registration; without a container
    // the base class decides alone.
    if (container && (container->isOffscreen() || container->undoDisabled())) return false;
    return CompositionUndoObject::acceptsUndoRegistration();
}

std::string Track::description() const {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "<%s: %p>, trackID %d", className().c_str(),
                  static_cast<const void*>(this), trackNumber_);
    return buffer;
}

// The clips form a set; they are written ordered by identifier so equal tracks give equal archives.
void Track::encodeWithCoder(KeyedArchiver& coder) const {
    // These keys are the archive's own and differ from the key-value names, such as "trackID" for
    // trackNumber. initWithCoder reads the same strings, so both must change together.
    coder.encodeObject("compositionObjectsContainer", objectsContainer());
    auto sorted = clips();
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a->uniqueID() < b->uniqueID(); });
    coder.encodeArray("key_clips", sorted);
    coder.encodeInt32("trackID", trackNumber_);
    coder.encodeBool("key_disabled", disabled_);
    coder.encodeBool("key_trackLocked", trackLocked_);
}

void Track::initWithCoder(KeyedUnarchiver& coder) {
    // The reference is taken while the decoded pointer still owns the container. If nobody else
    // keeps it, the reference expires after this statement and objectsContainer answers null.
    setObjectsContainer(
        coder.decodeObjectOfClass<CompositionObjectsContainer>("compositionObjectsContainer").get());
    clips_.clear();
    slots_.clear();
    emptySlots_ = 0;
    // Uses appendClip without addClip's duplicate test, relying on the decoder to return distinct
    // objects. Clips are held weakly, so they survive only if something else owns them.
    for (const auto& clip : coder.decodeDistinctObjects<CompositionBaseObject>("key_clips"))
        if (clip) appendClip(clip);
    // Fields are assigned directly, so loading does not pass through setObservedValue.
    trackNumber_ = coder.decodeInt32ForKey("trackID");
    disabled_ = coder.decodeBoolForKey("key_disabled");
    trackLocked_ = coder.decodeBoolForKey("key_trackLocked");
    // The height is not archived; a decoded track starts again at the default.
    heightInSequencer_ = defaultHeightInSequencer;
}

} // namespace vtl
