/*
 * Drives the clip drag gesture with made-up pointer events and checks the previews while dragging,
 * the outcome on release and the resulting timeline. A drag starts with a press, goes through
 * moves measured from that press, and ends in a release, a lost grab or a cancel. The drag and
 * drop helpers share the stored press, so a drop has to follow its own drag. At 60 px per second a
 * horizontal distance divided by 60 is the shift in seconds. Many cases pass Shift to keep
 * snapping from changing that number.
 */
#include "timeline/ClipDragGesture.h"

#include "support/ClipEditingFixture.h"
#include "support/TimeMoveKeyForTests.h"

#include <gtest/gtest.h>

namespace vtl {
namespace {

using test::ClipEditingFixture;

// Track 0: a 2–4, b 6–8. Track 1: c 1–3. At 60 px/s.
class ClipDragging : public ClipEditingFixture {
protected:
    ClipDragging() {
        a = clip(2, 4, 0, "a");
        b = clip(6, 8, 0, "b");
        c = clip(1, 3, 1, "c");
        settle();
    }

    // Presses on the object's middle and drags by (dx, dy) px in steps; answers the last preview.
    std::optional<ClipDragPreview> drag(const std::shared_ptr<CompositionBaseObject>& object, double dx,
                                        double dy, bool command = false, bool shift = false) {
        // Kept in the member because drop() measures its distance from the same point. For a clip
        // at 2–4 s the press lies at 3 s.
        press = at((object->snapStartTime() + object->snapEndTime()) / 2, trackOf(*object), command, shift);
        // EXPECT and not ASSERT, since ASSERT returns without a value and this helper has to
        // return one.
        EXPECT_TRUE(gesture.mouseDown(object, press));
        // Both moves are offsets from the press and do not add up: the second replaces the
        // half-way position with the full distance.
        gesture.mouseDragged(moved(press, dx / 2, dy / 2));
        return gesture.mouseDragged(moved(press, dx, dy));
    }
    ClipDropResult drop(double dx, double dy) { return gesture.mouseUp(moved(press, dx, dy)); }

    ClipDragGesture gesture{context()};
    GestureEvent press;
    std::shared_ptr<CompositionRectangularObject> a, b, c;
};

// The distance is the sum of both axes: 2 and 1 make 3 and count as a move, although the straight
// line is only about 2.24 px. The sign does not matter, as the upward case shows.
TEST_F(ClipDragging, APressMovedLessThanThreePixelsIsAClick) {
    struct Case {
        double dx, dy;
        ClipMouseUp outcome;
    };
    const Case cases[] = {
        {2, 0, ClipMouseUp::Click}, {2, 1, ClipMouseUp::Moved}, {0, -3, ClipMouseUp::Moved}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        press = at(3, 0);
        ASSERT_TRUE(gesture.mouseDown(a, press));
        // A preview appears exactly when the press has become a move, so a click must not produce
        // one.
        EXPECT_EQ(gesture.mouseDragged(moved(press, c.dx, c.dy)).has_value(),
                  c.outcome == ClipMouseUp::Moved);
        EXPECT_EQ(gesture.mouseUp(moved(press, c.dx, c.dy)).outcome, c.outcome);
        EXPECT_EQ(editing.selectedObjects(), (ObjectList{a}));
        // A move of 2 px shifts the clip by 1/30 s. Putting it back gives the next case the same
        // start.
        a->setStartTimeEndTime(vtl::test::timeMoveKey(), 2, 4);
    }
}

// The steps build on each other: a alone, then b added, then a taken out, then c replacing what is
// left.
TEST_F(ClipDragging, ClicksSelectAndCtrlClicksToggle) {
    struct Step {
        std::shared_ptr<CompositionBaseObject> object;
        bool command;
        ObjectList selection;
    };
    const Step steps[] = {{a, false, {a}}, {b, true, {a, b}}, {a, true, {b}}, {c, false, {c}}};
    for (const Step& step : steps) {
        // The same event serves as press and release, so nothing moves and the outcome stays a
        // click.
        const GestureEvent pointer =
            at(step.object->snapStartTime() + 0.5, trackOf(*step.object), step.command);
        ASSERT_TRUE(gesture.mouseDown(step.object, pointer));
        EXPECT_EQ(gesture.mouseUp(pointer).outcome, ClipMouseUp::Click);
        EXPECT_EQ(editing.selectedObjects(), step.selection);
    }
    // Three selections are counted, one each for a, b and c. The single deselection is the Ctrl
    // click on a; b losing its selection to the plain click on c is not counted.
    EXPECT_EQ(statistics.counts["Recording_Clip_SelectCompositionRectangularObject_Composition"], 3);
    EXPECT_EQ(statistics.counts["Recording_Clip_DeselectCompositionRectangularObject_Composition"], 1);
    // Selecting is no edit of the document, so it adds no undo step.
    EXPECT_EQ(undoManager().undoStepCount(), 0u);
    // A double click starts nothing.
    GestureEvent twice = at(3, 0);
    twice.clickCount = 2;
    EXPECT_FALSE(gesture.mouseDown(a, twice));
    EXPECT_FALSE(gesture.mouseDown(nullptr, at(3, 0)));
}

// Selects just the two recordings' worth of clips p and q and expects their relations to come
// along. Their tracks differ from one another, so the companions are carried by the relation and
// not by sharing a row.
TEST_F(ClipDragging, TheGroupTakesDependentsMasksAndTransitionsBetweenSelectedClips) {
    auto p = clip(10, 14, 2, "p");
    auto q = clip(13, 18, 2, "q");
    auto pq = transition(p, q);
    auto dependent = clip(10, 12, 3, "dependent");
    auto mask = clip(10, 12, 4, "mask");
    auto qDependent = clip(15, 16, 5, "dependent of the other selected clip");
    p->addDependentTrack(dependent);
    q->addDependentTrack(qDependent);
    container()->establishMaskRelation(mask, p);
    settle();
    // Just p and q are selected before the press. The check after the drop expects the companions
    // and the transition in the selection too.
    editing.setSelectedObjects({p, q});
    roundTrip().check("the group moves by 1 s", [&] {
        ASSERT_TRUE(drag(p, 60, 0));
        EXPECT_EQ(drop(60, 0).outcome, ClipMouseUp::Moved);
    });
    for (const auto& object : ObjectList{p, q, dependent, qDependent, mask, pq})
        EXPECT_TRUE(std::find(editing.selectedObjects().begin(), editing.selectedObjects().end(), object) !=
                    editing.selectedObjects().end())
            << object->name();
    EXPECT_DOUBLE_EQ(p->startTime(), 11);
    EXPECT_DOUBLE_EQ(q->startTime(), 14);
    EXPECT_DOUBLE_EQ(dependent->startTime(), 11);
    EXPECT_DOUBLE_EQ(qDependent->startTime(), 16);
    EXPECT_DOUBLE_EQ(mask->startTime(), 11);
    // Both ends move by the same second, so the overlap stays one second long, now at 14–15 s, and
    // the transition survives.
    EXPECT_TRUE(contains(pq));
    EXPECT_EQ(p->toTransition(), pq);

    // An unselected clip is dragged alone.
    ASSERT_TRUE(drag(b, 60, 0));
    // The group from before is still selected at the press, yet b is not part of it and must not
    // drag it along.
    EXPECT_EQ(gesture.draggedClips(), (ObjectList{b}));
    // Ends the gesture without a drop, since the question here was only what is being dragged.
    gesture.cancel();
}

// Each case starts from the fixture's positions, because the loop undoes the move before going on.
TEST_F(ClipDragging, DropsLandWhereTheRulesSay) {
    auto m = media(5, 1, 4, 5); // shows 6–9 on track 5
    settle();
    struct Case {
        const char* what;
        std::shared_ptr<CompositionBaseObject> object;
        double dx, dy;
        bool shift;
        double snapStart;
        int32_t track;
    };
    const double row = defaultTrackRowHeight;
    // The snap pair shares one distance: 114 px is 1.9 s, which puts the end of a at 5.9 s.
    // Without Shift it is pulled to the start of b at 6 s, giving a start of 4 s; with Shift the
    // start stays at 3.9 s.
    const Case cases[] = {
        {"one second right", a, 60, 0, false, 3, 0},
        {"left of 0 lands at 0", a, -300, 0, false, 0, 0},
        {"a media clip that would start at 0.005 s starts at 0", m, -5.995 * 60, 0, false, 0, 5},
        {"the end snaps to the next start", a, 114, 0, false, 4, 0},
        {"Shift does not snap", a, 114, 0, true, 3.9, 0},
        {"one track down", c, 0, row, false, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Remembered so that reaching a limit, as at time 0, shows up as a shift and not as a
        // shortened clip.
        const double length = c.object->snapDuration();
        roundTrip().check(c.what, [&] {
            ASSERT_TRUE(drag(c.object, c.dx, c.dy, false, c.shift));
            EXPECT_EQ(drop(c.dx, c.dy).outcome, ClipMouseUp::Moved);
        });
        EXPECT_NEAR(c.object->snapStartTime(), c.snapStart, 1e-9);
        EXPECT_NEAR(c.object->snapDuration(), length, 1e-9);
        EXPECT_EQ(trackOf(*c.object), c.track);
        undoManager().undo();
        endPass();
        // Undo leaves the move available for redo. Clearing it gives the next round trip an empty
        // history.
        undoManager().removeAllActions();
    }
}

// Compares the previewed frame with the frame before the drag.
TEST_F(ClipDragging, TheDraggedClipStaysUnderThePointer) {
    const Rect before =
        SequencerGeometry::clipViewFrame(geometry.rectForObject(*container(), *a, ClipRectPart::WholeClip));
    for (const double dx : {3.0, 17.0, 61.0}) {
        SCOPED_TRACE(dx);
        // Shift is held so that a nearby clip edge cannot add to the distance.
        const auto preview = drag(a, dx, 0, false, true);
        ASSERT_TRUE(preview);
        ASSERT_EQ(preview->clips.size(), 1u);
        // Within the rounding of clip rectangles to whole pixels.
        EXPECT_NEAR(preview->clips[0].frame.minX() - before.minX(), dx, 1.0);
        // Takes the drag back, which keeps the frame measured at the top valid for the next
        // distance.
        gesture.cancel();
    }
}

TEST_F(ClipDragging, BelowTheLastRowMakesOneTrack) {
    const std::size_t tracks = container()->countOfTracks();
    // With a on track 0 and c on track 1, the group is two rows high, and both have to fit after
    // the drop.
    editing.setSelectedObjects({a, c});
    // Far below: the pressed clip's row maps to one past the last.
    ASSERT_TRUE(drag(a, 0, 5 * defaultTrackRowHeight));
    EXPECT_EQ(container()->countOfTracks(), tracks) << "hovering changes nothing";
    EXPECT_EQ(drop(0, 5 * defaultTrackRowHeight).outcome, ClipMouseUp::Moved);
    // One new track is enough although the pointer went five rows down.
    EXPECT_EQ(container()->countOfTracks(), tracks + 1);
    // The group keeps its shape, its lowest clip on the new track.
    EXPECT_EQ(trackOf(*a), static_cast<int32_t>(tracks) - 1);
    // The clip that was not pressed is the lower one, so it is c that takes the new track and a
    // that stops one above it.
    EXPECT_EQ(trackOf(*c), static_cast<int32_t>(tracks));
}

// The pressed clip c could move up to track 0, but a is on track 0 already and would leave the
// timeline. One clip that does not fit refuses the whole group.
TEST_F(ClipDragging, AboveTheTopRowIsRefusedAndPinned) {
    editing.setSelectedObjects({a, c});
    const auto preview = drag(c, 0, -defaultTrackRowHeight);
    ASSERT_TRUE(preview);
    EXPECT_FALSE(preview->droppable);
    for (const auto& shown : preview->clips) {
        // The model still has the old rows during the drag, so equal top edges mean the preview
        // did not follow the pointer upwards.
        const Rect model = SequencerGeometry::clipViewFrame(
            geometry.rectForObject(*container(), *shown.object, ClipRectPart::WholeClip));
        EXPECT_EQ(shown.frame.minY(), model.minY()) << shown.object->name();
    }
    const std::size_t steps = undoManager().undoStepCount();
    const ClipDropResult result = drop(0, -defaultTrackRowHeight);
    EXPECT_EQ(result.outcome, ClipMouseUp::Refused);
    // A refused drop still names the clips that were dragged.
    EXPECT_EQ(result.draggedClips.size(), 2u);
    endPass();
    EXPECT_EQ(undoManager().undoStepCount(), steps);
    EXPECT_EQ(trackOf(*a), 0);
    EXPECT_EQ(trackOf(*c), 1);
}

TEST_F(ClipDragging, ClipsInTheWayAreReported) {
    // a onto b's whole span.
    const auto preview = drag(a, 240, 0);
    // 240 px is 4 s, so a would land on 6–8 s, exactly covering b.
    ASSERT_TRUE(preview);
    EXPECT_FALSE(preview->droppable);
    EXPECT_EQ(preview->objectsInTheWay, (ObjectList{b}));
    // No snap lines are shown for a position that cannot be dropped on, although the edges
    // coincide.
    EXPECT_TRUE(preview->snapXPositions.empty());
    EXPECT_EQ(drop(240, 0).outcome, ClipMouseUp::Refused);
    EXPECT_DOUBLE_EQ(a->startTime(), 2);
}

// The raw distance of 1.9 s becomes 2 s, since the end of a is drawn to the start of b. The line
// sits at that start: 6 * 60 = 360 px.
TEST_F(ClipDragging, SnappingShowsLinesAndTargets) {
    const auto preview = drag(a, 114, 0);
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->droppable);
    EXPECT_EQ(preview->snapXPositions, (std::set<int>{360}));
    EXPECT_EQ(preview->snapObjects, (ObjectList{b}));
    EXPECT_NEAR(preview->timeDelta, 2, 1e-9);
    gesture.cancel();
}

TEST_F(ClipDragging, CtrlOverAnotherClipOffersAnInsertion) {
    // The pointer at 7 s over b, read as the drop reads it.
    const double dx = 7 * 60 + clipViewOutset - 180;
    // The press was at 3 s, which is the 180 px taken off above. With Ctrl held, b is the
    // insertion target and no longer an obstacle.
    const auto preview = drag(a, dx, 0, true);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->insertionTarget, b);
    // Counted from the start of b: 7 − 6 = 1 s. The offer below gives the same place as timeline
    // time, 7 s.
    EXPECT_NEAR(preview->insertionAtSeconds, 1, 1e-9);
    EXPECT_TRUE(preview->objectsInTheWay.empty());
    const GestureEvent end = moved(press, dx, 0);
    const ClipDropResult result = gesture.mouseUp(end);
    ASSERT_EQ(result.outcome, ClipMouseUp::InsertOffered);
    ASSERT_TRUE(result.offer);
    EXPECT_EQ(result.offer->object, a);
    EXPECT_EQ(result.offer->target, b);
    EXPECT_NEAR(result.offer->timeSeconds, 7, 1e-9);
    EXPECT_EQ(statistics.counts["Sequencer_ShowInsertIntoPopover"], 1);
    endPass();
    // The release makes an offer and nothing more, so the document has no new step and a is still
    // at its place.
    EXPECT_EQ(undoManager().undoStepCount(), 0u);
    EXPECT_DOUBLE_EQ(a->startTime(), 2);

    // Without Ctrl the same drag is an ordinary move.
    ASSERT_TRUE(drag(a, dx, 0));
    EXPECT_EQ(drop(dx, 0).outcome, ClipMouseUp::Moved);
}

// The drag itself still gives a preview during an export; it is the drop that is refused, with an
// error text for the caller.
TEST_F(ClipDragging, AnExportRefusesTheDropAndNothingChanges) {
    container()->beginExportFreeze();
    ASSERT_TRUE(drag(a, 60, 0));
    const ClipDropResult result = drop(60, 0);
    EXPECT_EQ(result.outcome, ClipMouseUp::Refused);
    EXPECT_FALSE(result.error.empty());
    container()->endExportFreeze();
    EXPECT_DOUBLE_EQ(a->startTime(), 2);
}

TEST_F(ClipDragging, ALostGrabDropsAtTheLastPositionAndClosingTakesItBack) {
    ASSERT_TRUE(drag(a, 60, 0));
    // Takes no position of its own and uses the last one dragged to, 60 px, which moves a from 2 s
    // to 3 s.
    EXPECT_EQ(gesture.grabLost().outcome, ClipMouseUp::Moved);
    EXPECT_DOUBLE_EQ(a->startTime(), 3);

    endPass();
    // Taken after the first drop has been closed off, so the comparison covers the cancelled drag
    // alone.
    const std::size_t steps = undoManager().undoStepCount();
    ASSERT_TRUE(drag(a, 60, 0));
    gesture.cancel();
    EXPECT_FALSE(gesture.isPressed());
    endPass();
    EXPECT_EQ(undoManager().undoStepCount(), steps);
    // The second drag was on its way to 4 s. Cancelling returns to the 3 s of the first drop, not
    // to the original 2 s.
    EXPECT_DOUBLE_EQ(a->startTime(), 3);
}

// left 20–25 and right 24–29 on track 3, joined by a transition.
TEST_F(ClipDragging, TransitionsStayOnlyWhileTheirClipsOverlap) {
    struct Case {
        const char* what;
        bool dragLeft;
        double dx, dy;
        bool kept;
    };
    // The overlap is 24–25 s. Moving right by 30 px starts it at 24.5 s, still inside left, while
    // 60 px starts it at 25 s, where left ends. Moving left back by 60 px ends it at 24 s, where
    // right starts, and there the transition is expected to stay.
    const Case cases[] = {
        {"the second clip still overlapping", false, 30, 0, true},
        {"the second clip merely touching", false, 60, 0, false},
        {"the second clip apart", false, 120, 0, false},
        {"the second clip on another track", false, 0, defaultTrackRowHeight, false},
        {"the first clip merely touching", true, -60, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto left = clip(20, 25, 3, "left");
        auto right = clip(24, 29, 3, "right");
        auto joined = transition(left, right);
        settle();
        // With an empty selection the press drags one clip alone. If both were selected they would
        // move together and the overlap would never change.
        editing.setSelectedObjects({});
        roundTrip().check(c.what, [&] {
            ASSERT_TRUE(drag(c.dragLeft ? left : right, c.dx, c.dy, false, true));
            EXPECT_EQ(drop(c.dx, c.dy).outcome, ClipMouseUp::Moved);
        });
        EXPECT_EQ(contains(joined), c.kept);
        // The clip's own link has to agree with the container, so a removed transition must not
        // remain attached to right.
        EXPECT_EQ(right->fromTransition() == joined, c.kept);
        // The next case puts new clips at the same times on the same track, so these have to go
        // first.
        container()->removeObject(joined.get());
        container()->removeObject(left.get());
        container()->removeObject(right.get());
    }
}

// Passes end between the moves, as they would during a slow drag, and still the whole gesture has
// to be undone in one go.
TEST_F(ClipDragging, AGestureSpreadOverManyPassesIsOneUndoStep) {
    press = at(3, 0);
    ASSERT_TRUE(gesture.mouseDown(a, press));
    for (const double dx : {10.0, 30.0, 60.0}) {
        endPass();
        gesture.mouseDragged(moved(press, dx, 0));
    }
    endPass();
    EXPECT_EQ(drop(60, 0).outcome, ClipMouseUp::Moved);
    endPass();
    EXPECT_EQ(undoManager().undoStepCount(), 1u);
    undoManager().undo();
    // A single undo goes back to the position before the press and not to one of the places in
    // between.
    EXPECT_DOUBLE_EQ(a->startTime(), 2);
}

TEST_F(ClipDragging, DroppingIntoANeighbourMakesATransition) {
    // a's end 0.5 s into b.
    roundTrip().check("overlap", [&] {
        // 150 px is 2.5 s, so a ends at 6.5 s. Shift keeps that end from snapping to 6 s, where
        // the clips would touch without overlapping.
        ASSERT_TRUE(drag(a, 150, 0, false, true));
        EXPECT_EQ(drop(150, 0).outcome, ClipMouseUp::Moved);
    });
    ASSERT_TRUE(a->toTransition());
    // Both clips must refer to the same transition object, a as the earlier and b as the later
    // one.
    EXPECT_EQ(a->toTransition(), b->fromTransition());
}

// The time is the pointer's x divided by the pixels per second plus the movie's start: 90 / 60 + 2
// = 3.5 s.
TEST(ThumbnailScrubbing, FollowsThePointerWithinTheClipsHeight) {
    struct Case {
        Point inClip;
        double movieStart;
        double seconds;
    };
    // The top edge at 0 and the bottom edge at the row's height count as outside and give 0, while
    // a y of 1 is already inside.
    const Case cases[] = {
        {{60, 50}, 0, 1},
        {{90, 1}, 2, 3.5},
        {{60, 0}, 0, 0},
        {{60, defaultTrackRowHeight}, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ClipDragGesture::thumbScrubTime(c.inClip, 60, c.movieStart), c.seconds)
            << c.inClip.x << ", " << c.inClip.y;
}

} // namespace
} // namespace vtl
