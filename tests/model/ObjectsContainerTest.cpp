/*
 * Exercises the composition's object container with gtest cases: how clips get their tracks, how
 * spare tracks are trimmed, what undo and redo restore, when notifications arrive and what
 * survives an archive round trip. A case typically places clips in the fixture's document, calls
 * the container and then checks both sides of the link between clip and track: the clip's
 * containerTrack() and the track's own clip list. Container and undo manager are shared by the
 * steps of a case, so where setup must not count as part of the measured step, settle() or
 * endPass() comes first. Cases that need their own track count or undo stack build a separate
 * CompositionDocument.
 */
#include "model/CompositionChapterMark.h"
#include "model/CompositionEventTriggeredState.h"
#include "model/CompositionModelNotifications.h"
#include "model/CompositionObjectsContainer.h"
#include "model/SharedMediaManager.h"
#include "model/TransitionCapability.h"
#include "model/VistrelLanguage.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "support/ModelFixture.h"
#include "support/TimeMoveKeyForTests.h"
#include "support/UndoRoundTrip.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace vtl {
namespace {

using test::ModelFixture;
using test::UndoRoundTrip;

// A transition between two clips: it lies on a track but is stepped over as a neighbour.
class TestTransition : public CompositionRectangularObject, public TransitionCapability {
public:
    using CompositionRectangularObject::CompositionRectangularObject;
    // Answering with itself is what marks the object as a transition; the container then lists it
    // under transitions() and leaves it out of cachedOnlyObjects().
    TransitionCapability* transitionCapability() override { return this; }
    double transitionStartTime() const override { return 0; }
    double transitionEndTime() const override { return 0; }
    double transitionStartTimeInGlobalTime() const override { return startTime(); }
    double transitionEndTimeInGlobalTime() const override { return endTime(); }
    // The global bounds are crossed over: the earliest end is the start of the object and the
    // latest start is its end, so the limits cover exactly the object's own span.
    double earliestGlobalEndTime() const override { return startTime(); }
    double latestGlobalStartTime() const override { return endTime(); }
    void setupTimes() override {}
};

// A clip with a fixed frame on the canvas that records how it was aligned.
class AlignableObject : public CompositionRectangularObject {
public:
    using CompositionRectangularObject::CompositionRectangularObject;
    // Time and rotation handling are ignored, so the values computed by arrangeObjects() depend on
    // nothing but the frame set by the test.
    Rect enclosingRectAtTime(double, RotationHandling) const override { return frame; }
    // Records the request without moving the frame, so the expected numbers can be worked out from
    // the original frames even after an alignment.
    void alignWithValueAtTime(ArrangeCriterion criterion, double value, double) override {
        alignedCriterion = criterion;
        alignedValue = value;
    }
    Rect frame;
    // Empty until an alignment arrives, which lets a test tell "not aligned at all" from "aligned
    // to 0".
    std::optional<ArrangeCriterion> alignedCriterion;
    double alignedValue = 0;
};

// Fixture for the cases below. Its helpers place clips on a chosen track, so a case can build an
// exact layout before it calls the operation under test.
class ObjectsContainer : public ModelFixture {
protected:
    // The shared pointer is needed where the container itself is archived or handed to
    // UndoRoundTrip; container() serves the plain calls.
    std::shared_ptr<CompositionObjectsContainer> root() { return document.objectsContainer(); }

    // An object placed on the given track without the free-track search.
    std::shared_ptr<CompositionRectangularObject> addOnTrack(double start, double end, int32_t track) {
        auto object = makeObject(start, end);
        // The track has to be set before the object is added, because KeepTrack leaves the
        // assignment as it finds it. trackByNumber() creates missing tracks here, so a high number
        // also raises the track count.
        object->setContainerTrack(container()->trackByNumber(track));
        container()->addObjectAndAssignFreeTrackID(object, TrackAssignment::KeepTrack);
        return object;
    }

    // Dereferences the track unchecked, so the object must be on one. It cannot be used after
    // tearDownObjects(), which leaves containerTrack() null.
    int32_t trackOf(const CompositionBaseObject& object) const {
        return object.containerTrack()->trackNumber();
    }
};

// The kept count is the smaller of the present count and the highest used track number + 3. With
// track 5 used, 5 + 3 = 8 of 12 tracks stay; with 2 tracks present, 2 stay. An empty container is
// treated as if track 0 were in use and keeps 3.
TEST_F(ObjectsContainer, TrimmingKeepsTwoEmptyTracksAboveTheHighestUsedOne) {
    struct Case {
        const char* what;
        int32_t tracks;
        int32_t usedTrack; // −1: no object
        std::size_t expected;
    };
    const Case cases[] = {
        {"object on track 5 of 12", 12, 5, 8},
        {"empty container of 6", 6, -1, 3},
        {"never adds tracks", 2, -1, 2},
        {"object on track 0", 5, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new document for each case, because tracks left by the previous one would change the
        // starting count.
        CompositionDocument fresh;
        auto& target = *fresh.objectsContainer();
        target.increaseNumberOfTracksTo(c.tracks);
        if (c.usedTrack >= 0) {
            auto object = makeModelObject<CompositionRectangularObject>(&target);
            object->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 1);
            object->setContainerTrack(target.trackByNumber(c.usedTrack));
            // Inserted straight into the object list, without addObject(), so no search for a free
            // track can move it off the track under test.
            target.insertObjectInObjectsAtIndex(object, 0);
        }
        // Raised again so that the recache starts from the count the case names, whatever the
        // steps above did to the tracks.
        target.increaseNumberOfTracksTo(c.tracks);
        target.recacheObjectsAndTransitionsDuringDrag(DuringDrag::No);
        EXPECT_EQ(target.countOfTracks(), c.expected);
        // maxTrackID() equals the number of tracks, one more than the number of the top track:
        // with 8 tracks the top one is number 7.
        EXPECT_EQ(target.maxTrackID(), static_cast<int32_t>(c.expected));
        for (std::size_t i = 0; i < target.countOfTracks(); ++i)
            EXPECT_EQ(target.tracks()[i]->trackNumber(), static_cast<int32_t>(i));
    }
}

// The result of addObject() does not tell success from failure: it is true when a new track had to
// be made or the object was already present, and false when an existing track had room.
TEST_F(ObjectsContainer, AddingFindsTheLowestFreeTrack) {
    auto first = makeObject(0, 10);
    EXPECT_TRUE(container()->addObject(first)) << "the first object takes the new track 0";
    EXPECT_TRUE(container()->addObject(first)) << "an object already present answers YES";
    EXPECT_EQ(container()->countOfObjects(), 1u);

    // 20–30 does not meet the 0–10 already on track 0, so the lowest track still has room.
    auto later = makeObject(20, 30);
    EXPECT_FALSE(container()->addObject(later));
    EXPECT_EQ(trackOf(*later), 0);

    // 5–25 meets both clips on track 0, 0–10 at its front and 20–30 at its back, so the search has
    // to go one track up.
    auto overlapping = makeObject(5, 25);
    EXPECT_FALSE(container()->addObject(overlapping)) << "the empty track 1 above takes it";
    EXPECT_EQ(trackOf(*overlapping), 1);
    EXPECT_EQ(container()->cachedOnlyObjects().size(), 3u);
    EXPECT_EQ(container()->cachedOnlyObjects().back(), overlapping) << "sorted by track number";

    // Fills the remaining tracks over 0–30, so that 6–7 finds no gap on any of them. Tracks 0 and
    // 1 already hold clips across that time.
    for (int32_t track = 2; track < static_cast<int32_t>(container()->countOfTracks()); ++track)
        addOnTrack(0, 30, track);
    const std::size_t tracksBefore = container()->countOfTracks();
    auto everywhere = makeObject(6, 7);
    EXPECT_TRUE(container()->addObject(everywhere)) << "overlapping on every track: one new top track";
    EXPECT_EQ(container()->countOfTracks(), tracksBefore + 1);
    // Track numbers start at 0, so the number of the new top track equals the count before it was
    // added.
    EXPECT_EQ(trackOf(*everywhere), static_cast<int32_t>(tracksBefore));
}

// The checks run in sequence on one container, and each operation stays in effect after its check.
// Later ones build on earlier ones: renaming and removing a chapter mark need the mark created
// just before, so the order matters.
TEST_F(ObjectsContainer, EveryListOperationIsUndoneToTheSameArchive) {
    auto a = addOnTrack(0, 10, 0);
    auto b = addOnTrack(12, 20, 0);
    auto c = addOnTrack(0, 5, 1);
    // Gives the later split a clip with animation: the keyframe lies at 12 + 2 = 14, just before
    // the cut at 15.
    addKeyframe(*b, 2, 0.5f);
    // Closes off the setup, so that the first round trip does not take the placed clips back as
    // well.
    settle();
    UndoRoundTrip roundTrip(undoManager(), root());
    // 3–8 meets a clip on track 0 (0–10) and one on track 1 (0–5), so this add has to look further
    // up.
    roundTrip.check("add on a free track", [&] { container()->addObject(makeObject(3, 8)); });
    roundTrip.check("add a group on one track", [&] {
        container()->addObjectsOnNextFreeTrack({makeObject(1, 2), makeObject(3, 4)});
    });
    roundTrip.check("remove", [&] { container()->removeObject(c.get()); });
    // Both clips are passed, but 15 lies inside b (12–20) and outside a (0–10), so one of them is
    // cut and the other is left whole.
    roundTrip.check("split", [&] { container()->splitObjects(vtl::test::timeMoveKey(), {a, b}, 15); });
    roundTrip.check("move a track", [&] { container()->moveTrackID(0, 1, DuringDrag::No); });
    roundTrip.check("shift tracks up", [&] { container()->shiftTracks(0, 1, 1, DuringDrag::No); });
    roundTrip.check("insert an empty bottom track", [&] { container()->insertEmptyTrackAtop(); });
    roundTrip.check("disable a track", [&] { container()->toggleTrackDisabled(0); });
    roundTrip.check("lock a track", [&] { container()->toggleTrackLocked(1); });
    roundTrip.check("canvas size", [&] { container()->setCanvasSize({640, 480}); });
    roundTrip.check("background", [&] { container()->setBackgroundColor1(RGBAColor::device(1, 0, 0)); });
    roundTrip.check("global shadow", [&] { container()->setGlobalShadowAngle(45); });
    roundTrip.check("chapter mark created", [&] { container()->createChapterMarkAtTime(3); });
    roundTrip.check("chapter mark renamed", [&] { container()->chapterMarks().front()->setName("Intro"); });
    roundTrip.check("chapter mark removed",
                    [&] { container()->removeChapterMark(container()->chapterMarks().front()); });
    roundTrip.check("object to another track", [&] { a->setContainerTrack(container()->trackByNumber(2)); });
    // Done outside a check: it gives the next operation a dependent track to separate.
    a->addDependentTrack(b);
    roundTrip.check("separate dependent", [&] { container()->separateDependentTracksOfTrack(a); });
}

// Covers undo when the operation also dropped the track the clip was on. Undo must bring back the
// track and the clip's place on it together, or the clip would point to a track that is not in the
// container's list.
TEST_F(ObjectsContainer, UndoingAnOperationThatTrimmedTracksPutsTheClipBackOnItsTrack) {
    struct Case {
        const char* what;
        // Both cases share this signature, so the same layout and the same checks serve a removal
        // and a move.
        std::function<void(CompositionObjectsContainer&, CompositionBaseObject&)> operation;
    };
    const Case cases[] = {
        {"removal", [](CompositionObjectsContainer& target,
                       CompositionBaseObject& clip) { target.removeObject(&clip); }},
        {"move down", [](CompositionObjectsContainer& target,
                         CompositionBaseObject& clip) { clip.setContainerTrack(target.trackByNumber(0)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CompositionDocument fresh;
        auto& target = *fresh.objectsContainer();
        // The counterpart of addOnTrack() for the separate document; the order is the same, track
        // first and then the add with KeepTrack.
        auto place = [&](double start, double end, int32_t track) {
            auto object = makeModelObject<CompositionRectangularObject>(&target);
            object->setStartTimeEndTime(vtl::test::timeMoveKey(), start, end);
            object->setContainerTrack(target.trackByNumber(track));
            target.addObjectAndAssignFreeTrackID(object, TrackAssignment::KeepTrack);
            return object;
        };
        place(0, 10, 0);
        // Using track 3 makes tracks 1 and 2 as well, which gives the 4 tracks asserted below.
        auto clip = place(20, 30, 3);
        endPass();
        // Placing the clips must not stay on the undo stack: the single undo() below should take
        // back the operation and nothing before it.
        fresh.undoManager()->removeAllActions();
        ASSERT_EQ(target.countOfTracks(), 4u);

        UndoRoundTrip roundTrip(*fresh.undoManager(), fresh.objectsContainer());
        roundTrip.check(c.what, [&] { c.operation(target, *clip); });
        // After either operation the highest used track is 0, so 0 + 3 = 3 tracks stay and track 3
        // goes.
        EXPECT_EQ(target.countOfTracks(), 3u) << "the operation trims the empty top track";
        fresh.undoManager()->undo();
        ASSERT_EQ(target.countOfTracks(), 4u);
        // Compares the pointers, not the numbers: a clip holding a detached track that is also
        // numbered 3 would fail here.
        EXPECT_EQ(clip->containerTrack(), target.tracks()[3]);
        EXPECT_TRUE(target.tracks()[3]->containsClip(clip.get()));
        // trackByNumber() creates a track it cannot find, so this lookup would itself add a
        // duplicate if the restored track were not found. The count is therefore checked once more
        // after it.
        EXPECT_EQ(target.trackByNumber(3), target.tracks()[3]) << "no second track 3";
        EXPECT_EQ(target.countOfTracks(), 4u);
    }
}

// Keyframe times are relative to the start of their clip. The part after the cut starts later, so
// its keyframes need smaller local times to stay at the same point of the composition.
TEST_F(ObjectsContainer, SplittingKeepsKeyframesAtTheirCompositionTimes) {
    auto object = addOnTrack(10, 20, 0);
    object->enableAnimations();
    addKeyframe(*object, 1, 0.2f);
    addKeyframe(*object, 8, 0.8f);
    ObjectList parts = container()->splitObjects(vtl::test::timeMoveKey(), {object}, 15);
    ASSERT_EQ(parts.size(), 2u);
    // The first part is the original object, shortened; the second is a new object on the same
    // track. Callers can keep their pointer to the clip they split.
    EXPECT_EQ(parts[0], object);
    const auto& second = parts[1];
    EXPECT_DOUBLE_EQ(object->endTime(), 15);
    EXPECT_DOUBLE_EQ(second->startTime(), 15);
    EXPECT_DOUBLE_EQ(second->endTime(), 20);
    EXPECT_EQ(second->containerTrack(), object->containerTrack());
    ASSERT_EQ(second->countOfStates(), 2u);
    // The keyframe at local time 8 lay at 10 + 8 = 18. In the part starting at 15 it must have
    // local time 3, since 15 + 3 = 18.
    EXPECT_DOUBLE_EQ(second->startTime() + second->objectInStatesAtIndex(1)->time(), 18);
    EXPECT_EQ(second->stretchMode(), object->stretchMode());

    EXPECT_TRUE(container()->splitObjects(vtl::test::timeMoveKey(), {object}, 30).empty())
        << "outside the object nothing is split";
}

// Lays out clip 0–5, transition 5–6 and clip 6–9 on one track. Neighbour queries must answer with
// the clips, although the transition lies between them in the same track.
TEST_F(ObjectsContainer, TrackNeighboursSkipTransitions) {
    auto first = addOnTrack(0, 5, 0);
    auto transition = makeModelObject<TestTransition>(container());
    transition->setStartTimeEndTime(vtl::test::timeMoveKey(), 5, 6);
    transition->setContainerTrack(container()->trackByNumber(0));
    container()->addObjectAndAssignFreeTrackID(transition, TrackAssignment::KeepTrack);
    auto second = addOnTrack(6, 9, 0);
    const auto& track = *container()->trackByNumber(0);
    // The gap counts as 0 although the second clip starts 1 later than the first one ends; the
    // transition covers that stretch. A result of −1 means there is no neighbour on that side, so
    // it must not be used as a duration.
    EXPECT_EQ(track.timeToNextObject(*first), 0.0) << "touching clips";
    EXPECT_EQ(track.timeToNextObject(*second), -1.0);
    EXPECT_EQ(track.timeToPreviousObject(*first), -1.0);
    EXPECT_EQ(track.previousObject(*second), first);
    EXPECT_EQ(track.nextObject(*first), second);
    EXPECT_EQ(container()->transitions().size(), 1u);
    EXPECT_EQ(container()->cachedOnlyObjects().size(), 2u);
    // The 6 is where the transition ends, not the 5 where the previous clip ends, so the
    // transition does limit how early the clip may start. With nothing before it, the first clip
    // gets 0.
    EXPECT_DOUBLE_EQ(container()->earliestTimeOnSameTrackForObject(*second), 6);
    EXPECT_DOUBLE_EQ(container()->earliestTimeOnSameTrackForObject(*first), 0);
}

TEST_F(ObjectsContainer, ClipsKeepTheOrderTheyJoinedTheirTrackThroughRemovals) {
    ObjectList clips;
    for (int i = 0; i < 12; ++i)
        clips.push_back(addOnTrack(i * 5, i * 5 + 4, 0));
    auto& track = *container()->trackByNumber(0);
    ObjectList kept;
    // Every clip but each third leaves, which empties more than half the places.
    for (std::size_t i = 0; i < clips.size(); ++i) {
        if (i % 3 == 0) {
            kept.push_back(clips[i]);
            continue;
        }
        // Called on the track itself, so only the track's list changes. Of 12 clips, numbers 0, 3,
        // 6 and 9 stay and 8 leave, and their order must survive that.
        track.removeClip(clips[i].get());
        EXPECT_FALSE(track.containsClip(clips[i].get()));
    }
    EXPECT_EQ(track.clips(), kept);
    EXPECT_EQ(track.countOfClips(), kept.size());
    // One that joins again comes last; one that is there already does not join twice.
    track.addClip(clips[1]);
    track.addClip(clips[0]);
    kept.push_back(clips[1]);
    // The expected order is 0, 3, 6, 9, 1: clip 1 lost its old place when it left, while clip 0
    // keeps its place at the front.
    EXPECT_EQ(track.clips(), kept);
    for (const auto& clip : kept)
        EXPECT_TRUE(track.containsClip(clip.get()));
    // Walks the separate list, not track.clips(), so the removals do not change the sequence being
    // iterated.
    for (const auto& clip : kept)
        track.removeClip(clip.get());
    EXPECT_TRUE(track.isEmptyTrack());
    // A track emptied clip by clip must still accept a new one, with no trace of the earlier
    // places in its list.
    track.addClip(clips[4]);
    EXPECT_EQ(track.clips(), ObjectList{clips[4]});
}

// Teardown cuts the link on both sides: the tracks end up empty and the objects without a track.
// The objects remain in the container's list in the order they were added.
TEST_F(ObjectsContainer, TearingDownTakesEveryObjectOffItsTrack) {
    ObjectList objects;
    for (int i = 0; i < 30; ++i)
        objects.push_back(addOnTrack(i * 2, i * 2 + 1, i % 3));
    ASSERT_EQ(container()->objectsIgnoringVisibility().size(), objects.size());
    container()->tearDownObjects();
    for (const auto& track : container()->tracks())
        EXPECT_TRUE(track->isEmptyTrack()) << "track " << track->trackNumber();
    for (const auto& object : objects)
        EXPECT_EQ(object->containerTrack(), nullptr);
    EXPECT_EQ(container()->allObjects(), objects) << "the objects stay until the container goes";
}

TEST_F(ObjectsContainer, ObjectChangesOfOneUndoStepAreAnnouncedOnce) {
    // However many objects one step changes, the announcement for the whole composition comes as
    // often for an undo and a redo of it as for a step changing one object, after every change of
    // it; each object's own notice still comes.
    std::map<std::size_t, std::pair<int, int>> announcementsByCount; // undo, redo
    // The run with 1 object gives the reference count that the run with 25 is compared with after
    // the loop.
    for (const std::size_t count : {std::size_t(1), std::size_t(25)}) {
        SCOPED_TRACE(count);
        ObjectList objects;
        for (std::size_t i = 0; i < count; ++i)
            objects.push_back(addOnTrack(double(i) * 5, double(i) * 5 + 4, 0));
        settle();
        // Moves the whole row by 1 as a single undo step, closed by endPass(). The clips are 4
        // long and start 5 apart, so after each move a clip at most touches the next one (0–4
        // becomes 1–5) and none has to change track.
        for (const auto& object : objects)
            object->setStartTimeEndTime(vtl::test::timeMoveKey(), object->startTime() + 1,
                                        object->endTime() + 1);
        endPass();
        int changes = 0, announcements = 0;
        // The offset the clips should have when the announcement arrives: 0 after the undo, 1
        // after the redo. The observer reads it by reference, so it must be set before redo() is
        // called.
        double shift = 0;
        bool announcedWhole = true;
        auto& center = NotificationCenter::defaultCenter();
        // The observers capture local variables by reference. Being declared after those variables
        // they are destroyed first, so the callbacks cannot outlive what they use.
        ScopedNotificationObserver changed(center,
                                           center.addObserver(objectChangedNotificationName, container(),
                                                              [&](const Notification&) { ++changes; }));
        ScopedNotificationObserver announced(
            center, center.addObserver(objectsChangedNotification, container(), [&](const Notification&) {
                ++announcements;
                // Looks at the start of every clip, so an announcement sent halfway through the
                // step is caught: some clips would still be at their former times.
                for (std::size_t i = 0; i < objects.size(); ++i)
                    announcedWhole = announcedWhole && objects[i]->startTime() == double(i) * 5 + shift;
            }));
        undoManager().undo();
        // A lower bound, because one object may send more than one notice for its own change.
        EXPECT_GE(changes, int(count));
        announcementsByCount[count].first = announcements;
        announcements = 0;
        shift = 1;
        undoManager().redo();
        announcementsByCount[count].second = announcements;
        EXPECT_TRUE(announcedWhole) << "announced before the step was over";
        // Empties track 0 for the next run, which starts placing at 0 again. The counts are
        // already stored, so notices sent by the removals do not matter.
        for (const auto& object : objects)
            container()->removeObject(object.get());
        settle();
    }
    EXPECT_EQ(announcementsByCount[25], announcementsByCount[1]);
    // Equal counts alone would also hold if nothing were ever announced, so at least one is
    // required for the undo and for the redo.
    EXPECT_GE(announcementsByCount[1].first, 1);
    EXPECT_GE(announcementsByCount[1].second, 1);
}

// The other side of the rule above: outside an undo or redo the announcement is sent during the
// call. The counter is read straight after it, with no endPass() and no run of the main loop in
// between.
TEST_F(ObjectsContainer, AnObjectChangeOutsideAStepIsAnnouncedAtOnce) {
    auto object = addOnTrack(0, 4, 0);
    settle();
    int announcements = 0;
    auto& center = NotificationCenter::defaultCenter();
    ScopedNotificationObserver announced(center,
                                         center.addObserver(objectsChangedNotification, container(),
                                                            [&](const Notification&) { ++announcements; }));
    object->setStartTimeEndTime(vtl::test::timeMoveKey(), 1, 5);
    EXPECT_EQ(announcements, 1) << "a change in the pass's own undo group is no step to wait for";
    object->setStartTimeEndTime(vtl::test::timeMoveKey(), 2, 6);
    EXPECT_EQ(announcements, 2);
}

TEST_F(ObjectsContainer, TrackMovesAndShifts) {
    auto low = addOnTrack(0, 5, 0);
    auto high = addOnTrack(0, 5, 2);
    // Moving a track takes it out and closes the gap: old track 1 becomes 0, old 2 becomes 1, and
    // the moved track gets number 2. Its clip goes with it, and numbers and list positions must
    // match again afterwards.
    container()->moveTrackID(0, 2, DuringDrag::No);
    EXPECT_EQ(trackOf(*low), 2);
    EXPECT_EQ(trackOf(*high), 1);
    for (std::size_t i = 0; i < container()->countOfTracks(); ++i)
        EXPECT_EQ(container()->tracks()[i]->trackNumber(), static_cast<int32_t>(i));

    auto blocker = addOnTrack(6, 9, 2);
    // Changing the end does not move the clip by itself: 0–7 now meets the blocker at 6–9 until
    // the shift below resolves it. The clip passed to the shift moves, the other stays.
    low->setEndTime(vtl::test::timeMoveKey(), 7); // now overlaps the next clip on its track
    container()->shiftObjectToOtherTrackIfNecessary(low);
    EXPECT_EQ(trackOf(*low), 3) << "climbs to the first track above that takes it";
    EXPECT_EQ(trackOf(*blocker), 2);
}

TEST_F(ObjectsContainer, RefreshesAfterUndoAreCoalesced) {
    // Overrides the refresh hook to count how often the view is really updated, as opposed to how
    // often an update was requested.
    struct CountingDocument : CompositionDocument {
        void updateSequencerView() override { ++refreshes; }
        int refreshes = 0;
    } counting;
    auto& target = *counting.objectsContainer();
    // Work left over from creating the document is finished before the counter is reset, so it
    // cannot pass for a refresh requested below.
    endPass();
    counting.refreshes = 0;
    target.updateAfterUndo();
    target.updateAfterUndo();
    target.updateAfterUndo();
    // The refresh comes through the main loop and not inside updateAfterUndo(), so the loop must
    // run before there is anything to count.
    EXPECT_TRUE(runMainLoopUntil([&] { return counting.refreshes > 0; }, 2));
    // One more turn of the loop gives a surplus second refresh the chance to show up; without it
    // the count of 1 would prove little.
    runMainLoopOnce(0.01);
    EXPECT_EQ(counting.refreshes, 1);
}

TEST_F(ObjectsContainer, TrackCountAndHeights) {
    int posted = 0;
    ScopedNotificationObserver observer(
        NotificationCenter::defaultCenter(),
        NotificationCenter::defaultCenter().addObserver(numberOfTracksChangedNotification, container(),
                                                        [&](const Notification&) { ++posted; }));
    container()->increaseNumberOfTracksTo(3);
    posted = 0;
    container()->increaseNumberOfTracksTo(2);
    EXPECT_EQ(container()->countOfTracks(), 3u);
    EXPECT_EQ(posted, 1) << "a count not above the current one still posts";
    // Despite its name the height includes the track itself: track 2 has two tracks below it, yet
    // the value is 3 × 106 = 318.
    EXPECT_FLOAT_EQ(container()->tracks()[2]->accumulatedHeightBelow(), 3 * 106.0f);
    // Negative numbers give null even though creating missing tracks is allowed here. Past the
    // top, null comes back when creation is ruled out with TrackCreation::Never.
    EXPECT_EQ(container()->trackByNumber(-1), nullptr);
    EXPECT_EQ(container()->trackByNumber(7, TrackCreation::Never), nullptr);
    EXPECT_FALSE(container()->trackIsDisabled(9));
    container()->setTrackDisabled(9, true); // ignored past the count
    container()->setTrackDisabled(1, true);
    // One entry proves that the call for track 9 neither disabled nor created a track.
    EXPECT_EQ(container()->disabledTracks().size(), 1u);
}

TEST_F(ObjectsContainer, OffscreenContainersRegisterNoUndo) {
    settle();
    // The flag has to be set before the first change, since it decides whether changes are
    // recorded. endPass() then closes the pass, so a recorded change would show up as an undo
    // step.
    container()->setIsOffscreen(true);
    container()->increaseNumberOfTracksTo(4);
    auto object = makeObject(0, 1);
    container()->addObject(object);
    object->setName("Offscreen");
    container()->setCanvasSize({10, 10});
    endPass();
    EXPECT_EQ(undoManager().undoStepCount(), 0u);
}

TEST_F(ObjectsContainer, TimeExtents) {
    addOnTrack(2, 5, 0);
    addOnTrack(3, 9, 1);
    // The earliest clip starts at 2, but the range of the composition still begins at 0.
    EXPECT_EQ(container()->minimumTime(), 0) << "never above 0";
    EXPECT_EQ(container()->maximumTime(), 9);
    // The limit of 2.995 lies just below the clip at 3, which moves to 4; the clip at 2 starts
    // before the limit and stays.
    container()->moveAllObjectsBeginningAfter(vtl::test::timeMoveKey(), 2.995, 1);
    EXPECT_EQ(container()->objects()[0]->startTime(), 2);
    EXPECT_EQ(container()->objects()[1]->startTime(), 4);
}

TEST_F(ObjectsContainer, ArrangingAlignsAndDistributes) {
    auto make = [&](Rect frame) {
        auto object = makeModelObject<AlignableObject>(container());
        object->frame = frame;
        return object;
    };
    auto single = make({100, 100, 200, 100});
    container()->arrangeObjects({single}, 0, ArrangeCriterion::HorizontalCentres);
    // A single object has no others to align with, so the centre of the canvas is used; 640
    // implies a canvas 1280 wide.
    EXPECT_DOUBLE_EQ(single->alignedValue, 640) << "one object centres on the canvas";

    auto a = make({0, 0, 20, 20}), b = make({500, 0, 40, 20}), c = make({100, 0, 20, 20});
    container()->arrangeObjects({a, b, c}, 0, ArrangeCriterion::DistributeHorizontally);
    // Centres of the first (10) and last (520) stay; the middle one gets the step between them.
    EXPECT_DOUBLE_EQ(a->alignedValue, 10);
    // Distribution goes by position, not by order in the list: c is passed last but lies between
    // the others. The step is (520 − 10) / 2 = 255, so its centre goes to 10 + 255 = 265.
    EXPECT_DOUBLE_EQ(c->alignedValue, 265);
    EXPECT_DOUBLE_EQ(b->alignedValue, 520);

    // Cleared because the first arrangement already set it; otherwise a skipped call could not be
    // told from an earlier one.
    single->alignedCriterion.reset();
    container()->arrangeObjects({single}, 0, ArrangeCriterion::DistributeVertically);
    EXPECT_FALSE(single->alignedCriterion) << "distributing one object does nothing";
}

TEST_F(ObjectsContainer, ChapterMarks) {
    int posted = 0;
    ScopedNotificationObserver observer(
        NotificationCenter::defaultCenter(),
        NotificationCenter::defaultCenter().addObserver(chapterMarksChangedNotification, &document,
                                                        [&](const Notification&) { ++posted; }));
    settle();
    auto mark = container()->createChapterMarkAtTime(4);
    EXPECT_EQ(mark->name(), "New Chapter");
    // NaN needs a case of its own, because every ordered comparison with it is false and a plain
    // test for "less than 0" would let it through.
    for (double refused : {-1.0, std::nan("")}) {
        mark->setTime(refused);
        EXPECT_EQ(mark->time(), 4) << refused << " is ignored";
    }
    // Zero is the lowest time accepted, so the limit itself must not be refused.
    mark->setTime(0);
    EXPECT_EQ(mark->time(), 0);
    // Creating the mark and setting its time fall into one step, so a single undo removes the mark
    // completely.
    endPass();
    posted = 0;
    undoManager().undo();
    EXPECT_FALSE(container()->hasChapterMarks());
    undoManager().redo();
    ASSERT_TRUE(container()->hasChapterMarks());
    // Compared by pointer: whoever holds the mark across undo and redo still holds the one in the
    // list.
    EXPECT_EQ(container()->chapterMarks().front(), mark) << "redo brings the same mark back";
    EXPECT_GE(posted, 2);

    auto twin = container()->createChapterMarkAtTime(0);
    EXPECT_EQ(container()->chronologicallySortedChapterMarks().size(), 2u)
        << "marks at the same time both stay";

    // A damaged document's times that cannot be sorted start at 0.
    struct MarkWriter : Archivable {
        // Writes an archive under the class name of the real mark but with a time that setTime()
        // would refuse, which is the way to get such a value into the decoder.
        explicit MarkWriter(float time)
            : time(time) {}
        std::string archivedClassName() const override { return "CompositionChapterMark"; }
        void encodeWithCoder(KeyedArchiver& coder) const override { coder.encodeFloat("time", time); }
        void initWithCoder(KeyedUnarchiver&) override {}
        float time;
    };
    for (float stored : {-2.0f, std::nanf(""), 1.5f}) {
        auto decoded = KeyedUnarchiver::unarchive<CompositionChapterMark>(
            test::archiveOf(std::make_shared<MarkWriter>(stored)));
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        // NaN > 0 is false, so NaN and −2 both expect 0, while 1.5 must come back unchanged.
        EXPECT_EQ(decoded.value()->time(), stored > 0 ? stored : 0.0f) << stored;
    }
}

TEST_F(ObjectsContainer, ArchiveRoundTripOfAFullContainer) {
    auto a = addOnTrack(0, 10, 0);
    a->setName("Clip");
    a->enableAnimations();
    addKeyframe(*a, 2, 0.5f);
    // Set on this clip and not on the second, so the decoded values 2 and −1 cover both a stored
    // language and none.
    a->setVistrelLanguage(VistrelLanguage::languageWithLanguageScript(2));
    auto keyframe = a->objectInStatesAtIndex(0);
    keyframe->addEffect(EffectEntry{{"name", PropertyList(std::string("CIBloom"))}});
    keyframe->setEmptyEffectValuesForEffectNamed("CIBloom");
    keyframe->setFloatForEffectNamed(0.25f, "CIBloom", "inputIntensity");
    auto zoom = makeModelObject<CompositionEventTriggeredState>(1, 4);
    zoom->setZoomTime(0.75);
    a->addTriggeredState(zoom);
    auto b = addOnTrack(3, 8, 1);
    container()->trackByNumber(1)->setDisabled(true);
    // One third has no exact binary form, which makes the loss of precision visible: the archive
    // keeps the time as a float, so the decoded value is the double rounded to float and not the
    // original.
    container()->createChapterMarkAtTime(1.0 / 3.0)->setName("Third");
    container()->mutableMetaData().set("author", PropertyList(std::string("Ann")));
    container()->setGlobalShadowRadius(9);
    container()->setCanvasSize({800, 600});

    // The document keeps its media entries beside the container.
    SharedMediaManager media(std::filesystem::temp_directory_path() / "unused-temporary-resources");
    auto recording = media.entryForResourceWithFileSystemPath("/rec/capture.vtlrec", &document,
                                                              SharedMediaManager::ResourceCopy::None);
    // The usage is counted on the nested entry, yet the check below finds 1 on the recording, so
    // usage is passed on to the entry above it.
    media.entryForResourceWithRelativePath("vtldata", recording, &document)->addToUsageCounter(1);

    KeyedArchiver archiver;
    archiver.encodeObject("objects", ArchivedValue(root()));
    archiver.encodeArray("mediaEntries", media.entriesForDocument(&document));
    auto archived = archiver.finishEncoding();
    ASSERT_TRUE(archived.ok()) << archived.error();
    KeyedUnarchiver unarchiver;
    ASSERT_TRUE(unarchiver.open(archived.value()).ok());
    auto decodedContainer = unarchiver.decodeObjectOfClass<CompositionObjectsContainer>("objects");
    auto decodedEntries = unarchiver.decodeArrayOfObjects<CompositionMediaEntry>("mediaEntries");
    // Errors are collected while decoding, so the result is checked once after the last decode
    // call and before the objects are used.
    ASSERT_TRUE(unarchiver.finishDecoding().ok()) << unarchiver.error();
    ASSERT_NE(decodedContainer, nullptr);
    ASSERT_EQ(decodedEntries.size(), 2u);
    EXPECT_EQ(decodedEntries[1]->superEntry(), decodedEntries[0]);
    EXPECT_EQ(decodedEntries[0]->usageCounter(), 1u);

    const PlistBytes bytes = test::archiveOf(root());
    auto& copy = *decodedContainer;
    ASSERT_EQ(copy.countOfObjects(), 2u);
    ASSERT_EQ(copy.countOfTracks(), container()->countOfTracks());
    // The link is checked from both ends, since the clip's reference to its track and the track's
    // list of clips must agree after decoding.
    EXPECT_EQ(copy.objects()[0]->containerTrack(), copy.tracks()[0]);
    EXPECT_TRUE(copy.tracks()[0]->containsClip(copy.objects()[0].get()));
    EXPECT_TRUE(copy.tracks()[1]->isDisabled());
    EXPECT_FLOAT_EQ(copy.tracks()[1]->heightInSequencer(), 106.0f);
    EXPECT_EQ(copy.objects()[0]->languageScriptCode(), 2);
    EXPECT_EQ(copy.objects()[1]->languageScriptCode(), -1);
    const auto decodedKeyframe = copy.objects()[0]->objectInStatesAtIndex(0);
    EXPECT_TRUE(decodedKeyframe->hasEffectNamed("CIBloom"));
    EXPECT_FLOAT_EQ(decodedKeyframe->floatForEffectName("CIBloom", "inputIntensity"), 0.25f);
    ASSERT_EQ(copy.objects()[0]->countOfTriggeredStates(), 1u);
    auto decodedZoom =
        std::dynamic_pointer_cast<CompositionEventTriggeredState>(copy.objects()[0]->triggeredStates()[0]);
    ASSERT_NE(decodedZoom, nullptr);
    EXPECT_DOUBLE_EQ(decodedZoom->zoomTime(), 0.75);
    // The state points back to its owner; after decoding that must be the decoded clip, not the
    // one it was archived from.
    EXPECT_EQ(decodedZoom->object(), copy.objects()[0].get());
    ASSERT_EQ(copy.chapterMarks().size(), 1u);
    EXPECT_EQ(copy.chapterMarks()[0]->time(), static_cast<double>(static_cast<float>(1.0 / 3.0)));
    EXPECT_EQ(copy.chapterMarks()[0]->name(), "Third");
    EXPECT_EQ(*copy.metaData().find("author")->stringValue(), "Ann");
    EXPECT_FLOAT_EQ(copy.globalShadowRadius(), 9);
    EXPECT_EQ(copy.canvasSize().width, 800);
    EXPECT_EQ(copy.languageScript(), -1) << "a decoded container plays all languages";
    EXPECT_FALSE(copy.isInExport());
    // The decoded container belongs to no document yet, so it gets one before it is archived
    // again. Equal bytes then cover stored values that have no check of their own above.
    copy.setDocument(&document);
    EXPECT_EQ(test::archiveOf(decodedContainer), bytes) << "the decoded container archives to the same bytes";
}

TEST_F(ObjectsContainer, DecodingWithoutNewerKeysFallsBackToDefaults) {
    KeyedArchiver archiver;
    // A container archive of an older version: objects and canvas only.
    class OlderContainer : public Archivable {
    public:
        // Using the real container's class name makes the unarchiver build a
        // CompositionObjectsContainer from the few keys written here.
        std::string archivedClassName() const override { return "CompositionObjectsContainer"; }
        void encodeWithCoder(KeyedArchiver& coder) const override {
            coder.encodeObject("objects", ArchivedValue(ArchivedArray()));
            coder.encodeSize("canvasSize", {320, 200});
        }
        void initWithCoder(KeyedUnarchiver&) override {}
    };
    auto bytes = KeyedArchiver::archivedData(std::make_shared<OlderContainer>());
    ASSERT_TRUE(bytes.ok());
    auto decoded = KeyedUnarchiver::unarchive<CompositionObjectsContainer>(bytes.value());
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    const auto& copy = *decoded.value();
    // None of these keys is in the archive, so the values come from the container's defaults. A
    // changed default would alter how such documents look when opened.
    EXPECT_FLOAT_EQ(copy.globalShadowAngle(), 135);
    EXPECT_FLOAT_EQ(copy.globalShadowOpacity(), 0.7f);
    EXPECT_FLOAT_EQ(copy.globalShadowDistance(), 5);
    EXPECT_FLOAT_EQ(copy.globalShadowRadius(), 5);
    EXPECT_EQ(copy.globalShadowColor().red, 0);
    EXPECT_EQ(copy.audioExtentScale(), 0);
    EXPECT_EQ(copy.countOfTracks(), 0u);
    EXPECT_FALSE(copy.hasChapterMarks());
}

TEST_F(ObjectsContainer, NamesOfCopies) {
    auto original = addOnTrack(0, 1, 0);
    original->setName("Title");
    // Asking for a name does not reserve it: the copy made next still gets "Title copy". Once that
    // copy is in the container the name is taken, and the next answer is "Title copy 2".
    EXPECT_EQ(container()->nameOfCopyForObject(*original), "Title copy");
    auto copy = original->copy();
    container()->addObjectAndAssignFreeTrackID(copy, TrackAssignment::KeepTrack);
    EXPECT_EQ(copy->name(), "Title copy");
    EXPECT_EQ(container()->nameOfCopyForObject(*original), "Title copy 2");
    EXPECT_EQ(container()->nameOfCopyForObject(*copy), "Title copy 2")
        << "a copy of a copy starts from the base";

    struct Case {
        const char* name;
        const char* base;
    };
    // The ending is removed when the name ends in " copy" or in " copy" followed by a space and
    // digits alone. "Title copy 3b" and "Title copyist" therefore count as names in their own
    // right.
    const Case cases[] = {
        {"Title", "Title"},
        {"Title copy", "Title"},
        {"Title copy 12", "Title"},
        {"Title copy x", "Title copy x"},
        {"Title copy 3b", "Title copy 3b"},
        {"Title copyist", "Title copyist"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(container()->originalObjectNameOfObjectNamed(c.name), c.base) << c.name;
}

// Interrupting holds the play mutex until extraction resumes. Repeated calls must not add up: one
// resume has to be enough after two interrupts, and a second resume must not release the mutex
// again.
TEST_F(ObjectsContainer, ExtractionInterruptIsIdempotent) {
    container()->interruptExtraction();
    container()->interruptExtraction();
    EXPECT_TRUE(container()->extractionInterrupted());
    EXPECT_FALSE(container()->extractionPlayMutex().try_lock());
    container()->resumeExtraction();
    container()->resumeExtraction();
    EXPECT_FALSE(container()->extractionInterrupted());
    Mutex& playMutex = container()->extractionPlayMutex();
    // The result is kept in a flag so that the mutex is unlocked before ASSERT_TRUE, which leaves
    // the test on failure. The interrupt that follows needs the mutex free.
    bool free = false;
    if (playMutex.try_lock()) {
        free = true;
        playMutex.unlock();
    }
    ASSERT_TRUE(free);
    container()->interruptExtraction(); // released by the container's teardown
}

} // namespace
} // namespace vtl
