// Timeline thumbnails of still objects drawn through a renderer of their own: size and content
// from the visible part at the middle of the object's time, made only when a clip asks and at the
// height it asks for, begun a slice at a time and drawn beside the main loop, kept within a
// budget, coalesced rebuilds with one notification, none for an object off the canvas, deleted
// meanwhile or in an offscreen container.

#include "objects/ObjectThumbnail.h"

#include "model/support/ModelFixture.h"
#include "objects/CompositionShapeObject.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/MonotonicClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "render/ObjectThumbnailPainter.h"
#include "support/TimeMoveKeyForTests.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace vtl::test {
namespace {

// A transparent picture of the size.
ObjectThumbnail::Drawing blankDrawing(int width, int height) {
    return [width, height] { return BitmapImage(std::size_t(width), std::size_t(height)); };
}

class ObjectThumbnails : public ModelFixture {
protected:
    ObjectThumbnails() {
        installObjectThumbnailPainter();
        container()->setCanvasSize({1000, 500});
        settle();
    }
    ~ObjectThumbnails() override { ObjectThumbnail::setPainter(nullptr); }

    // A filled square of the shape kind at the rectangle, shown from 0 to 4 s.
    std::shared_ptr<CompositionShapeObject> addShape(const Rect& rect) {
        auto shape = makeModelObject<CompositionShapeObject>(container(), int32_t(ShapeKind::Rectangle));
        shape->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 4);
        shape->setRect(rect, 0);
        shape->setColor(RGBAColor::device(0, 1, 0, 1), 0);
        shape->setFilled(true, 0);
        container()->addObject(shape);
        return shape;
    }

    // As a clip that draws the object does: asks, and the thumbnail is built.
    void show(CompositionShapeObject& shape, int height = ObjectThumbnail::heightPixels) {
        shape.thumbnail().request(height);
        ASSERT_TRUE(runMainLoopUntil([&] { return !shape.thumbnail().isPending(); }, 5));
    }

    // Counts the notifications for the object while the main loop runs past the delay.
    int waitForRebuilds(CompositionShapeObject& shape) {
        int posted = 0;
        NotificationCenter& center = NotificationCenter::defaultCenter();
        ScopedNotificationObserver observer(
            center, center.addObserver(objectRegeneratedThumbnailsNotification, &shape,
                                       [&](const Notification&) { ++posted; }));
        runMainLoopUntil([&] { return posted > 0 && !shape.thumbnail().isPending(); }, 5);
        runMainLoopOnce(ObjectThumbnail::delaySeconds * 2);
        return posted;
    }
};

TEST_F(ObjectThumbnails, AChangeRebuildsTheThumbnailOnceAfterTheDelay) {
    auto shape = addShape(Rect(0, 0, 1000, 500));
    settle();
    show(*shape);
    shape->thumbnail().dropThumbnail();
    shape->invalidate();
    shape->setColor(RGBAColor::device(0, 1, 0, 1), 0);
    shape->invalidate();
    EXPECT_TRUE(shape->thumbnail().isPending());
    EXPECT_FALSE(shape->thumbnail().previewThumb()) << "not before the delay";
    EXPECT_EQ(waitForRebuilds(*shape), 1) << "coalesced";
    const BitmapRef& thumbnail = shape->thumbnail().previewThumb();
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->height(), ObjectThumbnail::heightPixels);
    EXPECT_EQ(thumbnail->width(), 264) << "1000 × 500 at 132 high";
    const Bitmap::Pixel middle = thumbnail->pixelAt(132, 66);
    EXPECT_EQ(middle.a, 255);
    EXPECT_GE(middle.g, 250) << "the shape's green";
}

TEST_F(ObjectThumbnails, OnlyTheVisiblePartIsShown) {
    // Half the shape hangs off the canvas's left edge: the thumbnail shows the 100 × 100 inside.
    auto shape = addShape(Rect(-100, 0, 200, 100));
    shape->thumbnail().delayedRegenerateThumbs();
    ASSERT_TRUE(runMainLoopUntil([&] { return !shape->thumbnail().isPending(); }, 5));
    const BitmapRef& thumbnail = shape->thumbnail().previewThumb();
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->width(), 132);
    EXPECT_EQ(thumbnail->pixelAt(5, 66).a, 255) << "filled to the cut edge";
}

TEST_F(ObjectThumbnails, NoneOffTheCanvasButStillAnnounced) {
    auto shape = addShape(Rect(2000, 0, 100, 100));
    settle();
    show(*shape);
    shape->invalidate();
    EXPECT_EQ(waitForRebuilds(*shape), 1);
    EXPECT_FALSE(shape->thumbnail().previewThumb());
}

TEST_F(ObjectThumbnails, NothingIsScheduledOffTheTracksOrOffscreen) {
    auto loose = makeModelObject<CompositionShapeObject>(container(), int32_t(ShapeKind::Rectangle));
    loose->invalidate();
    EXPECT_FALSE(loose->thumbnail().isPending()) << "not on a track";

    auto shape = addShape(Rect(0, 0, 100, 100));
    show(*shape);
    container()->setIsOffscreen(true);
    shape->invalidate();
    EXPECT_FALSE(shape->thumbnail().isPending());
    container()->setIsOffscreen(false);
}

TEST_F(ObjectThumbnails, AnObjectGoneBeforeTheTimerGetsNone) {
    auto shape = addShape(Rect(0, 0, 100, 100));
    settle();
    show(*shape);
    shape->invalidate();
    ASSERT_TRUE(shape->thumbnail().isPending());
    container()->removeObject(shape.get());
    shape->tearDown();
    shape.reset();
    runMainLoopOnce(ObjectThumbnail::delaySeconds * 3);
    runMainLoopOnce(0);
}

// A document's objects each ask for their thumbnail when it opens and after every change; only
// those a clip has drawn are made.
TEST_F(ObjectThumbnails, NothingIsMadeForObjectsNoClipDraws) {
    int painted = 0;
    ObjectThumbnail::setPainter(
        [&](CompositionRectangularObject&, double, const Rect&, int width, int height) {
            ++painted;
            return blankDrawing(width, height);
        });
    std::vector<std::shared_ptr<CompositionShapeObject>> shapes;
    for (int i = 0; i < 20; ++i)
        shapes.push_back(addShape(Rect(10.0 * i, 0, 100, 100)));
    settle();
    for (const auto& shape : shapes) {
        shape->regenerateThumb();
        EXPECT_FALSE(shape->thumbnail().isPending());
    }
    runMainLoopOnce(ObjectThumbnail::delaySeconds * 2);
    runMainLoopOnce(0);
    EXPECT_EQ(painted, 0);
    EXPECT_EQ(ObjectThumbnail::queuedBuilds(), 0u);

    // The one a clip draws is made, and after a change made again; the others stay unmade.
    show(*shapes[3]);
    EXPECT_EQ(painted, 1);
    shapes[3]->invalidate();
    shapes[4]->invalidate();
    EXPECT_EQ(waitForRebuilds(*shapes[3]), 1);
    EXPECT_EQ(painted, 2);
    EXPECT_FALSE(shapes[4]->thumbnail().hasBeenBuilt());
}

// The thumbnail is made as tall as the clip draws it: a strip 40 high gets a picture 40 high, not
// one of 132 scaled down at every paint.
TEST_F(ObjectThumbnails, MadeAtTheHeightTheClipDrawsIt) {
    std::vector<int> heights;
    ObjectThumbnail::setPainter(
        [&](CompositionRectangularObject&, double, const Rect&, int width, int height) {
            heights.push_back(height);
            return blankDrawing(width, height);
        });
    auto shape = addShape(Rect(0, 0, 1000, 500));
    settle();
    show(*shape, 40);
    ASSERT_EQ(heights, (std::vector<int>{40}));
    EXPECT_EQ(shape->thumbnail().previewThumb()->height(), 40);
    EXPECT_EQ(shape->thumbnail().previewThumb()->width(), 80) << "1000 × 500 at 40 high";
    // The same height again is drawn as it is; another makes it again.
    shape->thumbnail().request(40);
    EXPECT_FALSE(shape->thumbnail().isPending());
    show(*shape, 56);
    EXPECT_EQ(heights, (std::vector<int>{40, 56}));
}

// However many clips ask at once, one turn of the main loop builds a few and lets the loop run;
// the rest follow in later turns, the latest asked first.
TEST_F(ObjectThumbnails, ManyRequestsAreBuiltAFewAtATurn) {
    std::vector<const CompositionRectangularObject*> order;
    ObjectThumbnail::setPainter(
        [&](CompositionRectangularObject& object, double, const Rect&, int width, int height) {
            order.push_back(&object);
            // Each picture takes a while, as a large text's does.
            const double until = monotonicSeconds() + ObjectThumbnail::sliceSeconds / 2;
            while (monotonicSeconds() < until) {
            }
            return blankDrawing(width, height);
        });
    std::vector<std::shared_ptr<CompositionShapeObject>> shapes;
    for (int i = 0; i < 30; ++i)
        shapes.push_back(addShape(Rect(10.0 * i, 0, 100, 100)));
    settle();
    for (const auto& shape : shapes)
        shape->thumbnail().request(40);
    EXPECT_TRUE(order.empty()) << "built in the loop, not in the request";
    EXPECT_EQ(ObjectThumbnail::queuedBuilds(), shapes.size());
    runMainLoopOnce(0);
    ASSERT_FALSE(order.empty());
    EXPECT_LT(order.size(), shapes.size()) << "all built in one turn of the loop";
    EXPECT_EQ(order.front(), shapes.back().get()) << "the latest request first";
    ASSERT_TRUE(runMainLoopUntil([&] { return ObjectThumbnail::queuedBuilds() == 0; }, 30));
    EXPECT_EQ(order.size(), shapes.size());
    for (const auto& shape : shapes)
        EXPECT_TRUE(shape->thumbnail().hasBeenBuilt());
}

// The main thread only takes the picture from the model: the drawing runs beside it, and the main
// loop goes on turning while a picture takes long to draw.
TEST_F(ObjectThumbnails, TheMainLoopNeverWaitsForAPicture) {
    auto released = std::make_shared<std::promise<void>>();
    std::shared_future<void> release = released->get_future().share();
    std::atomic<bool> drawn{false};
    ObjectThumbnail::setPainter(
        [&](CompositionRectangularObject&, double, const Rect&, int width, int height) {
            return ObjectThumbnail::Drawing([release, &drawn, width, height] {
                release.wait_for(std::chrono::seconds(10));
                drawn = true;
                return BitmapImage(std::size_t(width), std::size_t(height));
            });
        });
    auto shape = addShape(Rect(0, 0, 100, 100));
    settle();
    shape->thumbnail().request(40);
    bool turned = false;
    runMainLoopOnce(0);
    DispatchQueue::mainQueue()->async([&] { turned = true; });
    EXPECT_TRUE(runMainLoopUntil([&] { return turned; }, 5));
    EXPECT_FALSE(drawn) << "the main loop waited for the picture";
    EXPECT_TRUE(shape->thumbnail().isPending());
    released->set_value();
    ASSERT_TRUE(runMainLoopUntil([&] { return !shape->thumbnail().isPending(); }, 5));
    ASSERT_TRUE(shape->thumbnail().previewThumb());
    EXPECT_EQ(shape->thumbnail().previewThumb()->height(), 40);
}

// The thumbnails kept stay within their budget, however many objects there are: those drawn
// longest ago are let go of, and made again when a clip draws them again.
TEST_F(ObjectThumbnails, ThumbnailsDrawnLongestAgoAreLetGoBeyondTheBudget) {
    ObjectThumbnail::setPainter([](CompositionRectangularObject&, double, const Rect&, int width,
                                   int height) { return blankDrawing(width, height); });
    std::vector<std::shared_ptr<CompositionShapeObject>> shapes;
    for (int i = 0; i < 6; ++i)
        shapes.push_back(addShape(Rect(10.0 * i, 0, 100, 100)));
    settle();
    // 40 × 40 pictures: room for three.
    const std::size_t each = 40 * 40 * 4;
    ObjectThumbnail::setKeptBytesBudget(3 * each + each / 2);
    struct BudgetRestored {
        ~BudgetRestored() { ObjectThumbnail::setKeptBytesBudget(ObjectThumbnail::defaultKeptBytesBudget); }
    } restored;
    for (const auto& shape : shapes)
        show(*shape, 40);
    // The first one drawn again, just now.
    shapes[3]->thumbnail().request(40);
    show(*shapes[0], 40);
    EXPECT_LE(ObjectThumbnail::keptBytes(), 3 * each + each / 2);
    std::vector<bool> kept;
    for (const auto& shape : shapes)
        kept.push_back(bool(shape->thumbnail().previewThumb()));
    EXPECT_EQ(kept, (std::vector<bool>{true, false, false, true, false, true}));
    EXPECT_FALSE(shapes[1]->thumbnail().hasBeenBuilt());
    show(*shapes[1], 40);
    EXPECT_TRUE(shapes[1]->thumbnail().previewThumb()) << "drawn again, made again";
}

// A build waiting in the queue for an object that goes is dropped with it.
TEST_F(ObjectThumbnails, AQueuedBuildLeavesWithItsObject) {
    auto shape = addShape(Rect(0, 0, 100, 100));
    auto other = addShape(Rect(0, 0, 50, 50));
    settle();
    shape->thumbnail().request(40);
    other->thumbnail().request(40);
    ASSERT_EQ(ObjectThumbnail::queuedBuilds(), 2u);
    container()->removeObject(shape.get());
    shape->tearDown();
    shape.reset();
    EXPECT_EQ(ObjectThumbnail::queuedBuilds(), 1u);
    ASSERT_TRUE(runMainLoopUntil([&] { return ObjectThumbnail::queuedBuilds() == 0; }, 5));
    EXPECT_TRUE(other->thumbnail().hasBeenBuilt());
}

} // namespace
} // namespace vtl::test
