// Pressing, dragging and releasing on the canvas: what is hit, how the selection changes, and what
// moves, resizes and rotations leave in the model, each drag one undo step.

#include "CanvasEditFixture.h"
#include "editing/ExportFreeze.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace vtl;
using namespace vtl::test;

namespace {

// The lower box covers x 10 to 110 and y 10 to 60, the upper one x 50 to 150 and y 30 to 80. They
// share x 50 to 110 and y 30 to 60, and the one added last is drawn on top. The presses below are
// picked from these ranges.
class CanvasPointerTest : public CanvasEditFixture {
protected:
    void SetUp() override {
        lower = addBox({10, 10, 100, 50});
        upper = addBox({50, 30, 100, 50});
        settle();
    }

    // Index 0 stands for the lower box and any other number for the upper one; the case tables use
    // indexes because the boxes exist only after SetUp.
    ObjectList byIndex(const std::vector<int>& indexes) {
        ObjectList objects;
        for (int i : indexes)
            objects.push_back(i == 0 ? ObjectList::value_type(lower) : upper);
        return objects;
    }

    std::shared_ptr<CanvasBox> lower, upper;
};

// Compares two selections without regard to order. The lists are taken by value, so sorting by
// address leaves the caller's lists as they were; an object listed twice still counts twice.
bool sameObjects(ObjectList a, ObjectList b) {
    auto less = [](const auto& x, const auto& y) { return x.get() < y.get(); };
    std::sort(a.begin(), a.end(), less);
    std::sort(b.begin(), b.end(), less);
    return a == b;
}

// The two index lists go through byIndex, and rubberBand is what isInDragSelection must answer
// while the button is down.
struct HitCase {
    const char* name;
    std::vector<int> selectedBefore;
    Point press;
    bool command;
    std::vector<int> selectedAfter;
    CanvasHandle handle;
    bool rubberBand;
};

TEST_F(CanvasPointerTest, PressHitsHandlesFirstThenTheLastDrawnObject) {
    // (110, 60) is the lower box's corner but also lies inside the upper box, and (60, 76), 16
    // above the middle of the lower box's top edge, does too. Both go to the selected lower box's
    // handle, so handles are tried before bodies.
    const HitCase cases[] = {
        {"overlap picks the one drawn last", {}, {60, 40}, false, {1}, CanvasHandle::None, false},
        {"lower alone", {}, {20, 20}, false, {0}, CanvasHandle::None, false},
        {"a selected object's corner beats the object over it",
         {0},
         {110, 60},
         false,
         {0},
         CanvasHandle::UpperRight,
         false},
        {"the rotate handle above the top edge", {0}, {60, 76}, false, {0}, CanvasHandle::Rotate, false},
        {"a click on one of a selection keeps the selection",
         {0, 1},
         {30, 35},
         false,
         {0, 1},
         CanvasHandle::None,
         false},
        {"command adds", {0}, {140, 70}, true, {0, 1}, CanvasHandle::None, false},
        {"command removes", {0, 1}, {30, 35}, true, {1}, CanvasHandle::None, false},
        {"nothing hit clears and starts a rubber band",
         {0, 1},
         {300, 150},
         false,
         {},
         CanvasHandle::None,
         true},
    };
    for (const HitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets its own selection, so none depends on what the case before left selected.
        select(byIndex(c.selectedBefore));
        CanvasModifiers modifiers;
        modifiers.command = c.command;
        controller.mouseDown(view(c.press), modifiers);
        EXPECT_EQ(controller.clickedHandle(), c.handle);
        EXPECT_EQ(controller.isInDragSelection(), c.rubberBand);
        EXPECT_TRUE(sameObjects(state.selectedObjects(), byIndex(c.selectedAfter)));
        controller.mouseUp(view(c.press));
        // The count must still be zero after each case, so neither a selection change nor a
        // grabbed handle may register an undo step.
        EXPECT_EQ(undoManager().undoStepCount(), 0u) << "a click without a drag is no undo step";
    }
}

TEST_F(CanvasPointerTest, HandlesHitAtTheirViewSizeWhateverTheZoom) {
    // The hit box is 32 view points wide: 8 canvas units at scaling 4, 64 at scaling 0.5.
    select({lower});
    place(4, 0, 0);
    // Half the hit box is 16 view points, or 4 canvas units at scaling 4, so 3.9 to the right of
    // the corner still hits.
    controller.mouseDown(view({110 + 3.9, 60}), {});
    EXPECT_EQ(controller.clickedHandle(), CanvasHandle::UpperRight);
    controller.mouseUp(view({110, 60}));
    // At 4.1 on both axes the press is past the handle. It lands on the body of the upper box,
    // which is not selected and so offers no handle.
    controller.mouseDown(view({110 + 4.1, 60 + 4.1}), {});
    EXPECT_EQ(controller.clickedHandle(), CanvasHandle::None);
    controller.mouseUp(view({110, 60}));
}

// The band need not enclose an object: from (30, 5) to (40, 25) it covers just a strip of the
// lower box. The selection is worked out anew at each drag event, before the button is released.
TEST_F(CanvasPointerTest, RubberBandSelectsWhatItTouches) {
    controller.mouseDown(view({30, 5}), {});
    controller.mouseDragged(view({40, 25}), {});
    EXPECT_TRUE(sameObjects(state.selectedObjects(), {lower}));
    expectRectNear(controller.dragSelectionRect(), {30, 5, 10, 20});
    controller.mouseDragged(view({300, 150}), {});
    EXPECT_TRUE(sameObjects(state.selectedObjects(), {lower, upper}));
    controller.mouseUp(view({300, 150}));
    EXPECT_FALSE(controller.isInDragSelection());
}

TEST_F(CanvasPointerTest, TransitionIsSelectedByTheSecondPassAndARubberBandReplacesIt) {
    // The transition covers x 200 to 300 and y 100 to 150, away from both boxes, so the press at
    // (250, 120) meets nothing else.
    auto transition = addBox<CanvasTransition>({200, 100, 100, 50});
    settle();
    // A click on a transition alone selects it; the rubber band is started all the same.
    controller.mouseDown(view({250, 120}), {});
    EXPECT_TRUE(sameObjects(state.selectedObjects(), {transition}));
    EXPECT_TRUE(controller.isInDragSelection());
    EXPECT_TRUE(controller.handleMarksForObject(*transition).empty()) << "a transition shows no handles";
    // The band now spans x 40 to 250 and y 20 to 120. It touches both boxes, and the transition
    // stays selected because the band still covers its part from (200, 100) to (250, 120).
    controller.mouseDragged(view({40, 20}), {});
    EXPECT_TRUE(sameObjects(state.selectedObjects(), {lower, upper, transition}));
    controller.mouseUp(view({40, 20}));

    // Shift adds it to the selection; a transition already there lets the pass go on.
    select({lower});
    CanvasModifiers shift;
    shift.shift = true;
    controller.mouseDown(view({250, 120}), shift);
    EXPECT_TRUE(sameObjects(state.selectedObjects(), {lower, transition}));
    controller.mouseUp(view({250, 120}));
}

TEST_F(CanvasPointerTest, MultipleMoveTakesEachObjectFromItsOwnStart) {
    select({lower, upper});
    // The press is on the lower box alone, but the whole selection moves by (17, 13). Each box
    // adds this to its own start: x 10 becomes 27 and x 50 becomes 67.
    roundTrip().check("move two", [&] { drag({30, 35}, {47, 48}); });
    expectRectNear(lower->rectForTime(0), {27, 23, 100, 50});
    expectRectNear(upper->rectForTime(0), {67, 43, 100, 50});
}

TEST_F(CanvasPointerTest, SeveralDragEventsAreOneUndoStep) {
    select({lower});
    roundTrip().check("three events", [&] {
        controller.mouseDown(view({30, 35}), {});
        for (Point p : {Point{35, 37}, Point{41, 42}, Point{54, 48}})
            controller.mouseDragged(view(p), {});
        controller.mouseUp(view({54, 48}));
    });
    // What counts is the whole way from the press: (54 − 30, 48 − 35) = (24, 13), added to the
    // origin (10, 10).
    expectRectNear(lower->rectForTime(0), {34, 23, 100, 50});
}

TEST_F(CanvasPointerTest, LostMouseUpStillClosesTheUndoGroup) {
    select({lower});
    controller.mouseDown(view({30, 35}), {});
    controller.mouseDragged(view({48, 48}), {});
    EXPECT_TRUE(controller.isDragging());
    // Stands in for the release that never came. It ends the drag but keeps the move made so far,
    // which is why one undo step is left to take back.
    controller.cancelDrag();
    EXPECT_FALSE(controller.isDragging());
    // The pass's own group has to close first; only then must the grouping level be zero, and only
    // then is the step counted.
    endPass();
    EXPECT_EQ(undoManager().groupingLevel(), 0);
    EXPECT_EQ(undoManager().undoStepCount(), 1u);
    undoManager().undo();
    expectRectNear(lower->rectForTime(0), {10, 10, 100, 50});
}

TEST_F(CanvasPointerTest, UndoInTheMiddleOfADragLeavesNoGroupToClose) {
    select({lower});
    // Taken before the drag and compared afterwards, so that assertion failures from earlier do
    // not count here.
    const int assertionsBefore = assertionFailureCount();
    controller.mouseDown(view({30, 35}), {});
    controller.mouseDragged(view({48, 48}), {});
    // The undo comes while the button is still down, so the controller is left with a drag whose
    // undo step is gone.
    undoManager().undo();
    expectRectNear(lower->rectForTime(0), {10, 10, 100, 50});
    // The rest of the drag belongs to the step the undo took back: it changes nothing.
    controller.mouseDragged(view({60, 60}), {});
    expectRectNear(lower->rectForTime(0), {10, 10, 100, 50});
    controller.mouseUp(view({60, 60}));
    endPass();
    EXPECT_EQ(undoManager().groupingLevel(), 0);
    EXPECT_EQ(assertionFailureCount(), assertionsBefore);
    // Neither the later drag event nor the release may register anything: a new registration would
    // add an undo step, and would normally clear the redo step needed below.
    EXPECT_EQ(undoManager().undoStepCount(), 0u);
    ASSERT_EQ(undoManager().redoStepCount(), 1u);
    // Redo restores the last position before the undo, (10 + 18, 10 + 13), and not the one from
    // the ignored event at (60, 60).
    undoManager().redo();
    expectRectNear(lower->rectForTime(0), {28, 23, 100, 50});
}

TEST_F(CanvasPointerTest, ADragOverManyEventPassesIsOneUndoStep) {
    struct Case {
        const char* name;
        Point press;
        std::vector<Point> moves;
        Rect after;
    };
    // The move ends (24, 13) from its press. The corner ends (40, 4) away; the width leads and
    // becomes 140, and the 2:1 proportion makes the height 70.
    const Case cases[] = {
        {"move", {30, 35}, {{35, 37}, {41, 42}, {54, 48}}, {34, 23, 100, 50}},
        {"resize by the upper-right corner", {110, 60}, {{120, 62}, {130, 64}, {150, 64}}, {10, 10, 140, 70}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        select({lower});
        roundTrip().check(c.name, [&] {
            controller.mouseDown(view(c.press), {});
            for (Point p : c.moves) {
                controller.mouseDragged(view(p), {});
                // Each pointer event comes in a pass of its own, which closes the pass's own group.
                endPass();
            }
            controller.mouseUp(view(c.moves.back()));
        });
        expectRectNear(lower->rectForTime(0), c.after);
        // Puts the box back for the next case. The pass is ended before the stacks are cleared, so
        // the next case starts with no open group and no steps.
        undoManager().undo();
        endPass();
        undoManager().removeAllActions();
    }
}

TEST_F(CanvasPointerTest, ADragWhileTheCompositionIsExportedChangesNothing) {
    select({lower});
    const int assertionsBefore = assertionFailureCount();
    {
        // The freeze lasts to the end of this block, so it covers both a move by the body and a
        // resize by the corner.
        ExportFreeze freeze(document.objectsContainer());
        drag({30, 35}, {48, 48});
        drag({110, 60}, {150, 64});
    }
    // The counts are read after the freeze has ended and the pass is closed, so a group left open
    // by the refused drags would show in the level.
    endPass();
    expectRectNear(lower->rectForTime(0), {10, 10, 100, 50});
    EXPECT_EQ(undoManager().undoStepCount(), 0u);
    EXPECT_EQ(undoManager().groupingLevel(), 0);
    EXPECT_EQ(assertionFailureCount(), assertionsBefore);
}

TEST_F(CanvasPointerTest, LockedTracksAndTinyResultsChangeNothing) {
    select({lower});
    // A box without a track would make the next line use a null pointer, so the test stops here
    // instead.
    ASSERT_TRUE(lower->containerTrack());
    lower->containerTrack()->setTrackLocked(true);
    drag({30, 35}, {60, 50});
    expectRectNear(lower->rectForTime(0), {10, 10, 100, 50});
    EXPECT_TRUE(sameObjects(state.selectedObjects(), {lower})) << "a locked object stays selected";
    lower->containerTrack()->setTrackLocked(false);

    // Dragging the upper-right corner past the left edge: the last acceptable size stays.
    CanvasModifiers free;
    // Option frees the proportions and Shift keeps snapping out, so the size follows the pointer
    // exactly: (60, 40) less the origin (10, 10) gives 50 by 30.
    free.option = true;
    free.shift = true;
    controller.mouseDown(view({110, 60}), free);
    controller.mouseDragged(view({60, 40}), free);
    expectRectNear(lower->rectForTime(0), {10, 10, 50, 30});
    // This would leave a width of 0.5, which is too small. The event is dropped as a whole: the
    // box keeps 50 by 30 and is not clamped to some least width.
    controller.mouseDragged(view({10.5, 40}), free);
    expectRectNear(lower->rectForTime(0), {10, 10, 50, 30});
    controller.mouseUp(view({10.5, 40}));
}

// --- Corner resizes on a rotated object

class CanvasResizeTest : public CanvasEditFixture {};

// Option resizes without keeping the proportions, and Command resizes about the centre instead of
// the opposite corner.
struct ResizeCase {
    const char* name;
    CanvasHandle handle;
    bool option;
    bool command;
};

// Gives a corner of the unrotated rectangle, with y growing upwards. The default branch serves
// UpperLeft, so pass corner handles only: another handle would get that same point.
Point handlePoint(CanvasHandle handle, const Rect& r) {
    switch (handle) {
    case CanvasHandle::LowerLeft:
        return {r.minX(), r.minY()};
    case CanvasHandle::LowerRight:
        return {r.maxX(), r.minY()};
    case CanvasHandle::UpperRight:
        return {r.maxX(), r.maxY()};
    default:
        return {r.minX(), r.maxY()};
    }
}

TEST_F(CanvasResizeTest, AnchorKeepsItsPlaceOnScreen) {
    const ResizeCase cases[] = {
        {"upper right, proportional", CanvasHandle::UpperRight, false, false},
        {"lower left, proportional", CanvasHandle::LowerLeft, false, false},
        {"lower right, free with option", CanvasHandle::LowerRight, true, false},
        {"upper left, free with option", CanvasHandle::UpperLeft, true, false},
        {"upper right about the centre", CanvasHandle::UpperRight, false, true},
        {"lower left about the centre, free", CanvasHandle::LowerLeft, true, true},
    };
    for (const ResizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The sides are 2:1, which the proportion check below relies on.
        const Rect start{150, 60, 80, 40};
        auto box = addBox(start);
        box->setRotation(30, 0);
        settle();
        select({box});
        // Under Command the centre is what stays put, so the fixed point is asked for with Center
        // and not with the dragged corner.
        const CanvasHandle anchorKind = c.command ? CanvasHandle::Center : c.handle;
        // Reads the rectangle anew at each call and maps the fixed point through the rotation that
        // goes with it. On a turned box it is this mapped point that must stay still, so the test
        // compares it and not the rectangle's own corner.
        auto screenAnchor = [&] {
            const Rect r = box->rectForTime(0);
            return box->handleTransformAtTime(0, r).value().apply(
                CanvasEditController::oppositePointForHandle(anchorKind, r));
        };
        const Point anchorBefore = screenAnchor();
        // The press has to hit the corner where it is drawn, so the corner goes through the same
        // 30° transform.
        const Point grip = box->handleTransformAtTime(0, start).value().apply(handlePoint(c.handle, start));
        CanvasModifiers modifiers;
        modifiers.option = c.option;
        modifiers.command = c.command;
        modifiers.shift = true; // no snapping: the geometry alone
        roundTrip().check("resize", [&] { drag(grip, {grip.x + 9, grip.y - 6}, modifiers); });
        const Rect after = box->rectForTime(0);
        // At least one side must have changed; otherwise a drag that did nothing would pass the
        // anchor checks below.
        EXPECT_FALSE(std::fabs(after.size.width - start.size.width) < 1e-3 &&
                     std::fabs(after.size.height - start.size.height) < 1e-3);
        const Point anchorAfter = screenAnchor();
        EXPECT_NEAR(anchorAfter.x, anchorBefore.x, 1e-3);
        EXPECT_NEAR(anchorAfter.y, anchorBefore.y, 1e-3);
        if (!c.option) {
            EXPECT_NEAR(after.size.width / after.size.height, 2.0, 1e-3);
        }
        // The next case puts its box in the same place, so this one has to go first or it would
        // lie under the pointer as well.
        container()->removeObject(box.get());
        settle();
    }
}

TEST_F(CanvasResizeTest, ZeroNaturalSizeResizesFreely) {
    auto box = addBox({100, 50, 60, 40});
    // A natural size of zero gives no proportion to keep, so the corner follows the pointer even
    // without Option: (10, 5) turns 60 by 40 into 70 by 45.
    box->natural = Size{0, 0};
    settle();
    select({box});
    CanvasModifiers shift;
    shift.shift = true;
    drag({160, 90}, {170, 95}, shift);
    expectRectNear(box->rectForTime(0), {100, 50, 70, 45});
}

// --- Rotation

class CanvasRotateTest : public CanvasEditFixture {};

// With fromGrip set, the target is an offset from the pressed point; otherwise it is a canvas
// point.
struct RotateCase {
    const char* name;
    Point to;
    bool fromGrip;
    bool option;
    double expected;
};

TEST_F(CanvasRotateTest, AnglesFromTheCentreWithDeadZoneAndSteps) {
    // A point 100 units from the centre (200, 100), at 50° clockwise from straight up. Angles
    // start at the top, so the sine goes with x and the cosine with y.
    const double p50x = 200 + 100 * std::sin(50 * M_PI / 180), p50y = 100 + 100 * std::cos(50 * M_PI / 180);
    const RotateCase cases[] = {
        {"straight up", {200, 190}, false, false, 0},
        {"to the right", {290, 100}, false, false, 90},
        {"straight down", {200, 20}, false, false, 180},
        {"up and to the left", {150, 150}, false, false, -45},
        {"within the dead zone", {2, 2}, true, false, 7},
        {"fifty degrees", {p50x, p50y}, false, false, 50},
        {"fifty degrees in steps of fifteen", {p50x, p50y}, false, true, 45},
    };
    for (const RotateCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto box = addBox({150, 50, 100, 100});
        box->freeAspect = true;
        // Starting at 7° tells an untouched angle from one set to zero or to a multiple of 15: the
        // drag by (2, 2) must leave exactly 7.
        box->setRotation(7, 0);
        settle();
        select({box});
        // The rotate handle of an upright box sits above the top edge's middle; at 7° it turns with it.
        const Rect r = box->rectForTime(0);
        const Point grip = box->handleTransformAtTime(0, r).value().apply(
            {r.midX(), r.maxY() + controller.rotateHandleDistance()});
        CanvasModifiers modifiers;
        modifiers.option = c.option;
        controller.mouseDown(view(grip), modifiers);
        // If the press missed the handle, the drag would test something other than rotation, so
        // the case ends here.
        ASSERT_EQ(controller.clickedHandle(), CanvasHandle::Rotate);
        const Point to = c.fromGrip ? Point{grip.x + c.to.x, grip.y + c.to.y} : c.to;
        controller.mouseDragged(view(to), modifiers);
        controller.mouseUp(view(to));
        // The angle comes from the pointer's direction and is not added to the start: a pointer to
        // the right of the centre gives 90, not 97.
        EXPECT_NEAR(box->rotationForTime(0), c.expected, 1e-3);
        container()->removeObject(box.get());
        settle();
    }
}

TEST_F(CanvasRotateTest, RotationIsOneUndoStep) {
    auto box = addBox({150, 50, 100, 100});
    box->freeAspect = true;
    settle();
    select({box});
    // (200, 166) is 16 above the middle of the top edge at y 150, the place of the upright box's
    // rotate handle; (290, 100) is straight to the right of its centre.
    roundTrip().check("rotate", [&] { drag({200, 166}, {290, 100}); });
    EXPECT_NEAR(box->rotationForTime(0), 90, 1e-3);
}

} // namespace
