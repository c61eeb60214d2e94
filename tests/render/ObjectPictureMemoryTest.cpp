// What the renderer keeps for its objects' pictures: shapes drawn over only the pixels they cover
// composite as the canvas-sized pictures did, the image cache stays within its byte budget, and a
// pass drops the kept images of the objects it no longer draws.

#include "model/support/ModelFixture.h"
#include "objects/CompositionShapeObject.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/imaging/CIImage.h"
#include "platform/imaging/DeferredNode.h"
#include "platform/imaging/VTLImageWrapper.h"
#include "platform/imaging/pixels/BitmapImage.h"
#include "render/RasterTargetDrawing.h"
#include "render/VTLObjectsContainerRenderer.h"
#include "support/TimeMoveKeyForTests.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace vtl::test {
namespace {

// A shape whose picture is drawn the way it was before: over the whole canvas, moved into object
// space, never cached. The reference every covered-pixels picture must match.
class CanvasSizedShape : public CompositionShapeObject {
public:
    using CompositionShapeObject::CompositionShapeObject;

    // Builds the outline in canvas coordinates, fills and strokes it into a bitmap of the canvas's
    // size, then shifts the result into object space. Nothing here looks at the shape's covered
    // area, so no pixel can be lost by cutting, which is what makes it usable as the reference
    // picture.
    CIImage createImageAtTime(const ObjectImageRequest& request) override {
        const double t = request.compositionTime;
        const Size canvas = compositionObjectsContainer()->canvasSize();
        const Rect rect = rectForTime(t);
        BezierPath outline = pathInRect(rect, t);
        if (std::optional<AffineTransform> turn = handleTransformAtTime(t, rect)) outline.transform(*turn);
        // The copy has to be taken after the turn and before the canvas rectangle is appended:
        // earlier, the frame would miss the rotation; later, it would run along the canvas edge
        // too.
        const BezierPath shapeOutline = outline;
        FillRule rule = FillRule::Winding;
        // With the canvas rectangle added, a point inside the shape is enclosed twice and a point
        // outside it once. Even-odd therefore leaves the shape empty and fills its surroundings,
        // whatever direction the two outlines run in; the winding rule would depend on that
        // direction.
        if (fillsAround()) {
            outline.appendRect(Rect(0, 0, canvas.width, canvas.height));
            rule = FillRule::EvenOdd;
        }
        VTLImageWrapper wrapper;
        std::shared_ptr<GraphicsContext> context = wrapper.beginContextWithSize(canvas, nullptr, false);
        // Join style 1 is round and 2 is bevel; every other number falls through to miter, so the
        // cases below that pass 0 get pointed corners.
        context->setLineJoin(lineJoinStyle() == 1   ? LineJoin::Round
                             : lineJoinStyle() == 2 ? LineJoin::Bevel
                                                    : LineJoin::Miter);
        const auto color = [](const RGBAColor& c) { return Color::rgb(c.red, c.green, c.blue, c.alpha); };
        if (isFilledForTime(t)) {
            context->setFillColor(color(colorForTime(t)));
            context->fill(outline, rule);
        }
        // The frame is stroked after the fill because a stroke is centred on its path: half the
        // thickness lies over the fill and would be hidden if the order were swapped. A thickness
        // of zero draws nothing even when the frame is switched on.
        if (drawsFrameAtTime(t) && frameThicknessForTime(t) > 0) {
            context->setStrokeColor(color(frameColorForTime(t)));
            context->setLineWidth(frameThicknessForTime(t));
            // Gaps are 0.6 of a dash: the dash size of 8 used below gives 8 units drawn and 4.8
            // left out.
            if (isDashed()) context->setLineDash(0, {dashSize(), dashSize() * 0.6});
            // The frame follows the shape's own outline, not the canvas edge a fill goes around.
            context->stroke(shapeOutline);
        }
        // The bitmap has its origin at the canvas corner, while object space starts at the shape's
        // rectangle. A rectangle at (20.5, 30.25) moves the picture by (-20.5, -30.25), fractions
        // included, so that the rectangle's corner lands on zero.
        return wrapper.releaseContextAndCreateCIImage().imageByApplyingTransform(
            AffineTransform::translation(-rect.origin.x, -rect.origin.y));
    }
};

// Draws shapes from a small document into bitmaps and then asks the renderer what it kept. The
// renderer member lives as long as the test, so its cache carries over from one drawing to the
// next; tests that draw several cases have to empty the container, and where counts matter the
// cache, between them.
class ObjectPictureMemory : public ModelFixture {
protected:
    ObjectPictureMemory()
        : renderer(document.objectsContainer()) {
        // The canvas has the size of the bitmaps drawn below, so one canvas unit is one pixel and
        // a fractional position stays fractional. Without a background and with a clear colour of
        // 0, the shapes alone put anything into the pixels compared.
        container()->setCanvasSize({320, 200});
        container()->setBackgroundKind(BackgroundKind::None);
        renderer.setClearColor(0);
    }

    // The shape type is a parameter so that the reference class can be set up exactly like the
    // real one. The shape is already in the container when it is returned, and callers change its
    // colour, frame or shadow afterwards, before the first drawing.
    template <class Shape = CompositionShapeObject>
    std::shared_ptr<Shape> addShape(ShapeKind kind, const Rect& rect, double start = 0, double end = 10) {
        auto shape = makeModelObject<Shape>(container(), int32_t(kind));
        shape->setStartTimeEndTime(vtl::test::timeMoveKey(), start, end);
        shape->setRect(rect, start);
        container()->addObject(shape);
        return shape;
    }

    // Draws with forExport set, which decides where the renderer keeps the pictures: tests that
    // use this helper look under cachePathExportImage, while those that plan a frame with default
    // options look under cachePathImage.
    BitmapImage render(double time) {
        BitmapImage image(320, 200);
        RasterTargetDrawing drawing(RasterTarget::over(image));
        ContainerDrawingOptions options;
        options.time = time;
        options.forExport = true;
        options.colorSpace = ColorSpace::deviceRGB();
        renderer.drawObjectsInTargetRect(drawing, Rect(0, 0, 320, 200), {}, options);
        return image;
    }

    VTLObjectsContainerRenderer renderer;
};

// The largest difference of any channel of any pixel.
int largestPixelDifference(const BitmapImage& a, const BitmapImage& b) {
    // Takes the worst single channel, not a sum: pixels that differ by 3 in one channel and by 1
    // in another give 3. The loops run over the size of the first image, so the second must be at
    // least as large; both are 320 by 200 throughout.
    int largest = 0;
    for (std::size_t y = 0; y < a.height(); ++y)
        for (std::size_t x = 0; x < a.width(); ++x) {
            const std::uint32_t p = a.pixelAt(x, y), q = b.pixelAt(x, y);
            // Each pixel packs four 8-bit channels. The channels are widened to int before
            // subtracting, as an unsigned difference would wrap around when the second one is
            // larger.
            for (int shift = 0; shift < 32; shift += 8)
                largest = std::max(largest, std::abs(int((p >> shift) & 255) - int((q >> shift) & 255)));
        }
    return largest;
}

TEST_F(ObjectPictureMemory, ShapesCompositeAsTheirCanvasSizedPicturesDid) {
    struct Case {
        const char* label;
        ShapeKind kind;
        Rect rect;
        float rotation;
        float frame;
        uint64_t join;
        bool dashed, fillsAround, shadow;
        float cornerRadius = 0;
    };
    // Fractional positions, miter corners, rotation, shadows and shapes over the canvas edge are
    // where a picture cut to the shape could lose or move pixels.
    const Case cases[] = {
        {"oval", ShapeKind::Circle, Rect(20.5, 30.25, 160, 100), 0, 0, 0, false, false, false},
        {"arrow with miter frame", ShapeKind::Arrow, Rect(40, 40, 120, 60), 0, 6, 0, false, false, false},
        {"star turned", ShapeKind::Polygon, Rect(100.3, 20.7, 90, 90), 33, 2, 1, false, false, true},
        {"square dashed", ShapeKind::Square, Rect(50, 50, 100, 60), 0, 3, 2, true, false, true},
        {"over the edges", ShapeKind::Circle, Rect(-40, 150, 400, 100), 10, 4, 0, false, false, true},
        {"fill around", ShapeKind::Circle, Rect(60, 40, 120, 80), 0, 3, 1, false, true, false},
        {"rounded corners", ShapeKind::Square, Rect(30.5, 60, 140, 90), 0, 0, 0, false, false, true, 18},
    };
    // Every case draws the same settings twice, once with the ordinary shape and once with the
    // canvas-sized one, each alone in the container. The list of objects is copied first because
    // removing objects changes the container's own list.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ObjectList previous = container()->objects();
        for (const auto& object : previous)
            container()->removeObject(object.get());
        // A generic lambda, since it receives two different shape classes. Sending both through
        // the same setters means that a difference between the pictures can come from how they are
        // drawn and not from how they were set up.
        const auto setUp = [&](auto shape) {
            if (c.kind == ShapeKind::Polygon) shape->setIsStar(true, 0);
            shape->setRotation(c.rotation, 0);
            shape->setColor(RGBAColor::device(0.2, 0.6, 0.9, 0.8), 0);
            shape->setDrawsFrame(c.frame > 0, 0);
            shape->setFrameThickness(c.frame, 0);
            shape->setFrameColor(RGBAColor::device(1, 0.3, 0, 1), 0);
            shape->setLineJoinStyle(c.join);
            shape->setIsDashed(c.dashed);
            shape->setDashSize(8);
            shape->setFillsAround(c.fillsAround);
            shape->setDrawsShadow(c.shadow, 0);
            shape->setCornerRadius(c.cornerRadius, 0);
            return shape;
        };
        auto covered = setUp(addShape(c.kind, c.rect));
        const BitmapImage picture = render(1);
        // The first shape must leave before the reference is added, or both would be blended into
        // the second bitmap. The shared pointer keeps it alive for the extent check below.
        container()->removeObject(covered.get());
        setUp(addShape<CanvasSizedShape>(c.kind, c.rect));
        const BitmapImage reference = render(1);
        // One step out of 255 per channel is allowed.
        EXPECT_LE(largestPixelDifference(picture, reference), 1);
        // Two kinds of case are left out of the width check: a fill around the shape reaches the
        // canvas edges by definition, and the 400 wide oval spans the whole canvas. The remaining
        // shapes are at most 160 wide, so a picture 320 wide would mean that nothing was cut.
        if (!c.fillsAround && c.rect.width() < 200) {
            EXPECT_LT(covered->ciImageAtTime(1, nullptr).extent().width(), 320) << "not the whole canvas";
        }
    }
}

// The two shapes share no time: one runs from 0 to 5, the other from 5 to 10. Drawing at 1 and
// then at 6 makes the first one drop out of the pass without being removed from the container, so
// its images can go only because the pass no longer draws it.
TEST_F(ObjectPictureMemory, APassDropsTheImagesOfObjectsItNoLongerDraws) {
    auto early = addShape(ShapeKind::Circle, Rect(10, 10, 60, 40), 0, 5);
    auto late = addShape(ShapeKind::Square, Rect(100, 10, 60, 40), 5, 10);
    render(1);
    EXPECT_FALSE(renderer.cachedImageForObject(*early, cachePathExportImage).isNull());
    EXPECT_FALSE(renderer.cachedImageForObject(*early, cachePathShadowImage).isNull());
    const std::size_t oneShape = renderer.cachedImageBytes();
    EXPECT_GT(oneShape, 0u);
    render(6);
    EXPECT_TRUE(renderer.cachedImageForObject(*early, cachePathExportImage).isNull()) << "past: dropped";
    EXPECT_TRUE(renderer.cachedImageForObject(*early, cachePathShadowImage).isNull());
    EXPECT_FALSE(renderer.cachedImageForObject(*late, cachePathExportImage).isNull());
    // An unchanged object drawn again is served from the cache.
    const std::uint64_t rasterised = late->rasterisationCount();
    // Time 7 is still inside the shape's range and nothing about the shape changes between 6 and
    // 7, so a different time alone must not cause a new rasterisation.
    render(7);
    EXPECT_EQ(late->rasterisationCount(), rasterised);
    // With the late shape's images removed the total has to be exactly zero, which also proves
    // that the bytes of the early shape were subtracted when its images were dropped.
    renderer.removeCachedImagesForObject(*late);
    EXPECT_EQ(renderer.cachedImageBytes(), 0u);
}

TEST_F(ObjectPictureMemory, TheCacheStaysWithinItsBudgetAndTheFrameStaysTheSame) {
    for (int i = 0; i < 12; ++i)
        addShape(ShapeKind::Circle, Rect(10 + 25 * i, 20 + 10 * i, 40, 30));
    const BitmapImage unlimited = render(1);
    const std::size_t all = renderer.cachedImageBytes();
    ASSERT_GT(all, 0u);
    // Room for about a third of the pictures: the pass still draws every object.
    const std::size_t budget = all / 3;
    // Lowering the budget takes effect at once: the check that follows comes before any further
    // drawing.
    renderer.setImageCacheBudgetBytes(budget);
    EXPECT_LE(renderer.cachedImageBytes(), budget);
    // The frame must be identical although pictures were given up, at time 2 as well as 1, since
    // the shapes do not change in between. The limit allows one object's average share on top of
    // the budget, plus one byte for the rounding of the division: 1200 bytes in all would give a
    // budget of 400 and a limit of 400 + 100 + 1 = 501.
    for (double t : {1.0, 2.0}) {
        const BitmapImage limited = render(t);
        EXPECT_EQ(largestPixelDifference(limited, unlimited), 0);
        // The last object's images are kept while it is drawn, whatever the budget.
        EXPECT_LE(renderer.cachedImageBytes(), budget + all / 12 + 1);
    }
}

// A repeated pass over more pictures than the budget holds keeps those it kept and builds again only
// the others: giving up a picture of the pass in progress for the next one would build every picture
// anew in every pass.
TEST_F(ObjectPictureMemory, AFullCacheKeepsWhatItHoldsAndBuildsOnlyTheRestAgain) {
    std::vector<std::shared_ptr<CompositionShapeObject>> shapes;
    // Each in a colour of its own: no two share a picture.
    for (int i = 0; i < 12; ++i) {
        shapes.push_back(addShape(ShapeKind::Circle, Rect(10 + 25 * i, 20 + 10 * i, 40, 30)));
        // The divisor is a double on purpose: in integers i / 12 is 0 for every i below 12, which
        // would give the shapes one colour and let them share a picture. As written, shape 0 gets
        // (0, 0.5, 1) and shape 6 gets (0.5, 0.5, 0.5).
        shapes.back()->setColor(RGBAColor::device(i / 12.0, 0.5, 1 - i / 12.0, 1), 0);
    }
    // The first pass fills the cache to learn its full size, the budget then cuts it to a third,
    // and another pass lets the kept set settle before anything is measured.
    render(1);
    renderer.setImageCacheBudgetBytes(renderer.cachedImageBytes() / 3);
    render(1);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        std::size_t kept = 0, builtAgain = 0;
        std::vector<std::uint64_t> before;
        // What is kept and how often each shape was rasterised must both be read before the pass,
        // because the pass itself builds pictures and may change what the cache holds.
        for (const auto& shape : shapes) {
            kept += renderer.cachedImageForObject(*shape, cachePathExportImage).isNull() ? 0 : 1;
            before.push_back(shape->rasterisationCount());
        }
        render(1);
        for (std::size_t i = 0; i < shapes.size(); ++i)
            builtAgain += shapes[i]->rasterisationCount() - before[i];
        // At least 3 of the 12 pictures must have survived. Without this floor the next check
        // would also pass for a cache that keeps nothing and builds all 12 again.
        EXPECT_GE(kept, shapes.size() / 4);
        EXPECT_EQ(builtAgain, shapes.size() - kept) << "only the pictures the budget left out";
        EXPECT_LE(renderer.cachedImageBytes(), renderer.imageCacheBudgetBytes());
    }
}

// A renderer going with a window hands its kept pictures over, to be freed a turn later: they live
// on with whoever took them, and the renderer is left as a new one, drawing the same frame again.
TEST_F(ObjectPictureMemory, KeptPicturesHandedOverLiveOnWithTheirTakerAndLeaveTheRendererAsNew) {
    std::vector<std::shared_ptr<CompositionShapeObject>> shapes;
    for (int i = 0; i < 6; ++i) {
        shapes.push_back(addShape(ShapeKind::Circle, Rect(10 + 40 * i, 20 + 20 * i, 40, 30)));
        shapes.back()->setColor(RGBAColor::device(i / 6.0, 0.5, 1 - i / 6.0, 1), 0);
    }
    const BitmapImage first = render(1);
    ASSERT_GT(renderer.cachedImageBytes(), 0u);
    // Weak pointers let the test watch the picture nodes without keeping them alive. The image
    // returned by each lookup is a temporary that ends with its statement, so once the loop is
    // over it no longer holds the node either.
    std::vector<std::weak_ptr<const detail::ImageNode>> pictures;
    for (const auto& shape : shapes)
        pictures.push_back(renderer.cachedImageForObject(*shape, cachePathExportImage).node());
    const auto alive = [&] {
        return std::count_if(pictures.begin(), pictures.end(), [](const auto& p) { return !p.expired(); });
    };
    ASSERT_EQ(alive(), std::ptrdiff_t(shapes.size()));

    // The caller receives one owner of unspecified type whose only use is to be held and released.
    // From here on the renderer reports no bytes and finds no pictures, while the nodes stay alive
    // until that owner is reset.
    std::shared_ptr<void> taken = renderer.takeKeptPictures();
    EXPECT_EQ(renderer.cachedImageBytes(), 0u);
    for (const auto& shape : shapes)
        EXPECT_TRUE(renderer.cachedImageForObject(*shape, cachePathExportImage).isNull());
    EXPECT_EQ(alive(), std::ptrdiff_t(shapes.size())) << "freed by the renderer, not by who took them";
    taken.reset();
    EXPECT_EQ(alive(), 0);

    // Having lost its pictures, the renderer must build them again, reach the same pixels and fill
    // its cache as on the first drawing.
    EXPECT_EQ(largestPixelDifference(render(1), first), 0);
    EXPECT_GT(renderer.cachedImageBytes(), 0u);
}

// A shadow is blurred by the thread that draws the frame, not by the one that plans it (the
// model's), and once for as long as nothing it shows changes.
TEST_F(ObjectPictureMemory, AShadowIsMadeOnceByTheDrawingThreadUntilItChanges) {
    auto shape = addShape(ShapeKind::Circle, Rect(40, 30, 80, 60));
    shape->setDrawsShadow(true, 0);
    shape->setShadowOpacity(0.8f, 0);
    shape->setShadowRadius(6, 0);
    ContainerDrawingOptions options;
    options.time = 1;
    options.colorSpace = ColorSpace::deviceRGB();
    // Planning runs on the test's own thread and yields a plan that can be drawn elsewhere. The
    // options are captured by reference and leave forExport at its default.
    const auto plan = [&] {
        return renderer.planObjectsInTargetRect(320, 200, Rect(0, 0, 320, 200), {}, options);
    };
    // The thread writes into a local image through a reference, so it has to be joined before the
    // image is returned; the join also makes its writes visible to the caller.
    const auto drawOnAnotherThread = [](const RenderPlan& planned) {
        BitmapImage image(320, 200);
        std::thread([&] {
            RasterTargetDrawing drawing(RasterTarget::over(image));
            drawing.drawPlan(planned);
        }).join();
        return image;
    };
    // The kept shadow's picture, under a move by part of a pixel where there is one.
    const auto shadowKept = [&] {
        // Follows the first input through any number of transforms to the node beneath. The kind
        // is checked before the cast because a static cast checks nothing; no kept image, or a
        // node of another kind, gives null.
        detail::ImageNodeRef node = renderer.cachedImageForObject(*shape, cachePathShadowImage).node();
        while (node && node->kind() == detail::ImageNodeKind::Transform)
            node = node->inputs()[0];
        return node && node->kind() == detail::ImageNodeKind::Deferred
                   ? std::static_pointer_cast<const detail::DeferredNode>(node)
                   : nullptr;
    };

    // The order matters: the shadow must be looked up after planning, which stores it, and before
    // drawing, which computes it. That is how the test sees the same node in both states.
    RenderPlan first = plan();
    const std::shared_ptr<const detail::DeferredNode> shadow = shadowKept();
    ASSERT_NE(shadow, nullptr);
    EXPECT_FALSE(shadow->isComputed()) << "planning blurs nothing";
    const BitmapImage drawn = drawOnAnotherThread(first);
    EXPECT_TRUE(shadow->isComputed());
    // The first plan is released so that later frames do not depend on it. The test still holds
    // the shadow node itself, so a new node cannot turn up at the same address and pass the
    // identity check in the loop.
    first = RenderPlan();
    const std::uint64_t stored = renderer.storeCount(cachePathShadowImage);
    for (int frame = 0; frame < 3; ++frame) {
        const BitmapImage again = drawOnAnotherThread(plan());
        EXPECT_EQ(shadowKept(), shadow) << frame;
        EXPECT_EQ(largestPixelDifference(again, drawn), 0) << frame;
    }
    EXPECT_EQ(renderer.storeCount(cachePathShadowImage), stored) << "made once";

    // Changing the shadow's colour must cost exactly one more store, produce a different node and
    // show in the pixels.
    shape->setShadowColor(RGBAColor::device(0, 0, 0.6, 1), 0);
    const BitmapImage changed = drawOnAnotherThread(plan());
    EXPECT_EQ(renderer.storeCount(cachePathShadowImage), stored + 1) << "made again for the change";
    EXPECT_NE(shadowKept(), shadow);
    EXPECT_GT(largestPixelDifference(changed, drawn), 0);
}

// A renderer that keeps every shadow for its own object: what sharing must draw alike.
class UnsharedRenderer : public VTLObjectsContainerRenderer {
public:
    using VTLObjectsContainerRenderer::VTLObjectsContainerRenderer;
    // Stores the image for its object under the object's own stamp and ignores the shared one, so
    // nothing is registered for other shapes to find.
    void setSharedCachedImage(const CIImage& image, const CompositionBaseObject& object,
                              const std::string& cachePath, std::uint64_t stamp, std::uint64_t) override {
        setCachedImage(image, object, cachePath, stamp);
    }
    // The null image tells a caller that no shape has made this one yet. Together with the
    // override above it makes each shape build its own.
    CIImage sharedCachedImage(const std::string&, std::uint64_t) const override { return {}; }
};

TEST_F(ObjectPictureMemory, ShapesWithTheSameSilhouetteShareOneShadow) {
    using Change = std::function<void(CompositionShapeObject&)>;
    struct Case {
        const char* label;
        Change second;
        bool shares;
    };
    // Both shapes start as 60 by 40 rectangles, 140 and 70 units apart, so their edges fall on the
    // pixel grid alike; at 170.5 they no longer do. A half turn leaves a rectangle's outline where
    // it was, yet it is expected to get a shadow of its own: rotation counts by its value, not by
    // its result.
    const Case cases[] = {
        {"moved by whole units, another colour",
         [](auto& s) { s.setColor(RGBAColor::device(0.9, 0.1, 0.4, 1), 0); }, true},
        {"another frame colour", [](auto& s) { s.setFrameColor(RGBAColor::device(0, 0, 1), 0); }, true},
        {"wider", [](auto& s) { s.setRect(Rect(170, 90, 61, 40), 0); }, false},
        {"moved by half a unit", [](auto& s) { s.setRect(Rect(170.5, 90, 60, 40), 0); }, false},
        {"turned", [](auto& s) { s.setRotation(20, 0); }, false},
        {"turned a half turn", [](auto& s) { s.setRotation(180, 0); }, false},
        {"more blur", [](auto& s) { s.setShadowRadius(9, 0); }, false},
        {"another shadow colour", [](auto& s) { s.setShadowColor(RGBAColor::device(0, 0, 0.6, 1), 0); },
         false},
        {"see-through fill", [](auto& s) { s.setColor(RGBAColor::device(0.2, 0.3, 0.4, 0.5), 0); }, false},
        {"another kind", [](auto& s) { s.setShapeKind(int32_t(ShapeKind::Circle)); }, false},
        {"rounded corners", [](auto& s) { s.setCornerRadius(8, 0); }, false},
    };
    ContainerDrawingOptions options;
    options.time = 1;
    options.colorSpace = ColorSpace::deviceRGB();
    // The renderer is a parameter so that the same container can be drawn by the sharing renderer
    // and by the one that does not share.
    const auto frameOf = [&](VTLObjectsContainerRenderer& by) {
        BitmapImage image(320, 200);
        RasterTargetDrawing drawing(RasterTarget::over(image));
        drawing.drawPlan(by.planObjectsInTargetRect(320, 200, Rect(0, 0, 320, 200), {}, options));
        return image;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The loop runs over a copy of the list, since removing an object changes the list it
        // would otherwise be walking.
        for (const auto& object : ObjectList(container()->objects()))
            container()->removeObject(object.get());
        // Shadows left from the previous case could be picked up by the new shapes, and the number
        // made would then come out too low.
        renderer.removeAllCachedImages();
        std::vector<std::shared_ptr<CompositionShapeObject>> shapes;
        for (const Rect& rect : {Rect(30, 20, 60, 40), Rect(170, 90, 60, 40)}) {
            auto shape = addShape(ShapeKind::Rectangle, rect);
            shape->setFilled(true, 0);
            shape->setColor(RGBAColor::device(0.2, 0.6, 0.3, 1), 0);
            shape->setDrawsShadow(true, 0);
            shape->setShadowColor(RGBAColor::device(0, 0, 0, 1), 0);
            shape->setShadowOpacity(0.8f, 0);
            shape->setShadowRadius(6, 0);
            shape->setShadowDistance(4, 0);
            shapes.push_back(shape);
        }
        // The change comes after the common settings so that it overrides them; the first shape
        // keeps the plain ones.
        c.second(*shapes[1]);
        const std::uint64_t made = renderer.storeCount(cachePathShadowImage);
        const BitmapImage shared = frameOf(renderer);
        EXPECT_EQ(renderer.storeCount(cachePathShadowImage) - made, c.shares ? 1u : 2u) << "masks made";
        const CIImage first = renderer.cachedImageForObject(*shapes[0], cachePathShadowImage);
        const CIImage second = renderer.cachedImageForObject(*shapes[1], cachePathShadowImage);
        ASSERT_FALSE(first.isNull());
        ASSERT_FALSE(second.isNull());
        EXPECT_EQ(first.isSameImage(second), c.shares);
        // The shared pixels count once (pictures that draw alike are shared too).
        std::size_t own = first.retainedPixelBytes() + (c.shares ? 0 : second.retainedPixelBytes());
        // Adds the shapes' own pictures and corner masks to the shadow bytes, counting an image
        // that both keep once. With more blur, for example, the two shadows differ and count
        // twice, while the fill picture is the same and counts once.
        for (const char* path : {cachePathImage, cachePathCornerMask}) {
            const CIImage one = renderer.cachedImageForObject(*shapes[0], path);
            const CIImage other = renderer.cachedImageForObject(*shapes[1], path);
            own += one.retainedPixelBytes() + (other.isSameImage(one) ? 0 : other.retainedPixelBytes());
        }
        EXPECT_EQ(renderer.cachedImageBytes(), own);
        // A frame drawn again takes the kept shadows, and draws as shadows made for each shape do.
        EXPECT_EQ(largestPixelDifference(frameOf(renderer), shared), 0);
        // Still measured from the count taken before the first frame, so drawing the second frame
        // must have made no shadow at all.
        EXPECT_EQ(renderer.storeCount(cachePathShadowImage) - made, c.shares ? 1u : 2u);
        UnsharedRenderer apart(document.objectsContainer());
        apart.setClearColor(0);
        EXPECT_EQ(largestPixelDifference(frameOf(apart), shared), 0);
    }
    // The shared shadow goes with the last shape that keeps it.
    const std::size_t kept = renderer.sharedImageCount();
    // The last case does not share, and still images are counted here: an image made for sharing
    // is registered even while a single shape keeps it.
    EXPECT_GT(kept, 0u);
    for (const auto& object : ObjectList(container()->objects()))
        container()->removeObject(object.get());
    // Drawn for its effect on the cache, not for its pixels: a pass over the empty container lets
    // the renderer drop what it kept for the removed shapes.
    frameOf(renderer);
    EXPECT_EQ(renderer.sharedImageCount(), 0u);
    EXPECT_EQ(renderer.cachedImageBytes(), 0u);
}

// Shapes whose pictures are alike pixel for pixel, wherever they lie, share one: made once, kept
// once, and the frame is the one pictures made for each shape draw.
TEST_F(ObjectPictureMemory, ShapesThatDrawTheSamePixelsShareOnePicture) {
    using Change = std::function<void(CompositionShapeObject&)>;
    struct Case {
        const char* label;
        Change second;
        bool shares;
    };
    // What counts is the pixels of the picture itself. A frame colour without a frame and a
    // different blur leave them alone, the shadow being kept under a path of its own, so those
    // rows share; anything that alters coverage or colour does not.
    const Case cases[] = {
        {"moved by whole units", [](auto&) {}, true},
        {"another frame colour, no frame drawn",
         [](auto& s) { s.setFrameColor(RGBAColor::device(0, 0, 1), 0); }, true},
        {"another shadow", [](auto& s) { s.setShadowRadius(9, 0); }, true},
        {"another colour", [](auto& s) { s.setColor(RGBAColor::device(0.9, 0.1, 0.4, 1), 0); }, false},
        {"the same colour, not in device RGB",
         [](auto& s) {
             // The four components equal those of the first shape and only the last field differs,
             // so comparing the numbers alone would wrongly treat the two colours as one.
             s.setColor(RGBAColor{0.2, 0.6, 0.3, 1, false}, 0);
         },
         false},
        {"moved by half a unit", [](auto& s) { s.setRect(Rect(170.5, 90, 60, 40), 0); }, false},
        {"wider", [](auto& s) { s.setRect(Rect(170, 90, 61, 40), 0); }, false},
        {"turned", [](auto& s) { s.setRotation(20, 0); }, false},
        {"framed",
         [](auto& s) {
             // The counterpart of the frame colour row above: once a frame is really drawn, it
             // becomes part of the picture.
             s.setDrawsFrame(true, 0);
             s.setFrameThickness(2, 0);
         },
         false},
        {"another kind", [](auto& s) { s.setShapeKind(int32_t(ShapeKind::Circle)); }, false},
        {"filled around", [](auto& s) { s.setFillsAround(true); }, false},
    };
    ContainerDrawingOptions options;
    options.time = 1;
    options.colorSpace = ColorSpace::deviceRGB();
    const auto frameOf = [&](VTLObjectsContainerRenderer& by) {
        BitmapImage image(320, 200);
        RasterTargetDrawing drawing(RasterTarget::over(image));
        drawing.drawPlan(by.planObjectsInTargetRect(320, 200, Rect(0, 0, 320, 200), {}, options));
        return image;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const auto& object : ObjectList(container()->objects()))
            container()->removeObject(object.get());
        renderer.removeAllCachedImages();
        std::vector<std::shared_ptr<CompositionShapeObject>> shapes;
        for (const Rect& rect : {Rect(30, 20, 60, 40), Rect(170, 90, 60, 40)}) {
            auto shape = addShape(ShapeKind::Rectangle, rect);
            shape->setFilled(true, 0);
            shape->setColor(RGBAColor::device(0.2, 0.6, 0.3, 1), 0);
            shape->setDrawsShadow(true, 0);
            shapes.push_back(shape);
        }
        c.second(*shapes[1]);
        // Sums the rasterisations of both shapes, which are new in each case. When they share, one
        // shape draws the picture and the other takes it, giving 1. The counts belong to the
        // shapes and not to a renderer, so they must be read before the second renderer below
        // draws the same shapes.
        const auto made = [&] { return shapes[0]->rasterisationCount() + shapes[1]->rasterisationCount(); };
        const BitmapImage shared = frameOf(renderer);
        EXPECT_EQ(made(), c.shares ? 1u : 2u) << "pictures made";
        const CIImage first = renderer.cachedImageForObject(*shapes[0], cachePathImage);
        const CIImage second = renderer.cachedImageForObject(*shapes[1], cachePathImage);
        ASSERT_FALSE(first.isNull());
        ASSERT_FALSE(second.isNull());
        EXPECT_EQ(first.isSameImage(second), c.shares);
        // The next frame takes the kept pictures, and draws as pictures made for each shape do.
        EXPECT_EQ(largestPixelDifference(frameOf(renderer), shared), 0);
        EXPECT_EQ(made(), c.shares ? 1u : 2u);
        UnsharedRenderer apart(document.objectsContainer());
        apart.setClearColor(0);
        EXPECT_EQ(largestPixelDifference(frameOf(apart), shared), 0);
    }
}

// Two drawing threads may each make a shadow no shape keeps yet: the second to store it takes up the
// first one's, so both shapes draw the same pixels and they count once.
TEST_F(ObjectPictureMemory, AShadowMadeTwiceAtOnceIsKeptOnce) {
    auto first = addShape(ShapeKind::Rectangle, Rect(30, 20, 60, 40));
    auto second = addShape(ShapeKind::Rectangle, Rect(170, 90, 60, 40));
    // Each call wraps a new bitmap, so the two images are distinct although their pixels are
    // alike. They can compare as the same image later only if the second store took over the first
    // one's.
    const auto made = [] { return CIImage::imageWithBitmapImage(BitmapImage(80, 60)); };
    constexpr std::uint64_t sharedStamp = 42;
    // The stamps 1 and 2 belong to the two objects, while the last argument is common to both and
    // is what lets the second store find the first image. That second store must not raise the
    // store count.
    renderer.setSharedCachedImage(made(), *first, cachePathShadowImage, 1, sharedStamp);
    renderer.setSharedCachedImage(made(), *second, cachePathShadowImage, 2, sharedStamp);
    const CIImage kept = renderer.cachedImageForObject(*first, cachePathShadowImage);
    EXPECT_TRUE(renderer.cachedImageForObject(*second, cachePathShadowImage).isSameImage(kept));
    EXPECT_EQ(renderer.cachedImageBytes(), kept.retainedPixelBytes());
    EXPECT_EQ(renderer.storeCount(cachePathShadowImage), 1u);
    // The shared image is held by the shapes that keep it: it is still found after the first shape
    // gives it up, and it is gone, bytes included, once the second one does.
    renderer.removeCachedImagesForObject(*first);
    EXPECT_TRUE(renderer.sharedCachedImage(cachePathShadowImage, sharedStamp).isSameImage(kept));
    renderer.removeCachedImagesForObject(*second);
    EXPECT_TRUE(renderer.sharedCachedImage(cachePathShadowImage, sharedStamp).isNull());
    EXPECT_EQ(renderer.cachedImageBytes(), 0u);
}

} // namespace
} // namespace vtl::test
