// The composition window resized: each step paints the timeline's scroll bars and the timeline
// itself once and tells only the clips near what shows of it, and no clip that shows as it did lays
// out its title or draws its body again, while every change of a clip draws it again at once; and
// the bars still come and go with what the timeline needs.
#include "TimelineWindowFixture.h"
#include "objects/ObjectThumbnail.h"
#include "platform/foundation/NotificationCenter.h"
#include "timeline/VTLSequencerViewController.h"

#include <QGraphicsScene>
#include <QImage>
#include <QScreen>
#include <QScrollBar>
#include <functional>
#include <string>
#include <utility>

namespace vtl::test {
namespace {

class TimelineResizeTest : public TimelineWindowFixture {};

TEST_F(TimelineResizeTest, AStepOfTheWindowPaintsTheBarsOnce) {
    // Wider and taller than the view: both bars show.
    for (int track = 0; track < 12; ++track)
        addClip(0, 600, track);
    openWindow();
    settle();
    AnimatedScrollView& view = pane().scrollView();
    QScrollBar& across = *view.horizontalScrollBar();
    QScrollBar& down = *view.verticalScrollBar();
    ASSERT_TRUE(across.isVisibleTo(&view));
    ASSERT_TRUE(down.isVisibleTo(&view));

    PaintCounter acrossPaints(across);
    PaintCounter downPaints(down);
    for (const QSize size : {QSize(1000, 700), QSize(1100, 760), QSize(1050, 740)}) {
        window->resize(size);
        // As the window system's resize does, the window is painted whole at once.
        window->repaint();
        const int acrossBefore = acrossPaints.paints, downBefore = downPaints.paints;
        ASSERT_GT(acrossBefore, 0);
        settle();
        // What the step left to do meanwhile comes in the same pass as a paint asked for now.
        across.update();
        ASSERT_TRUE(processEventsUntil([&] { return acrossPaints.paints > acrossBefore; }));
        EXPECT_EQ(acrossPaints.paints, acrossBefore + 1) << size.width();
        EXPECT_EQ(downPaints.paints, downBefore) << size.width();
    }
}

TEST_F(TimelineResizeTest, AStepOfTheWindowPaintsTheTimelineOnce) {
    // Clips running past the right edge: their labels keep to the part that shows, so each step
    // moves them.
    for (int track = 0; track < 4; ++track)
        addClip(track * 2.0, 600, track);
    openWindow();
    settle();
    QWidget& timeline = *viewport();
    QWidget& other = *pane().scrollView().horizontalScrollBar();
    PaintCounter timelinePaints(timeline);
    PaintCounter otherPaints(other);
    for (const QSize size : {QSize(1000, 700), QSize(1100, 760), QSize(1050, 740)}) {
        window->resize(size);
        window->repaint();
        const int timelineBefore = timelinePaints.paints, otherBefore = otherPaints.paints;
        ASSERT_GT(timelineBefore, 0);
        settle();
        // Whatever the step left for later is painted with this.
        other.update();
        ASSERT_TRUE(processEventsUntil([&] { return otherPaints.paints > otherBefore; }));
        EXPECT_EQ(timelinePaints.paints, timelineBefore) << size.width();
        // The labels that moved are where a paint of their own would put them.
        const auto shown = [&] {
            const QPoint at = timeline.mapTo(window.get(), QPoint());
            return window->screen()
                ->grabWindow(window->winId(), at.x(), at.y(), timeline.width(), timeline.height())
                .toImage();
        };
        const QImage afterStep = shown();
        ASSERT_FALSE(afterStep.isNull());
        timeline.repaint();
        EXPECT_TRUE(afterStep == shown()) << size.width();
    }
}

TEST_F(TimelineResizeTest, AStepLaysOutNoTitleAndDrawsNoBodyOfAClipThatShowsAsItDid) {
    // Within the narrowest view: a title cut short, a selected clip's (drawn black) and a plain one.
    auto cut = addClip(0.5, 1.5, 0);
    cut->setName("A title much longer than its clip");
    auto selected = addClip(2, 4, 0);
    selected->setName("Selected");
    auto plain = addClip(5, 7, 0);
    plain->setName("Plain");
    openWindow();
    window->controller().editingState().setSelectedObjects({selected});
    settle();
    window->repaint();
    const auto counts = [&] {
        std::pair<int, int> layoutsAndDrawings;
        for (const auto& clip : {cut, selected, plain}) {
            VTLClipBaseContentView& body = *item(*clip)->contentView();
            layoutsAndDrawings.first += body.nameView()->textLayouts();
            layoutsAndDrawings.second += body.bodyDrawings();
        }
        return layoutsAndDrawings;
    };
    const auto [layoutsBefore, drawingsBefore] = counts();
    ASSERT_GT(layoutsBefore, 0);
    ASSERT_GT(drawingsBefore, 0);
    PaintCounter timelinePaints(*viewport());
    for (const QSize size : {QSize(1000, 700), QSize(1100, 760), QSize(1050, 740)}) {
        window->resize(size);
        window->repaint();
        settle();
        for (const auto& clip : {cut, selected, plain})
            ASSERT_TRUE(item(*clip)->contentView()->boundingRect().width() > 0 &&
                        pane().visibleRect().maxX() > item(*clip)->frame().maxX())
                << "the clip shows whole";
    }
    EXPECT_GE(timelinePaints.paints, 3);
    const auto [layoutsAfter, drawingsAfter] = counts();
    EXPECT_EQ(layoutsAfter, layoutsBefore);
    EXPECT_EQ(drawingsAfter, drawingsBefore);
}

TEST_F(TimelineResizeTest, EveryChangeOfAClipDrawsItAgainAtOnce) {
    auto clip = addClip(2, 4, 0);
    clip->setName("Plain");
    openWindow();
    settle();
    window->repaint();
    VTLClipBaseContentView& body = *item(*clip)->contentView();
    struct Change {
        std::string name;
        std::function<void()> make;
        bool title, body;
    };
    const Change changes[] = {
        {"selection", [&] { window->controller().editingState().setSelectedObjects({clip}); }, true, true},
        {"title", [&] { clip->setName("Renamed"); }, true, false},
        {"width", [&] { clip->setStartTimeEndTime(vtl::test::timeMoveKey(), 2, 5); }, false, true},
        {"place in time", [&] { clip->setStartTimeEndTime(vtl::test::timeMoveKey(), 3, 6); }, false, true},
        {"zoom", [&] { pane().controller().setPixelsPerSecond(50); }, false, true},
        {"thumbnails",
         [&] {
             NotificationCenter::defaultCenter().post(objectRegeneratedThumbnailsNotification,
                                                      dynamic_cast<const void*>(clip.get()), {});
         },
         false, true},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const int layouts = body.nameView()->textLayouts(), drawings = body.bodyDrawings();
        change.make();
        EXPECT_TRUE(processEventsUntil([&] {
            return (!change.title || body.nameView()->textLayouts() > layouts) &&
                   (!change.body || body.bodyDrawings() > drawings);
        }));
        settle();
    }
}

TEST_F(TimelineResizeTest, AStepTellsOnlyTheClipsNearWhatShows) {
    // Fifty clips on each of twenty tracks, one after another: a few dozen show.
    std::vector<std::shared_ptr<CompositionRectangularObject>> clips;
    for (int i = 0; i < 1000; ++i)
        clips.push_back(addClip((i / 20) * 5.0, (i / 20) * 5.0 + 4.5, i % 20));
    openWindow();
    settle();
    VTLSequencerView& scene = pane().scene();
    for (const QSize size : {QSize(1000, 700), QSize(1100, 760)}) {
        // With a pass of the covered clips still due (a clip's thumbnails coming late on a busy
        // machine ask for one), every clip is told, by design: the step is taken between passes.
        ASSERT_TRUE(processEventsUntil([&] { return !scene.coveredClipsRecheckIsPending(); }));
        const std::size_t toldBefore = scene.clipsToldOfVisibleRect();
        window->resize(size);
        settle();
        const Rect near =
            scene.visibleRect().insetBy(-VTLClipBaseView::placementMargin, -VTLClipBaseView::placementMargin);
        std::size_t nearClips = 0;
        for (const auto& clip : clips)
            if (scene.clipItemAsIs(*clip)->targetFrame().intersects(near)) ++nearClips;
        ASSERT_LT(nearClips, clips.size() / 4);
        const std::size_t told = scene.clipsToldOfVisibleRect() - toldBefore;
        EXPECT_GT(told, 0u) << size.width();
        // The step may move the visible part twice: as a resize and as a scroll.
        EXPECT_LE(told, 2 * nearClips) << size.width();
        // What shows is laid out all the same.
        for (const auto& clip : clips) {
            VTLClipBaseView& item = *scene.clipItemAsIs(*clip);
            if (!item.isNearVisibleArea() || scene.isCovered(item)) continue;
            EXPECT_TRUE(item.hasParts());
            EXPECT_FALSE(item.isPlacementPending());
        }
    }
}

TEST(TimelineScrollBarsTest, BarsComeAndGoWithWhatTheSceneNeeds) {
    QGraphicsScene scene;
    AnimatedScrollView view(&scene);
    view.resize(300, 200);
    view.show();
    QScrollBar& across = *view.horizontalScrollBar();
    QScrollBar& down = *view.verticalScrollBar();
    struct Case {
        QSizeF scene;
        bool across, down;
    };
    for (const Case& c :
         {Case{{100, 100}, false, false}, Case{{1000, 100}, true, false}, Case{{100, 1000}, false, true},
          Case{{1000, 1000}, true, true}, Case{{100, 100}, false, false}}) {
        view.setSceneRect(QRectF(QPointF(), c.scene));
        EXPECT_TRUE(processEventsUntil([&] {
            return across.isVisibleTo(&view) == c.across && down.isVisibleTo(&view) == c.down;
        })) << c.scene.width()
            << " x " << c.scene.height();
        // The view gives up to the bars what they take.
        const QSize viewport = view.viewport()->size();
        EXPECT_EQ(viewport.width(), 300 - (c.down ? down.width() : 0));
        EXPECT_EQ(viewport.height(), 200 - (c.across ? across.height() : 0));
    }
}

} // namespace
} // namespace vtl::test
