// The canvas over many shadowed shapes keeps what lies under and over the edited shape: while the
// selected shape moves, each frame shows it where it is now, and neither the shapes under it nor
// their shadows are drawn again.

#include "PreviewPaneTestSupport.h"
#include "objects/CompositionShapeObject.h"
#include "render/views/CompositionPreviewPane.h"
#include "render/views/PreviewView.h"
#include "support/TimeMoveKeyForTests.h"

#include <QTest>

namespace vtl::test {
namespace {

// A pile of 150 shadowed rectangles with one plain rectangle added last, the only one the test
// moves.
class CanvasLayers : public PreviewDocumentFixture {
protected:
    CanvasLayers() {
        container()->setCanvasSize({320, 180});
        for (int i = 0; i < shadowedCount; ++i) {
            auto shape =
                makeModelObject<CompositionShapeObject>(container(), std::int32_t(ShapeKind::Rectangle));
            shape->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
            // The remainders scatter the shapes but keep them on the canvas: x ends at most at 279
            // + 30 = 309 of 320, y at 149 + 18 = 167 of 180. Shape 10, for example, lies at (90,
            // 80).
            shape->setRect(Rect(double(i * 37 % 280), double(i * 23 % 150), 30, 18), 0);
            shape->setColor(RGBAColor::device(double(i % 7) / 6, double(i % 5) / 4, 0.3, 1), 0);
            shape->setFilled(true, 0);
            shape->setDrawsShadow(true, 0);
            shape->setShadowRadius(8, 0);
            shape->setShadowOpacity(0.8f, 0);
            container()->addObject(shape);
            stack.push_back(shape);
        }
        top = makeModelObject<CompositionShapeObject>(container(), std::int32_t(ShapeKind::Rectangle));
        top->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
        top->setRect(Rect(20, 60, 40, 30), 0);
        top->setColor(RGBAColor::device(0, 1, 0.4, 1), 0);
        top->setFilled(true, 0);
        top->setDrawsShadow(false, 0);
        container()->addObject(top);
        pane.setDocument(&document);
        pane.installObservers();
        // The canvas plus 6 points on each side, which gives one point per canvas unit.
        pane.widget()->resize(332, 192);
        pane.widget()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pane.widget()));
        pane.contentViewDidAddToSuperView();
    }
    ~CanvasLayers() override { pane.setDocument(nullptr); }

    PreviewView* view() { return pane.previewView(); }
    // Sums over the pile only; the moved shape is left out because it may well be drawn anew.
    std::uint64_t stackPicturesMade() const {
        std::uint64_t made = 0;
        for (const auto& shape : stack)
            made += shape->rasterisationCount();
        return made;
    }

    static constexpr int shadowedCount = 150;
    std::vector<std::shared_ptr<CompositionShapeObject>> stack;
    std::shared_ptr<CompositionShapeObject> top;
    CompositionPreviewPane pane{host};
};

TEST_F(CanvasLayers, MovingTheSelectedShapeDrawsNothingUnderIt) {
    using Layer = RenderLayerPictures::Layer;
    host.state.setSelectedObjects({top});
    // The first frame with the selection may fill the layers, so the counters are read only after
    // it.
    grabOnceCurrent(*pane.widget(), *view());
    // Held by reference, so the counts read after the loop are the current ones.
    const RenderLayerPictures& layers = view()->stillLayerPictures();
    const std::uint64_t belowDrawn = layers.drawnCount(Layer::Below);
    const std::uint64_t chunksDrawn = layers.chunksDrawnCount();
    const std::uint64_t picturesMade = stackPicturesMade();
    const std::uint64_t reused = layers.reusedCount(Layer::Below);
    for (int step = 1; step <= 4; ++step) {
        SCOPED_TRACE(step);
        // The steps put the left edge at 70, 120, 170 and 220, so the shape stays on the canvas
        // and crosses different parts of the pile.
        const Rect moved(20 + 50 * step, 60, 40, 30);
        top->setRect(moved, 0);
        const QImage shown = grabOnceCurrent(*pane.widget(), *view()).convertToFormat(QImage::Format_RGB32);
        // The pane shows the canvas at one point per unit, 6 in from its edges, y down.
        const QPoint middle(6 + int(moved.midX()), 6 + int(180 - moved.midY()));
        // The mask drops alpha. The colour (0, 1, 0.4) gives 0x66 for blue, as 0.4 × 255 = 102. At
        // step 1 the middle is canvas (90, 75), hence pixel (96, 111).
        EXPECT_EQ(shown.pixel(middle) & 0xffffff, 0x00ff66u) << "the shape where it is now";
    }
    EXPECT_EQ(layers.drawnCount(Layer::Below), belowDrawn);
    EXPECT_EQ(layers.chunksDrawnCount(), chunksDrawn);
    EXPECT_EQ(stackPicturesMade(), picturesMade);
    // At least one reuse for each of the four steps; a grab may draw more than one frame, so more
    // is allowed.
    EXPECT_GE(layers.reusedCount(Layer::Below), reused + 4);
}

} // namespace
} // namespace vtl::test
