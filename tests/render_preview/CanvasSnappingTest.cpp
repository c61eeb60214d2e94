// Snapping of dragged objects and handles to other objects and the canvas, the guides shown while
// they match, and the helper lines dragged in from beside the canvas.

#include "CanvasEditFixture.h"

using namespace vtl;
using namespace vtl::test;

namespace {

// A dragged box near a second box whose right edge (396) lies just inside the canvas's (400).
class CanvasSnappingTest : public CanvasEditFixture {
protected:
    // The dragged box's right edge starts at x 110, so a pointer move of dx brings it to 110 + dx
    // before snapping.
    void SetUp() override {
        dragged = addBox({10, 10, 100, 50});
        other = addBox({320, 150, 76, 40});
        settle();
        select({dragged});
    }
    std::shared_ptr<CanvasBox> dragged, other;
};

struct MoveSnapCase {
    const char* name;
    double pointerDx;
    double expectedX;
};

TEST_F(CanvasSnappingTest, MoveSnapTakesTheNearestAndTheEarlierOnATie) {
    const MoveSnapCase cases[] = {
        // The right edge at 399: 396 is 3 away, the canvas edge 1.
        {"nearest wins", 289, 300},
        // At 398 both lie 2 away: the other object's guide comes first.
        {"tie goes to the earlier candidate", 288, 296},
        {"nothing within reach", 200, 210},
    };
    for (const MoveSnapCase& c : cases) {
        SCOPED_TRACE(c.name);
        // With dx 289 the right edge comes to 399 and snaps to 400, so the origin ends at 400 −
        // 100 = 300. With dx 288 it snaps back from 398 to 396, and the origin ends at 296.
        drag({30, 35}, {30 + c.pointerDx, 35});
        EXPECT_NEAR(dragged->rectForTime(0).origin.x, c.expectedX, 1e-3);
        // The pass's group is closed before the undo, so that the undo takes back the whole drag
        // and the next case starts from x 10 again.
        endPass();
        undoManager().undo();
        select({dragged});
    }
}

TEST_F(CanvasSnappingTest, HandleSnapTakesTheFirstMatchNotTheNearest) {
    CanvasModifiers free;
    free.option = true;
    // The upper-right corner dragged to x 399: 396 comes before the nearer canvas edge.
    drag({110, 60}, {399, 75}, free);
    // The width is 396 − 10 = 386. The height follows the pointer, 75 − 10 = 65, as Option frees
    // the proportions and no guide is near y 75.
    expectRectNear(dragged->rectForTime(0), {10, 10, 386, 65});
}

// A position times both factors, rounded, is the pixel of its line; expected holds each pixel
// once, in ascending order. At 2 pixels per point, 10.2 and 9.8 both give 20 and 10.4 gives 21. At
// zoom 3 they give 31, 29 and 31.
struct GuideLineCase {
    const char* name;
    std::vector<float> positions;
    double pixelsPerPoint, pointsPerUnit;
    std::vector<double> expected;
};

TEST(CanvasGuideLines, EachPlaceIsOneLine) {
    std::vector<float> shared;
    // The positions repeat in turn and out of order, so equal places are seldom side by side in
    // the input.
    for (int i = 0; i < 1000; ++i)
        shared.push_back(float(i % 3 == 0 ? 10 : i % 3 == 1 ? 200 : 55.5));
    const GuideLineCase cases[] = {
        {"a thousand guides at three places", shared, 1, 1, {10, 56, 200}},
        {"within half a pixel of each other", {10.2f, 9.8f, 10.4f}, 1, 1, {10}},
        {"parted by a finer screen", {10.2f, 9.8f, 10.4f}, 2, 1, {20, 21}},
        {"parted by a zoom", {10.2f, 9.8f, 10.4f}, 1, 3, {29, 31}},
        {"none", {}, 1, 1, {}},
    };
    for (const GuideLineCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SnappingGuide> guides;
        for (float position : c.positions)
            guides.push_back({position, nullptr});
        EXPECT_EQ(CanvasEditController::guideLinePixels(guides, c.pixelsPerPoint, c.pointsPerUnit),
                  c.expected);
    }
}

TEST_F(CanvasSnappingTest, ShiftSuspendsSnapping) {
    CanvasModifiers shift;
    shift.shift = true;
    // The same pointer move as in the "nearest wins" case, where the box snaps to 300; with Shift
    // it stays at 299.
    drag({30, 35}, {319, 35}, shift);
    EXPECT_NEAR(dragged->rectForTime(0).origin.x, 299, 1e-3);
}

TEST_F(CanvasSnappingTest, MatchedGuidesShowWhileDraggingOnly) {
    controller.mouseDown(view({30, 35}), {});
    controller.mouseDragged(view({319, 35}), {});
    std::vector<float> shown;
    for (const SnappingGuide& g : controller.activeHorizontalGuides())
        shown.push_back(g.position);
    // The list holds more than the guide that set the position: once the right edge is on 400, the
    // guide at 396 is 4 away and still counts as a match.
    EXPECT_EQ(shown, (std::vector<float>{396, 400})) << "candidate order, both within reach of 400";
    controller.mouseUp(view({319, 35}));
    EXPECT_TRUE(controller.activeHorizontalGuides().empty());
    EXPECT_TRUE(controller.activeVerticalGuides().empty());
}

// The reach in canvas units is 5 divided by the scaling: 2.5 at scaling 2 and 10 at 0.5. A
// distance of exactly 5 at scaling 1 still snaps.
struct ToleranceCase {
    float scaling;
    double distance;
    bool snaps;
};

TEST_F(CanvasSnappingTest, ToleranceIsFiveViewPoints) {
    const ToleranceCase cases[] = {
        {2, 2.4, true}, {2, 2.6, false}, {0.5, 9.9, true}, {0.5, 10.5, false}, {1, 5, true}, {1, 5.1, false},
    };
    for (const ToleranceCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "scaling " << c.scaling << " distance " << c.distance);
        place(c.scaling, 0, 0);
        // Between the canvas's centre line (200) and nothing else.
        const Point snap = controller.snapDeltaForPoint({200 - c.distance, 77});
        EXPECT_NEAR(snap.x, c.snaps ? c.distance : 0, 1e-4);
        EXPECT_EQ(snap.y, 0);
    }
}

// --- Helper lines

class CanvasHelperLineTest : public CanvasEditFixture {
protected:
    // Counts the notices of changed lines, so a test can tell how many a whole gesture sends.
    void SetUp() override {
        controller.setHelperLinesChangedHandler([this] { ++changes; });
    }
    int changes = 0;
};

struct ReleaseCase {
    const char* name;
    Point press;
    Point release;
    bool vertical;
    bool stays;
};

// "Horizontal" lines are placed along x and are pulled in from the left; "vertical" ones are
// placed along y and come from below. The canvas is 400 by 200, and its edges count as inside.
TEST_F(CanvasHelperLineTest, LinesStayOnTheCanvasAndGoBeyondIt) {
    const ReleaseCase cases[] = {
        {"x line at 0", {-20, 100}, {0, 100}, false, true},
        {"x line at the right edge", {-20, 100}, {400, 100}, false, true},
        {"x line just left of the canvas", {-20, 100}, {-0.25, 100}, false, false},
        {"x line just right of it", {-20, 100}, {400.25, 100}, false, false},
        {"y line at the top edge", {100, -10}, {100, 200}, true, true},
        {"y line just above", {100, -10}, {100, 200.25}, true, false},
        {"a click beside the canvas alone leaves no line", {-20, 100}, {-20, 100}, false, false},
    };
    for (const ReleaseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The lines are cleared before the count is read, so a notice sent by the reset is not
        // taken for one from the drag.
        controller.setHelperLines({}, {});
        const int changesBefore = changes;
        controller.mouseDown(view(c.press), {});
        // The press beside the canvas starts a line at once, before the pointer has moved; where
        // it is released decides whether the line stays.
        EXPECT_TRUE(controller.isDraggingHelperLine());
        controller.mouseDragged(view(c.release), {});
        controller.mouseUp(view(c.release));
        const auto& made = c.vertical ? controller.verticalHelperLines() : controller.horizontalHelperLines();
        const auto& other =
            c.vertical ? controller.horizontalHelperLines() : controller.verticalHelperLines();
        EXPECT_TRUE(other.empty());
        // This has to stop the test when the size is wrong, because made[0] is read just below.
        ASSERT_EQ(made.size(), c.stays ? 1u : 0u);
        if (c.stays) {
            EXPECT_FLOAT_EQ(made[0].position, float(c.vertical ? c.release.y : c.release.x));
        }
        // One notice for the whole gesture, whether the line stays or goes.
        EXPECT_EQ(changes, changesBefore + 1);
    }
}

TEST_F(CanvasHelperLineTest, LineOverAnObjectIsDraggedRatherThanTheObject) {
    auto box = addBox({10, 10, 100, 50});
    settle();
    controller.setHelperLines({50}, {});
    // The press is 1.5 from the line at x 50 and also inside the box, so the line is tried before
    // the object.
    controller.mouseDown(view({51.5, 30}), {});
    controller.mouseDragged(view({70, 30}), {});
    controller.mouseUp(view({70, 30}));
    expectRectNear(box->rectForTime(0), {10, 10, 100, 50});
    EXPECT_TRUE(state.selectedObjects().empty());
    // The line takes the pointer's own x: it ends at 70 and does not keep the 1.5 by which the
    // press missed it.
    EXPECT_EQ(controller.horizontalHelperLinePositions(), std::vector<double>{70});

    // Two view points away is no longer on the line: the object is pressed.
    controller.mouseDown(view({72, 30}), {});
    EXPECT_FALSE(controller.isDraggingHelperLine());
    EXPECT_EQ(state.selectedObjects().size(), 1u);
    controller.mouseUp(view({72, 30}));
}

TEST_F(CanvasHelperLineTest, ClickBesideTheCanvasClearsTheSelectionAndTheNextDragMovesObjects) {
    auto box = addBox({10, 10, 100, 50});
    settle();
    select({box});
    // A press at x −20 clears the selection and pulls in a new line, which is left at x 30.
    drag({-20, 100}, {30, 100});
    EXPECT_TRUE(state.selectedObjects().empty());
    EXPECT_EQ(controller.horizontalHelperLinePositions(), std::vector<double>{30});
    CanvasModifiers shift;
    shift.shift = true;
    // The box is no longer selected, so this one drag has to pick it and move it by (10, 5). Shift
    // keeps guides from altering the result.
    drag({80, 40}, {90, 45}, shift);
    expectRectNear(box->rectForTime(0), {20, 15, 100, 50});
    // The drag that began beside the canvas must not leave a rubber band behind for the one after
    // it.
    EXPECT_FALSE(controller.isInDragSelection());
}

} // namespace
