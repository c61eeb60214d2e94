/*
 * Checks the bars that show a clip's triggered states, and the edits made on them. Plain rules
 * come first: a bar's frame, the part under a press, the kinds on offer and the controls for each
 * kind. The drag tests then use one object from 10 to 40 s that holds a state from 2 to 6. States
 * count from their object's start while pointer positions are timeline seconds, so that state is
 * grabbed between 12 and 16. A drag starts in its constructor and ends with released(), and a
 * change it would refuse must leave neither a new range nor an undo step.
 */
#include "timeline/TriggeredStateBars.h"

#include "model/CompositionBaseTriggeredState.h"
#include "model/CompositionObjectsContainer.h"
#include "model/support/ModelFixture.h"
#include "model/support/UndoRoundTrip.h"
#include "support/TimeMoveKeyForTests.h"

#include <gtest/gtest.h>

namespace vtl {
namespace {

using triggeredbars::BarPart;

TEST(TriggeredBarRules, FramesFollowTheMediaStart) {
    // A state at 3 s lasting 2 s, in media that starts at 1 s, at 10 points a second: the bar
    // begins at (3 - 1) * 10 = 20 and is 2 * 10 wide.
    const Rect bar = triggeredbars::barFrame(3, 2, 1, 10);
    EXPECT_EQ(bar.minX(), 20);
    EXPECT_EQ(bar.width(), 20);
    EXPECT_EQ(bar.height(), 16);
    const Rect click = triggeredbars::clickMarkFrame(3, 1, 10, Size{8, 8}, 16);
    // The click mark starts from the same 20, goes back by half its 8-point image and by 2 points
    // more. In height it is centred in the bar: (16 - 8) / 2 = 4.
    EXPECT_EQ(click.minX(), 20 - 4 - 2);
    EXPECT_EQ(click.minY(), 4);
}

TEST(TriggeredBarRules, PressesFindTheHandlesAndTheStartWinsOnNarrowBars) {
    struct Case {
        const char* what;
        double width;
        double x;
        BarPart expected;
    };
    // On the 20-point bar x 11 is nearer to the end, at 9 points from it, but still within the
    // start handle's 12, and the start is asked first. At 13 the end handle gets the press, so a
    // bar this narrow has no middle there.
    const Case cases[] = {
        {"start handle", 100, 5, BarPart::StartHandle},
        {"middle", 100, 50, BarPart::Middle},
        {"end handle", 100, 95, BarPart::EndHandle},
        {"narrow bar, first 12 points", 20, 11, BarPart::StartHandle},
        {"narrow bar, past the start handle", 20, 13, BarPart::EndHandle},
    };
    for (const Case& c : cases)
        EXPECT_EQ(triggeredbars::partAt(Rect{0, 0, c.width, 16}, Point{c.x, 8}), c.expected) << c.what;
}

TEST(TriggeredBarRules, TheMenuAndTheKindChooser) {
    EXPECT_TRUE(triggeredbars::offersStretchOverObject(1));
    EXPECT_FALSE(triggeredbars::offersStretchOverObject(2));
    EXPECT_FALSE(triggeredbars::offersStretchOverObject(0));

    struct Case {
        bool focusRects;
        bool clicks;
        std::vector<int32_t> kinds;
    };
    // Kinds 4 and 5 are on offer in each case, 0 and 1 come with clicks, and 2 and 3 with focus
    // rectangles. The order stays the same whichever are left out.
    const Case cases[] = {
        {true, true, {0, 1, 4, 2, 3, 5}},
        {false, true, {0, 1, 4, 5}},
        {true, false, {4, 2, 3, 5}},
        {false, false, {4, 5}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(triggeredbars::kindChooserKinds(c.focusRects, c.clicks), c.kinds)
            << c.focusRects << " " << c.clicks;
}

TEST(TriggeredBarRules, ControlsPerKind) {
    using C = triggeredbars::TriggeredStateControls;
    // Lays the flags out in a fixed order, which is the order of the columns in the table below.
    // The table's row is the kind, so a new flag or kind has to be added in both places.
    auto shown = [](const C& c) {
        return std::vector<bool>{c.mouseSuspension, c.focusRectSuspension,  c.mouseDuration,
                                 c.durationLabel,   c.followBehaviourLabel, c.maximumZoom,
                                 c.zoomTime};
    };
    const std::vector<std::vector<bool>> expected{
        {true, false, true, true, true, false, false},    {false, false, true, true, false, false, false},
        {false, true, false, true, false, false, true},   {false, false, false, false, false, true, true},
        {false, false, false, false, false, true, false}, {false, false, false, false, false, false, false},
    };
    for (int32_t kind = 0; kind < 6; ++kind) {
        // Asserted first, as the next line dereferences the result.
        ASSERT_TRUE(triggeredbars::controlsForKind(kind)) << kind;
        EXPECT_EQ(shown(*triggeredbars::controlsForKind(kind)), expected[static_cast<std::size_t>(kind)])
            << kind;
    }
    // Kind 5 has a set of controls with none of them shown; a number outside 0 to 5 has no set at
    // all.
    EXPECT_FALSE(triggeredbars::controlsForKind(6));
    EXPECT_FALSE(triggeredbars::controlsForKind(-1));
}

// An object that takes triggered states, from 10 s to 40 s.
class BarTestObject : public CompositionRectangularObject {
public:
    using CompositionRectangularObject::CompositionRectangularObject;
    bool allowsAddingTriggeredStates() const override { return true; }
};

class TriggeredStateDragTest : public test::ModelFixture {
protected:
    // The state is added once the object is in the container, and settle closes the setup so that
    // the tests count only their own steps.
    TriggeredStateDragTest() {
        object = makeModelObject<BarTestObject>(container());
        object->setStartTimeEndTime(vtl::test::timeMoveKey(), 10, 40);
        container()->addObject(object);
        state = add(2, 6);
        settle();
    }
    std::shared_ptr<CompositionBaseTriggeredState> add(double start, double end) {
        auto added = makeModelObject<CompositionBaseTriggeredState>(start, end);
        object->addTriggeredState(added);
        return added;
    }
    std::shared_ptr<CompositionObjectsContainer> root() { return document.objectsContainer(); }
    // Positions are timeline seconds written straight into x, so a drag from 13 to 17 is a move of
    // 4 s.
    static GestureEvent at(double seconds) { return GestureEvent{Point{seconds, 0}}; }
    // One drag of the state's part from press to release through the given times.
    void drag(BarPart part, double press, std::initializer_list<double> to) {
        TriggeredStateDrag gesture(*container(), object, state, part, at(press));
        for (double seconds : to)
            gesture.dragged(at(seconds));
        gesture.released();
    }
    // The range counts from the object's start: add 10 to compare it with the drag positions.
    std::pair<double, double> range() const { return {state->startTime(), state->endTime()}; }

    std::shared_ptr<BarTestObject> object;
    std::shared_ptr<CompositionBaseTriggeredState> state;
};

TEST_F(TriggeredStateDragTest, AWholeMoveIsOneUndoStepAndKeepsTheGrabOffset) {
    test::UndoRoundTrip roundTrip(undoManager(), root());
    // The press at 13 is one second into the bar. The last position, 17, is 4 s on, so 2 to 6
    // becomes 6 to 10; a start that jumped to the pointer would be at 7.
    roundTrip.check("move 4 s later in steps", [&] { drag(BarPart::Middle, 13, {14, 15, 16, 17}); });
    EXPECT_EQ(range(), std::make_pair(6.0, 10.0));
}

TEST_F(TriggeredStateDragTest, ResizeLimits) {
    struct Case {
        const char* what;
        BarPart part;
        double to;
        std::pair<double, double> expected;
    };
    // A resized edge goes to the pointer, less the object's start: 15.49 gives 5.49, and 40 gives
    // 30 although the press at 12 was 4 s away from the end. A refused position is not clamped;
    // the range stays at 2 to 6.
    const Case cases[] = {
        {"start leaving exactly 0.5 s: refused", BarPart::StartHandle, 15.5, {2, 6}},
        {"start leaving 0.51 s: passes", BarPart::StartHandle, 15.49, {5.49, 6}},
        {"end past the object's end", BarPart::EndHandle, 41, {2, 6}},
        {"end at the object's end", BarPart::EndHandle, 40, {2, 30}},
        {"start before time 0", BarPart::StartHandle, -1, {2, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drag(c.part, 12, {c.to});
        EXPECT_NEAR(range().first, c.expected.first, 1e-9);
        EXPECT_NEAR(range().second, c.expected.second, 1e-9);
        // A refused drag leaves no step, so undo is called only where the range has changed.
        if (range() != std::make_pair(2.0, 6.0)) undoManager().undo();
        ASSERT_EQ(range(), std::make_pair(2.0, 6.0));
    }
}

TEST_F(TriggeredStateDragTest, MovesIntoABadPlaceAreRefusedButOutOfOneAllowed) {
    auto other = add(7, 9);
    endPass();
    // 4 s later the state would lie at 6 to 10, over the other one at 7 to 9.
    drag(BarPart::Middle, 13, {17});
    EXPECT_EQ(range(), std::make_pair(2.0, 6.0)) << "would cover the state at 7 s";

    // Now the state lies over the other one: it may leave, even to a place that still overlaps.
    other->shiftStateBy(-3.5); // now 3.5 to 5.5
    endPass();
    // Half a second earlier gives 1.5 to 5.5, which still covers the other state at 3.5 to 5.5. It
    // is allowed because the two overlapped before the drag began.
    drag(BarPart::Middle, 13, {12.5});
    EXPECT_EQ(range(), std::make_pair(1.5, 5.5));
}

TEST_F(TriggeredStateDragTest, TheMenusStretchSpansTheWholeClipInOneStep) {
    test::UndoRoundTrip roundTrip(undoManager(), root());
    roundTrip.check("stretch over the clip",
                    [&] { EXPECT_TRUE(stretchTriggeredStateOverObject(*container(), *object, *state)); });
    // In global time the state now has the object's own limits, 10 to 40.
    EXPECT_EQ(state->globalStartTime(), 10);
    EXPECT_EQ(state->globalEndTime(), 40);

    // This state was never added to the object, so there is nothing to stretch it over.
    const auto stranger = makeModelObject<CompositionBaseTriggeredState>(1.0, 2.0);
    EXPECT_FALSE(stretchTriggeredStateOverObject(*container(), *object, *stranger)) << "a state of no clip";
    // The pass ends so that a step left by the refused call would be counted beside the first one.
    endPass();
    EXPECT_EQ(undoManager().undoStepCount(), 1u);

    // Its clip gone from the composition (an undo would do it), the state is left as it is.
    undoManager().undo();
    container()->removeObject(object.get());
    endPass();
    EXPECT_FALSE(stretchTriggeredStateOverObject(*container(), *object, *state)) << "its clip went";
    // 12 is the object's start at 10 plus the state's 2, as it was before the stretch.
    EXPECT_EQ(state->globalStartTime(), 12) << "unchanged";
}

TEST_F(TriggeredStateDragTest, ADragThatChangesNothingLeavesNoStep) {
    // Both positions lie past the object's end at 40, so each event is refused. The second drag is
    // a press and a release with no event between.
    drag(BarPart::EndHandle, 16, {50, 51});
    drag(BarPart::Middle, 13, {});
    endPass();
    EXPECT_EQ(undoManager().undoStepCount(), 0u);
}

} // namespace
} // namespace vtl
