/*
 * Tests the grid of video effects by sending mouse events to its viewport and comparing the pixels
 * it draws. openGrid() opens the popover on the current selection and waits for the stills, and
 * the helpers turn cell indexes into viewport points and rectangles. The tests follow a cell from
 * its still picture through hovering and animation to a click, which applies the effect, or a
 * drag, which carries it away. The drag starter is shared by the whole program, so tests replace
 * it and the fixture puts it back.
 */
#include "EffectPopoverFixture.h"
#include "library/LibraryEffectApplying.h"
#include "library/MatrixFilterRenderer.h"
#include "library/VideoEffectCatalog.h"
#include "library/views/LibraryEffectDrag.h"
#include "library/views/LibraryVideoEffectsPopoverViewController.h"
#include "library/views/MatrixRenderView.h"
#include "mainwindow/SelectionServices.h"
#include "platform/foundation/Localization.h"
#include "platform/imaging/CIContextWrapper.h"
#include "platform/imaging/CIFilter.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace vtl;

namespace {

class VideoEffectsPopoverTest : public test::EffectPopoverFixture {
protected:
    // Starters set by the tests may capture local variables by reference. Clearing the starter
    // here, which also happens after a failed assertion, keeps a later test from calling into
    // variables that are gone.
    ~VideoEffectsPopoverTest() override { setLibraryEffectDragStarter(nullptr); }

    // Opens the popover on the selection and waits for every still.
    MatrixRenderView* openGrid() {
        auto* popover = open<LibraryVideoEffectsPopoverViewController>(popovers::videoEffects);
        if (!popover || !popover->matrixRenderView()) return nullptr;
        MatrixRenderView* grid = popover->matrixRenderView();
        // Without the count check an empty grid would pass at once, since zero stills of zero
        // items are ready. A popover that shows a message instead of cells therefore ends in a
        // timeout and null.
        if (!waitUntil(
                [&] { return grid->numberOfItems() > 0 && grid->stillsReady() == grid->numberOfItems(); }))
            return nullptr;
        // Handles events still queued when the last still arrived, before a test measures or grabs
        // the grid.
        QApplication::processEvents();
        return grid;
    }
    static QPoint centreOf(MatrixRenderView& grid, long index) {
        return grid.viewportRectForIndex(index).center();
    }
    // Delivers the event synchronously. Qt tells the button that changed from the buttons held
    // down: a move while dragging has no button but the left one held, and a release has the left
    // button but none held.
    static void send(QWidget* to, QEvent::Type type, QPoint at, Qt::MouseButton button,
                     Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), QPointF(to->mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(to, &event);
    }
    // What the viewport shows now.
    static QImage shown(MatrixRenderView& grid) {
        grid.viewport()->repaint();
        // One fixed pixel format makes grabs comparable pixel by pixel.
        return grid.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    // Takes off the margins around the picture: a cell of 138 by 150 leaves 138 - 10 = 128 across
    // and 150 - 22 = 128 down. The result moves with the scroll position, as the cell's rectangle
    // does.
    static QRect pictureRect(MatrixRenderView& grid, long index) {
        return grid.viewportRectForIndex(index).adjusted(5, 5, -5, -17);
    }
};

} // namespace

TEST_F(VideoEffectsPopoverTest, AStillCellShowsTheFilterDrawnBareOnThePreviewPicture) {
    select({red});
    MatrixRenderView* grid = openGrid();
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->numberOfItems(), 30u);
    EXPECT_EQ(grid->layout().itemWidth, 138);
    const QImage view = shown(*grid);

    // The bare way: the same selection picture, shrunk, under a filter with its defaults.
    const float scale = selectionRenderScale(sizeOfSelectionRightNow(controller));
    Result<BitmapImage> picture = imageOfSelectedObjectsRightNow(controller, scale);
    ASSERT_TRUE(picture.ok());
    Result<BitmapRef> shrunk = shrinkPreviewPicture(*picture);
    ASSERT_TRUE(shrunk.ok());
    ASSERT_EQ((*shrunk)->width(), 138) << "the 200 x 120 selection is enlarged to 138";
    for (long index : {0L, 2L, 8L}) {
        const std::string name = videoEffectCatalogue()[std::size_t(index)].filterName;
        SCOPED_TRACE(name);
        std::unique_ptr<CIFilter> filter = CIFilter::filterWithName(name);
        ASSERT_TRUE(filter);
        filter->setValue("inputImage", CIImage::imageWithBitmap(*shrunk));
        // Centred filters are centred on the picture.
        if (filter->hasInput("inputCenter"))
            filter->setValue("inputCenter", CIVector{(*shrunk)->width() * 0.5, (*shrunk)->height() * 0.5});
        BitmapImage bare{128, 128};
        // The picture is wider than it is high, so grey stays visible above and below it and has
        // to match as well.
        fillRasterRect(RasterTarget::over(bare), Rect(0, 0, 128, 128), MatrixFilterRenderer::backgroundGrey);
        CIContextWrapper& wrapper = CIContextWrapper::sharedCIContextWrapper();
        std::unique_ptr<CIContext> context = wrapper.newCIContextWithTarget(RasterTarget::over(bare));
        // Fits the picture to the width of 128 and keeps its proportions. One of 138 by 69 would
        // be drawn 64 high, with (128 - 64) / 2 = 32 left above and below.
        const double height = 128.0 * (*shrunk)->height() / (*shrunk)->width();
        ASSERT_TRUE(wrapper
                        .drawCIImage(filter->outputImage(), *context,
                                     Rect(0, (128 - height) / 2, 128, height),
                                     Rect(0, 0, (*shrunk)->width(), (*shrunk)->height()))
                        .ok());
        const QRect cell = pictureRect(*grid, index);
        ASSERT_EQ(cell.size(), QSize(128, 128));
        int differing = 0;
        // Both pixels are made opaque before comparing, so only colour counts. No tolerance is
        // given: a single differing pixel fails the test.
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                differing += (view.pixel(cell.x() + x, cell.y() + y) | 0xFF000000u) !=
                             (bare.pixelAt(x, y) | 0xFF000000u);
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(VideoEffectsPopoverTest, OnlyTheHoveredCellChangesBetweenTicks) {
    MatrixRenderView* grid = openGrid();
    ASSERT_TRUE(grid);
    // The pointer over the gamma cell; the ticks are driven here.
    send(grid->viewport(), QEvent::MouseMove, centreOf(*grid, 1), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(grid->hover().currentlyAnimatingIndex(), 1);
    EXPECT_TRUE(grid->isAnimating());
    // Stops the timer so that frames come only from the steps below. The hovered index stays, so
    // animateOneStep() still has a cell to work on.
    grid->stopAnimating();
    const QImage still = grid->shownImageAtIndex(1);
    QImage before;
    // Two rounds give two animated frames: the view is grabbed after the first as "before" and
    // after the second as "after". Comparing with the still alone would not show that the
    // animation goes on.
    for (int step = 0; step < 2; ++step) {
        const QImage previous = grid->shownImageAtIndex(1);
        for (int tick = 0; tick < 5; ++tick)
            grid->animateOneStep();
        // The new frame can arrive after the ticks return, so the loop waits for it. A QImage with
        // other contents has another cache key, which is cheaper to poll than its pixels.
        ASSERT_TRUE(waitUntil([&] { return grid->shownImageAtIndex(1).cacheKey() != previous.cacheKey(); }));
        if (step == 0) before = shown(*grid);
    }
    const QImage after = shown(*grid);
    EXPECT_NE(grid->shownImageAtIndex(1), still);
    const QRect hovered = pictureRect(*grid, 1);
    int inside = 0, outside = 0;
    // Sorts each changed pixel by whether it lies in the hovered picture. Its 128 by 128 area has
    // 16384 pixels, so more than 100 changes is a low bar, while one change elsewhere fails.
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y)) ++(hovered.contains(x, y) ? inside : outside);
    EXPECT_GT(inside, 100);
    EXPECT_EQ(outside, 0);

    // Another cell: the old one shows its still again; leaving stops the timer.
    send(grid->viewport(), QEvent::MouseMove, centreOf(*grid, 4), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(grid->shownImageAtIndex(1), still);
    // Entering another cell starts the timer again, although it was stopped by hand above.
    EXPECT_TRUE(grid->isAnimating());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(grid->viewport(), &leave);
    EXPECT_FALSE(grid->isAnimating());
    // Leaving stops the animation but does not reset the index, so the last hovered cell is still
    // reported.
    EXPECT_EQ(grid->hover().currentlyAnimatingIndex(), 4);
}

TEST_F(VideoEffectsPopoverTest, AClickAppliesTheCellsEffectInOneStepAndCloses) {
    // Two shapes are selected so that one click has to change both and still count as a single
    // undo step.
    select({red, green});
    MatrixRenderView* grid = openGrid();
    ASSERT_TRUE(grid);
    QWidget* viewport = grid->viewport();
    // Pressed on one cell and released on another, or dragged: no click, the popover stays.
    setLibraryEffectDragStarter([](std::unique_ptr<QMimeData>, QPixmap, QPoint) {});
    send(viewport, QEvent::MouseButtonPress, centreOf(*grid, 0), Qt::LeftButton, Qt::LeftButton);
    send(viewport, QEvent::MouseButtonRelease, centreOf(*grid, 1), Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(controller.popovers().hasPopover());
    // Counted after the failed click, so the difference below belongs to the real click alone.
    const std::size_t steps = undoManager().undoStepCount();
    send(viewport, QEvent::MouseButtonPress, centreOf(*grid, 0), Qt::LeftButton, Qt::LeftButton);
    send(viewport, QEvent::MouseButtonRelease, centreOf(*grid, 0), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(controller.popovers().hasPopover());
    // The popover is gone as soon as the button is released, but the undo steps are compared only
    // after the pass has ended.
    endPass();
    EXPECT_EQ(undoManager().undoStepCount(), steps + 1);
    // The effect can no longer be added at time 2, which is how the test sees that the shape has
    // it.
    for (const auto& object : {red, green})
        EXPECT_FALSE(object->canAddEffectNamedAtTime("ChromaKey", 2)) << "each shape has the chroma key";
    // Opened again, the effect the shapes use has no cell.
    grid = openGrid();
    ASSERT_TRUE(grid);
    // One of the 30 effects is left out and the others move up, so Gamma, formerly at index 1, is
    // now at 0.
    EXPECT_EQ(grid->numberOfItems(), 29u);
    EXPECT_NE(grid->rendererAtIndex(0)->dragDictionary().find("name")->stringValue()->find("Gamma"),
              std::string::npos);
}

TEST_F(VideoEffectsPopoverTest, ADragCarriesTheEffectAndClosesThePopover) {
    std::vector<std::pair<std::unique_ptr<QMimeData>, QPixmap>> drags;
    // Keeps the data and pixmap instead of starting a system drag, which would wait for a real
    // pointer.
    setLibraryEffectDragStarter([&](std::unique_ptr<QMimeData> data, QPixmap pixmap, QPoint) {
        drags.emplace_back(std::move(data), std::move(pixmap));
    });
    MatrixRenderView* grid = openGrid();
    ASSERT_TRUE(grid);
    QWidget* viewport = grid->viewport();
    const QPoint from = centreOf(*grid, 2);
    send(viewport, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // The first move is far enough to start the drag. The second belongs to the same press and
    // must not start another.
    send(viewport, QEvent::MouseMove, from + QPoint(30, 30), Qt::NoButton, Qt::LeftButton);
    send(viewport, QEvent::MouseMove, from + QPoint(60, 60), Qt::NoButton, Qt::LeftButton);
    ASSERT_EQ(drags.size(), 1u) << "one drag per press";
    const QMimeData& data = *drags[0].first;
    // Comparing the whole list of formats shows that nothing else is offered, such as text or an
    // image another program might accept.
    EXPECT_EQ(data.formats(), QStringList{QString::fromLatin1(videoEffectDragType)});
    const QByteArray bytes = data.data(QString::fromLatin1(videoEffectDragType));
    Result<PropertyList> read =
        PropertyList::fromBytes(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    ASSERT_TRUE(read.ok());
    // The payload has the filter's name for applying it and a readable name for display, and no
    // further keys.
    EXPECT_EQ(*read->dictionaryValue(), (PlistDictionary{{"name", PropertyList("CIGaussianBlur")},
                                                         {"displayName", PropertyList("Gaussian Blur")}}));
    EXPECT_EQ(drags[0].second.size(), QSize(138, 138));
    EXPECT_FALSE(controller.popovers().hasPopover()) << "the window closes the popover when a drag starts";
}

TEST_F(VideoEffectsPopoverTest, ADragBesideTheItemsDoesNothing) {
    int drags = 0;
    setLibraryEffectDragStarter([&](std::unique_ptr<QMimeData>, QPixmap, QPoint) { ++drags; });
    // A selection of one audio-free shape with 29 effects leaves the last row's third cell empty.
    red->addEffectAtTime(PlistDictionary{{"name", PropertyList("CIBloom")}}, 2);
    select({red});
    MatrixRenderView* grid = openGrid();
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->numberOfItems(), 29u);
    // The last row may lie below the visible part, and events go to viewport positions, so the
    // grid is scrolled to its end first.
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    // With three cells to a row, 29 = 9 x 3 + 2, so index 28 is the second cell of the last row.
    // One item width and 10 pixels further right lies in the empty third place.
    const QPoint beside = grid->viewportRectForIndex(28).center() + QPoint(grid->layout().itemWidth + 10, 0);
    // The layout counts from the top of the whole content and the point from the top of the
    // viewport, so the scroll offset is added. This confirms that no item lies there before the
    // events are sent.
    ASSERT_EQ(grid->rendererAtIndex(grid->layout().indexFromPoint(
                  Point{double(beside.x()), double(beside.y() + grid->verticalScrollBar()->value())})),
              nullptr);
    send(grid->viewport(), QEvent::MouseButtonPress, beside, Qt::LeftButton, Qt::LeftButton);
    // Moves far enough for a drag had the press hit an item; what counts is where the button went
    // down.
    send(grid->viewport(), QEvent::MouseMove, beside + QPoint(0, -40), Qt::NoButton, Qt::LeftButton);
    send(grid->viewport(), QEvent::MouseButtonRelease, beside, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(drags, 0);
    send(grid->viewport(), QEvent::MouseButtonPress, beside, Qt::LeftButton, Qt::LeftButton);
    send(grid->viewport(), QEvent::MouseButtonRelease, beside, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(controller.popovers().hasPopover()) << "a click beside the items leaves the popover open";
}

TEST_F(VideoEffectsPopoverTest, NothingToPreviewOrNothingTakenShowsAMessage) {
    auto offCanvas = shape(Rect(2000, 2000, 50, 50), RGBAColor{1, 1, 1, 1});
    // A shape without area still lies on the canvas, unlike the one at 2000, 2000, so there is
    // something to preview.
    auto flat = shape(Rect(50, 50, 0, 0), RGBAColor{1, 1, 1, 1});
    struct Case {
        const char* name;
        std::shared_ptr<CompositionBaseObject> selected;
        const char* message; // null: the grid shows
    };
    auto allUsed = shape(Rect(10, 10, 40, 40), RGBAColor{1, 1, 1, 1});
    // Adds the whole catalogue at time 2, which leaves no effect to offer for this shape.
    for (const VideoEffectEntry& entry : videoEffectCatalogue())
        allUsed->addEffectAtTime(PlistDictionary{{"name", PropertyList(entry.filterName)}}, 2);
    const Case cases[] = {
        {"wholly off the canvas", offCanvas, "VideoEffects_NothingToPreview"},
        {"every effect already used", allUsed, "VideoEffects_NoEffects"},
        {"a zero-size shape draws the canvas", flat, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        select({c.selected});
        auto* popover = open<LibraryVideoEffectsPopoverViewController>(popovers::videoEffects);
        ASSERT_TRUE(popover);
        if (c.message) {
            // isVisibleTo() asks whether the widget would show if the popover's view did, so the
            // answer does not depend on the window being on screen.
            EXPECT_TRUE(popover->messageLabel()->isVisibleTo(popover->popoverView()));
            EXPECT_FALSE(popover->matrixRenderView()->isVisibleTo(popover->popoverView()));
            EXPECT_EQ(popover->messageLabel()->text().toStdString(), localizedString(c.message));
            EXPECT_EQ(popover->matrixRenderView()->numberOfItems(), 0u);
        } else {
            EXPECT_FALSE(popover->messageLabel()->isVisibleTo(popover->popoverView()));
            EXPECT_EQ(popover->matrixRenderView()->numberOfItems(), 30u);
        }
        // Closes the popover so that the next case opens a new one for its own selection.
        controller.popovers().closeCurrentPopover();
    }
}
