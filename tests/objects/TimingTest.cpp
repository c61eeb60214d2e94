#include "ObjectsFixture.h"
#include "model/CompositionModelNotifications.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/TimeMoveKeyForTests.h"

namespace vtl {
namespace {

using test::AnchoringTrack;
using test::ObjectsFixture;
using test::SizedObject;
using test::StandInTransition;

class Timing : public ObjectsFixture {};

TEST_F(Timing, TrimmingKeepsAQuarterSecondAndTheTransitionLimits) {
    auto object = add(10, 20);
    struct Case {
        const char* what;
        bool start; // shouldSetStartTime, else shouldSetEndTime
        double time;
        bool allowed;
    };
    // The object runs from 10 to 20 and must keep at least 0.25 seconds. A start of 19.75 leaves
    // exactly that and is allowed; 19.8 leaves 0.2 and is refused. The times are asked about and
    // not set, so the cases do not affect each other.
    const Case plain[] = {
        {"start 0.25 s before the end", true, 19.75, true},
        {"start 0.2 s before the end", true, 19.8, false},
        {"end 0.25 s after the start", false, 10.25, true},
        {"end 0.2 s after the start", false, 10.2, false},
    };
    for (const Case& c : plain) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.start ? object->shouldSetStartTime(c.time) : object->shouldSetEndTime(c.time), c.allowed);
    }
    auto into = add<StandInTransition>(9, 11);
    into->latestStart = 11;
    auto outOf = add<StandInTransition>(18, 20);
    outOf->earliestEnd = 18;
    object->setFromTransition(into);
    object->setToTransition(outOf);
    // Transitions tighten the limits. The start may now go no further than 18, where it could
    // reach 19.75 before, and the end no lower than 11 where it could reach 10.25. Both limits are
    // themselves allowed.
    const Case linked[] = {
        {"start up to the next object's start", true, 18, true},
        {"start past the next object's start", true, 18.5, false},
        {"end down to the previous object's end", false, 11, true},
        {"end before the previous object's end", false, 10.5, false},
    };
    for (const Case& c : linked) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.start ? object->shouldSetStartTime(c.time) : object->shouldSetEndTime(c.time), c.allowed);
    }
}

TEST_F(Timing, TransitionsDrawTheObjectWhileTheyCoverItAndBoundWhereItSplits) {
    auto object = add(3, 10);
    EXPECT_TRUE(object->needsToDrawAtTime(3));
    // Both ends of the lifetime count as inside for drawing, yet neither can be a place to split.
    EXPECT_TRUE(object->needsToDrawAtTime(10));
    EXPECT_FALSE(object->needsToDrawAtTime(10.01));
    EXPECT_FALSE(object->canBeSplitAtGlobalTime(3)) << "a cut at an end would leave an empty piece";

    auto into = add<StandInTransition>(2, 4);
    // The same moment is given on two clocks: global time 4 is 4 - 3 = 1 second into the object.
    // For the other transition, global 8 is 8 - 3 = 5. If the two disagreed, the drawing and
    // keyframe checks below would contradict each other.
    into->end = 1;
    into->globalEnd = 4;
    auto outOf = add<StandInTransition>(8, 10);
    outOf->start = 5;
    outOf->globalStart = 8;
    object->setFromTransition(into);
    object->setToTransition(outOf);
    struct Case {
        double time;
        bool draws;
        bool splits;
    };
    // While a transition covers the object, the object does not draw itself and cannot be cut. The
    // bounds belong to the object: at exactly 4.0 and 8.0 it draws and can be split.
    const Case cases[] = {
        {3.5, false, false}, {3.9, false, false}, {4.0, true, true},   {4.1, true, true},
        {7.9, true, true},   {8.0, true, true},   {8.1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(object->needsToDrawAtTime(c.time), c.draws);
        EXPECT_EQ(object->canBeSplitAtGlobalTime(c.time), c.splits);
    }

    object->enableAnimations();
    // These times are the object's own, so they are held against 1 and 5: 0.5 lies in the first
    // transition, 3 between the two and 6 in the second.
    auto early = addKeyframe(*object, 0.5);
    auto middle = addKeyframe(*object, 3);
    auto late = addKeyframe(*object, 6);
    EXPECT_TRUE(object->stateIsDuringTransition(*early));
    EXPECT_FALSE(object->stateIsDuringTransition(*middle));
    EXPECT_TRUE(object->stateIsDuringTransition(*late));
    EXPECT_FALSE(object->stateIsDuringTransition(*object->noneAnimationState())) << "not a keyframe";
}

TEST_F(Timing, TransitionLinksFollowTheTimesOfBothSides) {
    auto object = add(3, 10);
    auto into = add<StandInTransition>(2, 4);
    auto outOf = add<StandInTransition>(8, 10);
    object->setFromTransition(into);
    object->setToTransition(outOf);
    int posted = 0;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The observer listens for this object alone, and its scoped holder removes it when the test
    // ends, before the counter it refers to goes away.
    ScopedNotificationObserver observer(center, center.addObserver(objectTransitionTimesChangedNotification,
                                                                   object.get(),
                                                                   [&](const Notification&) { ++posted; }));
    into->setEndTime(vtl::test::timeMoveKey(), 5);
    outOf->setStartTime(vtl::test::timeMoveKey(), 7);
    into->setStartTime(vtl::test::timeMoveKey(), 1); // not observed
    // Three edits give two posts. The edges facing the object's uncovered middle count; the outer
    // start of the from-transition does not.
    EXPECT_EQ(posted, 2) << "the from-transition's end and the to-transition's start";

    object->setStartTime(vtl::test::timeMoveKey(), 2);
    object->setEndTime(vtl::test::timeMoveKey(), 9);
    EXPECT_EQ(into->setupCount, 2);
    EXPECT_EQ(outOf->setupCount, 2);
    // Its times are followed through one observation: thousands of objects, one registration each.
    EXPECT_EQ(makeModelObject<CompositionRectangularObject>(nullptr)->observationCount(), 1u);

    // The refusal leaves the earlier link in place and does not clear it.
    object->setFromTransition(add(0, 1)); // no transition
    EXPECT_EQ(object->fromTransition(), into) << "an object that is no transition is refused";
    settle();
    auto check = roundTrip();
    check.check("from-transition", [&] { object->setFromTransition(nullptr); });
    check.check("to-transition", [&] { object->setToTransition(nullptr); });
}

TEST_F(Timing, StretchingTheEndWithoutKeyframesIsOneStepAndAnnounced) {
    auto object = add(0, 10);
    object->enableAnimations();
    // The keyframe lies at 8, beyond the new end of 4, on purpose. Stretching in proportion would
    // move it to 8 × 4 / 10 = 3.2, whereas this call has to leave it outside the lifetime.
    addKeyframe(*object, 8);
    settle();
    int posted = 0;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    ScopedNotificationObserver observer(
        center, center.addObserver(objectChangedTimesExplicitlyWithoutKVCNotification, container(),
                                   [&](const Notification&) { ++posted; }));
    roundTrip().check("end time",
                      [&] { object->animationStretchModeIgnoringSetEndTime(vtl::test::timeMoveKey(), 4); });
    EXPECT_EQ(object->endTime(), 4);
    EXPECT_EQ(object->states().front()->time(), 8) << "keyframes stay where they are";
    // At least one, not exactly one, because the round trip may run the change more than once.
    EXPECT_GE(posted, 1);
}

TEST_F(Timing, MovingToAnotherTrackReleasesTheAnchoringTracks) {
    auto object = add(5, 10);
    // One track ends where the object starts and the other begins where it ends, so the object is
    // held on both sides.
    auto before = add<AnchoringTrack>(0, 5);
    auto after = add<AnchoringTrack>(10, 15);
    before->setBeforeAnchoredObject(object);
    after->setAfterAnchoredObject(object);
    before->setTimeCantManuallyBeSet(true);
    after->setTimeCantManuallyBeSet(true);
    object->setTimeCantManuallyBeSet(true);
    // Moving to another track must undo both links and lift the time lock on both neighbours and
    // on the object. A lock left behind would keep a track from being moved by hand with nothing
    // anchored to it.
    object->setContainerTrack(container()->trackByNumber(object->containerTrack()->trackNumber() + 3));
    EXPECT_EQ(before->beforeAnchoredObject(), nullptr);
    EXPECT_EQ(after->afterAnchoredObject(), nullptr);
    EXPECT_FALSE(before->timeCantManuallyBeSet());
    EXPECT_FALSE(after->timeCantManuallyBeSet());
    EXPECT_FALSE(object->timeCantManuallyBeSet());
}

TEST_F(Timing, DeletionDropsTransitionsAndDissolvesMaskRelations) {
    auto object = add(0, 10);
    auto mask = add(0, 10);
    auto masked = add(0, 10);
    auto into = add<StandInTransition>(0, 1);
    object->setFromTransition(into);
    // The object is put in the middle of a chain, masked by one and masking another, so that its
    // deletion has to dissolve a relation on each side.
    container()->establishMaskRelation(mask, object);
    container()->establishMaskRelation(object, masked);
    ASSERT_TRUE(object->hasMask() && object->isAMask());
    settle();
    auto check = roundTrip();
    check.check("delete", [&] { container()->removeObject(object.get()); });
    // The check leaves the deletion undone, so it is redone here before the deleted state is
    // looked at.
    undoManager().redo();
    EXPECT_FALSE(container()->containsObject(into.get()));
    EXPECT_FALSE(mask->isAMask());
    EXPECT_FALSE(masked->hasMask());

    // An object outside any container keeps its relations and fails no assertion.
    auto loose = makeModelObject<CompositionRectangularObject>(nullptr);
    auto other = makeModelObject<CompositionRectangularObject>(nullptr);
    loose->setMaskObject(other);
    // The failure count is compared with its earlier value, not with zero, so failures counted by
    // earlier tests do not matter.
    const int assertions = assertionFailureCount();
    loose->prepareForDeletion();
    EXPECT_EQ(assertionFailureCount(), assertions);
}

TEST_F(Timing, CopiesKeepTheGlobalShadowButNoRelations) {
    auto object = add(0, 10);
    auto mask = add(0, 10);
    object->setUsesGlobalShadow(true);
    // The transition and the mask are set on the original first, so their absence on the copy
    // shows that they were dropped.
    object->setFromTransition(add<StandInTransition>(0, 1));
    container()->establishMaskRelation(mask, object);
    auto copy = std::dynamic_pointer_cast<CompositionRectangularObject>(object->copy());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->usesGlobalShadow());
    EXPECT_FALSE(copy->hasFromTransition());
    EXPECT_FALSE(copy->hasMask());
    EXPECT_TRUE(copy->maskObjects().empty());
}

TEST_F(Timing, WholeLifetimeEditsMoveScaleCentreAndFit) {
    auto object = add<SizedObject>(0, 10);
    object->setRect(Rect(0, 0, 200, 100), 0);
    object->shiftToCenter();
    // Centred on a canvas of 1280 by 720: (1280 - 200) / 2 = 540 and (720 - 100) / 2 = 310.
    EXPECT_EQ(object->rectForTime(0), Rect(540, 310, 200, 100));
    object->moveObjectOverEntireLifeTimeByPointValue({10, -10});
    EXPECT_EQ(object->rectForTime(0), Rect(550, 300, 200, 100))
        << "the none-animation state without keyframes";
    object->scaleObjectOverLifeTimeByFactor(2);
    // The factor applies to the origin as well as the size, so 550, 300 becomes 1100, 600. The
    // rect is scaled from the canvas origin and not about its own centre.
    EXPECT_EQ(object->rectForTime(0), Rect(1100, 600, 400, 200));

    object->natural = Size{2560, 720};
    object->setRect(Rect(0, 0, 2560, 720), 0);
    // The smaller of the two ratios wins: 1280 / 2560 = 0.5 against 720 / 720 = 1. The result is
    // 1280 by 360, centred at 640, 360.
    object->scaleToFitInCanvas();
    const Rect fitted = object->rectForTime(0);
    EXPECT_NEAR(fitted.size.width, 1280, 1e-3);
    EXPECT_NEAR(fitted.size.height, 360, 1e-3);
    EXPECT_NEAR(fitted.midX(), 640, 1e-3);
    EXPECT_NEAR(fitted.midY(), 360, 1e-3);

    object->enableAnimations();
    object->setRotation(30, 4);
    object->setOpacity(0.5f, 4);
    // Reverting puts the rotation back to 0 and the rect back to the natural size at the origin,
    // dropping the fitted one.
    object->revertAtTime(4);
    EXPECT_EQ(object->countOfStates(), 1u)
        << "rotation and opacity share the keyframe at the time, which is reset, no new one";
    EXPECT_EQ(object->rotationForTime(4), 0.0f);
    EXPECT_EQ(object->rectForTime(4), Rect(0, 0, 2560, 720));
}

TEST_F(Timing, LoadingAddsTheInspectorPanesOnce) {
    auto object = add(0, 10);
    // The set-up runs twice on purpose: the panes must be added only if they are not there yet, or
    // the inspector would list them twice.
    object->performPostLoadSetup();
    object->performPostLoadSetup();
    const auto& panes = object->propertyNames();
    EXPECT_EQ(std::count(panes.begin(), panes.end(), "MaskProperties.nib"), 1);
    EXPECT_EQ(std::count(panes.begin(), panes.end(), "DependentObjectPropertiesView.nib"), 1);
    object->setFromTransition(add<StandInTransition>(0, 1));
    const std::string text = object->description();
    EXPECT_NE(text.find("\n fromTransition: "), std::string::npos);
    EXPECT_NE(text.find("\n Non-Animation state: "), std::string::npos);
    // A link that is not set gets no line in the description, not even an empty one.
    EXPECT_EQ(text.find("\n toTransition:"), std::string::npos);
}

} // namespace
} // namespace vtl
