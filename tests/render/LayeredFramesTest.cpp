// Editing frames drawn in layers around the objects being edited: the objects under and over a
// dragged object come from two kept pictures, so a drag or a scrub builds no picture of what did
// not change (no shadow blurred again, no layer drawn again), and every frame still shows what a
// whole pass draws, whatever changed and wherever it lies in the stack.

#include "model/EffectFilterDescriptions.h"
#include "model/support/ModelFixture.h"
#include "objects/CompositionShapeObject.h"
#include "platform/imaging/ColorSpace.h"
#include "platform/imaging/EffectFilters.h"
#include "platform/imaging/pixels/BitmapImage.h"
#include "render/FilterCatalog.h"
#include "render/RasterTargetDrawing.h"
#include "render/RenderLayerPictures.h"
#include "render/VTLObjectsContainerRenderer.h"
#include "support/TimeMoveKeyForTests.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace vtl::test {
namespace {

constexpr int layeredWidth = 320, layeredHeight = 200;
using Layer = RenderLayerPictures::Layer;

class LayeredFrames : public ModelFixture {
protected:
    LayeredFrames()
        : renderer(document.objectsContainer()) {
        registerEffectFilters();
        installFilterDescriptionCatalog(FilterCatalog::standard());
        container()->setCanvasSize({320, 200});
        container()->setBackgroundColor1(RGBAColor::device(0.9, 0.9, 0.7, 1));
        container()->setBackgroundColor2(RGBAColor::device(0.2, 0.4, 0.6, 1));
        renderer.setClearColor(255);
    }

    std::shared_ptr<CompositionShapeObject> addShape(const Rect& rect, bool shadow, double start = 0,
                                                     double end = 10) {
        auto shape = makeModelObject<CompositionShapeObject>(container(), int32_t(ShapeKind::Rectangle));
        shape->setStartTimeEndTime(vtl::test::timeMoveKey(), start, end);
        shape->setRect(rect, 0);
        const int i = int(container()->objects().size());
        shape->setColor(RGBAColor::device((i % 7) / 6.0, (i % 5) / 4.0, (i % 3) / 2.0, 1), 0);
        shape->setFilled(true, 0);
        shape->setDrawsShadow(shadow, 0);
        if (shadow) {
            shape->setShadowColor(RGBAColor::device(0, 0, 0, 1), 0);
            shape->setShadowOpacity(0.8f, 0);
            shape->setShadowRadius(6, 0);
            shape->setShadowDistance(4, 0);
        }
        container()->addObject(shape);
        return shape;
    }

    // A stack of shadowed shapes over each other.
    std::vector<std::shared_ptr<CompositionShapeObject>> addStack(int count) {
        std::vector<std::shared_ptr<CompositionShapeObject>> stack;
        for (int i = 0; i < count; ++i)
            stack.push_back(addShape(Rect(10 + (i * 37) % 260, 10 + (i * 23) % 160, 40, 24), true));
        return stack;
    }

    ContainerDrawingOptions options(double time) const {
        ContainerDrawingOptions drawing;
        drawing.time = time;
        drawing.colorSpace = ColorSpace::deviceRGB();
        return drawing;
    }

    // The editing frame as the preview draws it, with `focus` selected.
    BitmapImage layeredFrame(double time, const ObjectList& focus) {
        LayeredRenderPlan plan = renderer.planLayeredObjectsInTargetRect(
            layeredWidth, layeredHeight, Rect(0, 0, 320, 200), focus, focus, options(time), layers);
        lastPlanned = plan.objectsPlanned;
        BitmapImage image(layeredWidth, layeredHeight);
        RasterTargetDrawing drawing(RasterTarget::over(image));
        EXPECT_EQ(layers.drawPlan(std::move(plan), drawing), RenderLayerPictures::Outcome::Drawn);
        return image;
    }

    // The same frame as one whole pass, by a renderer of its own.
    BitmapImage wholeFrame(double time, const ObjectList& masks) {
        VTLObjectsContainerRenderer reference(document.objectsContainer());
        reference.setClearColor(255);
        BitmapImage image(layeredWidth, layeredHeight);
        RasterTargetDrawing drawing(RasterTarget::over(image));
        drawing.drawPlan(reference.planObjectsInTargetRect(layeredWidth, layeredHeight, Rect(0, 0, 320, 200),
                                                           masks, options(time)));
        return image;
    }

    VTLObjectsContainerRenderer renderer;
    RenderLayerPictures layers;
    std::size_t lastPlanned = 0;
};

// The largest difference of any channel of any pixel.
int largestLayeredDifference(const BitmapImage& a, const BitmapImage& b) {
    int largest = 0;
    for (std::size_t y = 0; y < a.height(); ++y)
        for (std::size_t x = 0; x < a.width(); ++x) {
            const std::uint32_t p = a.pixelAt(x, y), q = b.pixelAt(x, y);
            for (int shift = 0; shift < 32; shift += 8)
                largest = std::max(largest, std::abs(int((p >> shift) & 255) - int((q >> shift) & 255)));
        }
    return largest;
}

// The layer over the edited objects is composited once more as a whole: its rounding may differ
// by a level from drawing each picture straight onto the frame.
constexpr int layerRounding = 2;
// Where that layer is made of runs of objects composited over one another, and many translucent
// shadows meet, each composite rounds once more.
constexpr int runsRounding = 8;

TEST_F(LayeredFrames, ADragBuildsNothingOfWhatLiesUnderAndOverTheDraggedObject) {
    struct Case {
        const char* label;
        // Where the dragged object lies in the stack of twelve, and whether it casts a shadow.
        int position;
        bool shadow;
        bool layerAbove;
    };
    const Case cases[] = {
        {"on top, no shadow", 12, false, false},
        {"in the middle, with a shadow", 6, true, true},
        {"at the bottom, no shadow", 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const auto& object : ObjectList(container()->objects()))
            container()->removeObject(object.get());
        layers.clear();
        auto stack = addStack(c.position);
        auto dragged = addShape(Rect(100, 80, 60, 40), c.shadow);
        for (auto& shape : addStack(12 - c.position))
            stack.push_back(shape);
        const ObjectList focus{dragged};

        // The press selects it: the layers are drawn for that split once.
        EXPECT_LE(largestLayeredDifference(layeredFrame(1, focus), wholeFrame(1, focus)), layerRounding);
        // Whatever the first frame built may be kept: a budget it fills exactly leaves no room
        // for the dragged object's new pictures but that of the objects no longer asked for.
        renderer.setImageCacheBudgetBytes(renderer.cachedImageBytes());
        const std::uint64_t shadows = renderer.storeCount(cachePathShadowImage);
        const std::uint64_t refused = renderer.refusedCount(cachePathShadowImage);
        const std::uint64_t belowDrawn = layers.drawnCount(Layer::Below);
        const std::uint64_t aboveDrawn = layers.drawnCount(Layer::Above);
        // Pictures of the stack the layered frames made (the whole frames make their own).
        std::uint64_t stackRasterised = 0;
        const auto rasterisedInStack = [&] {
            std::uint64_t count = 0;
            for (const auto& shape : stack)
                count += shape->rasterisationCount();
            return count;
        };

        constexpr int moves = 4;
        for (int step = 1; step <= moves; ++step) {
            SCOPED_TRACE(step);
            // It grows as it moves: its new shadow is larger than the one it replaces, so it
            // finds room only where the stack's shadows give way.
            dragged->setRect(Rect(100 + 13 * step, 80 - 7 * step, 60 + 6 * step, 40 + 4 * step), 1);
            const std::uint64_t before = rasterisedInStack();
            const BitmapImage frame = layeredFrame(1, focus);
            stackRasterised += rasterisedInStack() - before;
            EXPECT_EQ(lastPlanned, 1u) << "only the dragged object is planned";
            EXPECT_LE(largestLayeredDifference(frame, wholeFrame(1, focus)),
                      c.layerAbove ? layerRounding : 0);
        }
        EXPECT_EQ(stackRasterised, 0u);
        EXPECT_EQ(renderer.storeCount(cachePathShadowImage), shadows + (c.shadow ? moves : 0));
        if (c.shadow) {
            bool valid = false;
            renderer.timeForObject(*dragged, cachePathShadowImage, &valid);
            EXPECT_TRUE(valid) << "the moved shadow finds room in the full cache";
            // Only the first move's may be turned away: the stack's shadows were asked for by the
            // pass just before it.
            EXPECT_LE(renderer.refusedCount(cachePathShadowImage), refused + 1);
        }
        EXPECT_EQ(layers.drawnCount(Layer::Below), belowDrawn);
        EXPECT_EQ(layers.drawnCount(Layer::Above), aboveDrawn);
        EXPECT_GE(layers.reusedCount(Layer::Below), std::uint64_t(moves));
        if (c.layerAbove) {
            EXPECT_GE(layers.reusedCount(Layer::Above), std::uint64_t(moves));
        }
        renderer.setImageCacheBudgetBytes(VTLObjectsContainerRenderer::defaultImageCacheBudgetBytes);
    }
}

// Selecting another object re-cuts the layers around it from the runs of objects they are made
// of: only the objects of the runs it lies in are planned again, however many there are.
TEST_F(LayeredFrames, ANewSelectionDrawsOnlyTheRunsItLiesIn) {
    constexpr int stackSize = 300;
    auto stack = addStack(stackSize);
    // Cut into runs of at most this many objects.
    const std::size_t run = (stackSize + 3) / 4;
    ASSERT_EQ(std::size_t(stackSize) / RenderLayerPictures::chunkObjects, 4u);
    // The runs under the top object, and over the bottom one, are drawn once.
    layeredFrame(1, {stack.back()});
    EXPECT_EQ(lastPlanned, std::size_t(stackSize));
    layeredFrame(1, {stack.front()});
    const std::uint64_t chunksDrawn = layers.chunksDrawnCount();
    for (int selected : {150, 20, 299, 151, 0}) {
        SCOPED_TRACE(selected);
        const ObjectList focus{stack[std::size_t(selected)]};
        EXPECT_LE(largestLayeredDifference(layeredFrame(1, focus), wholeFrame(1, focus)),
                  selected == stackSize - 1 ? 0 : runsRounding);
        EXPECT_LE(lastPlanned, 2 * run + 1);
    }
    EXPECT_EQ(layers.chunksDrawnCount(), chunksDrawn) << "no run was drawn again";
    // A change inside a run draws the runs from there up again, once.
    stack[10]->setColor(RGBAColor::device(1, 1, 1, 1), 0);
    const ObjectList focus{stack[200]};
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_LE(largestLayeredDifference(layeredFrame(1, focus), wholeFrame(1, focus)), runsRounding)
            << frame;
    EXPECT_EQ(layers.chunksDrawnCount(), chunksDrawn + 2) << "the two runs under the selection";
}

// A scrub over objects that do not change in time reuses the layers; objects that come or go
// with the time, and the selected object moving with it, show as a whole pass shows them.
TEST_F(LayeredFrames, AScrubDrawsOnlyWhatTheTimeChanges) {
    auto stack = addStack(10);
    auto late = addShape(Rect(200, 120, 50, 30), true, 2, 10);
    auto moving = addShape(Rect(20, 20, 40, 40), false);
    moving->setAnimationEnabled(true);
    moving->setRect(Rect(20, 20, 40, 40), 0);
    moving->setRect(Rect(260, 140, 40, 40), 4);
    const ObjectList focus{moving};
    layeredFrame(0.5, focus);
    const std::uint64_t belowDrawn = layers.drawnCount(Layer::Below);
    for (double t : {0.75, 1.0, 1.5}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(largestLayeredDifference(layeredFrame(t, focus), wholeFrame(t, focus)), 0);
        EXPECT_EQ(lastPlanned, 1u);
    }
    EXPECT_EQ(layers.drawnCount(Layer::Below), belowDrawn);
    // The late shape comes in: the layer under the selection is drawn anew, once.
    for (double t : {2.5, 3.0}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(largestLayeredDifference(layeredFrame(t, focus), wholeFrame(t, focus)), 0);
    }
    EXPECT_EQ(layers.drawnCount(Layer::Below), belowDrawn + 1);
}

// Whatever changes in a kept layer, or around it, the frame shows it.
TEST_F(LayeredFrames, EveryChangeUnderOrOverTheSelectionShows) {
    auto stack = addStack(8);
    auto selected = addShape(Rect(120, 60, 50, 50), false);
    auto over = addShape(Rect(140, 90, 60, 30), true);
    const ObjectList focus{selected};
    struct Change {
        const char* label;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"a colour under", [&] { stack[2]->setColor(RGBAColor::device(0.1, 0.9, 0.3, 1), 0); }},
        {"a shadow under", [&] { stack[4]->setShadowRadius(11, 0); }},
        {"a shape over moves", [&] { over->setRect(Rect(150, 20, 60, 30), 0); }},
        {"an opacity over", [&] { over->setOpacity(0.5f, 0); }},
        {"the background", [&] { container()->setBackgroundColor1(RGBAColor::device(0.3, 0.1, 0.1, 1)); }},
        {"a shape under goes", [&] { container()->removeObject(stack[5].get()); }},
        {"a shape comes on top", [&] { addShape(Rect(60, 120, 80, 40), true); }},
        {"an effect under",
         [&] {
             stack[1]->addEffectAtTime(EffectEntry{{"name", PropertyList("CIColorInvert")}}, 1);
         }},
        {"a rotation under", [&] { stack[3]->setRotation(30, 0); }},
        {"nothing selected", [&] {}},
    };
    ObjectList selection = focus;
    layeredFrame(1, selection);
    for (const Change& change : changes) {
        SCOPED_TRACE(change.label);
        change.make();
        if (std::string(change.label) == "nothing selected") selection.clear();
        for (int frame = 0; frame < 2; ++frame)
            EXPECT_LE(largestLayeredDifference(layeredFrame(1, selection), wholeFrame(1, selection)),
                      layerRounding)
                << frame;
    }
}

// The planning of an editing frame (the model's thread) makes no picture: every shape's picture and
// shadow are made by the thread that draws the frame, from the values read when it was planned, and
// kept for the frames after it.
TEST_F(LayeredFrames, PlanningMakesNoPictureTheThreadThatDrawsMakesThem) {
    auto stack = addStack(40);
    auto top = addShape(Rect(100, 80, 60, 40), false);
    stack.push_back(top);
    const auto made = [&] {
        std::uint64_t count = 0;
        for (const auto& shape : stack)
            count += shape->rasterisationCount();
        return count;
    };
    const BitmapImage expected = wholeFrame(1, {});
    const std::uint64_t before = made();
    const std::uint64_t shadows = renderer.storeCount(cachePathShadowImage);
    LayeredRenderPlan plan = renderer.planLayeredObjectsInTargetRect(
        layeredWidth, layeredHeight, Rect(0, 0, 320, 200), {}, {}, options(1), layers);
    EXPECT_EQ(made(), before) << "no picture made while planning";
    EXPECT_EQ(renderer.storeCount(cachePathShadowImage), shadows) << "no shadow made while planning";
    // The frame shows what was planned, whatever the model does meanwhile.
    top->setColor(RGBAColor::device(1, 1, 1, 1), 0);
    BitmapImage drawn(layeredWidth, layeredHeight);
    std::thread([&] {
        RasterTargetDrawing drawing(RasterTarget::over(drawn));
        EXPECT_EQ(layers.drawPlan(std::move(plan), drawing), RenderLayerPictures::Outcome::Drawn);
    }).join();
    EXPECT_GT(made(), before) << "made by the thread that drew";
    EXPECT_EQ(largestLayeredDifference(drawn, expected), 0);
    // What it made is kept: the next frame makes only the changed shape's picture.
    top->setColor(RGBAColor::device(0, 1, 0.4, 1), 0);
    const BitmapImage changed = wholeFrame(1, {top});
    const std::uint64_t kept = made();
    EXPECT_EQ(largestLayeredDifference(layeredFrame(1, {top}), changed), 0);
    EXPECT_EQ(made(), kept + 1) << "the changed shape's alone";
}

// A press (the top shape selected) and a selection change over a composition that does not change
// make no picture, also where the shapes' pictures together are more than the cache holds but those
// that differ are not.
TEST_F(LayeredFrames, APressOrASelectionChangeMakesNoPicture) {
    std::vector<std::shared_ptr<CompositionShapeObject>> stack;
    constexpr int stackSize = 300;
    for (int i = 0; i < stackSize; ++i) {
        auto shape = addShape(Rect(10 + (i * 37) % 260, 10 + (i * 23) % 160, 40, 24), true);
        // Four looks among them, as copies of a few shapes have.
        shape->setColor(RGBAColor::device((i % 4) / 3.0, 0.5, 1 - (i % 4) / 3.0, 1), 0);
        stack.push_back(shape);
    }
    // Room for a few dozen pictures of this size, not for one a shape.
    renderer.setImageCacheBudgetBytes(std::size_t(40) * 42 * 26 * 4);
    const auto made = [&] {
        std::uint64_t count = 0;
        for (const auto& shape : stack)
            count += shape->rasterisationCount();
        return count;
    };
    const auto madeShadows = [&] {
        return renderer.storeCount(cachePathShadowImage) - renderer.refusedCount(cachePathShadowImage);
    };
    layeredFrame(1, {});
    for (int selected : {stackSize - 1, 150, 20, stackSize - 1}) {
        SCOPED_TRACE(selected);
        const ObjectList focus{stack[std::size_t(selected)]};
        // The whole pass of a renderer of its own makes its own pictures: first.
        const BitmapImage whole = wholeFrame(1, focus);
        const std::uint64_t pictures = made(), shadows = madeShadows();
        EXPECT_LE(largestLayeredDifference(layeredFrame(1, focus), whole), runsRounding);
        EXPECT_EQ(made(), pictures);
        EXPECT_EQ(madeShadows(), shadows);
    }
    renderer.setImageCacheBudgetBytes(VTLObjectsContainerRenderer::defaultImageCacheBudgetBytes);
}

// The kept pictures are the only thing that grows with the size of the target, and a layer left
// unplanned whose picture went meanwhile is reported, not drawn empty without a word.
TEST_F(LayeredFrames, LayersAreKeptPerTargetAndAMissingOneIsReported) {
    addStack(6);
    auto selected = addShape(Rect(120, 60, 50, 50), false);
    addStack(3);
    const ObjectList focus{selected};
    layeredFrame(1, focus);
    EXPECT_EQ(layers.keptBytes(), std::size_t(2 * layeredWidth * layeredHeight * 4));
    LayeredRenderPlan plan = renderer.planLayeredObjectsInTargetRect(
        layeredWidth, layeredHeight, Rect(0, 0, 320, 200), focus, focus, options(1), layers);
    EXPECT_FALSE(plan.below.planned);
    layers.clear();
    BitmapImage image(layeredWidth, layeredHeight);
    RasterTargetDrawing drawing(RasterTarget::over(image));
    EXPECT_EQ(layers.drawPlan(std::move(plan), drawing), RenderLayerPictures::Outcome::LayerMissing);
    // Planned again, the layers are drawn anew.
    EXPECT_LE(largestLayeredDifference(layeredFrame(1, focus), wholeFrame(1, focus)), layerRounding);
    EXPECT_EQ(lastPlanned, 10u);
}

} // namespace
} // namespace vtl::test
