#pragma once
// A composition with clips placed on numbered tracks, the window's editing state and the timeline
// geometry, for the clip-editing tests: gestures are driven with pointers at times and track rows.

#include "document/DocumentTestSupport.h" // CountingStatistics
#include "document/UsageStatistics.h"
#include "editing/EditingState.h"
#include "model/support/ModelFixture.h"
#include "model/support/UndoRoundTrip.h"
#include "objects/CompositionTransition.h"
#include "support/TimeMoveKeyForTests.h"
#include "timeline/ClipEditingContext.h"
#include "timeline/SequencerGeometry.h"
#include "tracks/CompositionTrackObject.h"

#include <map>
#include <memory>
#include <string>

namespace vtl::test {

// A clip that never joins transitions (as audio and masks do).
class SoloClip : public CompositionRectangularObject {
public:
    using CompositionRectangularObject::CompositionRectangularObject;
    bool transitionsToOtherObjects() const override { return false; }
};

// A media clip over media of a given length.
class MediaClip : public CompositionTrackObject {
public:
    using CompositionTrackObject::CompositionTrackObject;
    double duration() const override { return mediaSeconds; }
    double mediaSeconds = 30;
};

class ClipEditingFixture : public ModelFixture {
protected:
    ClipEditingFixture() { CompositionTransition::registerClasses(); }

    template <typename T = CompositionRectangularObject>
    std::shared_ptr<T> clip(double start, double end, int32_t track, const std::string& name = {}) {
        auto object = makeModelObject<T>(container());
        object->setStartTimeEndTime(vtl::test::timeMoveKey(), start, end);
        if (!name.empty()) object->setName(name);
        object->setContainerTrack(container()->trackByNumber(track));
        container()->addObjectAndAssignFreeTrackID(object, TrackAssignment::KeepTrack);
        return object;
    }

    // Media 0 … mediaSeconds placed with media time 0 at `start`, showing in … out.
    std::shared_ptr<MediaClip> media(double start, double in, double out, int32_t track,
                                     double mediaSeconds = 30) {
        auto object = makeModelObject<MediaClip>(container());
        object->mediaSeconds = mediaSeconds;
        object->setStartTimeEndTime(vtl::test::timeMoveKey(), start, start + mediaSeconds);
        object->setMovieStartTimeMovieEndTime(in, out);
        object->setContainerTrack(container()->trackByNumber(track));
        container()->addObjectAndAssignFreeTrackID(object, TrackAssignment::KeepTrack);
        return object;
    }

    std::shared_ptr<CompositionBaseObject> transition(const std::shared_ptr<CompositionBaseObject>& from,
                                                      const std::shared_ptr<CompositionBaseObject>& to) {
        auto made = CompositionTransition::transitionWithObjects(from, to, container());
        made->setupTimes();
        made->setContainerTrack(to->containerTrack());
        container()->addObjectAndAssignFreeTrackID(made, TrackAssignment::KeepTrack);
        return made;
    }

    ClipEditingContext context() { return {container(), &editing, &statistics, &geometry, {}}; }

    // A pointer at a time and in the middle of a track's row.
    GestureEvent at(double seconds, int32_t track, bool command = false, bool shift = false) const {
        const auto row =
            SequencerGeometry::rowOfTrack(*const_cast<ClipEditingFixture*>(this)->container(), track);
        const double y = row ? row->midY() : (track + 0.5) * defaultTrackRowHeight;
        return {Point{geometry.xForTime(seconds), y}, 1, shift, false, command};
    }
    static GestureEvent moved(GestureEvent pointer, double dx, double dy) {
        pointer.location.x += dx;
        pointer.location.y += dy;
        return pointer;
    }

    UndoRoundTrip roundTrip() { return UndoRoundTrip(undoManager(), document.objectsContainer()); }

    static int32_t trackOf(const CompositionBaseObject& object) {
        return object.containerTrack() ? object.containerTrack()->trackNumber() : -1;
    }
    bool contains(const std::shared_ptr<CompositionBaseObject>& object) {
        return container()->containsObject(object.get());
    }

    EditingState editing;
    CountingStatistics statistics;
    SequencerGeometry geometry;
};

} // namespace vtl::test
