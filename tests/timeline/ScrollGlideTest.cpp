/*
 * Checks timed scrolling: a glide's course, its start and stop, the choice of its target, and the
 * lock that suspends user scrolling. The glide reads time from a clock function, so the tests move
 * time by changing a variable and then call step(). Targets are worked out in two stages, first
 * the point that brings a rectangle into view, then the limits of the document.
 */
#include "timeline/ScrollGlide.h"

#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

namespace vtl {
namespace {

class ScrollGlideTest : public ::testing::Test {
protected:
    // The clock starts away from zero, so a glide that forgot to subtract its starting time would
    // fail. The lambda below reads this member at each call.
    double now = 100;
    ScrollGlide glide{[this] { return now; }};
};

TEST_F(ScrollGlideTest, EasesToItsTargetInOneSecond) {
    glide.start(Point{0, 0}, Point{1000, 0});
    const struct {
        double at;
        double x;
        bool finished;
    } steps[] = {
        {0, 0, false}, {0.25, 156.25, false}, {0.5, 500, false}, {0.75, 843.75, false}, {1, 1000, true}};
    for (const auto& s : steps) {
        now = 100 + s.at;
        const ScrollGlide::Step step = glide.step();
        EXPECT_EQ(step.position.x, s.x) << s.at;
        EXPECT_EQ(step.finished, s.finished) << s.at;
    }
    EXPECT_FALSE(glide.isRunning());
}

TEST_F(ScrollGlideTest, AStopLeavesTheGlideWhereItIsAndANewOneReplacesIt) {
    glide.start(Point{0, 0}, Point{1000, 400});
    now += 0.5;
    EXPECT_EQ(glide.step().position, (Point{500, 200}));
    glide.stop();
    EXPECT_FALSE(glide.isRunning());

    glide.start(Point{500, 200}, Point{0, 0});
    now += 1.5; // a late timer still lands on the target
    const ScrollGlide::Step step = glide.step();
    EXPECT_EQ(step.position, (Point{0, 0}));
    EXPECT_TRUE(step.finished);
}

TEST_F(ScrollGlideTest, PointsAlreadyInViewNeedNoGlideButRectanglesAlwaysGlide) {
    const Rect visible{0, 0, 600, 400};
    const Size document{5000, 1000};
    EXPECT_FALSE(
        glide.startToPoint(Point{300, 100}, visible, document, ScrollGlide::IfVisible::SkipIfVisible));
    EXPECT_FALSE(glide.isRunning());
    EXPECT_TRUE(glide.startToPoint(Point{9000, 0}, visible, document, ScrollGlide::IfVisible::SkipIfVisible));
    // The view is 600 wide in a document of 5000, so 9000 is cut to 5000 - 600 = 4400.
    EXPECT_EQ(glide.target(), (Point{4400, 0}));

    // Already visible, wholly: the glide still runs, to a target kept inside the document.
    EXPECT_TRUE(glide.startToRect(Rect{100, 100, 100, 100}, visible, visible.size, document));
    EXPECT_TRUE(glide.isRunning());
    // Unconstrained, the target would be (-400, -200), from 100 + 100 - 600 and 100 + 100 - 400;
    // both are raised to 0.
    EXPECT_EQ(glide.target(), (Point{0, 0}));
}

TEST_F(ScrollGlideTest, AnEmptyRectangleIsRefusedAndLeavesARunningGlideAlone) {
    const Rect visible{0, 0, 600, 400};
    glide.start(Point{0, 0}, Point{1000, 0});
    // The counter may already stand above zero, so only the difference is compared.
    const int failures = assertionFailureCount();
    EXPECT_FALSE(glide.startToRect(Rect{}, visible, visible.size, Size{5000, 1000}));
    EXPECT_EQ(assertionFailureCount(), failures + 1);
    EXPECT_TRUE(glide.isRunning());
    EXPECT_EQ(glide.target(), (Point{1000, 0}));
}

TEST(UserScrollingLock, LockingZeroesTheStepsAndUnlockingRestoresThemOnce) {
    UserScrollingLock lock;
    const ScrollSteps normal{10, 500, 10, 200};
    EXPECT_EQ(lock.lock(normal), ScrollSteps{});
    // Once locked, the steps in force are zeros. Storing them here would make unlock() restore
    // zeros and leave scrolling dead.
    EXPECT_EQ(lock.lock(ScrollSteps{}), ScrollSteps{}); // a second lock keeps the first steps
    EXPECT_TRUE(lock.isLocked());
    EXPECT_EQ(lock.unlock(ScrollSteps{}), normal);
    const ScrollSteps changed{20, 600, 20, 300};
    EXPECT_EQ(lock.unlock(changed), changed); // a second unlock changes nothing
    EXPECT_FALSE(lock.isLocked());
}

// The cases fit one rule for each axis. A rectangle starting at or before the view's origin has
// its start as target; otherwise the target is its end less the view's size, as in 1000 + 200 -
// 600 = 600. That second branch is what gives negative targets for rectangles already in view.
TEST(ScrollGlideTarget, RectanglesComeIntoViewFromTheNearerSide) {
    const Size view{600, 400};
    const struct {
        const char* what;
        Rect visible;
        Rect rect;
        Point target;
    } cases[] = {
        {"to the right: its right edge at the view's right edge",
         {0, 0, 600, 400},
         {1000, 0, 200, 100},
         {600, 0}},
        {"wider than the view: its right part shows", {0, 0, 600, 400}, {1000, 0, 900, 100}, {1300, 0}},
        {"to the left: its left edge at the view's left edge",
         {800, 0, 600, 400},
         {100, 0, 200, 100},
         {100, 0}},
        {"below: its bottom at the view's bottom", {0, 0, 600, 400}, {0, 500, 100, 106}, {0, 206}},
        {"already visible still gets a target", {0, 0, 600, 400}, {100, 100, 100, 100}, {-400, -200}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(glide::targetForRect(c.visible, view, c.rect), c.target) << c.what;
}

// The largest scroll point is the document's size less the view's, here 2000 - 600 = 1400 and 1000
// - 400 = 600, and never below zero.
TEST(ScrollGlideTarget, ConstrainedTargetsStayInsideTheDocument) {
    const struct {
        Point point;
        Size document;
        Point expected;
    } cases[] = {
        {{-400, -200}, {2000, 1000}, {0, 0}},
        {{1900, 900}, {2000, 1000}, {1400, 600}},
        {{300, 50}, {400, 300}, {0, 0}}, // a timeline narrower than the view never scrolls
    };
    for (const auto& c : cases)
        EXPECT_EQ(glide::constrainScrollPoint(c.point, c.document, Size{600, 400}), c.expected);
}

} // namespace
} // namespace vtl
