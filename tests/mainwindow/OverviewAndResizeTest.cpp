/*
 * Checks the rules for listing objects and chapter marks as rows, for the fields of a time to go
 * to, and for resizing the canvas. Rows are read from the container once; picking or deleting
 * through one goes back to the model, which may have changed since. The resize rules give arrows,
 * offsets and a scale from plain numbers, and applyCanvasResize carries out a whole request on the
 * canvas and its objects. The chapter mark and resize tests also check that one undo takes the
 * entire change back.
 */
#include "mainwindow/CanvasResizeRules.h"
#include "mainwindow/GoToTimeRules.h"
#include "mainwindow/OverviewRows.h"
#include "model/CompositionChapterMark.h"
#include "model/CompositionObjectsContainer.h"
#include "model/support/ModelFixture.h"

#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vtl {
namespace {

class OverviewRowsTest : public test::ModelFixture {};

TEST_F(OverviewRowsTest, ObjectRowsSortByTimeValueEvenPastOneHundredHours) {
    // Added out of order, and chosen so that sorting the texts would fail: "100:00:00.00" comes
    // before "10:00:00.00" as text, since 0 sorts before the colon.
    for (double start : {360000.0, 7200.0, 36000.0}) {
        auto object = makeObject(start, start + 5);
        object->setName("at " + std::to_string(int(start)));
        container()->addObject(object);
    }
    const std::vector<ObjectsOverviewRow> rows = objectsOverviewRows(*container());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].startTimeText, "02:00:00.00");
    EXPECT_EQ(rows[1].startTimeText, "10:00:00.00");
    EXPECT_EQ(rows[2].startTimeText, "100:00:00.00");
    EXPECT_EQ(rows[2].name, "at 360000");
}

TEST_F(OverviewRowsTest, APickedRowWhoseObjectIsGoneSelectsNothing) {
    auto kept = makeObject(0, 5);
    auto gone = makeObject(1, 5);
    container()->addObject(kept);
    container()->addObject(gone);
    // Read before the removal, so rows[1], the object starting at 1 s, is stale afterwards and has
    // to be skipped while rows[0] still gives its object.
    const std::vector<ObjectsOverviewRow> rows = objectsOverviewRows(*container());
    container()->removeObject(gone.get());
    settle();
    gone.reset();
    EXPECT_EQ(objectsOfRows({&rows[1]}), ObjectList{});
    EXPECT_EQ(objectsOfRows({&rows[0], &rows[1]}), (ObjectList{kept}));
}

TEST_F(OverviewRowsTest, DeletingAChapterMarkIsOneStepThatUndoBringsBack) {
    // The later mark is made first, so the order of the rows comes from time and not from
    // creation. 3725.4 s is 1 h, 2 min and 5.4 s.
    auto late = container()->createChapterMarkAtTime(3725.4);
    auto early = container()->createChapterMarkAtTime(1);
    settle();
    std::vector<ChapterMarkRow> rows = chapterMarkRows(*container());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].mark.lock(), early);
    EXPECT_EQ(rows[1].timeText, "01:02:05.40");

    ASSERT_TRUE(deleteChapterMark(document, rows[0]));
    EXPECT_EQ(undoManager().undoActionName(), "Delete Chapter Mark");
    EXPECT_FALSE(deleteChapterMark(document, rows[0])); // gone already
    rows = chapterMarkRows(*container());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].mark.lock(), late);

    undoManager().undo();
    EXPECT_FALSE(undoManager().canUndo());
    rows = chapterMarkRows(*container());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].mark.lock(), early);
    undoManager().redo();
    EXPECT_EQ(chapterMarkRows(*container()).size(), 1u);
}

TEST(GoToTimeRules, FieldsCompleteAtTwoDigitsAndCapAtFiftyNine) {
    struct Case {
        const char* typed;
        const char* shows;
        bool complete;
    };
    // A single digit leaves room for a second one. Two digits complete the field, and the number
    // as a whole is capped, not cut: "123" gives 59 and not 12.
    const Case cases[] = {
        {"7", "7", false},  {"07", "07", true}, {"75", "59", true},  {"60", "59", true},
        {"59", "59", true}, {"", "", false},    {"123", "59", true},
    };
    for (const Case& c : cases) {
        const GoToTimeFieldEdit edit = goToTimeFieldEdited(c.typed);
        EXPECT_EQ(edit.text, c.shows) << c.typed;
        EXPECT_EQ(edit.complete, c.complete) << c.typed;
    }
    GoToTimeField next{};
    EXPECT_TRUE(goToTimeNextField(GoToTimeField::Hours, next));
    EXPECT_EQ(next, GoToTimeField::Minutes);
    EXPECT_TRUE(goToTimeNextField(GoToTimeField::Minutes, next));
    EXPECT_EQ(next, GoToTimeField::Seconds);
    EXPECT_FALSE(goToTimeNextField(GoToTimeField::Seconds, next));
}

TEST(GoToTimeRules, TimesFillTheFieldsAndTheFieldsNameATime) {
    // Fractions are dropped, not rounded, so 59.99 shows 59 seconds, and a time before 0 shows as
    // 0. For 61 hours the field shows 61 - 60 = 01.
    const std::pair<double, std::array<std::string, 3>> cases[] = {
        {3725.4, {"01", "02", "05"}}, {0, {"00", "00", "00"}},
        {59.99, {"00", "00", "59"}},  {61 * 3600.0, {"01", "00", "00"}}, // hours wrap at 60 too
        {-3, {"00", "00", "00"}},
    };
    for (const auto& [seconds, texts] : cases)
        EXPECT_EQ(goToTimeFieldTexts(seconds), texts) << seconds;
    EXPECT_DOUBLE_EQ(goToTimeSeconds("01", "02", "05"), 3725);
    // An empty field and one that is no number count as 0, which leaves 7 * 60 = 420.
    EXPECT_DOUBLE_EQ(goToTimeSeconds("", "7", "x"), 420);
}

TEST(CanvasResizeRules, ArrowsPointAwayAlongGrowingSidesAndTowardsTheAnchorOtherwise) {
    using A = ResizeArrow;
    constexpr A o = A::None;
    struct Case {
        const char* name;
        int row, column;
        double width, height;
        ResizeArrowGrid grid;
    };
    const Size original{1280, 720};
    // Row and column name the anchor's cell, which has no arrow; only the cells touching it get
    // one. In the third case the height stays at 720, and an unchanged side counts as not growing:
    // the cell above the anchor points down to it, the cell to its right points away, and the one
    // between them combines both as DownRight.
    const Case cases[] = {
        {"centre, both grow",
         1,
         1,
         1920,
         1080,
         {{{A::UpLeft, A::Up, A::UpRight}, {A::Left, o, A::Right}, {A::DownLeft, A::Down, A::DownRight}}}},
        {"centre, both shrink",
         1,
         1,
         640,
         360,
         {{{A::DownRight, A::Down, A::DownLeft}, {A::Right, o, A::Left}, {A::UpRight, A::Up, A::UpLeft}}}},
        {"left middle, wider only",
         1,
         0,
         1920,
         720,
         {{{A::Down, A::DownRight, o}, {o, A::Right, o}, {A::Up, A::UpRight, o}}}},
        {"top left, both grow",
         0,
         0,
         1920,
         1080,
         {{{o, A::Right, o}, {A::Down, A::DownRight, o}, {o, o, o}}}},
        {"bottom right, both shrink",
         2,
         2,
         640,
         360,
         {{{o, o, o}, {o, A::DownRight, A::Down}, {o, A::Right, o}}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resizeArrows(c.row, c.column, original, c.width, c.height), c.grid) << c.name;
}

TEST(CanvasResizeRules, AnchorsMoveTheContentByTheirShareOfTheChange) {
    const Size from{1920, 1080}, to{1280, 720};
    // The canvas loses 640 in width and 360 in height. The left column moves by none of it, the
    // centre by half, the right by all. In y it is the top row that moves by all 360 and the
    // bottom row by 0, since y grows upwards.
    const double x[3] = {0, -320, -640};
    const double y[3] = {-360, -180, 0};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(resizeOffset(row, column, from, to), (Point{x[column], y[row]}))
                << row << "," << column;
    // The sides grow by 1.5 and by 2; the smaller factor is taken, so the scaled content fits
    // both.
    EXPECT_FLOAT_EQ(resizeScale(Size{1280, 720}, Size{1920, 1440}), 1.5f);
}

TEST(CanvasResizeRules, SidesKeepTheRatioAndStayWithinTheLimits) {
    // 1000 * 720 / 1280 is 562.5 and becomes 562; going back, 562 * 1280 / 720 is 999.1 and
    // becomes 999, so the two functions are not exact inverses.
    EXPECT_EQ(heightKeepingRatio(1000, Size{1280, 720}), 562);
    EXPECT_EQ(widthKeepingRatio(562, Size{1280, 720}), 999);
    // A width of 0 gives no ratio: the answer is 0 instead of a division by zero.
    EXPECT_EQ(heightKeepingRatio(1000, Size{0, 720}), 0);
    const std::pair<long long, bool> sides[] = {{99, false},   {100, true},    {8192, true},
                                                {8193, false}, {16384, false}, {-5, false}};
    for (const auto& [side, accepted] : sides)
        EXPECT_EQ(canvasSideAccepted(side), accepted) << side;
}

class CanvasResizeTest : public test::ModelFixture {
protected:
    CanvasResizeTest() {
        container()->setCanvasSize(Size{1920, 1080});
        for (const Rect& rect : {Rect(100, 100, 200, 100), Rect(1000, 500, 400, 300)}) {
            auto object = makeObject(0, 10);
            object->setRect(rect, 0);
            container()->addObject(object);
            objects.push_back(object);
        }
        // The tests expect a single undo to empty the history, so the set-up must not be left as a
        // step of its own.
        settle();
    }
    std::vector<std::shared_ptr<CompositionRectangularObject>> objects;
};

TEST_F(CanvasResizeTest, MovingOrScalingIsOneUndoStep) {
    struct Case {
        const char* name;
        CanvasResizeRequest request;
        Rect first, second;
    };
    // About the centre the content moves by half of (-640, -360), so (100, 100) becomes (-220,
    // -80). Anchored bottom right it moves by -640 in x and not at all in y, which gives (-540,
    // 100). The objects keep their sizes.
    const Case cases[] = {
        {"move about the centre",
         {1280, 720, 1, 1, ObjectsOnResize::Move},
         Rect(-220, -80, 200, 100),
         Rect(680, 320, 400, 300)},
        {"move, bottom right",
         {1280, 720, 2, 2, ObjectsOnResize::Move},
         Rect(-540, 100, 200, 100),
         Rect(360, 500, 400, 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(applyCanvasResize(document, c.request));
        EXPECT_EQ(undoManager().undoActionName(), "Resize Canvas");
        EXPECT_EQ(container()->canvasSize(), (Size{1280, 720}));
        EXPECT_EQ(objects[0]->rectForTime(0), c.first);
        EXPECT_EQ(objects[1]->rectForTime(0), c.second);
        undoManager().undo();
        EXPECT_FALSE(undoManager().canUndo());
        EXPECT_EQ(container()->canvasSize(), (Size{1920, 1080}));
        EXPECT_EQ(objects[0]->rectForTime(0), Rect(100, 100, 200, 100));
        EXPECT_EQ(objects[1]->rectForTime(0), Rect(1000, 500, 400, 300));
        // Undoing leaves the step ready to redo; dropped so that the next case starts with an
        // empty history.
        undoManager().removeAllActions();
    }
}

TEST_F(CanvasResizeTest, ScalingChangesSizesAndRefusedSidesChangeNothing) {
    container()->setCanvasSize(Size{1280, 720});
    settle();
    ASSERT_TRUE(applyCanvasResize(document, {1920, 1440, 0, 0, ObjectsOnResize::Scale}));
    EXPECT_EQ(objects[0]->rectForTime(0).size, (Size{300, 150}));
    // Back to 1280 x 720 with nothing to undo, the state each refused request below must leave as
    // it is.
    undoManager().undo();
    for (const CanvasResizeRequest& refused :
         {CanvasResizeRequest{99, 720}, CanvasResizeRequest{1280, 99}, CanvasResizeRequest{8193, 720},
          // Both sides allowed, but more pixels than the renderer draws: the canvas could not be
          // shown, exported or opened again.
          CanvasResizeRequest{8192, 8192}}) {
        EXPECT_FALSE(applyCanvasResize(document, refused));
        EXPECT_EQ(container()->canvasSize(), (Size{1280, 720}));
        EXPECT_FALSE(undoManager().canUndo());
    }
}

TEST_F(CanvasResizeTest, TheLargestSizeIsTakenPerSideOverRectangularObjects) {
    const std::optional<Size> largest = largestObjectSize(*container());
    // Plain rectangular objects have no size of their own.
    ASSERT_TRUE(largest.has_value());
    // The rects are 200 x 100 and 400 x 300, yet the answer is 0 x 0: it is not the size on the
    // canvas that is measured. A container without objects gives no value at all instead.
    EXPECT_EQ(*largest, (Size{0, 0}));
    CompositionDocument empty;
    EXPECT_FALSE(largestObjectSize(*empty.objectsContainer()).has_value());
}

} // namespace
} // namespace vtl
