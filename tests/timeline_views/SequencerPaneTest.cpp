#include "timeline/views/SequencerPane.h"

#include "TimelineWindowFixture.h"
#include "document/CompositionDocument.h"
#include "drawing/views/VTLGeneralMessagePopover.h"
#include "editing/EditingState.h"
#include "mainwindow/PlaybackPowerAssertion.h"
#include "mainwindow/views/CompositionMainWindow.h"
#include "mainwindow/views/TimelinePaneRegistry.h"
#include "model/CompositionEventTriggeredState.h"
#include "model/CompositionObjectsContainer.h"
#include "model/CompositionRectangularState.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/ui/Popover.h"
#include "support/NoPowerAssertion.h"
#include "support/TimeMoveKeyForTests.h"
#include "timeline/VTLSequencerViewController.h"
#include "timeline/views/AnimatedScrollView.h"
#include "timeline/views/SequencerTrackColumn.h"
#include "timeline/views/SequencerTriggeredStateInspectionPopover.h"
#include "timeline/views/VTLClipBaseView.h"
#include "timeline/views/VTLClipStateView.h"
#include "timeline/views/VTLClipStripContent.h"
#include "timeline/views/VTLSequencerView.h"
#include "timeline/views/VTLTimeIndicationView.h"
#include "timeline/views/VTLTimeIndicatorView.h"
#include "timeline/views/VTLTimeRulerView.h"
#include "ui/WidgetsTestEnvironment.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <gtest/gtest.h>
#include <limits>

namespace vtl {
namespace {

// A window with the timeline pane on a document of two clips: "low" on track 0 from 0 to 10 s and
// "high" on track 1 from 2 to 5 s.
class SequencerPaneTest : public ::testing::Test {
protected:
    SequencerPaneTest() {
        registerVisualObjectClasses();
        setTimelinePaneFactory(test::countingSequencerPaneFactory(pendingRefreshes));
        low = addClip(0, 10);
        high = addClip(2, 5);
        test::processEventsFor(5);
        document.undoManager()->removeAllActions();
        window = std::make_unique<CompositionMainWindow>(document, CompositionMainWindow::Actions{},
                                                         std::make_unique<test::NoPowerAssertion>());
        document.makeWindowControllers(&window->controller());
        window->resize(1100, 760);
        window->show();
        // A loaded machine may lay the window out late; until then no clip has its place.
        EXPECT_TRUE(test::processEventsUntil([&] { return !pane().visibleRect().isEmpty(); }));
    }
    ~SequencerPaneTest() override {
        window.reset();
        document.setWindow(nullptr);
        setTimelinePaneFactory(nullptr);
    }

    std::shared_ptr<CompositionRectangularObject> addClip(double start, double end) {
        auto clip = makeModelObject<CompositionRectangularObject>(document.objectsContainer().get());
        clip->setStartTimeEndTime(vtl::test::timeMoveKey(), start, end);
        document.objectsContainer()->addObject(clip);
        return clip;
    }

    SequencerPane& pane() { return *static_cast<SequencerPane*>(window->timelinePane()); }
    CompositionMainWindowController& host() { return window->controller(); }
    void settle() { EXPECT_TRUE(test::settleTimeline(*pendingRefreshes)); }

    std::shared_ptr<test::CountingRefreshScheduler::Pending> pendingRefreshes =
        std::make_shared<test::CountingRefreshScheduler::Pending>();
    CompositionDocument document;
    std::shared_ptr<CompositionRectangularObject> low;
    std::shared_ptr<CompositionRectangularObject> high;
    std::unique_ptr<CompositionMainWindow> window;
};

void sendMouse(QWidget* widget, QEvent::Type type, QPointF position, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, position, widget->mapToGlobal(position), Qt::LeftButton, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

void sendWheel(QWidget* widget, QPoint angleDelta, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               Qt::ScrollPhase phase = Qt::NoScrollPhase) {
    const QPointF position(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent event(position, widget->mapToGlobal(position), QPoint(), angleDelta, Qt::NoButton, modifiers,
                      phase, false);
    QApplication::sendEvent(widget, &event);
}

TEST_F(SequencerPaneTest, ThePaneReplacesThePlaceholderWithRulerColumnAndScrollView) {
    ASSERT_NE(window->timelinePane(), nullptr);
    EXPECT_EQ(pane().objectName(), "Sequencer");
    EXPECT_EQ(pane().ruler().geometry(), QRect(0, 0, pane().width(), 40));
    EXPECT_EQ(pane().trackColumn().geometry(), QRect(0, 40, 34, pane().height() - 40));
    EXPECT_EQ(pane().scrollView().geometry(), QRect(34, 40, pane().width() - 34, pane().height() - 40));
    EXPECT_EQ(pane().trackColumn().rowCount(), 2u);
}

TEST_F(SequencerPaneTest, ClipItemsLieAtTheirFramesAndSelectedOnesStackAbove) {
    VTLSequencerView& scene = pane().scene();
    ASSERT_EQ(scene.clipItemCount(), 2u);
    for (const auto& clip : {low, high}) {
        VTLClipBaseView* item = scene.clipItem(*clip);
        ASSERT_NE(item, nullptr);
        const std::optional<Rect> frame = pane().controller().clipFrame(*clip);
        ASSERT_TRUE(frame);
        EXPECT_EQ(item->pos(), QPointF(frame->minX(), frame->minY()));
        EXPECT_EQ(item->boundingRect().size(), QSizeF(frame->width(), frame->height()));
    }
    // 2–5 s at 60 px/s on the second row of 106.
    EXPECT_EQ(scene.clipItem(*high)->mapToScene(scene.clipItem(*high)->clipRect()).boundingRect(),
              QRectF(120, 108, 180, 102));

    host().editingState().setSelectedObjects({low});
    settle();
    EXPECT_TRUE(scene.clipItem(*low)->isClipSelected());
    EXPECT_GT(scene.clipItem(*low)->zValue(), scene.clipItem(*high)->zValue());
    host().editingState().setSelectedObjects({high});
    settle();
    EXPECT_GT(scene.clipItem(*high)->zValue(), scene.clipItem(*low)->zValue());

    // What shows: the selected clip's top bar in the highlight colour (under its tint), the other's grey.
    const QImage image = test::renderWidget(*pane().scrollView().viewport());
    // Bodies lie 16 below their clips' tops (under the triggered-state strip): low's top bar spans
    // y 18 to 34, high's 124 to 140.
    const QColor grey = image.pixelColor(30, 24);
    EXPECT_EQ(grey, QColor(128, 128, 128));
    const QColor body = image.pixelColor(30, 60);
    EXPECT_EQ(body, QColor(179, 179, 179));
    EXPECT_NE(image.pixelColor(200, 130), grey);

    // A moved clip moves its item.
    low->setStartTimeEndTime(vtl::test::timeMoveKey(), 1, 10);
    settle();
    EXPECT_EQ(scene.clipItem(*low)->mapToScene(scene.clipItem(*low)->clipRect()).boundingRect().x(), 60);
}

TEST_F(SequencerPaneTest, ClipsGlideToFramesARelayoutAnimatesAndLandAtOnceOtherwise) {
    VTLClipBaseView& item = *pane().scene().clipItem(*high);
    const Rect before = item.frame();
    // A taller first row pushes the second row's clips down with animation.
    document.objectsContainer()->tracks().front()->setHeightInSequencer(150);
    pane().updateSequencerView();
    ASSERT_TRUE(test::processEventsUntil([&] { return item.targetFrame() != before; }));
    const Rect target = item.targetFrame();
    EXPECT_EQ(target.minY(), before.minY() + 44);
    EXPECT_TRUE(item.isAnimatingFrame());
    EXPECT_NE(item.frame(), target);
    EXPECT_TRUE(test::processEventsUntil([&] { return !item.isAnimatingFrame(); }));
    EXPECT_EQ(item.frame(), target);
    EXPECT_EQ(item.pos(), QPointF(target.minX(), target.minY()));

    // A move without animation in the middle of a glide lands at once and the glide is gone.
    const Rect elsewhere(target.minX() + 60, target.minY(), target.width(), target.height());
    // Dropped as it sets off: a glide let run for a while could end first on a loaded machine.
    item.setFrame(before, Animation::Animated);
    ASSERT_TRUE(item.isAnimatingFrame());
    item.setFrame(elsewhere, Animation::None);
    EXPECT_FALSE(item.isAnimatingFrame());
    EXPECT_EQ(item.frame(), elsewhere);
    test::processEventsFor(300);
    EXPECT_EQ(item.frame(), elsewhere);
}

// Clips far from the visible part keep their old place through a zoom and land when a scroll
// brings them near or when they are asked for; the clips in sight move at once.
TEST_F(SequencerPaneTest, FarClipsLandWhenScrolledNearOrAskedFor) {
    // Until the timeline's visible part is known every clip counts as seen; a loaded machine may
    // lay the window out late.
    ASSERT_TRUE(test::processEventsUntil([&] { return !pane().visibleRect().isEmpty(); }));
    const auto far = addClip(200, 205);
    const auto farther = addClip(300, 305);
    VTLSequencerView& scene = pane().scene();
    const auto landedAtItsFrame = [&](const CompositionBaseObject& object, VTLClipBaseView& item) {
        const std::optional<Rect> frame = pane().controller().clipFrame(object);
        return frame && !item.isPlacementPending() && item.pos() == QPointF(frame->minX(), frame->minY()) &&
               item.boundingRect().width() == frame->width();
    };
    // New clips are laid out on a later pass; a clip never placed has no old place to keep.
    ASSERT_TRUE(test::processEventsUntil([&] {
        VTLClipBaseView* a = scene.clipItemAsIs(*far);
        VTLClipBaseView* b = scene.clipItemAsIs(*farther);
        return a && b && landedAtItsFrame(*far, *a) && landedAtItsFrame(*farther, *b);
    }));
    VTLClipBaseView* farItem = scene.clipItemAsIs(*far);
    VTLClipBaseView* fartherItem = scene.clipItemAsIs(*farther);
    const QPointF farBefore = farItem->pos();

    pane().controller().setPixelsPerSecond(70);
    settle();
    EXPECT_TRUE(landedAtItsFrame(*high, *scene.clipItemAsIs(*high)));
    EXPECT_TRUE(farItem->isPlacementPending());
    EXPECT_EQ(farItem->pos(), farBefore);
    EXPECT_TRUE(fartherItem->isPlacementPending());

    // Scrolled near, the far clip lands, labels and all; the farther one still waits.
    pane().scrollTo(Point{200 * 70 - 300, 0});
    settle();
    EXPECT_TRUE(landedAtItsFrame(*far, *farItem));
    EXPECT_TRUE(fartherItem->isPlacementPending());

    // Asked for, a waiting clip lands first.
    ASSERT_EQ(scene.clipItem(*farther), fartherItem);
    EXPECT_TRUE(landedAtItsFrame(*farther, *fartherItem));

    // A waiting clip whose animated move ends in sight lands there without gliding in from afar.
    pane().scrollTo(Point{0, 0});
    settle();
    pane().controller().setPixelsPerSecond(60);
    settle();
    ASSERT_TRUE(farItem->isPlacementPending());
    const Rect inSight(100, 2, 200, 102);
    farItem->setFrame(inSight, Animation::Animated);
    EXPECT_FALSE(farItem->isAnimatingFrame());
    EXPECT_FALSE(farItem->isPlacementPending());
    EXPECT_EQ(farItem->pos(), QPointF(100, 2));
}

TEST_F(SequencerPaneTest, ARefusedEffectShowsAMessageOverTheClipsBody) {
    high->setName("Title");
    pane().controller().showEffectNameCantBeAddedToObject("Blur", *high);
    const std::shared_ptr<Popover> popover = pane().messagePopover();
    ASSERT_TRUE(popover);
    ASSERT_TRUE(popover->isShown());
    auto* message = static_cast<VTLGeneralMessagePopover*>(popover->delegate());
    EXPECT_NE(message->messageTextField()->text().indexOf("Blur"), -1);
    EXPECT_GT(message->messageTextField()->text().indexOf("Title"),
              message->messageTextField()->text().indexOf("Blur"));
    EXPECT_TRUE(message->closeTimerIsRunning());

    // Next to the centre of the body's visible part, (210, 162) in the timeline.
    const Rect visible = pane().scrollView().visibleRect();
    const QPoint at = pane().scrollView().viewport()->mapToGlobal(
        QPoint(int(210 - visible.minX()), int(162 - visible.minY())));
    const QRect shown = popover->window()->geometry();
    EXPECT_LE(std::abs(shown.center().x() - at.x()), 2) << shown.center().x() << " vs " << at.x();
    // Above the point, unless the screen's edge pushes it further up.
    EXPECT_LE(shown.bottom() + 1, at.y() + 2) << shown.bottom() << " vs " << at.y();

    // A second message takes the first one's place; this one comes as the canvas sends it, through
    // the window's pane.
    static_cast<TimelinePane&>(pane()).showEffectCantBeAddedToState("Blur", low, nullptr);
    EXPECT_FALSE(popover->isShown());
    ASSERT_TRUE(pane().messagePopover());
    EXPECT_TRUE(pane().messagePopover()->isShown());
}

TEST_F(SequencerPaneTest, ANewSmartZoomOpensItsInspectorAtItsBar) {
    pane().showInspectorForTriggeredState(nullptr);
    EXPECT_FALSE(pane().triggeredStatePopover()) << "no state, nothing";
    auto elsewhere = makeModelObject<CompositionEventTriggeredState>(1.0, 2.0);
    pane().showInspectorForTriggeredState(elsewhere);
    EXPECT_FALSE(pane().triggeredStatePopover()) << "a state of no clip has no bar";

    // Added as the hover menu adds it, and asked for at once, before the strip has made its bar.
    auto zoom = makeModelObject<CompositionEventTriggeredState>(2.0, 4.0);
    low->addTriggeredState(zoom);
    pane().showInspectorForTriggeredState(zoom);
    const std::shared_ptr<Popover> popover = pane().triggeredStatePopover();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isShown());
    EXPECT_EQ(
        static_cast<SequencerTriggeredStateInspectionPopover*>(popover->contentView())->triggeredState(),
        zoom);
}

TEST_F(SequencerPaneTest, TheScaleHandedOverFromThePackageIsCheckedAndApplied) {
    struct Case {
        double stored;
        double expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c :
         {Case{40, 40}, Case{nan, 40}, Case{-3, 40}, Case{0, 40}, Case{500, 100}, Case{0.5, 1}}) {
        document.windowHandOver().pixelsPerSecond = c.stored;
        document.makeWindowControllers(&host());
        EXPECT_DOUBLE_EQ(pane().controller().pixelsPerSecond(), c.expected) << c.stored;
        EXPECT_DOUBLE_EQ(pane().ruler().pixelsPerSecond(), c.expected);
    }
    // 2–5 s at 1 px/s.
    settle();
    EXPECT_EQ(pane()
                  .scene()
                  .clipItem(*high)
                  ->mapToScene(pane().scene().clipItem(*high)->clipRect())
                  .boundingRect()
                  .x(),
              2);
}

TEST_F(SequencerPaneTest, TheRulerDrawsLabelsTicksAndTheBottomLine) {
    VTLTimeRulerView& ruler = pane().ruler();
    const auto isDark = [](QColor colour) { return colour.lightness() < 200; };
    const auto isBackground = [](QColor colour) { return colour == QColor(230, 230, 230); };
    struct Case {
        double pixelsPerSecond;
        int darkX;  // a major or minor tick's x, near the bottom
        int clearX; // between ticks
    };
    for (const Case& c : {Case{60, 34, 60}, Case{60, 94, 120}, Case{20, 54, 44}, Case{12, 58, 52}}) {
        SCOPED_TRACE(c.pixelsPerSecond);
        pane().controller().setPixelsPerSecond(c.pixelsPerSecond);
        settle();
        const QImage image = test::renderWidget(ruler);
        EXPECT_TRUE(isDark(image.pixelColor(c.darkX, 37)));
        EXPECT_TRUE(isBackground(image.pixelColor(c.clearX, 37)));
        EXPECT_EQ(image.pixelColor(200, 39), QColor(Qt::black));
        // A label near the top above the tick of second 0.
        bool labelInk = false;
        for (int x = 20; x < 48; ++x)
            for (int y = 0; y < 14; ++y)
                labelInk = labelInk || isDark(image.pixelColor(x, y));
        EXPECT_TRUE(labelInk);
    }

    // Scrolled, the scale is drawn afresh, shifted by the scroll.
    pane().controller().setPixelsPerSecond(60);
    addClip(60, 70);
    settle();
    const QImage before = test::renderWidget(ruler);
    pane().scrollTo(Point{20, 0});
    settle();
    const QImage after = test::renderWidget(ruler);
    for (int x = 40; x < 400; ++x)
        ASSERT_EQ(after.pixelColor(x - 20, 37), before.pixelColor(x, 37)) << x;
}

TEST_F(SequencerPaneTest, ThePlayheadFollowsTheTimeAndTheScroll) {
    VTLTimeRulerView& ruler = pane().ruler();
    host().setCurrentTime(2, TimeChange::Manual);
    settle();
    EXPECT_EQ(ruler.line()->x(), 120);
    EXPECT_EQ(ruler.line()->width(), 1);
    EXPECT_EQ(ruler.line()->height(), pane().scrollView().viewport()->height());
    EXPECT_NEAR(ruler.handle()->x() + 12.5, 154, 1);
    EXPECT_DOUBLE_EQ(ruler.line()->strength(), 0.25);
    ruler.setCurrentTime(-3);
    EXPECT_EQ(ruler.currentTime(), 0);

    // Scrolled by 60 px, the ruler and the line move with the timeline.
    addClip(60, 70);
    host().setCurrentTime(3, TimeChange::Manual);
    settle();
    pane().scrollView().scrollTo(Point{60, 0});
    settle();
    ASSERT_EQ(pane().scrollView().visibleRect().minX(), 60);
    EXPECT_EQ(ruler.line()->x(), 120);
    EXPECT_DOUBLE_EQ(ruler.timeAtX(34), 1);
}

TEST_F(SequencerPaneTest, TheTrackColumnMapsItsRowsWithTheTimelinesHeights) {
    SequencerTrackColumn& column = pane().trackColumn();
    struct Case {
        double y;
        int32_t track;
    };
    // Rows of 106; above the first row is track 0, below the last one the track after it.
    for (const Case& c :
         {Case{-5, 0}, Case{0, 0}, Case{105, 0}, Case{106, 1}, Case{211, 1}, Case{212, 2}, Case{5000, 2}}) {
        EXPECT_EQ(column.trackIndexAtY(c.y), c.track) << c.y;
    }
}

TEST_F(SequencerPaneTest, TheHandleScrubsOnDragAndOnlyClicksWithout) {
    VTLTimeRulerView& ruler = pane().ruler();
    VTLTimeIndicatorView* handle = ruler.handle();
    // A click: the time stays.
    sendMouse(handle, QEvent::MouseButtonPress, QPointF(12.5, 20), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(ruler.line()->strength(), 1);
    sendMouse(handle, QEvent::MouseButtonRelease, QPointF(12.5, 20), Qt::NoButton);
    EXPECT_DOUBLE_EQ(host().currentTime(), 0);
    EXPECT_DOUBLE_EQ(ruler.line()->strength(), 0.25);

    // A drag to ruler x 154 puts the handle's centre there: 2 s.
    sendMouse(handle, QEvent::MouseButtonPress, QPointF(12.5, 20), Qt::LeftButton);
    sendMouse(handle, QEvent::MouseMove, handle->mapFromParent(QPointF(154, 20)), Qt::LeftButton);
    settle();
    EXPECT_NEAR(host().currentTime(), 2, 1e-6);
    EXPECT_EQ(ruler.line()->x(), 120);
    sendMouse(handle, QEvent::MouseButtonRelease, handle->mapFromParent(QPointF(154, 20)), Qt::NoButton);

    // A move without the button (the release went elsewhere) ends the scrub.
    sendMouse(handle, QEvent::MouseButtonPress, QPointF(12.5, 20), Qt::LeftButton);
    sendMouse(handle, QEvent::MouseMove, QPointF(40, 20), Qt::NoButton);
    EXPECT_DOUBLE_EQ(ruler.line()->strength(), 0.25);
}

TEST_F(SequencerPaneTest, AScrubStopsPlaybackAndRestartsItOnlyAfterADrag) {
    VTLTimeIndicatorView* handle = pane().ruler().handle();
    host().startPlay();
    ASSERT_TRUE(host().isPlaying());
    sendMouse(handle, QEvent::MouseButtonPress, QPointF(12.5, 20), Qt::LeftButton);
    EXPECT_FALSE(host().isPlaying());
    sendMouse(handle, QEvent::MouseMove, handle->mapFromParent(QPointF(154, 20)), Qt::LeftButton);
    sendMouse(handle, QEvent::MouseButtonRelease, handle->mapFromParent(QPointF(154, 20)), Qt::NoButton);
    EXPECT_TRUE(host().isPlaying());

    // A click while playing stops it for good.
    sendMouse(handle, QEvent::MouseButtonPress, QPointF(12.5, 20), Qt::LeftButton);
    sendMouse(handle, QEvent::MouseButtonRelease, QPointF(12.5, 20), Qt::NoButton);
    EXPECT_FALSE(host().isPlaying());
}

TEST_F(SequencerPaneTest, TheStatesAtThePlayheadAreHighlightedWhileStoppedInTheStripAndItsRows) {
    auto keyframe = [&](double time) {
        auto state = makeModelObject<CompositionRectangularState>(low.get());
        state->setTime(time);
        state->setOpacity(0.5f);
        low->addNewState(state);
        return state;
    };
    const auto atThree = keyframe(3);
    const auto atSix = keyframe(6);
    low->enableAnimations();
    settle();
    VTLClipStripContent* content =
        VTLClipStripContent::of(pane().scene().clipItem(*low)->statesContainerView());
    ASSERT_TRUE(content);
    auto highlighted = [&](const std::shared_ptr<CompositionRectangularState>& state) {
        for (VTLClipStateView* marker : content->stateViews())
            if (marker->representedState() == state) return marker->representedStateIsHighlighted();
        return false;
    };

    host().setCurrentTime(3.05, TimeChange::Manual);
    EXPECT_TRUE(highlighted(atThree));
    EXPECT_FALSE(highlighted(atSix));
    host().setCurrentTime(6, TimeChange::Manual);
    EXPECT_FALSE(highlighted(atThree));
    EXPECT_TRUE(highlighted(atSix));

    // The rows show it too, also those made after the time was set.
    content->showIndividualProperties();
    settle();
    const std::vector<VTLClipStateView*> inRows = content->expandedStateViews(*atSix);
    ASSERT_FALSE(inRows.empty());
    for (VTLClipStateView* marker : inRows)
        EXPECT_TRUE(marker->representedStateIsHighlighted());

    // A keyframe moved onto the playhead lights up a pass later; playback puts every light out.
    atThree->setTime(6.02);
    settle();
    EXPECT_TRUE(highlighted(atThree));
    host().editingState().setIsPlaying(true);
    EXPECT_FALSE(highlighted(atThree));
    EXPECT_FALSE(highlighted(atSix));
    host().editingState().setIsPlaying(false);
    EXPECT_TRUE(highlighted(atSix));
}

TEST_F(SequencerPaneTest, AStripClickShowsTheClipsAttributeRowsAndASecondHidesThem) {
    QWidget* viewport = pane().scrollView().viewport();
    VTLClipBaseView* item = pane().scene().clipItem(*low);
    VTLClipStripContent* content = VTLClipStripContent::of(item->statesContainerView());
    ASSERT_TRUE(content);
    const std::size_t groups = low->namesOfGroupedAnimationAttributes().size();
    ASSERT_GT(groups, 0u);
    // The strip lies under the body, from 74 to 108 in the timeline; 2 s in.
    const QPointF onStrip(120, 91);
    auto click = [&] {
        sendMouse(viewport, QEvent::MouseButtonPress, onStrip, Qt::LeftButton);
        sendMouse(viewport, QEvent::MouseButtonRelease, onStrip, Qt::NoButton);
    };
    const double expanded = 106 + 28.0 * double(groups);
    click();
    EXPECT_EQ(content->rowViews().size(), groups);
    EXPECT_EQ(low->containerTrack()->heightInSequencer(), expanded);
    ASSERT_TRUE(test::processEventsUntil([&] { return item->frame().height() == expanded - 4; }))
        << item->frame().height();
    settle();
    // The first row's light band, under the strip.
    EXPECT_EQ(test::renderWidget(*viewport).pixelColor(300, 122), QColor(200, 200, 200));

    click();
    EXPECT_TRUE(content->rowViews().empty());
    EXPECT_EQ(low->containerTrack()->heightInSequencer(), 106);
    settle();
    EXPECT_NE(test::renderWidget(*viewport).pixelColor(300, 122), QColor(200, 200, 200));
}

TEST_F(SequencerPaneTest, CtrlWheelZoomsAndTheWheelDoesNotScrollWhilePlaying) {
    addClip(60, 70); // a timeline wider than the view
    settle();
    AnimatedScrollView& view = pane().scrollView();
    QWidget* viewport = view.viewport();
    const double before = pane().controller().pixelsPerSecond();
    sendWheel(viewport, QPoint(0, 120), Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(pane().controller().pixelsPerSecond(), before + 5);
    sendWheel(viewport, QPoint(0, -240), Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(pane().controller().pixelsPerSecond(), before - 5);

    // A pinch of 0.5 zooms by 5 px/s; at the top of the scale it does nothing.
    pane().controller().setPixelsPerSecond(60);
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2,
                              QPointF(50, 50), QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), 0.5,
                              QPointF(), 1);
    QApplication::sendEvent(viewport, &pinch);
    EXPECT_DOUBLE_EQ(pane().controller().pixelsPerSecond(), 65);
    pane().controller().setPixelsPerSecond(100);
    QApplication::sendEvent(viewport, &pinch);
    EXPECT_DOUBLE_EQ(pane().controller().pixelsPerSecond(), 100);
    pane().controller().setPixelsPerSecond(60);

    // Playback locks the user's scrolling.
    host().editingState().setIsPlaying(true);
    settle();
    EXPECT_TRUE(view.isUserScrollingLocked());
    const int x = view.horizontalScrollBar()->value();
    sendWheel(viewport, QPoint(-240, 0));
    EXPECT_EQ(view.horizontalScrollBar()->value(), x);
    host().editingState().setIsPlaying(false);
    settle();
    sendWheel(viewport, QPoint(-240, 0));
    EXPECT_NE(view.horizontalScrollBar()->value(), x);
}

TEST_F(SequencerPaneTest, TheWindowGlidesToAClipAndAWheelOrHidingStopsTheGlide) {
    auto far = addClip(60, 70);
    settle();
    AnimatedScrollView& view = pane().scrollView();
    host().animatedScrollToObject(far);
    EXPECT_TRUE(view.isGliding());
    sendWheel(view.viewport(), QPoint(0, -120));
    EXPECT_FALSE(view.isGliding());

    host().animatedScrollToObject(far);
    ASSERT_TRUE(view.isGliding());
    ASSERT_TRUE(test::processEventsUntil([&] { return !view.isGliding(); }));
    EXPECT_GT(view.visibleRect().maxX(), 60 * 60);

    host().animatedScrollToObject(low);
    ASSERT_TRUE(view.isGliding());
    view.hide();
    EXPECT_FALSE(view.isGliding());
}

TEST_F(SequencerPaneTest, TheRulerWheelMovesTheTimeOnlyInChangesAndWhenStopped) {
    host().setCurrentTime(5, TimeChange::Manual);
    struct Case {
        Qt::ScrollPhase phase;
        QPoint angleDelta;
        double expected;
    };
    // One notch is 10 units: a horizontal notch of 120 moves back 0.1 s, a plain wheel notch on 0.1 s.
    for (const Case& c :
         {Case{Qt::ScrollMomentum, QPoint(120, 0), 5}, Case{Qt::ScrollUpdate, QPoint(120, 0), 4.9},
          Case{Qt::NoScrollPhase, QPoint(0, 120), 5.1}}) {
        host().setCurrentTime(5, TimeChange::Manual);
        sendWheel(&pane().ruler(), c.angleDelta, Qt::NoModifier, c.phase);
        EXPECT_NEAR(host().currentTime(), c.expected, 1e-6) << c.phase;
    }
}

TEST_F(SequencerPaneTest, ARubberBandOnEmptySpaceSelectsAndShiftExtends) {
    QWidget* viewport = pane().scrollView().viewport();
    host().editingState().setSelectedObjects({low});
    settle();
    // From below the rows' clips' start to across high's body (row 1 body starts at y 124).
    sendMouse(viewport, QEvent::MouseButtonPress, QPointF(700, 150), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_NE(pane().scene().rubberBand(), nullptr);
    sendMouse(viewport, QEvent::MouseMove, QPointF(200, 140), Qt::LeftButton, Qt::ShiftModifier);
    sendMouse(viewport, QEvent::MouseButtonRelease, QPointF(200, 140), Qt::NoButton, Qt::ShiftModifier);
    EXPECT_EQ(pane().scene().rubberBand(), nullptr);
    EXPECT_EQ(host().editingState().selectedObjects(), (ObjectList{low, high}));

    // Without Shift the press clears the selection first.
    sendMouse(viewport, QEvent::MouseButtonPress, QPointF(700, 150), Qt::LeftButton);
    EXPECT_TRUE(host().editingState().selectedObjects().empty());
    // The grab lost (the view hides) ends the band like a release.
    pane().scrollView().hide();
    EXPECT_FALSE(pane().controller().isInDragSelection());
    EXPECT_EQ(pane().scene().rubberBand(), nullptr);
}

TEST_F(SequencerPaneTest, ADropAddsOnlyTheImageAtTheDropTimeInOneUndoStep) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString imagePath = folder.filePath("still.png");
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(imagePath));
    const QString textPath = folder.filePath("notes.txt");
    QFile text(textPath);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("notes");
    text.close();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(imagePath), QUrl::fromLocalFile(textPath),
                  QUrl::fromLocalFile(folder.filePath("missing.png"))});

    QWidget* viewport = pane().scrollView().viewport();
    const std::size_t before = document.objectsContainer()->objects().size();
    QDragEnterEvent enter(QPoint(300, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(pane().scene().dropTimeIndicatorShown());
    EXPECT_EQ(pane().scene().dropTimeIndicatorX(), 300);
    QDropEvent drop(QPointF(300, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    settle();
    EXPECT_FALSE(pane().scene().dropTimeIndicatorShown());
    ASSERT_EQ(document.objectsContainer()->objects().size(), before + 1);
    const auto& objects = document.objectsContainer()->objects();
    const bool atFiveSeconds = std::any_of(objects.begin(), objects.end(), [&](const auto& object) {
        return object != low && object != high && object->startTime() == 5;
    });
    EXPECT_TRUE(atFiveSeconds);
    EXPECT_DOUBLE_EQ(host().currentTime(), 5);
    document.undoManager()->undo();
    settle();
    EXPECT_EQ(document.objectsContainer()->objects().size(), before);

    // A drag of nothing addable is refused and shows no indicator.
    QMimeData onlyText;
    onlyText.setUrls({QUrl::fromLocalFile(textPath)});
    QDragEnterEvent refused(QPoint(100, 50), Qt::CopyAction, &onlyText, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_FALSE(pane().scene().dropTimeIndicatorShown());
}

} // namespace
} // namespace vtl
