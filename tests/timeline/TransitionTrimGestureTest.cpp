/*
 * Checks the gesture that drags either edge of a transition's blend. A press names the transition
 * and the edge, drag events move that edge, and mouseUp keeps the result while cancel takes it
 * back. The blend may shrink within the overlap of the two clips but not leave it, and the
 * transition's own start and end stay put. One gesture object serves all the presses of a test.
 */
#include "timeline/TransitionTrimGesture.h"

#include "objects/CompositionTransition.h"
#include "support/ClipEditingFixture.h"

#include <gtest/gtest.h>

namespace vtl {
namespace {

using test::ClipEditingFixture;

// Two clips overlapping from 4 to 6 s on track 0, joined by a transition over the overlap.
class TransitionTrimming : public ClipEditingFixture {
protected:
    TransitionTrimming() {
        from = clip(0, 6, 0, "from");
        to = clip(4, 10, 0, "to");
        // The cast gives null if no transition was made, which is why the first test asserts made
        // before it reads the blend.
        made = std::dynamic_pointer_cast<CompositionTransition>(transition(from, to));
        settle();
    }

    // The blend's edges on the timeline, as opposed to startTime() and endTime(), which give the
    // whole overlap.
    double blendStart() const { return made->transitionStartTimeInGlobalTime(); }
    double blendEnd() const { return made->transitionEndTimeInGlobalTime(); }

    std::shared_ptr<CompositionRectangularObject> from, to;
    std::shared_ptr<CompositionTransition> made;
    TransitionTrimGesture gesture{context()};
};

TEST_F(TransitionTrimming, HandlesMoveTheBlendsEdgesWithinTheOverlap) {
    ASSERT_TRUE(made);
    ASSERT_DOUBLE_EQ(blendStart(), 4);
    ASSERT_DOUBLE_EQ(blendEnd(), 6);
    struct Case {
        const char* name;
        bool beginning;
        double pressSeconds;
        double toSeconds;
        double start, end;
    };
    // An edge moves by as much as the pointer does: pressed at 4.1 and dragged to 4.6, the
    // beginning goes from 4 to 4.5. Past a limit it stops there, so the beginning dragged to 8
    // rests on the end at 6 and the blend has no length.
    const Case cases[] = {
        {"beginning inwards", true, 4, 4.5, 4.5, 6},
        {"end inwards", false, 6, 5.25, 4, 5.25},
        // The press need not be on the edge: the edge keeps its distance to the pointer.
        {"pressed off the edge", true, 4.1, 4.6, 4.5, 6},
        {"beginning before the overlap", true, 4, 2, 4, 6},
        {"end past the overlap", false, 6, 9, 4, 6},
        {"beginning past the end", true, 4, 8, 6, 6},
        {"end before the start", false, 6, 1, 4, 4},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(gesture.mouseDown(made, c.beginning, at(c.pressSeconds, 0))) << c.name;
        // An event halfway comes first, so a gesture that added up its moves wrongly would end in
        // the wrong place.
        gesture.mouseDragged(at((c.pressSeconds + c.toSeconds) / 2, 0));
        gesture.mouseDragged(at(c.toSeconds, 0));
        EXPECT_TRUE(gesture.mouseUp()) << c.name;
        endPass();
        EXPECT_NEAR(blendStart(), c.start, 1e-9) << c.name;
        EXPECT_NEAR(blendEnd(), c.end, 1e-9) << c.name;
        EXPECT_DOUBLE_EQ(made->startTime(), 4) << c.name;
        EXPECT_DOUBLE_EQ(made->endTime(), 6) << c.name;
        // Undoes whatever the case left, be it a step or nothing, so that the next one starts from
        // 4 to 6 again.
        while (undoManager().canUndo())
            undoManager().undo();
        endPass();
        EXPECT_DOUBLE_EQ(blendStart(), 4) << c.name;
        EXPECT_DOUBLE_EQ(blendEnd(), 6) << c.name;
    }
}

TEST_F(TransitionTrimming, ADragOverManyPassesIsOneUndoStepAndAStillPressNone) {
    roundTrip().check("drag the blend's end", [&] {
        ASSERT_TRUE(gesture.mouseDown(made, false, at(6, 0)));
        for (const double to : {5.75, 5.5, 5.0}) {
            // Ending the pass between events shows that the gesture holds its step together until
            // mouseUp.
            endPass();
            EXPECT_TRUE(gesture.mouseDragged(at(to, 0)));
        }
        endPass();
        EXPECT_TRUE(gesture.mouseUp());
    });
    EXPECT_EQ(undoManager().undoStepCount(), 1u);
    EXPECT_NEAR(blendEnd(), 5.0, 1e-9);

    ASSERT_TRUE(gesture.mouseDown(made, true, at(4, 0)));
    // The pointer has not moved, so the drag reports no change. The release still returns true,
    // but the count stays at the one step from before.
    EXPECT_FALSE(gesture.mouseDragged(at(4, 0)));
    EXPECT_TRUE(gesture.mouseUp());
    endPass();
    EXPECT_EQ(undoManager().undoStepCount(), 1u);
}

TEST_F(TransitionTrimming, OnlyTransitionsTakeTheGestureAndAClosingWindowTakesItBack) {
    EXPECT_FALSE(gesture.mouseDown(from, true, at(0, 0)));
    EXPECT_FALSE(gesture.isTrimming());
    ASSERT_TRUE(gesture.mouseDown(made, true, at(4, 0)));
    EXPECT_TRUE(gesture.mouseDragged(at(5, 0)));
    // Cancelling puts the beginning back from 5 to 4 and leaves nothing to undo.
    gesture.cancel();
    endPass();
    EXPECT_DOUBLE_EQ(blendStart(), 4);
    EXPECT_FALSE(undoManager().canUndo());
}

} // namespace
} // namespace vtl
