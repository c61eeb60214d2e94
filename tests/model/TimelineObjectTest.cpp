/*
 * Checks how an object on the timeline keeps its times, keyframes, dependent objects and copies
 * consistent while it is edited. A test builds objects with the fixture's helpers, changes them
 * and reads the result back. Keyframe times count from the object's start, so moving one edge can
 * change them, as the stretch mode decides. The calls that move an object's edges take
 * timeMoveKey(), and a counter of change notifications shows which edits are announced.
 */
#include "model/CompositionModelNotifications.h"
#include "model/TimingCurves.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/ModelFixture.h"
#include "support/TimeMoveKeyForTests.h"

#include <any>
#include <vector>

namespace vtl {
namespace {

using test::ModelFixture;

class TimelineObject : public ModelFixture {
protected:
    // Counts "objectChanged" posts for the object while alive.
    struct ChangeCounter {
        // Listens to every sender and picks out the watched object from the notification's own
        // data. The callback keeps a pointer to this counter, so a counter must not be copied or
        // moved.
        explicit ChangeCounter(const CompositionBaseObject* watched) {
            token = ScopedNotificationObserver(
                NotificationCenter::defaultCenter(),
                NotificationCenter::defaultCenter().addObserver(
                    objectChangedNotificationName, nullptr, [this, watched](const Notification& n) {
                        auto* changed =
                            n.value<std::shared_ptr<CompositionBaseObject>>(compositionChangedObjectKey);
                        // The value is null when a notification carries no such object, so it is
                        // tested before it is read.
                        if (changed && changed->get() == watched) ++count;
                    }));
        }
        int count = 0;
        // Declared after count so that it is destroyed first: the callback is gone before the
        // number it writes to.
        ScopedNotificationObserver token;
    };
};

TEST_F(TimelineObject, StretchModesMoveKeyframesWithTheStart) {
    struct Case {
        StretchMode mode;
        double expectedFirst, expectedSecond;
    };
    // The start moves from 10 to 12, which cuts the duration from 10 to 8. Shifting leaves 1 alone
    // and takes 2 from 8, so that keyframe stays at 18 on the timeline. Scaling multiplies both by
    // 8/10, giving 0.8 and 6.4.
    const Case cases[] = {
        {StretchMode::ShiftSecondHalf, 1.0, 6.0}, // 8 ≥ half of the new duration 8: keeps its place in time
        {StretchMode::Scale, 0.8, 6.4},
        {StretchMode::Keep, 1.0, 8.0},
    };
    for (const Case& c : cases) {
        auto object = makeObject(10, 20);
        object->setStretchMode(c.mode);
        auto first = addKeyframe(*object, 1);
        auto second = addKeyframe(*object, 8);
        object->setStartTime(vtl::test::timeMoveKey(), 12);
        EXPECT_DOUBLE_EQ(first->time(), c.expectedFirst) << "mode " << static_cast<int32_t>(c.mode);
        EXPECT_DOUBLE_EQ(second->time(), c.expectedSecond) << "mode " << static_cast<int32_t>(c.mode);
        EXPECT_EQ(object->startTime(), 12.0);
    }
}

TEST_F(TimelineObject, MovingByTheSnapStartKeepsKeyframesRelativeToTheStart) {
    for (StretchMode mode : {StretchMode::ShiftSecondHalf, StretchMode::Scale, StretchMode::Keep}) {
        SCOPED_TRACE(static_cast<int32_t>(mode));
        auto object = makeObject(10, 20);
        object->setStretchMode(mode);
        object->enableAnimations();
        auto first = addKeyframe(*object, 5);
        auto second = addKeyframe(*object, 9);
        // The object goes from 10 to 14 and then back past its first place to 7, so both
        // directions are covered. Both edges move together and the duration stays 10, which leaves
        // the stretch mode nothing to adjust.
        for (double to : {14.0, 7.0}) {
            object->moveSnapStartTimeTo(vtl::test::timeMoveKey(), to);
            EXPECT_DOUBLE_EQ(object->startTime(), to);
            EXPECT_DOUBLE_EQ(object->endTime(), to + 10);
            EXPECT_DOUBLE_EQ(first->time(), 5);
            EXPECT_DOUBLE_EQ(second->time(), 9);
        }
    }
}

TEST_F(TimelineObject, EndTimeShiftsTheSecondHalf) {
    auto object = makeObject(0, 10);
    auto first = addKeyframe(*object, 2);
    auto second = addKeyframe(*object, 9);
    // No stretch mode is set here. The keyframe at 9 lies in the second half and moves by the 2
    // added to the end, so it stays 1 before the end; the one at 2 keeps its time.
    object->setEndTime(vtl::test::timeMoveKey(), 12);
    EXPECT_DOUBLE_EQ(first->time(), 2);
    EXPECT_DOUBLE_EQ(second->time(), 11);
}

TEST_F(TimelineObject, UnchangedStartIsNoChangeButUnchangedEndStillInvalidates) {
    auto object = makeObject(10, 20);
    ChangeCounter changes(object.get());
    object->setStartTime(vtl::test::timeMoveKey(), 10);
    EXPECT_EQ(changes.count, 0);
    object->setEndTime(vtl::test::timeMoveKey(), 20);
    // Setting the end to the 20 it already has still posts one change, unlike the start, so
    // callers can't count on silence here.
    EXPECT_EQ(changes.count, 1);
}

// The times move through the timeline's model alone: key-value coding reads them, and a write by
// key is refused and moves nothing (undo puts them back through the table's own restorers).
TEST_F(TimelineObject, KeyValueCodingReadsTheTimesButDoesNotMoveTheObject) {
    auto object = makeObject(10, 20);
    ChangeCounter changes(object.get());
    const struct {
        const char* key;
        double value;
    } cases[] = {{"startTime", 10}, {"endTime", 20}, {"snapStartTime", 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const std::any value = object->valueForKey(c.key);
        // The pointer form of the cast gives null for a wrong type, so the test stops with a
        // failure before the value form below could throw.
        ASSERT_NE(std::any_cast<double>(&value), nullptr);
        EXPECT_EQ(std::any_cast<double>(value), c.value);
        // The count runs on across tests, so the difference is what shows that one refused write
        // raised exactly one assertion.
        const int assertionsBefore = assertionFailureCount();
        EXPECT_FALSE(object->setValueForKey(c.key, std::any(2.0)));
        EXPECT_EQ(assertionFailureCount() - assertionsBefore, 1);
        EXPECT_EQ(object->startTime(), 10);
        EXPECT_EQ(object->endTime(), 20);
    }
    EXPECT_EQ(changes.count, 0);
}

TEST_F(TimelineObject, ObjectWithoutContainerPostsNothing) {
    // With no container there is nobody to announce changes to, so a new name and a new end must
    // both pass silently.
    auto object = makeModelObject<CompositionRectangularObject>(nullptr);
    ChangeCounter changes(object.get());
    object->setName("loose");
    object->setEndTime(vtl::test::timeMoveKey(), 3);
    EXPECT_EQ(changes.count, 0);
    EXPECT_FALSE(object->postsChangeNotifications());
}

TEST_F(TimelineObject, AnimationSwitchManagesTheResetPane) {
    auto object = makeObject(0, 5);
    object->setPropertyNames({"A.nib", "B.nib", "C.nib", "D.nib"});
    object->enableAnimations();
    // The pane goes in as the fourth name, before D, or at the end when the list is shorter, as
    // with the single name further down.
    EXPECT_EQ(object->propertyNames(), (std::vector<std::string>{"A.nib", "B.nib", "C.nib",
                                                                 "CompositionInspectorReset.nib", "D.nib"}));
    // Animation is already on, so switching it on again must not add the pane a second time.
    object->setAnimationEnabled(true);
    EXPECT_EQ(object->propertyNames().size(), 5u) << "already present";
    object->toggleAnimationEnabled();
    EXPECT_FALSE(object->isAnimationEnabled());
    EXPECT_EQ(object->propertyNames(), (std::vector<std::string>{"A.nib", "B.nib", "C.nib", "D.nib"}));

    auto few = makeObject(0, 5);
    few->setPropertyNames({"A.nib"});
    few->enableAnimations();
    EXPECT_EQ(few->propertyNames(), (std::vector<std::string>{"A.nib", "CompositionInspectorReset.nib"}));
}

TEST_F(TimelineObject, OneLevelOfDependency) {
    auto p = makeObject(0, 5), q = makeObject(0, 5), r = makeObject(0, 5);
    p->addDependentTrack(q);
    EXPECT_EQ(q->owningTrack(), p);
    EXPECT_TRUE(p->isDependentTrack(q.get()));
    // With q owned by p, p may take a further object but not q again. q can't own anything because
    // it is owned itself, and r can't own p because p has a dependent, which would make a second
    // level.
    EXPECT_TRUE(p->canBecomeOwnerOfObject(*r));
    EXPECT_FALSE(p->canBecomeOwnerOfObject(*q));
    EXPECT_FALSE(q->canBecomeOwnerOfObject(*r));
    EXPECT_FALSE(r->canBecomeOwnerOfObject(*p));

    // Moving q to another owner takes it from the first.
    r->addDependentTrack(q);
    EXPECT_FALSE(p->hasDependentTracks());
    EXPECT_EQ(q->owningTrack(), r);

    // Preparing the owner for deletion releases its dependents, so q doesn't keep pointing at an
    // object that is about to go.
    r->prepareForDeletion();
    EXPECT_EQ(q->owningTrack(), nullptr);
}

TEST_F(TimelineObject, RemovingKeyframesRefusesTheNoneAnimationStateAndStrangers) {
    auto object = makeObject(0, 5);
    auto kept = addKeyframe(*object, 1);
    // Neither the state used without animation nor one that was made for the object but never
    // added is in its list, so both calls leave the count at 1.
    object->removeState(object->noneAnimationState());
    object->removeState(makeModelObject<CompositionRectangularState>(object.get()));
    EXPECT_EQ(object->countOfStates(), 1u);
    addKeyframe(*object, 2);
    addKeyframe(*object, 3);
    // The set holds indexes, not times. Of the keyframes at 1, 2 and 3, index 1 is the one at time
    // 2.
    object->removeAllStatesExcept({1});
    ASSERT_EQ(object->countOfStates(), 1u);
    EXPECT_DOUBLE_EQ(object->objectInStatesAtIndex(0)->time(), 2);
    object->removeAllStates();
    EXPECT_EQ(object->countOfStates(), 0u);
}

TEST_F(TimelineObject, DraggedKeyframeIsPutBackInOrder) {
    auto object = makeObject(0, 10);
    auto a = addKeyframe(*object, 1), b = addKeyframe(*object, 2), c = addKeyframe(*object, 3);
    a->setTime(2.5);
    // The new time 2.5 falls between 2 and 3, so a goes in after b and before c.
    object->removeAndReinsertState(a);
    EXPECT_EQ(object->states(), (StateList{b, a, c}));
}

TEST_F(TimelineObject, CopiesGetANewIdentityThatPointsAtTheFirstSource) {
    auto object = makeObject(2, 8);
    object->setName("Clip");
    object->enableAnimations();
    object->setStretchMode(StretchMode::Scale);
    auto keyframe = addKeyframe(*object, 1, 0.5f, AnimationTimingKind::EaseIn);
    // Settling leaves no undo steps from the set-up, so the count of 0 after the copy speaks for
    // the copy alone.
    settle();

    auto copy = object->copy();
    EXPECT_EQ(undoManager().undoStepCount(), 0u) << "making a copy registers no undo";
    EXPECT_EQ(copy->className(), "CompositionRectangularObject");
    EXPECT_NE(copy->uniqueID(), object->uniqueID());
    EXPECT_EQ(copy->originalObjectUniqueID(), object->uniqueID());
    EXPECT_EQ(copy->startTime(), 2.0);
    EXPECT_EQ(copy->endTime(), 8.0);
    EXPECT_TRUE(copy->isAnimationEnabled());
    EXPECT_EQ(copy->stretchMode(), StretchMode::Scale);
    ASSERT_EQ(copy->countOfStates(), 1u);
    auto copiedKeyframe =
        std::dynamic_pointer_cast<CompositionRectangularState>(copy->objectInStatesAtIndex(0));
    ASSERT_NE(copiedKeyframe, nullptr);
    EXPECT_NE(copiedKeyframe, keyframe);
    // The copied keyframes, and the state used without animation, must point at the copy.
    // Otherwise an edit of the copy would act on the source.
    EXPECT_EQ(copiedKeyframe->baseObject(), copy.get());
    EXPECT_EQ(copiedKeyframe->animationTimingKind(), AnimationTimingKind::EaseIn);
    EXPECT_EQ(copy->noneAnimationState()->baseObject(), copy.get());

    auto copyOfCopy = copy->copy();
    // A copy of a copy names the first object and not the copy it was made from, so all of them
    // trace back to one source.
    EXPECT_EQ(copyOfCopy->originalObjectUniqueID(), object->uniqueID());
}

TEST_F(TimelineObject, SecondOriginalIdentityIsLoggedAndOverwrites) {
    auto object = makeObject(0, 1);
    object->setOriginalObjectUniqueID("first");
    std::vector<std::string> lines;
    LogSink previous = setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    object->setOriginalObjectUniqueID("second");
    // The sink refers to a local list, so it is put back before any check that could leave the
    // test early.
    setLogSink(previous);
    EXPECT_EQ(object->originalObjectUniqueID(), "second");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("originalObjectUniqueID was not nil. Overwriting anyway."), std::string::npos);
}

} // namespace
} // namespace vtl
