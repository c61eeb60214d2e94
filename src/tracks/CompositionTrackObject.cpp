/*
 * Keeps a clip's trim window, keyframes, anchored neighbours and recorded pointer data in step.
 * Trim edits run through setMovieStartTime and setMovieEndTime, which also adjust keyframes and
 * neighbours, while moving the clip shifts its global times and leaves keyframes in media time.
 * Global times passed to the pointer and click switches become media times by subtracting
 * startTime(), and changing a click switch rebuilds the filtered click list that mouseEvents
 * reads. The metadata lists are swapped whole under a mutex, so readers work on snapshots.
 * Construction takes two steps: the constructor installs empty lists, then didConstruct registers
 * for playback and applies defaults.
 */
#include "tracks/CompositionTrackObject.h"

#include "audio/AudioPlayer.h"
#include "model/CompositionEventTriggeredState.h"
#include "model/CompositionObjectsContainer.h"
#include "objects/MouseVisualization.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/foundation/DispatchTimer.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"
#include "tracks/metadata/RecordedMouseData.h"

#include <cmath>
#include <cstdio>

namespace vtl {

namespace {

using Track = CompositionTrackObject;

// Guards the shared pointer returned by extractingTrack(). As a function-local static it is
// created on first use, even if several threads arrive at once.
Mutex& extractingMutex() {
    static Mutex mutex;
    return mutex;
}

// Hands out a reference to the one program-wide slot, so callers must hold extractingMutex() for
// as long as they use it.
std::shared_ptr<CompositionTrackObject>& extractingTrack() {
    static std::shared_ptr<CompositionTrackObject> track;
    return track;
}

} // namespace

// Built once and shared by reference; didConstruct copies the list into a new track, so later
// edits to a track's panes do not reach other tracks.
const std::vector<std::string>& Track::defaultPropertyNames() {
    static const std::vector<std::string> names = {"TranslationPropertiesView.nib",
                                                   "ObjectScaling.nib",
                                                   "ObjectFramePropertiesView.nib",
                                                   "ObjectFrameDrawingPropertiesView.nib",
                                                   "ObjectCornerRadiusPropertyView.nib",
                                                   "ObjectFrameShadowPropertiesView.nib",
                                                   "MaskProperties.nib",
                                                   "DependentObjectPropertiesView.nib"};
    return names;
}

// addObservers registers one observer per key listed here. A style value missing from the list
// would change without the track redrawing.
const std::vector<std::string>& Track::observedProperties() {
    static const std::vector<std::string> keys = {
        "duration",        "strength",  "size",           "filled",         "leftClickColor",
        "rightClickColor", "clickFont", "showButtonName", "showClickCount", "showMouseWheel"};
    return keys;
}

const ModelKeyTable<CompositionTrackObject>& Track::keyValueTable() {
    // The two window edges are paired with the restore methods instead of the public setters,
    // because the setters would also move neighbours and keyframes while undo is replaying its own
    // changes. The other keys have no such side effects on times and use their normal setters.
    static const auto table =
        ModelKeyTable<Track>()
            .undoable("movieStartTime", &Track::movieStartTime, &Track::restoreMovieStartTime)
            .undoable("movieEndTime", &Track::movieEndTime, &Track::restoreMovieEndTime)
            .undoable("audiblizesMouseClicks", &Track::audiblizesMouseClicks,
                      &Track::setAudiblizesMouseClicks)
            .undoable("beforeAnchoredObject", &Track::beforeAnchoredObject, &Track::setBeforeAnchoredObject)
            .undoable("afterAnchoredObject", &Track::afterAnchoredObject, &Track::setAfterAnchoredObject);
    return table;
}

void Track::registerClasses(ArchiveClassRegistry& registry) {
    registerVisualObjectClasses(registry);
    // Only its kinds are ever decoded.
    registry.registerClass("CompositionTrackObject", "CompositionRectangularObject", nullptr);
}

// Leaves initialSetup_ true, so didConstruct will apply the default panes and switches. The empty
// metadata must exist before that, since switching click display on reads the click list without a
// null check.
Track::CompositionTrackObject(CompositionObjectsContainer* container)
    : ModelKeyCoding(container) {
    setMetadata({});
}

// Clearing initialSetup_ makes didConstruct stop early, so the panes and switches that come with
// the given state are not overwritten by defaults.
Track::CompositionTrackObject(CompositionObjectsContainer* container,
                              std::shared_ptr<CompositionBaseState> baseState)
    : ModelKeyCoding(container, std::move(baseState))
    , initialSetup_(false) {
    setMetadata({});
}

Track::~CompositionTrackObject() {
    if (mouseClickScheduleTimer_) mouseClickScheduleTimer_->cancel();
    removeObservers();
    // removeObservers returns early when the track has no style, yet playback observers may still
    // be registered then. Their callbacks capture a raw this, so they have to be removed here too;
    // if removeObservers did run, the list is already empty.
    for (NotificationCenter::Token token : playTokens_)
        NotificationCenter::defaultCenter().removeObserver(token);
}

void Track::didConstruct() {
    CompositionRectangularObject::didConstruct();
    // Click sounds follow playback whether or not the track has a mouse style.
    registerForPlayNotifications();
    // Copies end here. Their style observers are added when setMouseVisualization gives them a
    // style.
    if (!initialSetup_) return;
    propertyNames_ = defaultPropertyNames();
    setVisualizesMouseCursor(true, 0.0);
    setVisualizesMouseEvents(true, 0.0);
    addObservers();
}

// Keyframes have to be of this class because the pointer and click switches are stored in it; the
// methods below cast to CompositionTrackState and skip a state of another kind.
std::shared_ptr<CompositionBaseState> Track::newStateOfStateClass() {
    return makeModelObject<CompositionTrackState>(this);
}

std::shared_ptr<CompositionBaseObject>
Track::makeEmptyCopy(std::shared_ptr<CompositionBaseState> baseState) const {
    VTL_ASSERT(false, "implement me: CompositionTrackObject is copied through its kinds");
    return CompositionRectangularObject::makeEmptyCopy(std::move(baseState));
}

// Writes the target's fields directly, so copying reports no change and does not load the click
// sound. The recorded style is shared by both tracks, not duplicated. A target that is not a track
// receives the base values only.
void Track::copyValuesInto(CompositionBaseObject& base) const {
    CompositionRectangularObject::copyValuesInto(base);
    auto* target = dynamic_cast<CompositionTrackObject*>(&base);
    if (!target) return;
    target->setMovieStartTimeMovieEndTime(movieStartTime_, movieEndTime_);
    target->recordMouseVisualization_ = recordMouseVisualization_;
    target->audiblizesMouseClicks_ = audiblizesMouseClicks_;
}

// --- Archive

void Track::encodeWithCoder(KeyedArchiver& coder) const {
    CompositionRectangularObject::encodeWithCoder(coder);
    // The unsigned index goes through a signed field and is cast back on decoding, so 4294967295
    // is written as -1 and reads as 4294967295 again.
    coder.encodeInt32("trackIndex", static_cast<std::int32_t>(trackIndex_));
    coder.encodeDouble("movieStartTime", movieStartTime_);
    coder.encodeDouble("movieEndTime", movieEndTime_);
    coder.encodeDouble("trackOffset", trackOffset_);
    coder.encodeBool("key_audiblizesMouseClicks", audiblizesMouseClicks_);
    if (recordMouseVisualization_)
        coder.encodeObject("key_recordedMouseVisualization", ArchivedValue(recordMouseVisualization_));
    // Copies carry nothing outside themselves.
    if (serializationMode() != SerializationMode::Copy) {
        // The neighbour is held weakly, so one that has already gone yields null and its key is
        // left out.
        if (auto before = beforeAnchoredObject())
            coder.encodeObject("key_beforeAnchoredObject", ArchivedValue(before));
        if (auto after = afterAnchoredObject())
            coder.encodeObject("key_afterAnchoredObject", ArchivedValue(after));
    }
}

// Fills the fields directly instead of through the setters: loading reports no changes, moves no
// neighbours and does not touch their manual-time lock.
void Track::initWithCoder(KeyedUnarchiver& coder) {
    CompositionRectangularObject::initWithCoder(coder);
    trackIndex_ = static_cast<std::uint32_t>(coder.decodeInt32ForKey("trackIndex"));
    movieStartTime_ = coder.decodeDoubleForKey("movieStartTime");
    movieEndTime_ = coder.decodeDoubleForKey("movieEndTime");
    trackOffset_ = coder.decodeDoubleForKey("trackOffset");
    audiblizesMouseClicks_ = coder.decodeBoolForKey("key_audiblizesMouseClicks");
    recordMouseVisualization_ =
        coder.decodeObjectOfClass<MouseVisualization>("key_recordedMouseVisualization");
    // Only a weak reference is kept, so something else must own the decoded neighbour, or it reads
    // as none from then on.
    beforeAnchored_ = coder.decodeObjectOfClass<CompositionBaseObject>("key_beforeAnchoredObject");
    afterAnchored_ = coder.decodeObjectOfClass<CompositionBaseObject>("key_afterAnchoredObject");
    setMetadata({});
    extractionOK_ = true;
}

// --- Deletion

void Track::prepareForDeletion() {
    // A deleted track plays no more clicks.
    didStopPlay(Notification{});
    // Has to run while the anchors are still set, because both getters return null after the two
    // setter calls below.
    for (const auto& anchored : {beforeAnchoredObject(), afterAnchoredObject()}) {
        if (auto* rectangular = dynamic_cast<CompositionRectangularObject*>(anchored.get()))
            rectangular->setTimeCantManuallyBeSet(false);
    }
    // Uses the setters, not plain field resets, so that observers see the change and the container
    // learns that its anchors changed.
    setBeforeAnchoredObject(nullptr);
    setAfterAnchoredObject(nullptr);
    CompositionRectangularObject::prepareForDeletion();
}

void Track::awakeAfterUndelete() {
    registerForPlayNotifications();
    CompositionRectangularObject::awakeAfterUndelete();
}

// The base class goes first because registerForPlayNotifications asks for the current container.
// With a null container the old observers are dropped and none are added.
void Track::setObjectsContainer(CompositionObjectsContainer* container) {
    CompositionRectangularObject::setObjectsContainer(container);
    registerForPlayNotifications();
}

// May be called any number of times: old tokens are removed first, so one start of playback never
// reaches the track twice. Observers are bound to the current container, which keeps playback of
// other containers from triggering this track.
void Track::registerForPlayNotifications() {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    for (NotificationCenter::Token token : playTokens_)
        center.removeObserver(token);
    playTokens_.clear();
    const void* container = compositionObjectsContainer();
    if (!container) return;
    playTokens_.push_back(center.addObserver(didStartPlayNotification, container,
                                             [this](const Notification& n) { didStartPlay(n); }));
    playTokens_.push_back(center.addObserver(didStopPlayNotification, container,
                                             [this](const Notification& n) { didStopPlay(n); }));
}

// --- Trim window

void Track::setMovieStartTimeMovieEndTime(double start, double end) {
    movieStartTime_ = start;
    movieEndTime_ = end;
}

// Only answers the question; setMovieStartTime does not apply this limit itself. With
// movieEndTime_ at 5, a start of 4.75 leaves exactly 0.25 and passes, while 4.8 does not.
bool Track::canSetMovieStartTimeTo(double time) const {
    return movieEndTime_ - time >= minimumVisibleDuration;
}

bool Track::canSetMovieEndTimeTo(double time) const {
    return time - movieStartTime_ >= minimumVisibleDuration;
}

// A media track is lengthened or shortened through its trim end, in media time, which leaves its
// own start in place. Other objects have no trim window, so their global end time moves by the
// same delta.
void Track::moveAnchoredEnd(const TimeMoveKey& key, CompositionBaseObject& object, double delta) {
    if (MediaTrackCapability* track = object.asMediaTrack())
        track->setMovieEndTime(track->movieEndTime() + delta);
    else
        object.setEndTime(key, object.endTime() + delta);
}

void Track::setMovieStartTime(double time) {
    // A NaN or infinite time would spread through delta and factor into every keyframe, so it is
    // turned away before anything changes.
    if (!std::isfinite(time) || refusesChanges("movieStartTime")) return;
    const double delta = time - movieStartTime_;
    if (auto before = beforeAnchoredObject()) {
        // Anchored to the clip before it, the clip moves as a whole and the neighbour follows.
        moveSnapStartTimeByTimeValue(ownTimeMoveKey(), delta);
        moveAnchoredEnd(ownTimeMoveKey(), *before, delta);
        invalidate();
        return;
    }
    const double oldSnapDuration = snapDuration();
    const double oldMovieStart = movieStartTime_;
    // Reported around the keyframe moves, so undo puts the window back after the keyframes.
    willChangeValueForKey("movieStartTime");
    movieStartTime_ = time;
    const double newSnapDuration = snapDuration();
    // Scales each keyframe's distance from the window start. Moving the start of a 2 to 10 window
    // to 6 halves the duration, so factor is 0.5 and a keyframe at 4 lands on (4 - 2) * 0.5 + 6 =
    // 7, while one at 10 stays at 10. The check on the old duration avoids dividing by zero.
    if (stretchMode() == StretchMode::Scale && oldSnapDuration > 0) {
        const double factor = newSnapDuration / oldSnapDuration;
        for (const auto& state : states())
            state->setTime((state->time() - oldMovieStart) * factor + movieStartTime_);
    } else if (stretchMode() == StretchMode::ShiftSecondHalf) {
        // The midpoint is that of the new window, and keyframes before it follow the moved edge.
        // Going from 2 to 10 to 4 to 10 gives a middle of 7: a keyframe at 5 moves to 7, one at 8
        // stays.
        const double middle = newSnapDuration * 0.5 + movieStartTime_;
        for (const auto& state : states())
            if (state->time() < middle) state->setTime(state->time() + delta);
    }
    didChangeValueForKey("movieStartTime");
    invalidate();
}

void Track::setMovieEndTime(double time) {
    if (!std::isfinite(time)) return;
    const double delta = time - movieEndTime_;
    const double oldSnapDuration = snapDuration();
    // Checked before the first write, so a refused change leaves the window, the neighbour and the
    // keyframes untouched.
    if (refusesChanges("movieEndTime")) return;
    willChangeValueForKey("movieEndTime");
    movieEndTime_ = time;
    // Unlike at the start edge, an anchored neighbour does not end the method: it shifts by delta
    // and this clip's keyframes are still adjusted below.
    if (auto after = afterAnchoredObject()) after->setStartTime(ownTimeMoveKey(), after->startTime() + delta);
    const double newSnapDuration = snapDuration();
    // Measured from the window start, which does not move here. Cutting a 2 to 10 window to 2 to 6
    // gives a factor of 0.5, so a keyframe at 6 lands on (6 - 2) * 0.5 + 2 = 4.
    if (stretchMode() == StretchMode::Scale && oldSnapDuration > 0) {
        const double factor = newSnapDuration / oldSnapDuration;
        for (const auto& state : states())
            state->setTime((state->time() - movieStartTime_) * factor + movieStartTime_);
    } else if (stretchMode() == StretchMode::ShiftSecondHalf) {
        // Mirrors the start edge: keyframes after the new midpoint follow the end. Extending 2 to
        // 10 to 2 to 12 gives a middle of 7 and a delta of 2, so a keyframe at 8 moves to 10 and
        // one at 5 stays.
        const double middle = newSnapDuration * 0.5 + movieStartTime_;
        for (const auto& state : states())
            if (state->time() > middle) state->setTime(state->time() + delta);
    }
    didChangeValueForKey("movieEndTime");
    invalidate();
}

// Undo puts the window back directly: the keyframes restore their own times.
void Track::restoreMovieStartTime(double time) {
    setObservedValue("movieStartTime", movieStartTime_, time);
    invalidate();
}

void Track::restoreMovieEndTime(double time) {
    setObservedValue("movieEndTime", movieEndTime_, time);
    invalidate();
}

// A track's keyframes are in media time, which moves with the clip: moving it moves both of its
// times and leaves the keyframes where they are.
void Track::setStartTime(const TimeMoveKey& key, double time) {
    // With times 10 to 30, a new start of 12 gives an end of 32, and a keyframe at media time 5
    // now falls at global 17 instead of 15.
    const double delta = time - startTime();
    if (delta == 0 || !std::isfinite(delta)) return;
    setStartTimeEndTime(key, time, endTime() + delta);
}

void Track::setStartTimeEndTime(const TimeMoveKey& key, double start, double end) {
    // Taken before the base class stores the new start, since afterwards the old position is lost.
    // A change of the end alone gives a delta of 0 and moves no neighbour.
    const double delta = start - startTime();
    if (std::isfinite(delta) && delta != 0) {
        if (auto before = beforeAnchoredObject()) moveAnchoredEnd(key, *before, delta);
        if (auto after = afterAnchoredObject()) {
            // A media track that follows is adjusted at its trim start, which runs its own anchor
            // and keyframe handling; other objects just get a later or earlier start.
            if (MediaTrackCapability* track = after->asMediaTrack())
                track->setMovieStartTime(track->movieStartTime() + delta);
            else
                after->setStartTime(key, after->startTime() + delta);
        }
    }
    CompositionRectangularObject::setStartTimeEndTime(key, start, end);
}

std::uint32_t Track::timeScale() const {
    assertionFailure("CompositionTrackObject", 0, "implement me");
    return 600;
}

std::optional<std::string> Track::underlyingTrackName() const {
    assertionFailure("CompositionTrackObject", 0, "implement me");
    return std::nullopt;
}

std::string Track::startEndTimeDescriptionString() const {
    char text[160];
    // The size limit matters: %f prints a very large double with hundreds of digits, and the text
    // is then cut off instead of running past the buffer.
    std::snprintf(text, sizeof text, "from %f to %f, movieStartTime %f, movieEndTime %f", startTime(),
                  endTime(), movieStartTime_, movieEndTime_);
    return text;
}

// --- Anchors

namespace {

// An object that no track anchors any more gets its times back, so that undoing an anchor
// leaves its neighbour as it was.
void releaseIfNoLongerAnchored(const std::shared_ptr<CompositionBaseObject>& object,
                               const CompositionObjectsContainer* container) {
    // Casting a null pointer gives null, so an anchor that was empty before needs no separate
    // check.
    auto* rectangular = dynamic_cast<CompositionRectangularObject*>(object.get());
    if (!rectangular || !rectangular->timeCantManuallyBeSet()) return;
    // Another track may still anchor the object, in which case it stays locked. Without a
    // container nobody can be asked, and the lock is lifted.
    if (container && container->objectIsAnchoredObject(*object)) return;
    rectangular->setTimeCantManuallyBeSet(false);
}

} // namespace

void Track::setBeforeAnchoredObject(const std::shared_ptr<CompositionBaseObject>& object) {
    // Holds the old neighbour alive until the release check at the end, though the field itself is
    // only a weak reference.
    const std::shared_ptr<CompositionBaseObject> previous = beforeAnchoredObject();
    if (object == previous) return;
    setObservedValue("beforeAnchoredObject", beforeAnchored_, object);
    // The container is told before releaseIfNoLongerAnchored asks it about the previous object, so
    // that its answer can reflect the new anchor.
    if (CompositionObjectsContainer* container = compositionObjectsContainer()) container->anchorsChanged();
    if (auto* rectangular = dynamic_cast<CompositionRectangularObject*>(object.get()))
        rectangular->setTimeCantManuallyBeSet(true);
    releaseIfNoLongerAnchored(previous, compositionObjectsContainer());
}

// Follows the same order as setBeforeAnchoredObject: store, tell the container, lock the new
// neighbour, then release the old one if no track anchors it.
void Track::setAfterAnchoredObject(const std::shared_ptr<CompositionBaseObject>& object) {
    const std::shared_ptr<CompositionBaseObject> previous = afterAnchoredObject();
    if (object == previous) return;
    setObservedValue("afterAnchoredObject", afterAnchored_, object);
    if (CompositionObjectsContainer* container = compositionObjectsContainer()) container->anchorsChanged();
    if (auto* rectangular = dynamic_cast<CompositionRectangularObject*>(object.get()))
        rectangular->setTimeCantManuallyBeSet(true);
    releaseIfNoLongerAnchored(previous, compositionObjectsContainer());
}

// --- Pointer and click switches

CompositionTrackState* Track::trackStateAtTime(double time, bool allStates) const {
    const double mediaTime = time - startTime();
    // Switches are not blended: the first keyframe found supplies the value. With allStates false,
    // only keyframes that carry the frame group are considered. If none is found, the
    // none-animation state answers, and the result is null if that is not a track state.
    StateList found = allStates ? findStatesToInterpolateForTime(mediaTime)
                                : findStatesToInterpolateForTimeForAttributeGroupNamed(mediaTime, groupFrame);
    CompositionBaseState* state = found.empty() ? noneAnimationState().get() : found.front().get();
    return dynamic_cast<CompositionTrackState*>(state);
}

bool Track::visualizesMouseCursorAtTime(double time) const {
    CompositionTrackState* state = trackStateAtTime(time, false);
    return state && state->visualizesMouseCursor();
}

bool Track::visualizesMouseEventsAtTime(double time) const {
    CompositionTrackState* state = trackStateAtTime(time, false);
    return state && state->visualizesMouseEvents();
}

MouseCursorKind Track::mouseCursorKindAtTime(double time) const {
    CompositionTrackState* state = trackStateAtTime(time, true);
    // Falls back to the recorded pointer when no track state can answer; the two switches above
    // fall back to off.
    return state ? state->mouseCursorKind() : MouseCursorKind::Recorded;
}

void Track::setVisualizesMouseCursor(bool flag, double time) {
    // Keyframes are stored in media time: with startTime() at 10, a global time of 12 reads or
    // writes the keyframe at 2.
    const double mediaTime = time - startTime();
    if (isAnimationEnabled()) {
        auto state = std::dynamic_pointer_cast<CompositionTrackState>(
            stateForWritingAttributeGroupAtTime(mediaTime, TimeTolerance::Loose, groupFrame));
        const bool isNew = !state;
        if (isNew)
            state = std::dynamic_pointer_cast<CompositionTrackState>(
                createNewStateForTime(mediaTime, NewStateValues::Empty));
        if (state) {
            // A new keyframe made only for this switch must not pin the object's other animated
            // properties, so all groups but the frame group are turned off in it.
            if (isNew) state->disableAllAnimationPropertiesExcept(groupFrame);
            state->setVisualizesMouseCursor(flag);
            if (isNew) addNewState(state);
        }
    } else if (auto* none = dynamic_cast<CompositionTrackState*>(noneAnimationState().get())) {
        none->setVisualizesMouseCursor(flag);
    }
    invalidate();
}

void Track::setVisualizesMouseEvents(bool flag, double time) {
    const double mediaTime = time - startTime();
    if (isAnimationEnabled()) {
        auto state = std::dynamic_pointer_cast<CompositionTrackState>(
            stateForWritingAttributeGroupAtTime(mediaTime, TimeTolerance::Loose, groupFrame));
        const bool isNew = !state;
        if (isNew) state = std::dynamic_pointer_cast<CompositionTrackState>(createNewStateForTime(mediaTime));
        if (state) {
            if (isNew) state->disableAllAnimationPropertiesExcept(groupFrame);
            // Set before addNewState, which rebuilds the visible clicks from the keyframes and
            // would otherwise read the new one without its switch.
            state->setVisualizesMouseEvents(flag);
            if (isNew) addNewState(state);
        }
    } else if (auto* none = dynamic_cast<CompositionTrackState*>(noneAnimationState().get())) {
        none->setVisualizesMouseEvents(flag);
    }
    // Needed when an existing keyframe or the none-animation state was changed, since addNewState,
    // which also rebuilds the list, is not called then.
    recacheMouseEventsToVisualize();
    invalidate();
}

void Track::setMouseCursorKind(MouseCursorKind kind, double time) {
    const double mediaTime = time - startTime();
    if (isAnimationEnabled()) {
        // Looks among all keyframes and does not limit a new one to the frame group, matching
        // mouseCursorKindAtTime, which also searches all of them.
        auto state =
            std::dynamic_pointer_cast<CompositionTrackState>(stateForTime(mediaTime, TimeTolerance::Loose));
        const bool isNew = !state;
        if (isNew) state = std::dynamic_pointer_cast<CompositionTrackState>(createNewStateForTime(mediaTime));
        if (state) {
            state->setMouseCursorKind(kind);
            if (isNew) addNewState(state);
        }
    } else if (auto* none = dynamic_cast<CompositionTrackState*>(noneAnimationState().get())) {
        none->setMouseCursorKind(kind);
    }
    invalidate();
}

void Track::fillStateWithInterpolatedValuesForTime(CompositionBaseState& state, double compositionTime) {
    if (isAnimationEnabled()) {
        // The base class knows nothing of these three values, so they are filled in here from the
        // keyframes in effect at the global time. Without animation only the base class fills the
        // state.
        if (auto* track = dynamic_cast<CompositionTrackState*>(&state)) {
            track->setVisualizesMouseCursor(visualizesMouseCursorAtTime(compositionTime));
            track->setVisualizesMouseEvents(visualizesMouseEventsAtTime(compositionTime));
            track->setMouseCursorKind(mouseCursorKindAtTime(compositionTime));
        }
    }
    CompositionRectangularObject::fillStateWithInterpolatedValuesForTime(state, compositionTime);
}

void Track::addNewState(const std::shared_ptr<CompositionBaseState>& state) {
    CompositionRectangularObject::addNewState(state);
    // A new keyframe can open or close a span of visible clicks, so the filtered list is rebuilt
    // even when the keyframe was added for another reason.
    recacheMouseEventsToVisualize();
}

void Track::setAudiblizesMouseClicks(bool flag) {
    setObservedValue("audiblizesMouseClicks", audiblizesMouseClicks_, flag);
    if (flag) loadMouseClickSound();
    invalidate();
}

// --- Mouse styles

std::shared_ptr<BaseVisualization> Track::mouseVisualization() const {
    return mouseVisualization_;
}

void Track::setMouseVisualization(std::shared_ptr<MouseVisualization> style) {
    if (style == mouseVisualization_) return;
    // Must come before the assignment: the tokens belong to the old style, and removeObservers
    // reaches it through mouseVisualization_.
    removeObservers();
    mouseVisualization_ = std::move(style);
    addObservers();
    // Without a style the observers above are gone, playback's with them; click sounds still follow it.
    registerForPlayNotifications();
    invalidate();
}

void Track::setRecordMouseVisualization(std::shared_ptr<MouseVisualization> style) {
    recordMouseVisualization_ = std::move(style);
}

void Track::addObservers() {
    if (!mouseVisualization_) return;
    if (mouseVisualizationObserverRegistered_) {
        logMessage(
            "- [CompositionTrackObject addObservers] called although observers were already registered");
        removeObservers();
    }
    // A changed style shows with the next picture; it registers no undo here.
    for (const std::string& key : observedProperties())
        styleTokens_.push_back(
            mouseVisualization_->addObserver(key, KeyValueObservingOptions::newValue, nullptr,
                                             [this](const KeyValueChange&) { invalidate(); }));
    registerForPlayNotifications();
    mouseVisualizationObserverRegistered_ = true;
}

void Track::removeObservers() {
    // With no style or no registration this leaves everything alone, including playback observers
    // registered separately by registerForPlayNotifications.
    if (!mouseVisualization_ || !mouseVisualizationObserverRegistered_) return;
    for (ObservableObject::Token token : styleTokens_)
        mouseVisualization_->removeObserver(token);
    styleTokens_.clear();
    for (NotificationCenter::Token token : playTokens_)
        NotificationCenter::defaultCenter().removeObserver(token);
    playTokens_.clear();
    mouseVisualizationObserverRegistered_ = false;
}

// --- Metadata

TrackMetadata Track::metadata() const {
    // Copies just the snapshot pointers under the lock. The caller's copy keeps its lists alive
    // and unchanged even if the track swaps in new ones meanwhile.
    MutexLock lock(metadataMutex_);
    return metadata_;
}

void Track::setMetadata(TrackMetadata metadata) {
    // Replaces each missing list with an empty one, so the lookups can dereference a snapshot
    // without checking for null. This happens before locking, which keeps the lock to a single
    // move.
    auto orEmpty = [](auto& list) {
        using List = typename std::decay_t<decltype(list)>::element_type;
        if (!list) list = std::make_shared<List>();
    };
    orEmpty(metadata.mouseLocations);
    orEmpty(metadata.mouseClicks);
    orEmpty(metadata.mouseWheelEvents);
    orEmpty(metadata.focusedWindowRects);
    orEmpty(metadata.mouseCursorImages);
    orEmpty(metadata.mouseEventsToVisualize);
    {
        MutexLock lock(metadataMutex_);
        metadata_ = std::move(metadata);
    }
    // The cached array was built from the old locations. References returned earlier by
    // mouseLocationsArray end here and must not be kept across a metadata change.
    locationsArray_.reset();
}

const PlistArray& Track::mouseLocationsArray() const {
    if (!locationsArray_) locationsArray_ = plistArrayOfLocations(*mouseLocations());
    return *locationsArray_;
}

void Track::recacheMouseEventsToVisualize() {
    const MetadataSnapshot<MouseClickEntry> clicks = mouseClicks();
    ClickVisualizationSwitch clickSwitch;
    clickSwitch.animated = isAnimationEnabled();
    if (!clickSwitch.animated) {
        auto* none = dynamic_cast<CompositionTrackState*>(noneAnimationState().get());
        clickSwitch.on = none && none->visualizesMouseEvents();
    } else {
        // The spans show clicks, so the click switch in effect at the start opens the first one.
        clickSwitch.on = visualizesMouseEventsAtTime(startTime());
        for (const auto& base : states()) {
            auto* state = dynamic_cast<const CompositionTrackState*>(base.get());
            // A keyframe that leaves the switch to its neighbours neither opens nor closes a span.
            if (!state || !state->visualizesMouseEventsNumber()) continue;
            clickSwitch.keyframes.push_back({state->time(), state->visualizesMouseEvents()});
        }
        clickSwitch.duration = duration();
    }
    auto list = makeMetadataSnapshot(clicksToVisualize(*clicks, clickSwitch));
    // Locked only for the swap, after the new list is complete: mouseClicks() above takes the same
    // mutex, and readers are not held up while clicks are filtered.
    MutexLock lock(metadataMutex_);
    metadata_.mouseEventsToVisualize = std::move(list);
}

Point Track::mouseLocationAtTime(double time, bool* isValid) const {
    // The vtl:: prefix is required, as the member of the same name hides the free function. The
    // temporary snapshot lives until the call returns, so the list cannot vanish during the
    // lookup.
    return vtl::mouseLocationAtTime(*mouseLocations(), time, isValid);
}

Point Track::smoothedMouseLocationAtTime(double time, bool* isValid, double windowSeconds,
                                         double smoothingFactor) const {
    return vtl::smoothedMouseLocationAtTime(*mouseLocations(), time, isValid, windowSeconds, smoothingFactor);
}

Rect Track::focusRectAtTime(double time, bool* isValid) const {
    return vtl::focusRectAtTime(*focusedWindowRects(), time, isValid);
}

std::optional<std::vector<FocusRectEntry>> Track::focusEntriesValidAtTime(double time) const {
    return vtl::focusEntriesValidAtTime(*focusedWindowRects(), time);
}

std::optional<std::vector<MouseWheelEntry>> Track::mouseWheelEventsFrom(double from, double to) const {
    return mouseWheelEventsFromTo(*mouseWheelEvents(), from, to);
}

// Searches the filtered list, not all recorded clicks, so the click switches decide what can be
// found here.
std::optional<std::vector<MouseClickEntry>> Track::mouseEvents(std::int64_t eventTypeMask, double from,
                                                               double to) const {
    return mouseEventsFromTo(*mouseEventsToVisualize(), eventTypeMask, from, to);
}

// --- Triggered states

std::shared_ptr<CompositionBaseTriggeredState> Track::addNewTriggeredStateAtGlobalTimes(double globalStart,
                                                                                        double globalEnd) {
    std::shared_ptr<CompositionBaseTriggeredState> state =
        CompositionRectangularObject::addNewTriggeredStateAtGlobalTimes(globalStart, globalEnd);
    auto* event = dynamic_cast<CompositionEventTriggeredState*>(state.get());
    // Other kinds of triggered state take no pointer data and go back exactly as the base class
    // made them.
    if (!event) return state;
    if (drawsInPreviewView()) {
        // One copy serves both lists below, so the clicks and focus rectangles come from the same
        // set even if the metadata is replaced in between.
        const TrackMetadata lists = metadata();
        event->setMouseEvents(plistArrayOfClicks(*lists.mouseClicks));
        event->setFocusEvents(plistArrayOfFocusRects(*lists.focusedWindowRects));
    }
    if (!hasMouseClicks()) event->setKind(2);
    event->recacheMouseEnterLeaveEvents();
    invalidate();
    return state;
}

bool Track::triggeredStateCanBeDragged(const CompositionBaseTriggeredState& state, double globalStart,
                                       double globalEnd,
                                       std::shared_ptr<CompositionBaseTriggeredState>* inTheWay) const {
    // Limits the drag to the visible part, edges included: a clip starting at 10 and trimmed to 2
    // to 8 accepts 12 to 18. A refusal here leaves inTheWay unwritten, so callers cannot count on
    // an obstacle being named.
    if (globalStart < snapStartTime() || globalEnd > snapEndTime()) return false;
    return CompositionRectangularObject::triggeredStateCanBeDragged(state, globalStart, globalEnd, inTheWay);
}

// --- Extraction

std::shared_ptr<CompositionTrackObject> Track::currentlyExtractingTrack() {
    MutexLock lock(extractingMutex());
    return extractingTrack();
}

// Overwrites whatever track was set, and the destructor clears the slot without looking at who is
// in it. Scopes therefore must not overlap or nest.
Track::ExtractionScope::ExtractionScope(std::shared_ptr<CompositionTrackObject> track) {
    MutexLock lock(extractingMutex());
    extractingTrack() = std::move(track);
}

Track::ExtractionScope::~ExtractionScope() {
    MutexLock lock(extractingMutex());
    extractingTrack().reset();
}

// Lowers the flag that the extraction can poll through extractionOK(), then waits for its
// ExtractionScope to end. The main loop keeps turning so that work queued there can still finish.
// Calling this from inside the track's own scope would wait forever. The flag stays down until
// allowExtraction or decoding raises it.
void Track::cancelExtraction() {
    extractionOK_ = false;
    while (currentlyExtractingTrack().get() == this)
        runMainLoopOnce(0.1);
}

} // namespace vtl
