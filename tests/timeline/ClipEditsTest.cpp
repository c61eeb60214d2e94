/*
 * Runs trims, inserts into a clip and keyboard edits against the fixture's document and checks the
 * spans, tracks, transitions and undo steps they leave. The usual path is to place clips by start,
 * end and track, call settle(), make the edit, and close the pass with endPass() before the undo
 * steps are counted. Edits wrapped in roundTrip().check are still in place afterwards, so the
 * checks that follow read the edited state and a later undo() takes it back. Tables of cases share
 * their clips or a track, so an iteration has to undo its edit or remove its clips before the next
 * one starts.
 */
#include "editing/timeline/ClipEditingObjects.h"
#include "model/CompositionBaseTriggeredState.h"
#include "support/ClipEditingFixture.h"
#include "support/TimeMoveKeyForTests.h"
#include "timeline/InsertInto.h"
#include "timeline/KeyboardEditing.h"
#include "timeline/TrimGesture.h"

#include <gtest/gtest.h>

namespace vtl {
namespace {

using test::ClipEditingFixture;
using test::SoloClip;

// Holds one gesture for a whole test. trim() presses and drags but does not release, so the caller
// ends the gesture with mouseUp() or cancel() before starting the next trim.
class ClipTrimming : public ClipEditingFixture {
protected:
    // Presses on the edge and drags it to the time; answers the last step.
    std::optional<TrimStep> trim(const std::shared_ptr<CompositionBaseObject>& object, TrimEdge edge,
                                 std::initializer_list<double> toSeconds) {
        // The edge is read before the press, so the press lands exactly on it wherever earlier
        // trims have left it.
        const double edgeTime = edge == TrimEdge::Beginning ? object->snapStartTime() : object->snapEndTime();
        EXPECT_TRUE(gesture.mouseDown(object, edge, at(edgeTime, trackOf(*object))));
        std::optional<TrimStep> last;
        // Each step overwrites the one before, so a refused last drag gives nullopt even when an
        // earlier drag in the list moved the edge.
        for (const double to : toSeconds)
            last = gesture.mouseDragged(at(to, trackOf(*object)));
        return last;
    }

    // Kept as a member so that its state carries over from one trim to the next within a test.
    TrimGesture gesture{context()};
};

// The three clips serve six cases. Each case that moves an edge is undone afterwards, so the
// expected spans count from the spans set up here.
TEST_F(ClipTrimming, EdgesStopAtTheLimits) {
    auto image = clip(10, 11, 0, "image");
    auto early = clip(0.5, 3, 1, "early");
    auto recording = media(20, 0, 5, 2, 8);
    settle();
    struct Case {
        const char* what;
        std::shared_ptr<CompositionBaseObject> object;
        TrimEdge edge;
        double to;
        double snapStart, snapEnd;
    };
    // The recording starts at 20 s and shows 0 to 5 s of 8 s of media. Its end can therefore reach
    // 20 + 8 = 28, while its start cannot go below 20 because the media has nothing before 0.
    const Case cases[] = {
        {"an image trimmed towards its start stays 0.25 s long", image, TrimEdge::End, 9, 10, 10.25},
        {"an image's start stops 0.25 s before its end", image, TrimEdge::Beginning, 12, 10.75, 11},
        {"a beginning dragged before 0 stops at 0", early, TrimEdge::Beginning, -1, 0, 3},
        {"a recording ends with its media", recording, TrimEdge::End, 30, 20, 28},
        {"a recording stays 0.25 s after its in point", recording, TrimEdge::End, 20.1, 20, 20.25},
        {"a recording starts no earlier than its media", recording, TrimEdge::Beginning, 19, 20, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Worked out before the trim, while the object still has its old span. It is false just
        // for the last case, where the recording already covers 20 to 25.
        const bool changes = c.object->snapStartTime() != c.snapStart || c.object->snapEndTime() != c.snapEnd;
        // Kept as a lambda so that the same steps run inside the round trip or bare. ASSERT_TRUE
        // returns from the lambda alone, so the code after it still runs.
        auto operation = [&] {
            ASSERT_TRUE(trim(c.object, c.edge, {c.to}));
            EXPECT_NEAR(c.object->snapStartTime(), c.snapStart, 1e-9);
            EXPECT_NEAR(c.object->snapEndTime(), c.snapEnd, 1e-9);
            EXPECT_TRUE(gesture.mouseUp());
        };
        if (changes) {
            // The release is part of the operation, so the round trip sees a finished gesture.
            roundTrip().check(c.what, operation);
            // The undo gives the next case the original span. Emptying the undo list afterwards
            // lets the unchanged case expect a count of exactly 0.
            undoManager().undo();
            endPass();
            undoManager().removeAllActions();
        } else {
            // Nothing moved: no empty undo step.
            operation();
            endPass();
            EXPECT_EQ(undoManager().undoStepCount(), 0u);
        }
    }
}

// Two drags within one press tell what happens once per trim from what happens on each step.
TEST_F(ClipTrimming, ThePlayheadFollowsAndThePopoverOpensOncePerTrim) {
    auto recording = media(20, 0, 5, 0, 8);
    settle();
    EXPECT_TRUE(gesture.mouseDown(recording, TrimEdge::End, at(25, 0)));
    // The press alone selects the clip, before any drag.
    EXPECT_EQ(editing.selectedObjects(), (ObjectList{recording}));
    const auto first = gesture.mouseDragged(at(26, 0));
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->openPopover);
    // The duration is that of the trimmed clip: the end at 26 less the start at 20 gives 6, and
    // the next drag to 27 gives 7.
    EXPECT_NEAR(first->durationSeconds, 6, 1e-9);
    EXPECT_NEAR(editing.currentTime(), 26, 1e-9);
    const auto second = gesture.mouseDragged(at(27, 0));
    ASSERT_TRUE(second);
    // The popover was asked for by the first drag, so the second one must not ask again.
    EXPECT_FALSE(second->openPopover);
    EXPECT_NEAR(second->durationSeconds, 7, 1e-9);
    EXPECT_TRUE(gesture.mouseUp());
    // The release clears the flag, which is what lets the next trim ask for the popover again.
    EXPECT_FALSE(gesture.popoverOpened());
    // The next trim opens it again.
    EXPECT_TRUE(trim(recording, TrimEdge::End, {26})->openPopover);
    // trim() left the button down, so the gesture is ended here without a release.
    gesture.cancel();
}

// Passes end between the press, the drags and the release, so the grouping into one undo step has
// to outlast a single pass.
TEST_F(ClipTrimming, ATrimSpreadOverManyPassesIsOneUndoStep) {
    auto image = clip(10, 11, 0);
    settle();
    ASSERT_TRUE(gesture.mouseDown(image, TrimEdge::End, at(11, 0)));
    for (const double to : {11.5, 12.0, 12.5}) {
        // The pass is closed before each drag, so no two of these drags share one.
        endPass();
        EXPECT_TRUE(gesture.mouseDragged(at(to, 0)));
    }
    endPass();
    EXPECT_TRUE(gesture.mouseUp());
    endPass();
    EXPECT_EQ(undoManager().undoStepCount(), 1u);
    // One undo goes from 12.5 straight back to 11, without stopping at 11.5 or 12.
    undoManager().undo();
    EXPECT_DOUBLE_EQ(image->endTime(), 11);
}

// Dragging to 12.08 puts two edges in range: 12.125 is 0.045 s away and 12.0625 only 0.0175 s. The
// edge of the earlier clip wins although the other one is nearer.
TEST_F(ClipTrimming, TheFirstClipInOrderWithAnEdgeInRangeWins) {
    auto trimmed = clip(10, 11, 0);
    auto endFirst = clip(8, 12.125, 1);
    auto nearerStart = clip(12.0625, 14, 2);
    settle();
    trim(trimmed, TrimEdge::End, {12.08});
    EXPECT_DOUBLE_EQ(trimmed->snapEndTime(), 12.125);
    EXPECT_TRUE(gesture.mouseUp());
    (void)endFirst;
    (void)nearerStart;
}

// Both cases drag the end from 32 past the neighbour's start at 33. To 35 would cover all of 33 to
// 34; to 34 would reach 1 s into a clip that takes no transitions.
TEST_F(ClipTrimming, RefusedPositionsMoveNothing) {
    struct Case {
        const char* what;
        bool soloNeighbour;
        double neighbourStart, neighbourEnd;
        double to;
    };
    const Case cases[] = {
        {"swallowing a neighbour", false, 33, 34, 35},
        {"reaching into a clip without transitions", true, 33, 36, 34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto trimmed = clip(30, 32, 5);
        // The two calls return different pointer types, so one branch is converted to the base
        // pointer to give the conditional a common type.
        auto neighbour =
            c.soloNeighbour
                ? std::shared_ptr<CompositionBaseObject>(clip<SoloClip>(c.neighbourStart, c.neighbourEnd, 5))
                : clip(c.neighbourStart, c.neighbourEnd, 5);
        settle();
        // The rule is asked directly first and then through the gesture, so both must refuse. The
        // answer also names the clip that is in the way.
        const EdgeCheck check = canDragEdge(TrimEdge::End, *trimmed, c.to);
        EXPECT_FALSE(check.allowed);
        EXPECT_EQ(check.other, neighbour);
        EXPECT_FALSE(trim(trimmed, TrimEdge::End, {c.to}));
        // The release still reports true although no drag was accepted, and the checks below
        // confirm that it leaves no undo step.
        EXPECT_TRUE(gesture.mouseUp());
        endPass();
        EXPECT_DOUBLE_EQ(trimmed->snapEndTime(), 32);
        EXPECT_EQ(undoManager().undoStepCount(), 0u);
        // Both clips lie on track 5, so they have to go before the next case puts its own pair
        // there.
        container()->removeObject(trimmed.get());
        container()->removeObject(neighbour.get());
    }
}

// The end at 33.5 reaches 0.5 s into the neighbour, which goes on to 36. That is a partial overlap
// with a clip that takes transitions, so it is allowed.
TEST_F(ClipTrimming, TrimmingIntoANeighbourHintsAndMakesATransition) {
    auto trimmed = clip(30, 32, 5);
    auto neighbour = clip(33, 36, 5);
    settle();
    roundTrip().check("trim into the neighbour", [&] {
        // The hint belongs to the drag step, so it is checked before the release; the transition
        // itself is checked once the operation is over.
        const auto step = trim(trimmed, TrimEdge::End, {33.5});
        ASSERT_TRUE(step);
        EXPECT_TRUE(step->showsTransitionHint);
        EXPECT_EQ(step->hintOther, neighbour);
        EXPECT_TRUE(gesture.mouseUp());
    });
    ASSERT_TRUE(trimmed->toTransition());
    // One transition object serves both clips, as the outgoing one of the first and the incoming
    // one of the second.
    EXPECT_EQ(trimmed->toTransition(), neighbour->fromTransition());
}

// trim() expects its press to succeed even here, so the refusal shows up in the drag and in the
// release, and the end stays at 32.
TEST_F(ClipTrimming, AnExportRefusesTheTrim) {
    auto trimmed = clip(30, 32, 5);
    settle();
    container()->beginExportFreeze();
    EXPECT_FALSE(trim(trimmed, TrimEdge::End, {33}));
    EXPECT_FALSE(gesture.mouseUp());
    container()->endExportFreeze();
    EXPECT_DOUBLE_EQ(trimmed->snapEndTime(), 32);
}

// A 4 s clip inserted at 10 s into a clip from 5 to 20 s.
class InsertingIntoAClip : public ClipEditingFixture {
protected:
    // The clip to insert starts on track 1, well after the target, so an insert has to change both
    // its time and its track.
    InsertingIntoAClip() {
        target = clip(5, 20, 0, "target");
        inserted = clip(30, 34, 1, "inserted");
        settle();
    }
    // Gathered anew after an edit, because the cut adds a clip the test holds no pointer to.
    // Sorting by start lets the tests address the pieces by position.
    ObjectList onTrackZero() {
        ObjectList found;
        for (const auto& object : container()->objectsIgnoringVisibility())
            if (trackOf(*object) == 0) found.push_back(object);
        std::sort(found.begin(), found.end(),
                  [](const auto& x, const auto& y) { return x->snapStartTime() < y->snapStartTime(); });
        return found;
    }
    // After a cut, target is still the earlier piece and inserted is still the moved clip. Only
    // the later piece has to be looked up.
    std::shared_ptr<CompositionRectangularObject> target, inserted;
};

TEST_F(InsertingIntoAClip, SplitsPushesAndFills) {
    struct Case {
        InsertVariant variant;
        std::vector<std::pair<double, double>> spans;
        std::size_t transitions;
        const char* key;
    };
    // Without transitions the later part, 10 to 20, moves by the full 4 s to 14 to 24. With them
    // the inserted clip starts 0.5 s early and the later part overlaps it by another 0.5 s, so the
    // push is 4 - 2 × 0.5 = 3 s, giving 13 to 23.
    const Case cases[] = {
        {InsertVariant::WithoutTransitions,
         {{5, 10}, {10, 14}, {14, 24}},
         0,
         "Sequencer_InsertWithoutTransition"},
        {InsertVariant::WithTransitions,
         {{5, 10}, {9.5, 13.5}, {13, 23}},
         2,
         "Sequencer_InsertWithTransition"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Also shows that the undo of the case before has made the target whole again at 10 s.
        EXPECT_EQ(InsertInto::objectForInsertion(*container(), *inserted, 10, 0), target);
        roundTrip().check(c.key, [&] {
            EXPECT_TRUE(InsertInto(context()).insert({inserted, target, 10}, c.variant));
        });
        const ObjectList pieces = onTrackZero();
        // This must stop the test on a mismatch, because the loop indexes the expected spans by
        // the number of pieces found.
        ASSERT_EQ(pieces.size(), c.spans.size());
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_NEAR(pieces[i]->snapStartTime(), c.spans[i].first, 1e-9) << i;
            EXPECT_NEAR(pieces[i]->snapEndTime(), c.spans[i].second, 1e-9) << i;
        }
        EXPECT_EQ(container()->transitionsIgnoringVisibility().size(), c.transitions);
        for (const auto& made : container()->transitionsIgnoringVisibility()) {
            const auto* transition = dynamic_cast<const CompositionTransition*>(made.get());
            ASSERT_TRUE(transition);
            EXPECT_NEAR(transition->transitionDuration(), insertTransitionSeconds, 1e-9);
        }
        // Each variant counts under its own key, so the second case does not add to the count of
        // the first.
        EXPECT_EQ(statistics.counts[c.key], 1);
        // Both variants use the same two clips, so the cut and the move are taken back before the
        // next one runs.
        undoManager().undo();
        endPass();
        undoManager().removeAllActions();
    }
}

// The pushed part would cover 14 to 24 and so swallow the later clip at 22 to 23 whole.
TEST_F(InsertingIntoAClip, RefusedWhenThePushedPartRunsIntoALaterClip) {
    clip(22, 23, 0, "later");
    settle();
    // Taken after settle(), so that a difference can only come from the insert. Comparing whole
    // archives also catches a cut or a move that was left half done.
    const PlistBytes before = test::archiveOf(document.objectsContainer());
    const Status done =
        InsertInto(context()).insert({inserted, target, 10}, InsertVariant::WithoutTransitions);
    EXPECT_FALSE(done);
    endPass();
    EXPECT_EQ(test::archiveOf(document.objectsContainer()), before);
    EXPECT_EQ(undoManager().undoStepCount(), 0u);
}

// The pushed part reaching into a later clip (not swallowing it) is allowed as a drag would be, and
// joins it as a drag would: two clips never overlap on a track without a transition.
TEST_F(InsertingIntoAClip, ThePushedPartJoinsALaterClipItReachesInto) {
    // The later clip goes on to 30, so a pushed end at 24 or 23 reaches 2 s or 1 s into it without
    // covering it.
    auto later = clip(22, 30, 0, "later");
    settle();
    struct Case {
        InsertVariant variant;
        const char* what;
        double pushedEnd;
    };
    const Case cases[] = {
        {InsertVariant::WithoutTransitions, "without transitions", 24},
        {InsertVariant::WithTransitions, "with transitions", 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        roundTrip().check(c.what, [&] {
            EXPECT_TRUE(InsertInto(context()).insert({inserted, target, 10}, c.variant));
        });
        const ObjectList pieces = onTrackZero();
        ASSERT_EQ(pieces.size(), 4u);
        // Sorted by start, the four clips are the target, the inserted clip, the pushed part and
        // the later clip.
        const auto& pushed = pieces[2];
        EXPECT_NEAR(pushed->snapEndTime(), c.pushedEnd, 1e-9);
        const auto joint = detail::toTransitionOf(*pushed);
        ASSERT_TRUE(joint) << "the pushed part overlaps the later clip without a transition";
        // The joint is checked from both sides, since each clip refers to it.
        EXPECT_EQ(detail::transitionToObject(*joint), later);
        EXPECT_EQ(detail::fromTransitionOf(*later), joint);
        undoManager().undo();
        endPass();
        undoManager().removeAllActions();
        // The later clip outlives the edit, so the undo has to clear its reference to the joint as
        // well.
        EXPECT_FALSE(detail::fromTransitionOf(*later));
        EXPECT_EQ(onTrackZero().size(), 2u);
    }
}

// Dependent clips keep time with their owners: the target's are cut with it and the later pieces
// pushed with its later part; the inserted clip's go where it goes.
TEST_F(InsertingIntoAClip, DependentClipsKeepTimeWithTheirOwners) {
    // The sound crosses the cut at 10 s, the title lies wholly after it, and the caption belongs
    // to the inserted clip.
    auto sound = clip<SoloClip>(5, 20, 2, "sound");
    auto title = clip<SoloClip>(15, 17, 3, "title");
    auto caption = clip<SoloClip>(30, 34, 4, "caption");
    target->addDependentTrack(sound);
    target->addDependentTrack(title);
    inserted->addDependentTrack(caption);
    settle();
    roundTrip().check("insert", [&] {
        EXPECT_TRUE(InsertInto(context()).insert({inserted, target, 10}, InsertVariant::WithoutTransitions));
    });
    const ObjectList pieces = onTrackZero();
    ASSERT_EQ(pieces.size(), 3u);
    const auto& second = pieces[2];
    // The target keeps the first piece of the sound. The title has moved to the later part, which
    // now owns it together with the sound's second piece.
    EXPECT_EQ(target->dependentTracks(), (ObjectList{sound}));
    EXPECT_NEAR(sound->snapStartTime(), 5, 1e-9);
    EXPECT_NEAR(sound->snapEndTime(), 10, 1e-9);
    ASSERT_EQ(second->dependentTracks().size(), 2u);
    // The order of the two dependents is left open, so the title is recognised by its pointer. It
    // moves by 4 s from 15 to 19, and the sound's second piece covers 14 to 24.
    for (const auto& dependent : second->dependentTracks()) {
        const bool isTitle = dependent == title;
        SCOPED_TRACE(isTitle ? "title" : "the sound's later piece");
        EXPECT_NEAR(dependent->snapStartTime(), isTitle ? 19 : 14, 1e-9);
        EXPECT_NEAR(dependent->snapEndTime(), isTitle ? 21 : 24, 1e-9);
    }
    // The inserted clip moves from 30 to 10, and the caption follows by the same 20 s but stays on
    // its own track.
    EXPECT_NEAR(caption->snapStartTime(), 10, 1e-9);
    EXPECT_NEAR(caption->snapEndTime(), 14, 1e-9);
    EXPECT_EQ(trackOf(*caption), 4);
}

// The old transition covers the overlap from 33 to 34 on track 1. Once the inserted clip is on
// track 0 the two no longer meet, so the transition must leave the container.
TEST_F(InsertingIntoAClip, TheInsertedClipLeavesItsOldTransitions) {
    auto partner = clip(33, 38, 1, "partner");
    auto old = transition(inserted, partner);
    settle();
    EXPECT_TRUE(InsertInto(context()).insert({inserted, target, 10}, InsertVariant::WithoutTransitions));
    EXPECT_FALSE(contains(old));
    EXPECT_EQ(trackOf(*inserted), 0);
}

TEST_F(InsertingIntoAClip, TracksAnchoredToTheTargetAreSetFree) {
    for (const InsertVariant variant : {InsertVariant::WithoutTransitions, InsertVariant::WithTransitions}) {
        SCOPED_TRACE(static_cast<int>(variant));
        auto before = media(40, 0, 5, 2);
        auto after = media(50, 0, 5, 3);
        // One track is anchored on each side, so both kinds of anchor are covered by one insert.
        before->setBeforeAnchoredObject(target);
        after->setAfterAnchoredObject(target);
        // The time lock goes with the anchor. Clearing just the anchor would leave a free track
        // whose time still could not be set by hand.
        before->setTimeCantManuallyBeSet(true);
        after->setTimeCantManuallyBeSet(true);
        settle();
        EXPECT_TRUE(InsertInto(context()).insert({inserted, target, 10}, variant));
        for (const auto& track : {before, after}) {
            EXPECT_FALSE(track->beforeAnchoredObject());
            EXPECT_FALSE(track->afterAnchoredObject());
            EXPECT_FALSE(track->timeCantManuallyBeSet());
        }
        // Each pass makes its own pair of tracks at the same places, so the insert is undone and
        // the pair removed before the next variant.
        undoManager().undo();
        endPass();
        container()->removeObject(before.get());
        container()->removeObject(after.get());
    }
}

// At 10 s both 5 to 20 and 8 to 12 lie under the time, so no target is chosen. At 15 s the target
// alone is left, yet a clip without transitions still cannot be inserted there.
TEST_F(InsertingIntoAClip, OnlyOneTransitionableClipIsATarget) {
    auto second = clip(8, 12, 0, "second");
    auto solo = clip<SoloClip>(40, 44, 1, "solo");
    settle();
    // Two clips under the time.
    EXPECT_FALSE(InsertInto::objectForInsertion(*container(), *inserted, 10, 0));
    EXPECT_EQ(InsertInto::objectForInsertion(*container(), *inserted, 15, 0), target);
    EXPECT_FALSE(InsertInto::objectForInsertion(*container(), *solo, 15, 0));
    (void)second;
}

// a 2–4 and b 6–8 on track 0, tall 0–20 on track 1.
class KeyboardEditingTest : public ClipEditingFixture {
protected:
    // The tall clip covers the spans of both others on the track below, so it blocks a move down
    // until a test shortens it.
    KeyboardEditingTest() {
        a = clip(2, 4, 0, "a");
        b = clip(6, 8, 0, "b");
        tall = clip(0, 20, 1, "tall");
        settle();
    }
    KeyboardEditing keys{context()};
    std::shared_ptr<CompositionRectangularObject> a, b, tall;
};

// One frame is 1/60 s. The way back is compared with a small tolerance, because adding and then
// subtracting that fraction may round.
TEST_F(KeyboardEditingTest, NudgesMoveByOneFrameUnlessSomethingIsInTheWay) {
    editing.setSelectedObjects({a});
    roundTrip().check("right", [&] { EXPECT_TRUE(keys.moveRight()); });
    EXPECT_DOUBLE_EQ(a->startTime(), 2 + 1.0 / 60);
    roundTrip().check("left", [&] { EXPECT_TRUE(keys.moveLeft()); });
    EXPECT_NEAR(a->startTime(), 2, 1e-12);

    struct Case {
        const char* what;
        double bStart;
        bool solo;
        double aEnd;
    };
    // A frame takes the end from 4 to about 4.0167, which overlaps a start at 4.01 by under 0.007
    // s and is accepted. With a start at 3.98 the overlap would be about 0.037 s, so the end is
    // drawn back to 3.98. A clip without transitions leaves the end at 4, not even closing the gap
    // to 4.01.
    const Case cases[] = {
        {"a small overlap moves by the frame", 4.01, false, 4 + 1.0 / 60},
        {"a deep overlap stops at the neighbour", 3.98, false, 3.98},
        {"a clip without transitions is never entered", 4.01, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The earlier case has moved the clip, so it is put back to 2 to 4 first. Track 2 then
        // keeps the other fixture clips out of the way.
        a->setStartTimeEndTime(vtl::test::timeMoveKey(), 2, 4);
        auto neighbour = c.solo ? std::shared_ptr<CompositionBaseObject>(clip<SoloClip>(c.bStart, 5, 2))
                                : clip(c.bStart, 5, 2);
        a->setContainerTrack(container()->trackByNumber(2));
        keys.moveRight();
        EXPECT_NEAR(a->endTime(), c.aEnd, 1e-9);
        // Unlike a trim into a neighbour, the key leaves a small overlap without a transition.
        EXPECT_FALSE(a->toTransition());
        container()->removeObject(neighbour.get());
    }
}

// A refused move has two forms: there is no track above track 0 and so nothing to shake, while
// below it the clip in the way is named.
TEST_F(KeyboardEditingTest, TrackMovesShakeWhatIsInTheWay) {
    editing.setSelectedObjects({a});
    TrackMove up = keys.moveUp();
    EXPECT_FALSE(up.moved);
    EXPECT_TRUE(up.shake.empty());
    TrackMove down = keys.moveDown();
    EXPECT_FALSE(down.moved);
    EXPECT_EQ(down.shake, (ObjectList{tall}));
    EXPECT_EQ(trackOf(*a), 0);
    editing.setSelectedObjects({b});
    // Starting at 10, the tall clip no longer meets the one at 6 to 8, so the same key now
    // succeeds.
    tall->setStartTimeEndTime(vtl::test::timeMoveKey(), 10, 20);
    roundTrip().check("down", [&] { EXPECT_TRUE(keys.moveDown().moved); });
    EXPECT_EQ(trackOf(*b), 1);
}

// Three deletions run from the most specific selection to whole clips, and the first two check
// that the clip owning the deleted part survives.
TEST_F(KeyboardEditingTest, DeleteRemovesTheMostSpecificSelection) {
    auto triggered = a->newTriggeredState(0.5, 1);
    a->addTriggeredState(triggered);
    auto keyframe = addKeyframe(*b, 1);
    auto joined = transition(a, clip(3.5, 5, 0, "after a"));
    auto owner = clip(0, 5, 3, "owner");
    auto sub = clip(0, 2, 4, "sub");
    owner->addDependentTrack(sub);
    settle();

    editing.setSelectedTriggeredState(triggered);
    roundTrip().check("a triggered state", [&] { EXPECT_TRUE(keys.deleteBackward()); });
    EXPECT_FALSE(a->hasTriggeredStates());
    EXPECT_TRUE(contains(a));

    editing.setSelectedState(keyframe);
    roundTrip().check("a keyframe", [&] { EXPECT_TRUE(keys.deleteBackward()); });
    EXPECT_EQ(b->countOfStates(), 0u);
    EXPECT_TRUE(contains(b));

    // The selection mixes a clip, the transition leading out of that same clip, and a clip owned
    // by another, so one deletion has to cope with parts that depend on each other.
    editing.setSelectedObjects({a, joined, sub});
    roundTrip().check("clips", [&] { EXPECT_TRUE(keys.deleteBackward()); });
    EXPECT_TRUE(editing.selectedObjects().empty());
    EXPECT_FALSE(contains(a));
    EXPECT_FALSE(contains(sub));
    // The owner must drop its reference too, not just lose the clip from the container.
    EXPECT_FALSE(owner->hasDependentTracks());
    // The deletion emptied the selection, so the key now has nothing to act on and reports false.
    EXPECT_FALSE(keys.deleteBackward());
}

// Beyond refusing, the keys must leave the selection as it was, so that the user can go on with it
// after the export.
TEST_F(KeyboardEditingTest, AnExportRefusesEveryKey) {
    editing.setSelectedObjects({a});
    container()->beginExportFreeze();
    EXPECT_FALSE(keys.moveRight());
    EXPECT_FALSE(keys.deleteBackward());
    container()->endExportFreeze();
    EXPECT_DOUBLE_EQ(a->startTime(), 2);
    EXPECT_TRUE(contains(a));
    EXPECT_EQ(editing.selectedObjects(), (ObjectList{a}));
}

} // namespace
} // namespace vtl
