/*
 * Checks how a pointer position picks a handle, how that handle and a pointer delta give a new
 * rectangle, and how the drag tracker joins both steps across mouse down, drag and up. A refused
 * step returns no rectangle, and the tracker then keeps its area and last point. The remaining
 * tests cover what surrounds the drag: cursors, the drawn border with its handles, and the
 * magnifier's position and contents. Rectangles here have y growing upwards, so a lower edge has
 * the smaller y.
 */
#include "recordui/AreaSelectionDrag.h"

#include "recordui/AreaSelectionMagnifier.h"

#include <gtest/gtest.h>

using namespace vtl;
namespace as = vtl::area_selection;
namespace am = vtl::area_magnifier;

namespace {

const Rect dragScreen(0, 0, 1440, 900);
// Spans x 400 to 800 and y 300 to 500. The expected numbers in the hit, drag, tracker and cursor
// tests are worked out from these edges, so changing it means recalculating them.
const Rect dragArea(400, 300, 400, 200);

TEST(AreaSelectionHitTest, HandlesEdgesInsideAndOutside) {
    struct Case {
        Point p;
        bool userSize;
        AreaHandle expected;
    };
    // Handles reach outside the area: (809, 509) lies 9 beyond both edges and still counts as the
    // upper right corner. With userSize false there are no resize handles, so (600, 295), just
    // below the area, is Outside and (405, 305), close to the corner, is Inside.
    const Case cases[] = {
        {{600, 400}, true, AreaHandle::Inside},     {{400, 300}, true, AreaHandle::LowerLeft},
        {{800, 300}, true, AreaHandle::LowerRight}, {{809, 509}, true, AreaHandle::UpperRight},
        {{391, 500}, true, AreaHandle::UpperLeft},  {{600, 295}, true, AreaHandle::Lower},
        {{805, 400}, true, AreaHandle::Right},      {{600, 505}, true, AreaHandle::Upper},
        {{395, 400}, true, AreaHandle::Left},       {{100, 100}, true, AreaHandle::Outside},
        {{600, 305}, false, AreaHandle::Inside},    {{600, 295}, false, AreaHandle::Outside},
        {{405, 305}, false, AreaHandle::Inside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y << " user " << c.userSize);
        EXPECT_EQ(as::hitTest(dragArea, c.p, c.userSize), c.expected);
    }
}

TEST(AreaSelectionDragStep, EachHandleMovesItsSides) {
    struct Case {
        AreaHandle handle;
        Rect expected;
    };
    // The delta is (10, 10) throughout. A left or lower handle moves the origin and shrinks the
    // size by the same amount, so the opposite side stays put: LowerLeft gives x 410 and width
    // 390, with the right edge still at 800. A right or upper handle changes only the size.
    const Case cases[] = {
        {AreaHandle::Inside, Rect(410, 310, 400, 200)},
        {AreaHandle::LowerLeft, Rect(410, 310, 390, 190)},
        {AreaHandle::LowerRight, Rect(400, 310, 410, 190)},
        {AreaHandle::UpperRight, Rect(400, 300, 410, 210)},
        {AreaHandle::UpperLeft, Rect(410, 300, 390, 210)},
        {AreaHandle::Lower, Rect(400, 310, 400, 190)},
        {AreaHandle::Right, Rect(400, 300, 410, 200)},
        {AreaHandle::Upper, Rect(400, 300, 400, 210)},
        {AreaHandle::Left, Rect(410, 300, 390, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.handle));
        EXPECT_EQ(as::dragStep(c.handle, dragArea, 10, 10, dragScreen, std::nullopt), c.expected);
    }
    // Outside has no side to move, so the result is empty and not an unchanged rectangle.
    EXPECT_FALSE(as::dragStep(AreaHandle::Outside, dragArea, 10, 10, dragScreen, std::nullopt));
}

TEST(AreaSelectionDragStep, MovesArePinnedResizesOutsideAreRefused) {
    // A move is clamped and keeps its size. x would be 1300 but stops at 1440 - 400 = 1040, and y
    // would be -600 but stops at 0.
    EXPECT_EQ(as::dragStep(AreaHandle::Inside, dragArea, 900, -900, dragScreen, std::nullopt),
              Rect(1040, 0, 400, 200));
    EXPECT_EQ(as::dragStep(AreaHandle::Inside, dragArea, -900, 900, dragScreen, std::nullopt),
              Rect(0, 700, 400, 200));
    // A resize is refused, not clamped. 641 puts the right edge at 1441, one past the screen,
    // while 640 lands exactly on 1440 and is accepted.
    EXPECT_FALSE(as::dragStep(AreaHandle::Right, dragArea, 641, 0, dragScreen, std::nullopt));
    EXPECT_EQ(as::dragStep(AreaHandle::Right, dragArea, 640, 0, dragScreen, std::nullopt),
              Rect(400, 300, 1040, 200));
    // The smallest width accepted here is 32: 400 - 369 = 31 is refused and 400 - 368 = 32 passes.
    EXPECT_FALSE(as::dragStep(AreaHandle::Left, dragArea, 369, 0, dragScreen, std::nullopt)) << "31 wide";
    EXPECT_EQ(as::dragStep(AreaHandle::Left, dragArea, 368, 0, dragScreen, std::nullopt),
              Rect(768, 300, 32, 200));
}

void expectNear(const std::optional<Rect>& actual, const Rect& expected) {
    // ASSERT leaves only this helper, which is enough to keep the lines below from dereferencing
    // an empty optional. It also requires the helper to return void.
    ASSERT_TRUE(actual);
    EXPECT_NEAR(actual->minX(), expected.minX(), 1e-3);
    EXPECT_NEAR(actual->minY(), expected.minY(), 1e-3);
    EXPECT_NEAR(actual->width(), expected.width(), 1e-3);
    EXPECT_NEAR(actual->height(), expected.height(), 1e-3);
}

TEST(AreaSelectionDragStep, ALockedRatioKeepsCornersAndCentresEdges) {
    const Rect wide(100, 100, 640, 360);
    // What the window hands over: the ratio in single precision.
    const double ratio = 16.0f / 9.0f;
    struct Case {
        AreaHandle handle;
        double dx, dy;
        Rect expected;
    };
    // Corner drags hold the opposite corner, edge drags grow evenly about the middle. Right by 160
    // makes the width 800 and the height 450, and the extra 90 is split, so y goes from 100 to 55.
    // LowerRight keeps the top at 460, so y becomes 10. UpperRight takes its height from the width
    // here, and the dy of -50 has no effect.
    const Case cases[] = {
        {AreaHandle::Right, 160, 0, Rect(100, 55, 800, 450)},
        {AreaHandle::Upper, 0, 90, Rect(20, 100, 800, 450)},
        {AreaHandle::UpperRight, 160, -50, Rect(100, 100, 800, 450)},
        {AreaHandle::LowerRight, 160, 0, Rect(100, 10, 800, 450)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.handle));
        expectNear(as::dragStep(c.handle, wide, c.dx, c.dy, dragScreen, ratio), c.expected);
    }
    // The height would grow from 360 to 450 about its middle, putting the lower edge at y -45, so
    // the step is refused.
    EXPECT_FALSE(as::dragStep(AreaHandle::Right, Rect(0, 0, 640, 360), 160, 0, dragScreen, ratio))
        << "centring would push the area below the screen";
}

TEST(AreaSelectionDragTracker, ARefusedStepKeepsTheLastAcceptedPointer) {
    AreaSelectionDragTracker drag;
    ASSERT_EQ(drag.mouseDown(dragArea, Point{400, 400}, true), AreaHandle::Left);
    EXPECT_EQ(drag.mouseDragged(Point{760, 400}, dragScreen, std::nullopt),
              AreaSelectionDragTracker::StepResult::Accepted);
    EXPECT_EQ(drag.area(), Rect(760, 300, 40, 200));
    // Nine more to the right would leave a width of 31. The step is refused and the pointer
    // position is not taken over, otherwise the next delta would start from the wrong place and
    // the edge would drift away from the pointer.
    EXPECT_EQ(drag.mouseDragged(Point{769, 400}, dragScreen, std::nullopt),
              AreaSelectionDragTracker::StepResult::Refused);
    EXPECT_EQ(drag.area(), Rect(760, 300, 40, 200));
    EXPECT_EQ(drag.lastPoint(), (Point{760, 400}));
    // Measured from 760, not from 769.
    EXPECT_EQ(drag.mouseDragged(Point{768, 400}, dragScreen, std::nullopt),
              AreaSelectionDragTracker::StepResult::Accepted);
    EXPECT_EQ(drag.area(), Rect(768, 300, 32, 200));
    // x 1500 is beyond the screen's right edge at 1440. This is reported separately from a refused
    // size, and the area stays as it was.
    EXPECT_EQ(drag.mouseDragged(Point{1500, 400}, dragScreen, std::nullopt),
              AreaSelectionDragTracker::StepResult::LeftScreen);
    EXPECT_EQ(drag.area(), Rect(768, 300, 32, 200));
    drag.mouseUp();
    EXPECT_FALSE(drag.isDragging());

    // Pressing outside still loads the given area into the tracker, replacing the 32 wide one from
    // the drag before, but later drags are ignored.
    EXPECT_EQ(drag.mouseDown(dragArea, Point{10, 10}, true), AreaHandle::Outside);
    EXPECT_EQ(drag.mouseDragged(Point{20, 20}, dragScreen, std::nullopt),
              AreaSelectionDragTracker::StepResult::Ignored);
    EXPECT_EQ(drag.area(), dragArea);
}

TEST(AreaSelectionCursors, ZonesAndDragCursors) {
    const std::vector<AreaCursorZone> zones = as::cursorZones(dragArea);
    struct Case {
        Point p;
        AreaCursor cursor;
    };
    for (const Case c : {Case{{400, 300}, AreaCursor::Crosshair}, Case{{600, 292}, AreaCursor::ResizeUpDown},
                         Case{{808, 400}, AreaCursor::ResizeLeftRight},
                         Case{{600, 400}, AreaCursor::OpenHand}, Case{{50, 50}, AreaCursor::None}}) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
        EXPECT_EQ(as::cursorAt(zones, c.p), c.cursor);
    }
    // The hand closes while the area is being moved; hovering over the same place shows the open
    // hand. The handles tried here keep their hover cursor.
    EXPECT_EQ(as::dragCursor(AreaHandle::Inside), AreaCursor::ClosedHand);
    EXPECT_EQ(as::dragCursor(AreaHandle::UpperLeft), AreaCursor::Crosshair);
    EXPECT_EQ(as::dragCursor(AreaHandle::Upper), AreaCursor::ResizeUpDown);
    EXPECT_EQ(as::dragCursor(AreaHandle::Outside), AreaCursor::None);
}

TEST(AreaSelectionDrawing, DashPhaseBorderHandlesAndSafeAreas) {
    float phase = 0;
    // The expectations fit steps of 1.5 that wrap at 24: 16 × 1.5 = 24, and 22.5 + 1.5 = 24. These
    // values are exact in binary, so comparing without a tolerance works.
    for (int i = 0; i < 16; ++i)
        phase = as::advanceDashPhase(phase);
    EXPECT_EQ(phase, 0.0f);
    EXPECT_EQ(as::advanceDashPhase(22.5f), 0.0f);
    // The border lies one unit outside the area and is rounded outwards to whole units: x 10.5 to
    // 110.5 becomes 9 to 112, which is 103 wide.
    const Rect border = as::borderRect(Rect(10.5, 20, 100, 50));
    EXPECT_EQ(border, Rect(9, 19, 103, 52));
    // The order matters to callers that index the points. 1, 3 and 7 are the middles of the lower,
    // right and left edges, so the points run anticlockwise.
    const std::vector<Point> handles = as::handlePoints(Rect(0, 0, 100, 50));
    ASSERT_EQ(handles.size(), 8u);
    EXPECT_EQ(handles[1], (Point{50, 0}));
    EXPECT_EQ(handles[3], (Point{100, 25}));
    EXPECT_EQ(handles[7], (Point{0, 25}));
    EXPECT_EQ(as::safeAreaRect(Rect(0, 0, 1000, 1000), Size{10, 5}), Rect(200, 100, 600, 800));
}

TEST(AreaMagnifierPlacement, ChangesSideNearEdgesAndStaysOnScreen) {
    const Size size{240, 260};
    struct Case {
        const char* what;
        Rect screen;
        Point pointer;
        Point origin;
    };
    // The preferred origin is 25 right of and above the pointer. At x 900 that would end at 1165,
    // so it flips to 900 - 25 - 240 = 635. On the 300 wide screen neither side fits and the origin
    // is clamped to 300 - 240 = 60. The last case shows that the pointer is relative to its screen
    // and the origin is not: 1000 + 10 + 25 = 1035.
    const Case cases[] = {
        {"right and above in the middle", Rect(0, 0, 1000, 1000), {500, 500}, {525, 525}},
        {"left near the right edge", Rect(0, 0, 1000, 1000), {900, 500}, {635, 525}},
        {"below near the top", Rect(0, 0, 1000, 1000), {500, 900}, {525, 615}},
        {"clamped when fitting nowhere", Rect(0, 0, 300, 300), {150, 150}, {60, 40}},
        {"on a second screen", Rect(1000, -200, 1000, 1000), {10, 10}, {1035, -165}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MagnifierPlacement placement(c.screen);
        const Point origin = placement.place(c.pointer, size);
        EXPECT_EQ(origin, c.origin);
        EXPECT_TRUE(c.screen.containsRect(Rect(origin, size)));
    }
}

TEST(AreaMagnifierSpots, APointAtFactor3LandsInTheMiddle) {
    const Rect bounds(0, 0, 200, 200);
    const MagnifierSpot spot = am::spotForPoint(bounds, Point{0, 0});
    const MagnifierSpotTransform t = am::spotTransform(spot);
    EXPECT_EQ(t.factor, 3);
    // The transform translates first and scales afterwards, so the translation is in unscaled
    // units: 100 / 3 = 33.33 brings the point to the middle of the 200 wide view.
    EXPECT_NEAR((0 + t.translation.x) * t.factor, 100, 1e-4);
    EXPECT_NEAR((0 + t.translation.y) * t.factor, 100, 1e-4);
    // Only the corner's neighbourhood inside the screen is grabbed.
    EXPECT_EQ(am::spotSourceRect(spot, Size{1920, 1080}), Rect(0, 0, 35, 35));
    // At factor 3 the view shows 200 / 3, about 67 units. The grabbed rectangle is slightly
    // larger, 35 on each side of the point, so x starts at 960 - 35 = 925.
    EXPECT_EQ(am::spotSourceRect(am::spotForPoint(bounds, Point{960, 540}), Size{1920, 1080}),
              Rect(925, 505, 70, 70));
    EXPECT_TRUE(am::spotSourceRect(am::spotForPoint(bounds, Point{-500, -500}), Size{1920, 1080}).isEmpty());
}

TEST(AreaMagnifierSpots, MovingShowsTheFourCornersAtFactor2) {
    const std::vector<MagnifierSpot> spots =
        am::spotsForArea(Rect(0, 0, 200, 200), Rect(100.5, 50, 400, 300));
    ASSERT_EQ(spots.size(), 4u);
    // Fractional edges round away from the area: 100.5 becomes 100 on the left and 500.5 becomes
    // 501 on the right. The order is lower left, lower right, upper right, upper left, and
    // quarters follows the same order.
    const Point corners[] = {{100, 50}, {501, 50}, {501, 350}, {100, 350}};
    const Point quarters[] = {{0, 4}, {104, 4}, {104, 108}, {0, 108}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(spots[i].factor, 2);
        EXPECT_EQ(spots[i].point, corners[i]);
        EXPECT_EQ(spots[i].rect, Rect(quarters[i], Size{96, 96}));
        const MagnifierSpotTransform t = am::spotTransform(spots[i]);
        // 48 is half of a 96 wide quarter. For the first corner (100 + t) × 2 = 48, so the
        // translation is -76.
        EXPECT_NEAR((corners[i].x + t.translation.x) * 2, quarters[i].x + 48, 1e-3);
        EXPECT_NEAR((corners[i].y + t.translation.y) * 2, quarters[i].y + 48, 1e-3);
    }
}

} // namespace
