/*
 * Checks three sides of dragging clips on a timeline: whether a move is allowed, which edge it
 * snaps to, and when an overlap becomes a transition. The validator and transition tests place
 * clips in the fixture's container and query it, so every expected value follows from the clip
 * times set up there. The snapping tests need no container and hand the dragged objects and the
 * candidates straight to TimeSnapper. Tables hold the boundary cases, often a pair just inside and
 * just outside a limit, so a changed threshold fails as a named case.
 */
#include "editing/timeline/DragValidator.h"
#include "editing/timeline/TransitionRules.h"
#include "support/ClipEditingFixture.h"
#include "support/TimeMoveKeyForTests.h"
#include "timeline/TimeSnapper.h"

#include <gtest/gtest.h>

namespace vtl {
namespace {

using test::ClipEditingFixture;
using test::SoloClip;

// Track 0: a 2–6, b 10–14. Track 1: long 0–20. Track 2: p 0–4 and q 3–8 joined by a transition.
class DragValidation : public ClipEditingFixture {
protected:
    // The 4 s gap between a's end at 6 and b's start at 10 sets the numbers of the overlap cases:
    // a moved by 4 ends on b's start, and moved by 4.5 runs 0.5 s into it.
    DragValidation() {
        a = clip(2, 6, 0, "a");
        b = clip(10, 14, 0, "b");
        longClip = clip(0, 20, 1, "long");
        p = clip(0, 4, 2, "p");
        q = clip(3, 8, 2, "q");
        pq = transition(p, q);
        settle();
    }
    std::shared_ptr<CompositionRectangularObject> a, b, longClip, p, q;
    std::shared_ptr<CompositionBaseObject> pq;
};

TEST_F(DragValidation, ChecksGroupsAgainstTheirTargetTracks) {
    struct Case {
        const char* what;
        std::vector<std::shared_ptr<CompositionBaseObject>> clips;
        int32_t trackDelta;
        double timeDelta;
        MoveKind kind;
        bool allowed;
        // Compared as an ordered list. On track 0 the long clip would cover both a and b, yet only
        // a is expected; on track 2, a at 2–6 meets p, q and their transition, and only pq is
        // expected.
        std::vector<std::shared_ptr<CompositionBaseObject>> inTheWay;
        bool transition;
        // For a new partial overlap this is the shared length: b moved by -4.5 starts at 5.5, 0.5
        // s before a's end at 6. Touching gives 0, and so does q moving with its own transition.
        double minimumSpace;
        // How far the earliest start would pass 0: a starts at 2, so -3.5 takes it to -1.5 and the
        // excess is 1.5. The excess is reported and the move is still allowed.
        double tooFarLeft;
    };
    // In the copy case a lands on 10–14, exactly where b still stands. With Move the same shift is
    // free, since b leaves for 18–22.
    const Case cases[] = {
        {"free space", {a}, 0, 1, MoveKind::Move, true, {}, false, 0, 0},
        {"left of 0 is moved less far", {a, b}, 0, -3.5, MoveKind::Move, true, {}, false, 0, 1.5},
        {"above the top track", {a, longClip}, -1, 0, MoveKind::Move, false, {}, false, 0, 0},
        {"a track not made yet is empty", {a}, 5, 0, MoveKind::Move, true, {}, false, 0, 0},
        {"touching counts as overlapping", {a}, 0, 4, MoveKind::Move, true, {}, true, 0, 0},
        {"a partial overlap would make a transition", {a}, 0, 4.5, MoveKind::Move, true, {}, true, 0.5, 0},
        {"moving left, the overlap at the start", {b}, 0, -4.5, MoveKind::Move, true, {}, true, 0.5, 0},
        {"inside a longer clip", {a}, 1, 0, MoveKind::Move, false, {longClip}, false, 0, 0},
        {"covering a shorter clip", {longClip}, -1, 0, MoveKind::Move, false, {a}, false, 0, 0},
        {"a transition between two others", {a}, 2, 0, MoveKind::Move, false, {pq}, false, 0, 0},
        {"its own transition moves along", {q}, 0, 0.5, MoveKind::Move, true, {}, true, 0, 0},
        {"the rest of the group stays for a copy", {a, b}, 0, 8, MoveKind::Copy, false, {b}, false, 0, 0},
        {"the rest of the group moves along", {a, b}, 0, 8, MoveKind::Move, true, {}, false, 0, 0},
    };
    // The case with a track delta of 5 is the one most likely to raise this count.
    const std::size_t tracksBefore = container()->countOfTracks();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DragCheck check =
            DragValidator(*container()).canDragClips(c.clips, c.trackDelta, c.timeDelta, c.kind);
        EXPECT_EQ(check.allowed, c.allowed);
        EXPECT_EQ(check.objectsInTheWay, c.inTheWay);
        EXPECT_EQ(check.wouldCreateTransition, c.transition);
        EXPECT_NEAR(check.minimumAvailableSpace, c.minimumSpace, 1e-9);
        EXPECT_NEAR(check.tooFarLeftOfZero, c.tooFarLeft, 1e-9);
    }
    // Asking never makes tracks.
    EXPECT_EQ(container()->countOfTracks(), tracksBefore);
}

TEST_F(DragValidation, ClipsThatCannotTransitionOnlyTouchNothing) {
    auto solo = clip<SoloClip>(30, 34, 0, "solo");
    DragValidator validator(*container());
    // Its end on b's start.
    EXPECT_FALSE(validator.canDragClips({solo}, 0, -16, MoveKind::Move).allowed);
    // The clip now runs from 14.1 to 18.1, 0.1 s clear of b's end at 14. Shifted by -16 it starts
    // exactly at 14 and is refused, where an ordinary clip may touch.
    EXPECT_TRUE(validator.canDragClips({solo}, 0, -15.9, MoveKind::Move).allowed);
}

// Dragged d 0–2 on track 0; candidates placed per case, in the container's order.
TEST(TimeSnapping, SnapsTheFirstEdgeInRangeOfTheContainersOrder) {
    struct Edge {
        double start, end;
    };
    struct Case {
        const char* what;
        std::vector<Edge> candidates;
        double pixelsPerSecond;
        bool snapped;
        // The dragged edge minus its target, so 2 - 2.125 = -0.125. When both dragged edges match,
        // the start decides: 0 against an end at 0.0625 gives -0.0625, though the lines of both
        // matches, 127 and 3, remain.
        double correction;
        std::set<int> xs;
        // Can exceed the number of lines: with candidates starting at 2.125 and 2.0625, the
        // correction and the only line come from the first, but two objects are highlighted.
        std::size_t highlighted;
    };
    // An edge has to be nearer than 10 px: 0.125 s at 60 px/s is 7.5 px and snaps, 0.1875 s is
    // 11.25 px and does not. Line positions drop the fraction, so 2.125 × 60 = 127.5 becomes 127.
    const Case cases[] = {
        {"1/6 s at 60 px/s", {{2.125, 5}}, 60, true, -0.125, {127}, 1},
        {"just out of range at 60 px/s", {{2.1875, 5}}, 60, false, 0, {}, 0},
        {"10 s at 1 px/s", {{11.5, 15}}, 1, true, -9.5, {11}, 1},
        {"exactly 10 px does not snap", {{3, 5}}, 10, false, 0, {}, 0},
        {"the first in the list wins over the nearest",
         {{2.125, 5}, {2.0625, 5}},
         60,
         true,
         -0.125,
         {127},
         2},
        {"a start snap beats an end snap", {{2.125, 5}, {-3, 0.0625}}, 60, true, -0.0625, {127, 3}, 2},
        {"an end-to-end snap stands when nothing else matched", {{-1, 2.125}}, 60, true, -0.125, {127}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        registerVisualObjectClasses();
        auto dragged = makeModelObject<CompositionRectangularObject>(nullptr);
        dragged->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 2);
        ObjectList candidates;
        for (const Edge& edge : c.candidates) {
            auto other = makeModelObject<CompositionRectangularObject>(nullptr);
            other->setStartTimeEndTime(vtl::test::timeMoveKey(), edge.start, edge.end);
            candidates.push_back(other);
        }
        const TimeSnap snap = TimeSnapper::snap({dragged}, candidates, 0, c.pixelsPerSecond);
        EXPECT_EQ(snap.snapped, c.snapped);
        EXPECT_NEAR(snap.correction, c.correction, 1e-9);
        EXPECT_EQ(snap.xPositions, c.xs);
        EXPECT_EQ(snap.highlightObjects.size(), c.highlighted);
    }
}

TEST(TimeSnapping, TwoTargetsAtOnePixelShareOneLine) {
    registerVisualObjectClasses();
    auto make = [](double start, double end) {
        auto object = makeModelObject<CompositionRectangularObject>(nullptr);
        object->setStartTimeEndTime(vtl::test::timeMoveKey(), start, end);
        return object;
    };
    // The first dragged end meets one clip's start and the second dragged start another's end,
    // both at 2.125 s.
    const TimeSnap snap =
        TimeSnapper::snap({make(0, 2), make(2.25, 3)}, {make(2.125, 4), make(1, 2.125)}, 0, 60);
    EXPECT_TRUE(snap.snapped);
    // Each dragged edge is 0.125 s, or 7.5 px, from the shared target, one on either side of it.
    // The set holds 127 once, while both target clips still count as highlighted.
    EXPECT_EQ(snap.xPositions, (std::set<int>{127}));
    EXPECT_EQ(snap.highlightObjects.size(), 2u);
}

class TransitionRulesTest : public ClipEditingFixture {};

TEST_F(TransitionRulesTest, AnOverlapLongerThanTheThresholdMakesATransition) {
    struct Case {
        const char* what;
        double overlap;
        int made;
    };
    // The limit lies between the two: a second clip starting at 4.95 leaves the pair as it is, one
    // starting at 4.94 joins them.
    const Case cases[] = {{"0.05 s", 0.05, 0}, {"0.06 s", 0.06, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto left = clip(0, 5, 0);
        auto right = clip(5 - c.overlap, 9, 0);
        EXPECT_EQ(TransitionRules(*container()).insertIfNecessaryTransitionForClip(right), c.made);
        EXPECT_EQ(right->fromTransition() != nullptr, c.made == 1);
        if (c.made) {
            // One transition object serves both clips, as the outgoing one of the left and the
            // incoming one of the right.
            EXPECT_EQ(left->toTransition(), right->fromTransition());
        }
        // The next case places its pair at nearly the same times on track 0, so clips left behind
        // would add overlaps of their own.
        container()->removeObject(left.get());
        container()->removeObject(right.get());
    }
}

TEST_F(TransitionRulesTest, ExistingTransitionsAndCrowdedEdgesMakeNone) {
    auto left = clip(0, 5, 0);
    auto right = clip(4, 9, 0);
    transition(left, right);
    auto third = clip(8, 12, 0);
    transition(right, third);
    const TransitionRules rules(*container());
    // Both ends of the middle clip are taken.
    EXPECT_EQ(rules.insertIfNecessaryTransitionForClip(right), 0);

    // A start inside two clips at once.
    auto x = clip(20, 25, 1);
    auto y = clip(21, 26, 1);
    // z starts at 22, inside both x (20–25) and y (21–26). With two possible partners the rule
    // makes no transition instead of picking one.
    auto z = clip(22, 28, 1);
    EXPECT_EQ(rules.insertIfNecessaryTransitionForClip(z), 0);
    EXPECT_FALSE(z->fromTransition());
    (void)x;
    (void)y;

    // The two share 44–45, far more than a transition needs, so the empty answers come from the
    // kind of clip. The rule is tried from both sides: solo is first the neighbour, then the clip
    // being asked about.
    auto solo = clip<SoloClip>(40, 45, 2);
    auto beside = clip(44, 48, 2);
    EXPECT_EQ(rules.insertIfNecessaryTransitionForClip(beside), 0);
    EXPECT_FALSE(rules.clipRequiresTransition(*solo, 43, 47, 2, {}));
    EXPECT_TRUE(rules.transitionableObjectsInVicinityOf(*solo, 40, 45, 2, 2, 1, CandidateEdge::Beginning, {})
                    .empty());
}

TEST_F(TransitionRulesTest, PartnersAndNearbyCandidates) {
    auto before = clip(0, 5, 0, "before");
    auto after = clip(8, 12, 0, "after");
    auto dragged = clip(30, 33, 0, "dragged");
    // Built before the clips named below exist. The 1.9 s case can pass only if each query reads
    // the container as it is at the time of the call.
    const TransitionRules rules(*container());
    // The times and track passed in are a proposed place; dragged itself still stands at 30–33. At
    // 4–7 its start falls inside before, at 6–9 its end falls inside after.
    auto partner = rules.clipRequiresTransition(*dragged, 4, 7, 0, {});
    ASSERT_TRUE(partner);
    EXPECT_EQ(partner->partner, before);
    EXPECT_TRUE(partner->atBeginning);
    partner = rules.clipRequiresTransition(*dragged, 6, 9, 0, {});
    ASSERT_TRUE(partner);
    EXPECT_EQ(partner->partner, after);
    EXPECT_FALSE(partner->atBeginning);
    // The last argument names objects to ignore. Without after, nothing on track 0 overlaps 6–9.
    EXPECT_FALSE(rules.clipRequiresTransition(*dragged, 6, 9, 0, {after.get()}));

    // On the track below: a clip ending 1.9 s before the dragged start is hinted, 2.0 s is not.
    struct Case {
        const char* what;
        double gap;
        bool hinted;
    };
    const Case cases[] = {{"1.9 s", 1.9, true}, {"2.0 s", 2.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto below = clip(50, 60 - c.gap, 1);
        // The query asks about track 0 while the candidate lies on track 1, so the hint has to
        // reach at least one track away. The candidate's end, at 58.1 or 58, is measured against
        // the start at 60.
        const ObjectList found = rules.transitionableObjectsInVicinityOf(
            *dragged, 60, 63, 0, possibleTransitionSeconds, possibleTransitionTracks, CandidateEdge::End, {});
        EXPECT_EQ(found == ObjectList{below}, c.hinted);
        container()->removeObject(below.get());
    }
}

} // namespace
} // namespace vtl
