// The canvas's editing frames are drawn off the main thread: a paint shows the newest frame drawn
// and asks for the next without planning or drawing it, a resize shows the last frame moved and
// scaled to where the canvas is now until the next one comes, with the handles outside the canvas
// veiled as that one shows them, and edits made while a frame is being drawn wait for it and are
// then drawn once, together.

#include "PreviewPaneTestSupport.h"
#include "platform/imaging/KernelNode.h"
#include "render/views/CompositionPreviewPane.h"
#include "render/views/PreviewView.h"
#include "support/TimeMoveKeyForTests.h"

#include <QTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vtl::test {
namespace {

// Holds the threads that draw a gated picture until it opens (30 s at most, so that a failing test
// ends), and tells whether the main thread ever drew one (it is not held: it would hang).
class DrawingGate {
public:
    void close() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    void pass() {
        if (std::this_thread::get_id() == mainThread_) {
            drawnOnTheMainThread = true;
            return;
        }
        std::unique_lock lock(mutex_);
        if (open_) return;
        ++held;
        opened_.wait_for(lock, std::chrono::seconds(30), [this] { return open_; });
    }

    // Threads that found it closed.
    std::atomic<int> held{0};
    std::atomic<bool> drawnOnTheMainThread{false};

private:
    const std::thread::id mainThread_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = true;
};

// Copies its input once the gate lets the drawing thread through.
class GatedKernel final : public detail::KernelNode {
public:
    GatedKernel(detail::ImageNodeRef input, std::shared_ptr<DrawingGate> gate)
        : KernelNode(input->extent(), {input})
        , gate_(std::move(gate)) {}
    void compute(const PixelRegion& region, std::span<const ConstPixelSpan> in,
                 PixelSpan out) const override {
        gate_->pass();
        for (int y = 0; y < region.height; ++y)
            std::copy(in[0].row(y), in[0].row(y) + region.width * 4, out.row(y));
    }

private:
    std::shared_ptr<DrawingGate> gate_;
};

// A solid rectangle that counts the pictures asked of it (one per frame planned) and draws them
// through the gate.
class GatedSolidObject : public PreviewSolidObject {
public:
    using PreviewSolidObject::PreviewSolidObject;
    CIImage createImageAtTime(const ObjectImageRequest& request) override {
        ++pictures;
        const CIImage solid = PreviewSolidObject::createImageAtTime(request);
        return CIImage::withNode(std::make_shared<GatedKernel>(solid.node(), gate));
    }

    std::shared_ptr<DrawingGate> gate = std::make_shared<DrawingGate>();
    int pictures = 0;
};

// The 128 × 64 canvas filled by one red object, shown whole at one point per canvas unit, 6 points
// in from each side of the pane.
class PreviewStillFrames : public PreviewDocumentFixture {
protected:
    PreviewStillFrames() {
        object = makeModelObject<GatedSolidObject>(container());
        object->naturalSize = Size{128, 64};
        object->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
        object->setRect(Rect(0, 0, 128, 64), 0);
        container()->addObject(object);
        pane.setDocument(&document);
        pane.installObservers();
        pane.widget()->resize(140, 76);
        pane.widget()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pane.widget()));
        pane.contentViewDidAddToSuperView();
    }
    ~PreviewStillFrames() override {
        object->gate->open();
        pane.setDocument(nullptr);
    }

    PreviewView* view() { return pane.previewView(); }
    // The pane as painted now, and once the canvas shows the composition as it is.
    // The pane halved, the canvas then shown at 64 × 32 points, 6 in from each side, while the next
    // frame waits at the gate (or was drawn on the main thread, which the test then tells).
    void halveWhileTheNextFrameWaits() {
        pane.widget()->resize(76, 44);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return view()->displayScalingX() == 0.5f &&
                       (object->gate->held > 0 || object->gate->drawnOnTheMainThread);
            },
            30000));
    }
    QImage shownNow() { return pane.widget()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QImage shownOnceCurrent() {
        return grabOnceCurrent(*pane.widget(), *view()).convertToFormat(QImage::Format_RGB32);
    }
    void recolour(CIColor color) {
        object->color = color;
        view()->setNeedsDisplay();
    }

    CompositionPreviewPane pane{host};
    std::shared_ptr<GatedSolidObject> object;
};

constexpr QRgb red = 0xffff0000, blue = 0xff0000ff, green = 0xff00ff00, white = 0xffffffff;

TEST_F(PreviewStillFrames, APaintShowsTheLastFrameAndAsksForTheNextWithoutDrawingIt) {
    EXPECT_EQ(shownOnceCurrent().pixel(70, 38), red);
    const int pictures = object->pictures;
    const std::uint64_t drawn = view()->framesDrawn();

    recolour({0, 0, 1, 1});
    view()->repaint();
    EXPECT_EQ(object->pictures, pictures) << "the paint planned a frame";
    EXPECT_EQ(view()->framesDrawn(), drawn) << "the paint drew a frame";
    EXPECT_EQ(shownNow().pixel(70, 38), red) << "the last frame until the next one comes";

    EXPECT_EQ(shownOnceCurrent().pixel(70, 38), blue);
    EXPECT_EQ(object->pictures, pictures + 1);
    EXPECT_EQ(view()->framesDrawn(), drawn + 1);
    EXPECT_FALSE(object->gate->drawnOnTheMainThread);
}

TEST_F(PreviewStillFrames, EditsWhileAFrameIsDrawnAreDrawnOnceItIsDoneAndOnlyTheNewest) {
    EXPECT_EQ(shownOnceCurrent().pixel(70, 38), red);
    object->gate->close();
    recolour({0, 0, 1, 1});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return object->gate->held > 0 || object->gate->drawnOnTheMainThread; }, 30000));
    ASSERT_FALSE(object->gate->drawnOnTheMainThread);
    const int pictures = object->pictures;
    const std::uint64_t drawn = view()->framesDrawn();

    // Each overtakes the one before it; none waits for the frame on its way.
    for (const CIColor& color : {CIColor(0, 1, 0, 1), CIColor(1, 0, 1, 1), CIColor(0, 1, 0, 1)}) {
        recolour(color);
        view()->repaint();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(object->pictures, pictures) << "planned while a frame was on its way";
    EXPECT_EQ(shownNow().pixel(70, 38), red);

    object->gate->open();
    EXPECT_EQ(shownOnceCurrent().pixel(70, 38), green);
    EXPECT_EQ(object->pictures, pictures + 1) << "only the newest is planned and drawn";
    EXPECT_EQ(view()->framesDrawn(), drawn + 2) << "the frame that was on its way, then the newest";
    EXPECT_FALSE(object->gate->drawnOnTheMainThread);
}

TEST_F(PreviewStillFrames, AResizeShowsTheLastFrameWhereTheCanvasIsNowUntilTheNextComes) {
    EXPECT_EQ(shownOnceCurrent().pixel(70, 38), red);
    object->gate->close();
    // Half the size: the canvas shown at 64 × 32 points, 6 in from each side; and blue, which shows
    // only once the frame held at the gate comes.
    recolour({0, 0, 1, 1});
    ASSERT_NO_FATAL_FAILURE(halveWhileTheNextFrameWaits());
    // The frame held is the only one on its way: what shows is the last one drawn.
    const QImage scaled = shownNow();
    EXPECT_FALSE(object->gate->drawnOnTheMainThread);
    EXPECT_EQ(scaled.pixel(38, 22), red) << "the canvas's middle";
    EXPECT_EQ(scaled.pixel(68, 36), red) << "near its far corner";
    EXPECT_EQ(scaled.pixel(73, 22), white) << "outside the canvas";
    EXPECT_EQ(scaled.pixel(38, 41), white);

    object->gate->open();
    EXPECT_EQ(shownOnceCurrent().pixel(68, 36), blue);
}

TEST_F(PreviewStillFrames, AResizeVeilsTheHandlesOutsideTheCanvasAsTheNextFrameDoes) {
    // The object fills the canvas: its handles reach over the margins around it.
    host.state.setSelectedObjects({object});
    EXPECT_EQ(shownOnceCurrent().pixel(70, 38), red);
    object->gate->close();
    ASSERT_NO_FATAL_FAILURE(halveWhileTheNextFrameWaits());
    const QImage scaled = shownNow();
    object->gate->open();
    const QImage current = shownOnceCurrent();
    ASSERT_EQ(scaled.size(), current.size());
    // The canvas lies 6 in from each side; what lies around it is the same in both.
    const QRect canvas(6, 6, 64, 32);
    int veiledHandlePixels = 0;
    for (int y = 0; y < scaled.height(); ++y)
        for (int x = 0; x < scaled.width(); ++x) {
            if (canvas.contains(x, y)) continue;
            ASSERT_EQ(scaled.pixel(x, y), current.pixel(x, y)) << x << ", " << y;
            if (scaled.pixel(x, y) != white) ++veiledHandlePixels;
        }
    EXPECT_GT(veiledHandlePixels, 0) << "the handles show outside the canvas";
}

} // namespace
} // namespace vtl::test
