/*
 * Checks views from outside: geometry, autoresizing, drawing, mouse and tracking events, lifecycle
 * hooks and animations. The probe view and the recorders turn callbacks into lists, which the
 * tests compare with what they expect. Drawing is judged from the pixels of a rendered image,
 * where alpha 0 means nothing was painted. Views are y up unless flipped, while QTest positions
 * and image pixels are y down, so many expected values are a height less a y. Animations advance
 * with time, so their ends are polled for with processEventsUntil.
 */
#include "platform/ui/View.h"

#include "WidgetsTestEnvironment.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/AnimationDelegate.h"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vtl {
namespace {

using test::processEventsUntil;
using test::renderWidget;

// A view that fills part of itself and records what happens to it.
class ProbeView : public View {
public:
    explicit ProbeView(const Rect& frame, bool flipped = false)
        : View(frame)
        , flipped_(flipped) {}
    bool isFlipped() const override { return flipped_; }

    void drawRect(GraphicsContext& context, const Rect&) override {
        // Without a fill the probe paints nothing, so it stays transparent in a rendered image and
        // whatever lies under it shows.
        if (fill.isEmpty()) return;
        context.setFillColor(Color::rgb(1, 0, 0));
        context.fillRect(fill);
    }
    void mouseDown(const MouseEvent& e) override {
        // The base implementation is what passes the event on to the superview, so with
        // handlesMouse false no entry is made here.
        if (!handlesMouse) return View::mouseDown(e);
        events.push_back("down " + describe(e.locationInView));
    }
    void mouseDragged(const MouseEvent& e) override {
        if (!handlesMouse) return View::mouseDragged(e);
        events.push_back("dragged " + describe(e.locationInView));
    }
    void mouseUp(const MouseEvent& e) override {
        if (!handlesMouse) return View::mouseUp(e);
        events.push_back("up " + describe(e.locationInView));
    }
    void viewDidMoveToSuperview() override { ++superviewMoves; }
    void viewDidMoveToWindow() override { windows.push_back(hostWindow()); }

    static std::string describe(Point p) {
        return std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y));
    }

    Rect fill;
    bool handlesMouse = true;
    std::vector<std::string> events;
    int superviewMoves = 0;
    std::vector<QWidget*> windows;

private:
    bool flipped_;
};

struct TrackingRecorder : TrackingAreaOwner {
    void mouseEntered(const MouseEvent& e) override { log.push_back("entered " + name(e)); }
    void mouseExited(const MouseEvent& e) override {
        // Logged first, because onExit may remove the area that e refers to.
        log.push_back("exited " + name(e));
        if (onExit) onExit(e);
    }
    static std::string name(const MouseEvent& e) {
        // The user info must be a std::string. A bare literal would be stored as const char* and
        // make any_cast throw.
        return std::any_cast<std::string>(e.trackingArea->userInfo());
    }
    std::vector<std::string> log;
    std::function<void(const MouseEvent&)> onExit;
};

struct RecordingAnimationDelegate : AnimationDelegate {
    void animationDidStart(const BasicAnimation& a) override { log.push_back("start " + a.keyPath()); }
    void animationDidStop(const BasicAnimation& a, bool finished) override {
        log.push_back(std::string(finished ? "finished " : "stopped ") + a.keyPath());
    }
    std::vector<std::string> log;
};

TEST(ViewGeometry, YUpRectanglesBecomeQtRectanglesWithRoundedEdges) {
    struct Case {
        Rect rect;
        double containerHeight;
        bool flipped;
        // Unflipped, Qt's y is the container's height less the top edge: 100 − (20 + 40) = 40. The
        // fractional rectangle has its edges at 39.4 and 49.4, which round to 39 and 49 and keep
        // the height 10. A negative width becomes 0.
        QRect expected;
    } cases[] = {
        {Rect(10, 20, 30, 40), 100, false, QRect(10, 40, 30, 40)},
        {Rect(10, 20, 30, 40), 100, true, QRect(10, 20, 30, 40)},
        // Edges round separately, so adjacent views share their edge.
        {Rect(0.4, 0.6, 10, 10), 50, false, QRect(0, 39, 10, 10)},
        {Rect(5, 5, -3, 2), 50, true, QRect(5, 5, 0, 2)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(View::qtRectFromRect(c.rect, c.containerHeight, c.flipped), c.expected)
            << stringFromRect(c.rect) << " flipped " << c.flipped;
    EXPECT_EQ(View::pointFromQt(QPointF(3, 10), 50, false), (Point{3, 40}));
    EXPECT_EQ(View::pointFromQt(QPointF(3, 10), 50, true), (Point{3, 10}));
}

TEST(ViewGeometry, SubviewFramesAreInTheSuperviewsCoordinates) {
    for (bool flipped : {false, true}) {
        ProbeView parent(Rect(0, 0, 200, 100), flipped);
        auto* child = new ProbeView(Rect(10, 20, 50, 30));
        parent.addSubview(child);
        EXPECT_EQ(child->superview(), &parent);
        EXPECT_EQ(child->geometry(), flipped ? QRect(10, 20, 50, 30) : QRect(10, 50, 50, 30));
        // The child's own origin is its bottom-left corner (it is not flipped).
        const Point inParent = child->convertPointToView(Point{0, 0}, &parent);
        // The child's bottom-left corner is at y 20 when the parent counts up. In a flipped parent
        // it is the lower edge, 20 + 30 = 50.
        EXPECT_EQ(inParent, flipped ? (Point{10, 50}) : (Point{10, 20}));
        EXPECT_EQ(child->convertPointFromView(inParent, &parent), (Point{0, 0}));

        // A taller unflipped superview keeps the child at its distance from the bottom.
        parent.setFrameSize(Size{200, 150});
        EXPECT_EQ(child->frame(), Rect(10, 20, 50, 30));
        // Only the Qt rectangle moves, to 150 − (20 + 30) = 100. The frame stays, as no
        // autoresizing mask has been set on the child.
        EXPECT_EQ(child->geometry(), flipped ? QRect(10, 20, 50, 30) : QRect(10, 100, 50, 30));
    }
}

TEST(ViewGeometry, AutoresizingSpreadsTheChangeOverFlexibleParts) {
    struct Case {
        unsigned mask;
        Size newSize;
        // The parent starts at 100 × 40. Flexible parts share the change in proportion to their
        // size: in the last row the 30 added goes to the child's height of 20 and the margin of 10
        // above it, two to one, so the height is 20 + 20 = 40. Two side margins of 10 share 100
        // equally, so x is 10 + 50 = 60. Shrinking by 20 takes a height of 20 down to 0.
        Rect expected;
    } cases[] = {
        {ViewNotSizable, Size{200, 80}, Rect(10, 10, 80, 20)},
        {ViewWidthSizable, Size{200, 40}, Rect(10, 10, 180, 20)},
        {ViewMinXMargin, Size{200, 40}, Rect(110, 10, 80, 20)},
        {ViewMinXMargin | ViewMaxXMargin, Size{200, 40}, Rect(60, 10, 80, 20)},
        {ViewWidthSizable | ViewHeightSizable, Size{50, 20}, Rect(10, 10, 30, 0)},
        {ViewHeightSizable | ViewMaxYMargin, Size{100, 70}, Rect(10, 10, 80, 40)},
    };
    for (const Case& c : cases) {
        View parent(Rect(0, 0, 100, 40));
        auto* child = new View(Rect(10, 10, 80, 20));
        child->setAutoresizingMask(c.mask);
        parent.addSubview(child);
        parent.setFrameSize(c.newSize);
        EXPECT_EQ(child->frame(), c.expected) << "mask " << c.mask;
    }
}

TEST(ViewDrawing, DrawRectIsYUpUnlessFlipped) {
    for (bool flipped : {false, true}) {
        ProbeView view(Rect(0, 0, 20, 20), flipped);
        view.fill = Rect(0, 0, 20, 5);
        const QImage image = renderWidget(view);
        // The fill is the 5 units from y 0: image rows 15 to 19 when y points up, rows 0 to 4 when
        // flipped. The empty row rules out a fill of the whole view.
        const int filledRow = flipped ? 0 : 19;
        const int emptyRow = flipped ? 19 : 0;
        EXPECT_EQ(QColor(image.pixel(10, filledRow)), QColor(Qt::red)) << "flipped " << flipped;
        EXPECT_EQ(qAlpha(image.pixel(10, emptyRow)), 0) << "flipped " << flipped;
    }
}

TEST(ViewMouse, EventsArriveInViewCoordinatesAndUnhandledOnesGoToTheSuperview) {
    ProbeView window(Rect(0, 0, 200, 100));
    auto* child = new ProbeView(Rect(100, 0, 100, 50));
    child->handlesMouse = false;
    window.addSubview(child);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Qt (10, 90) is 10 points above the window's bottom edge.
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(10, 90));
    QTest::mouseMove(&window, QPoint(20, 80));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(20, 80));
    EXPECT_EQ(window.events, (std::vector<std::string>{"down 10,10", "dragged 20,20", "up 20,20"}));

    // The child does not handle the press: the window view gets it in its own coordinates.
    window.events.clear();
    // Qt (5, 45) is 5 above the child's bottom edge, and the child starts at x 100 of the window,
    // giving (105, 5).
    QTest::mousePress(child, Qt::LeftButton, {}, QPoint(5, 45));
    QTest::mouseRelease(child, Qt::LeftButton, {}, QPoint(5, 45));
    EXPECT_EQ(window.events, (std::vector<std::string>{"down 105,5", "up 105,5"}));
}

TEST(ViewTracking, AreasFireForTheWindowWhicheverWidgetIsUnderThePointer) {
    ProbeView window(Rect(0, 0, 200, 100));
    auto* cover = new ProbeView(Rect(50, 0, 100, 100)); // lies over the area
    window.addSubview(cover);
    TrackingRecorder owner;
    auto area = std::make_shared<TrackingArea>(Rect(60, 10, 40, 40),
                                               TrackingMouseEnteredAndExited | TrackingActiveAlways, &owner,
                                               std::string("menu"));
    window.addTrackingArea(area);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QTest::mouseMove(&window, QPoint(10, 10));
    QTest::mouseMove(&window, QPoint(70, 70)); // y up: (70, 30), inside
    QTest::mouseMove(&window, QPoint(80, 60));
    // x 120 is beyond the area's right edge at 100 but still over the cover, which reaches to 150,
    // so the exit comes from the area and not from leaving a widget.
    QTest::mouseMove(&window, QPoint(120, 70)); // outside to the right
    EXPECT_EQ(owner.log, (std::vector<std::string>{"entered menu", "exited menu"}));

    // An owner may remove the area from inside its exit callback.
    owner.onExit = [&](const MouseEvent& e) { window.removeTrackingArea(e.trackingArea); };
    QTest::mouseMove(&window, QPoint(70, 70));
    QTest::mouseMove(&window, QPoint(190, 5));
    // Back inside, but the area went with the last exit: the log stays at the two earlier entries
    // plus one entered and one exited.
    QTest::mouseMove(&window, QPoint(70, 70));
    EXPECT_EQ(owner.log.size(), 4u);
    EXPECT_TRUE(window.trackingAreas().empty());
}

TEST(ViewTracking, PressingThenDraggingOutExitsBeforeTheRelease) {
    ProbeView window(Rect(0, 0, 200, 100));
    TrackingRecorder owner;
    // Inset on the left and right only, so the area is x 50 to 150 over the full height. The drag
    // to x 190 leaves the area but not the view.
    auto area = std::make_shared<TrackingArea>(window.bounds().insetBy(50, 0), TrackingMouseEnteredAndExited,
                                               &owner, std::string("item"));
    window.addTrackingArea(area);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseMove(&window, QPoint(100, 50));
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(100, 50));
    QTest::mouseMove(&window, QPoint(190, 50));
    EXPECT_EQ(owner.log, (std::vector<std::string>{"entered item", "exited item"}));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(190, 50));
    EXPECT_FALSE(area->mouseInside());
}

TEST(ViewLifecycle, HooksReportTheSuperviewAndTheWindow) {
    QWidget host;
    auto* outer = new ProbeView(Rect(0, 0, 50, 50));
    auto* inner = new ProbeView(Rect(0, 0, 10, 10));
    outer->addSubview(inner);
    EXPECT_EQ(inner->superviewMoves, 1);
    // A view tree without a window: no window yet for the inner view.
    EXPECT_TRUE(inner->windows.empty() || inner->windows.back() == outer);

    // Only outer is given a parent, so inner has to hear of the new window through its ancestor.
    outer->setParent(&host);
    ASSERT_FALSE(inner->windows.empty());
    EXPECT_EQ(inner->windows.back(), &host);

    inner->removeFromSuperview();
    EXPECT_EQ(inner->superviewMoves, 2);
    EXPECT_EQ(inner->superview(), nullptr);
    EXPECT_EQ(inner->windows.back(), nullptr);
    // Once removed, inner has no parent, so nothing else deletes it. outer goes with host.
    delete inner;
}

TEST(ViewAnimation, TimingCurvesKeepTheirEndsAndShape) {
    for (auto timing :
         {MediaTimingFunction::Linear, MediaTimingFunction::EaseIn, MediaTimingFunction::EaseOut,
          MediaTimingFunction::EaseInEaseOut, MediaTimingFunction::Default}) {
        // Exact, not near: an animation must start and end on its own values. A time before the
        // start counts as 0.
        EXPECT_EQ(BasicAnimation::timingProgress(timing, 0), 0);
        EXPECT_EQ(BasicAnimation::timingProgress(timing, 1), 1);
        EXPECT_EQ(BasicAnimation::timingProgress(timing, -1), 0);
    }
    EXPECT_NEAR(BasicAnimation::timingProgress(MediaTimingFunction::Linear, 0.3), 0.3, 1e-9);
    EXPECT_GT(BasicAnimation::timingProgress(MediaTimingFunction::EaseOut, 0.5), 0.6);
    EXPECT_LT(BasicAnimation::timingProgress(MediaTimingFunction::EaseIn, 0.5), 0.4);
}

TEST(ViewAnimation, AFadeSetsTheValueAtOnceAndCompletesAfterItsDuration) {
    View view(Rect(0, 0, 10, 10));
    int completions = 0;
    // When it completed, not how far it got in a while: a loaded machine may let the whole fade
    // pass in what was meant to be a moment.
    QElapsedTimer sinceStart;
    sinceStart.start();
    qint64 completedAfterMs = -1;
    view.animateAlphaValue(0.0, 0.15, [&] {
        ++completions;
        completedAfterMs = sinceStart.elapsed();
    });
    // The view's own value jumps to the target, while the presentation value is still near where
    // the fade began.
    EXPECT_EQ(view.alphaValue(), 0.0);
    EXPECT_TRUE(view.isFadingAlpha());
    EXPECT_GT(view.presentationAlphaValue(), 0.5);
    EXPECT_EQ(completions, 0);
    ASSERT_TRUE(processEventsUntil([&] { return completions == 1; }));
    EXPECT_GE(completedAfterMs, 50) << "not before its duration";
    EXPECT_EQ(view.presentationAlphaValue(), 0.0);

    // A fade replaced by another ends its transaction at once.
    int first = 0, second = 0;
    view.animateAlphaValue(1.0, 0.5, [&] { ++first; });
    view.animateAlphaValue(0.5, 0.05, [&] { ++second; });
    // No events have been processed since the first fade began, so its completion ran inside the
    // second call.
    EXPECT_EQ(first, 1);
    EXPECT_TRUE(processEventsUntil([&] { return second == 1; }));
    EXPECT_EQ(view.presentationAlphaValue(), 0.5);
}

TEST(ViewAnimation, LayerAnimationsTellTheirDelegateAndMayKeepTheirEndValue) {
    View view(Rect(0, 0, 10, 10));
    RecordingAnimationDelegate delegate;
    BasicAnimation kept("transform.scale.x", 0, 1, 0.1, MediaTimingFunction::EaseOut);
    kept.setRemovedOnCompletion(false);
    kept.setDelegate(&delegate);
    BasicAnimation dropped("transform.translation.y", 20, 0, 0.1, MediaTimingFunction::EaseOut);
    dropped.setDelegate(&delegate);
    view.addAnimation(kept);
    view.addAnimation(dropped);
    EXPECT_EQ(view.animationCount(), 2u);
    // No events have been processed yet, so both animations are still at their start values: x
    // scale 0 and y offset 20.
    EXPECT_EQ(view.presentationLayerTransform().a, 0.0);
    EXPECT_EQ(view.presentationLayerTransform().ty, 20.0);
    ASSERT_TRUE(processEventsUntil([&] { return delegate.log.size() == 4; }));
    EXPECT_EQ(view.animationCount(), 1u);
    // kept holds its end value, scale 1, and dropped no longer counts, so the transform is the
    // identity.
    EXPECT_TRUE(view.presentationLayerTransform().isIdentity());

    delegate.log.clear();
    // Long enough not to end by itself, so the stop comes from removeAllAnimations.
    BasicAnimation long_("transform.scale.y", 0, 1, 10, MediaTimingFunction::EaseOut);
    long_.setDelegate(&delegate);
    view.addAnimation(long_);
    view.removeAllAnimations();
    EXPECT_EQ(delegate.log,
              (std::vector<std::string>{"start transform.scale.y", "stopped transform.scale.y"}));
    EXPECT_EQ(view.animationCount(), 0u);
}

TEST(ViewAnimation, LayerAlphaAndTransformApplyToThePaintedViewAndItsSubviews) {
    struct Case {
        const char* keyPath;
        double value;
        QPoint painted; // Qt pixel of the 100 × 100 window
        // With a scale of 0.5 about the bottom-left corner, the red covers Qt x 0 to 50 and y 50
        // to 100. Moved up by 60, it covers rows 0 to 40, so row 5 is red and row 95 is bare.
        QPoint uncovered;
    } cases[] = {
        // Scaling is about the bottom-left corner.
        {"transform.scale", 0.5, QPoint(25, 75), QPoint(75, 25)},
        {"transform.scale.x", 0.5, QPoint(25, 25), QPoint(75, 25)},
        {"transform.scale.y", 0.5, QPoint(75, 75), QPoint(75, 25)},
        // Translation is y up.
        {"transform.translation.y", 60, QPoint(50, 5), QPoint(50, 95)},
        {"transform.translation.x", 60, QPoint(95, 50), QPoint(5, 50)},
    };
    for (const Case& c : cases) {
        View window(Rect(0, 0, 100, 100));
        auto* layer = new View(Rect(0, 0, 100, 100));
        // The animation goes on layer, which paints nothing itself. Only its subview is red, so a
        // red pixel in the right place shows that the transform reaches subviews.
        auto* content = new ProbeView(Rect(0, 0, 100, 100));
        content->fill = content->bounds();
        layer->addSubview(content);
        window.addSubview(layer);
        // Start and end values are equal, so the picture is the same at whatever moment of the
        // animation it is rendered.
        BasicAnimation hold(c.keyPath, c.value, c.value, 60);
        layer->addAnimation(hold);
        const QImage image = renderWidget(window);
        EXPECT_EQ(QColor(image.pixel(c.painted)), QColor(Qt::red)) << c.keyPath;
        EXPECT_EQ(qAlpha(image.pixel(c.uncovered)), 0) << c.keyPath;
    }

    View window(Rect(0, 0, 20, 20));
    auto* faded = new ProbeView(Rect(0, 0, 20, 20));
    faded->fill = faded->bounds();
    window.addSubview(faded);
    faded->setAlphaValue(0.5);
    EXPECT_NEAR(qAlpha(renderWidget(window).pixel(10, 10)), 128, 2);
    faded->setAlphaValue(0.0);
    EXPECT_EQ(qAlpha(renderWidget(window).pixel(10, 10)), 0);
}

} // namespace
} // namespace vtl
