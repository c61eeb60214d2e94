/*
 * Holds the mouse visualization and playback speed values of a track keyframe and keeps its media
 * track in step when the keyframe moves in time. Value setters report under the key strings used
 * in the static table, while setTime takes its own path through the owner. The two visualization
 * switches are optional: their presence decides hasFrame, and their absence reads as false.
 */
#include "model/CompositionTrackState.h"

#include "model/CompositionBaseObject.h"
#include "model/CompositionMovieTrackState.h"
#include "model/MediaTrackCapability.h"

namespace vtl {

namespace {

using TrackState = CompositionTrackState;

} // namespace

// Both ends are checked before the cast, so 3 gives BlackDot while -1 and 4 give Recorded. The
// test relies on the enum being contiguous; a kind added after BlackDot needs a new upper bound
// here.
MouseCursorKind mouseCursorKindFromNumber(int32_t number) {
    if (number < static_cast<int32_t>(MouseCursorKind::Recorded) ||
        number > static_cast<int32_t>(MouseCursorKind::BlackDot))
        return MouseCursorKind::Recorded;
    return static_cast<MouseCursorKind>(number);
}

const ModelKeyTable<CompositionTrackState>& CompositionTrackState::keyValueTable() {
    static const auto table =
        ModelKeyTable<TrackState>()
            // The optional forms, so an undo can take a number away again.
            .undoable("visualizesMouseCursor", &TrackState::visualizesMouseCursorNumber,
                      &TrackState::setVisualizesMouseCursorNumber)
            .undoable("mouseCursorKind", &TrackState::mouseCursorKind, &TrackState::setMouseCursorKind)
            .undoable("visualizesModifiers", &TrackState::visualizesModifiers,
                      &TrackState::setVisualizesModifiers)
            .undoable("visualizesMouseEvents", &TrackState::visualizesMouseEventsNumber,
                      &TrackState::setVisualizesMouseEventsNumber)
            .undoable("playsSoundForMouseClicks", &TrackState::playsSoundForMouseClicks,
                      &TrackState::setPlaysSoundForMouseClicks)
            .undoable("playbackSpeed", &TrackState::playbackSpeed, &TrackState::setPlaybackSpeed);
    return table;
}

// The time is written before the track recaches, so the recache can work from the new value, and
// observers hear of the change only after both. An owner that is missing or is no media track
// skips just the recache. restoreTime comes through here too.
void TrackState::setTime(double time) {
    writeTime(time);
    if (MediaTrackCapability* track = baseObject() ? baseObject()->asMediaTrack() : nullptr)
        track->recacheMouseEventsToVisualize();
    postTimeChanged();
}

void TrackState::setPlaybackSpeed(double speed) {
    setObservedValue("playbackSpeed", playbackSpeed_, speed);
}
// An empty flag is a valid argument and differs from false: it removes the number, which can
// change the result of hasFrame.
void TrackState::setVisualizesMouseCursorNumber(const std::optional<bool>& flag) {
    setGroupValue("visualizesMouseCursor", visualizesMouseCursorNumber_, flag);
}
void TrackState::setMouseCursorKind(MouseCursorKind kind) {
    setObservedValue("mouseCursorKind", mouseCursorKind_, kind);
}
void TrackState::setVisualizesModifiers(bool flag) {
    setObservedValue("visualizesModifiers", visualizesModifers_, flag);
}
void TrackState::setVisualizesMouseEventsNumber(const std::optional<bool>& flag) {
    setGroupValue("visualizesMouseEvents", visualizesMouseEventsNumber_, flag);
}
void TrackState::setPlaysSoundForMouseClicks(bool flag) {
    setObservedValue("playsSoundForMouseClicks", playsSoundForMouseClicks_, flag);
}

// Presence counts, not the value: a cursor number holding false still makes this true.
bool TrackState::hasFrame() const {
    return visualizesMouseCursorNumber_.has_value() || visualizesMouseEventsNumber_.has_value() ||
           CompositionRectangularState::hasFrame();
}

std::shared_ptr<CompositionBaseState> TrackState::makeEmptyCopy() const {
    return makeModelObject<TrackState>(baseObject());
}

// Builds the movie track type itself, so a copy keeps its class instead of becoming a plain track
// state.
std::shared_ptr<CompositionBaseState> CompositionMovieTrackState::makeEmptyCopy() const {
    return makeModelObject<CompositionMovieTrackState>(baseObject());
}

// The target must be a track state, as the cast is unchecked. Reading the switches through their
// bool getters turns an empty number into false, so a source without either number yields a copy
// whose hasFrame is true.
void TrackState::copyValuesInto(CompositionBaseState& base) const {
    CompositionRectangularState::copyValuesInto(base);
    auto& target = static_cast<TrackState&>(base);
    // A copy always carries both visualization numbers.
    target.visualizesMouseCursorNumber_ = visualizesMouseCursor();
    target.mouseCursorKind_ = mouseCursorKind_;
    target.visualizesMouseEventsNumber_ = visualizesMouseEvents();
    target.playsSoundForMouseClicks_ = playsSoundForMouseClicks_;
    target.playbackSpeed_ = playbackSpeed_;
    target.visualizesModifers_ = visualizesModifers_;
}

} // namespace vtl
