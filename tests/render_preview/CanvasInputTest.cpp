// Arrow nudges, trackpad gestures, the wheel rule, the context menu's items and the drop target.

#include "CanvasEditFixture.h"

using namespace vtl;
using namespace vtl::test;

namespace {

// The boxes overlap in x 50 to 110 and y 30 to 60, and the second is drawn over the first there.
class CanvasInputTest : public CanvasEditFixture {
protected:
    void SetUp() override {
        first = addBox({10, 10, 100, 50});
        second = addBox({50, 30, 100, 50});
        first->setName("First");
        second->setName("Second");
        settle();
    }
    std::shared_ptr<CanvasBox> first, second;
};

// Shift makes the step 5 units instead of 1. Down lowers y, since canvas y grows upwards.
struct NudgeCase {
    CanvasEditController::ArrowKey key;
    bool shift;
    double dx, dy;
};

TEST_F(CanvasInputTest, ArrowsNudgeTheSelectionButNotLockedObjects) {
    const NudgeCase cases[] = {
        {CanvasEditController::ArrowKey::Left, false, -1, 0},
        {CanvasEditController::ArrowKey::Right, true, 5, 0},
        {CanvasEditController::ArrowKey::Down, false, 0, -1},
        {CanvasEditController::ArrowKey::Up, true, 0, 5},
    };
    // The lock is on the second box's track while both stay selected, so one nudge must move one
    // box and pass over the other.
    second->containerTrack()->setTrackLocked(true);
    select({first, second});
    // The nudges add up from case to case: x goes 10, 9, 14 and then y goes 10, 9, 14.
    Point expected{10, 10};
    for (const NudgeCase& c : cases) {
        SCOPED_TRACE(int(c.key));
        CanvasModifiers modifiers;
        modifiers.shift = c.shift;
        controller.nudge(c.key, modifiers);
        expected = {expected.x + c.dx, expected.y + c.dy};
        EXPECT_NEAR(first->rectForTime(0).origin.x, expected.x, 1e-4);
        EXPECT_NEAR(first->rectForTime(0).origin.y, expected.y, 1e-4);
        expectRectNear(second->rectForTime(0), {50, 30, 100, 50});
    }
}

TEST_F(CanvasInputTest, RotateGestureTurnsUnlockedObjectsAgainstItsSense) {
    // A start other than zero shows that the gesture is taken off the present angle: 7 − 20 = −13.
    first->setRotation(7, 0);
    second->containerTrack()->setTrackLocked(true);
    select({first, second});
    controller.rotateGesture(20, {});
    EXPECT_NEAR(first->rotationForTime(0), -13, 1e-4);
    EXPECT_NEAR(second->rotationForTime(0), 0, 1e-4);
    CanvasModifiers option;
    option.option = true;
    // The records accumulate: 7 − 20 − 5 = −18, in steps of 15.
    controller.rotateGesture(5, option);
    // The multiple of 15 nearest to −18 is −15.
    EXPECT_NEAR(first->rotationForTime(0), -15, 1e-4);
}

TEST_F(CanvasInputTest, PinchNeverTakesTheScaleToZero) {
    select({first});
    controller.magnifyGesture(0.3, {});
    EXPECT_NEAR(first->scalingFactorForTime(0), 1.3, 1e-4);
    // Added to 1.3, this would give a negative scale; the test asks that the result stays above
    // zero, whatever the exact floor.
    controller.magnifyGesture(-5, {});
    EXPECT_GT(first->scalingFactorForTime(0), 0);
    CanvasModifiers option;
    option.option = true;
    // With Option the scale lands on steps, and a shrink by 1 stops at 0.5 rather than at zero.
    controller.magnifyGesture(-1, option);
    EXPECT_NEAR(first->scalingFactorForTime(0), 0.5, 1e-4);
    controller.magnifyGesture(1.2, option);
    EXPECT_NEAR(first->scalingFactorForTime(0), 1.0, 1e-4);
}

struct WheelCase {
    double dx, dy, expected;
};

// A hundred wheel units make one unit of time, and the horizontal axis counts with its sign
// turned. {50, 20} follows x and gives −0.5; {-10, 40} follows y and gives 0.4.
TEST(CanvasWheelRule, LargerAxisScrubsAndTiesGoVertical) {
    const WheelCase cases[] = {
        {0, 120, 1.2}, {120, 0, -1.2}, {30, -30, -0.3}, {50, 20, -0.5}, {-10, 40, 0.4}};
    for (const WheelCase& c : cases)
        EXPECT_NEAR(CanvasEditController::wheelTimeDelta(c.dx, c.dy), c.expected, 1e-6)
            << c.dx << ", " << c.dy;
    CanvasModifiers option;
    option.option = true;
    // The first argument decides: at 0 the canvas does not scroll, at 2 it does, unless Option is
    // held.
    EXPECT_FALSE(CanvasEditController::wheelScrollsCanvas(0, {}));
    EXPECT_TRUE(CanvasEditController::wheelScrollsCanvas(2, {}));
    EXPECT_FALSE(CanvasEditController::wheelScrollsCanvas(2, option));
}

// Reduces a menu to its actions, so that its length and order are compared in one go.
std::vector<CanvasMenuItem::Action> actionsOf(const std::vector<CanvasMenuItem>& items) {
    std::vector<CanvasMenuItem::Action> actions;
    for (const auto& item : items)
        actions.push_back(item.action);
    return actions;
}

TEST_F(CanvasInputTest, ContextMenuListsThePresentObjects) {
    using A = CanvasMenuItem::Action;
    // This box is not there at time 0, so it must be left out of the list although it exists in
    // the document.
    auto later = addBox({0, 0, 10, 10}, 20, 30);
    settle();
    auto items = controller.contextMenuItems("Select", "Remove", "Copy");
    EXPECT_EQ(actionsOf(items), (std::vector<A>{A::None, A::SelectObject, A::SelectObject}));
    ASSERT_EQ(items.size(), 3u);
    // The first item is a heading: it has no action, is disabled, and the object titles are
    // indented below it.
    EXPECT_FALSE(items[0].enabled);
    EXPECT_EQ(items[1].title, "First");
    EXPECT_EQ(items[1].indentation, 1);
    EXPECT_EQ(items[2].object, second);

    // Selecting a present object appends a separator, Remove and Copy; the list of objects above
    // them stays the same.
    select({second});
    items = controller.contextMenuItems("Select", "Remove", "Copy");
    EXPECT_EQ(actionsOf(items),
              (std::vector<A>{A::None, A::SelectObject, A::SelectObject, A::Separator, A::Remove, A::Copy}));
    EXPECT_FALSE(items[4].enabled) << "nothing runs document commands yet";
    // The validator is asked per command, so Copy at index 5 becomes enabled while Remove at index
    // 4 stays disabled.
    controller.setDocumentCommandValidator(
        [](CanvasDocumentCommand command) { return command == CanvasDocumentCommand::Copy; });
    items = controller.contextMenuItems("Select", "Remove", "Copy");
    EXPECT_FALSE(items[4].enabled);
    EXPECT_TRUE(items[5].enabled);

    // An object selected but absent now brings no Remove.
    select({later});
    items = controller.contextMenuItems("Select", "Remove", "Copy");
    EXPECT_EQ(items.size(), 3u);

    // At time 15 none of the three boxes is present, and the menu drops its heading too instead of
    // showing it alone.
    state.setCurrentTime(15);
    EXPECT_TRUE(controller.contextMenuItems("Select", "Remove", "Copy").empty());
}

TEST_F(CanvasInputTest, DropTargetIsFoundInCanvasUnitsWhateverTheZoom) {
    struct Case {
        float scaling, offsetX, offsetY;
        Point canvas;
        bool skipLocked;
        int expected; // 0 none, 1 first, 2 second
    };
    const Case cases[] = {
        {1, 0, 0, {60, 40}, false, 2},    {2, -30, 15, {60, 40}, false, 2},
        {0.5, 40, 8, {20, 20}, false, 1}, {2, -30, 15, {300, 150}, false, 0},
        {1, 0, 0, {60, 40}, true, 1},
    };
    // The second box is locked in all the cases. It is still found at (60, 40) unless skipLocked
    // is set, and then the first box under it is the target.
    second->containerTrack()->setTrackLocked(true);
    for (const Case& c : cases) {
        // Zoom and offset change per case, and view() converts the canvas point under them, so the
        // same canvas point must find the same object.
        place(c.scaling, c.offsetX, c.offsetY);
        auto hit = controller.dropTargetAtViewPoint(view(c.canvas), c.skipLocked);
        const CompositionBaseObject* expected = c.expected == 0 ? nullptr
                                                : c.expected == 1
                                                    ? static_cast<CompositionBaseObject*>(first.get())
                                                    : second.get();
        EXPECT_EQ(hit.get(), expected)
            << "scaling " << c.scaling << " at " << c.canvas.x << ", " << c.canvas.y;
    }
}

class CanvasDropTest : public CanvasEditFixture {};

TEST_F(CanvasDropTest, ADropIsOneStepOnAnObjectThatTakesIt) {
    auto box = addBox({10, 10, 100, 50});
    auto locked = addBox({200, 10, 100, 50});
    locked->containerTrack()->setTrackLocked(true);
    settle();
    state.setCurrentTime(5);
    const EffectApplication blur{EffectApplication::Kind::Effect,
                                 PlistDictionary{{"name", PropertyList("Blur")}}, std::nullopt};
    // An empty refusal means that the object takes the effect; otherwise the value tells why not.
    EXPECT_EQ(controller.dropRefusal(*box, blur), std::nullopt);
    EXPECT_EQ(controller.dropRefusal(*locked, blur), EffectRefusal::LockedTrack);
    // The round trip has to end with the effect applied, since the next check expects a second
    // blur to be refused.
    roundTrip().check("an effect dropped", [&] { EXPECT_TRUE(controller.dropOnObject(box, blur)); });
    EXPECT_EQ(controller.dropRefusal(*box, blur), EffectRefusal::NotTaken) << "it has it now";
    // Refused drops answer false, and so does a drop with no object under the pointer.
    EXPECT_FALSE(controller.dropOnObject(box, blur));
    EXPECT_FALSE(controller.dropOnObject(locked, blur));
    EXPECT_FALSE(controller.dropOnObject(nullptr, blur));
}

} // namespace
