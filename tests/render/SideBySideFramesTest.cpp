// Many shadowed shapes drawn side by side, a band of rows at a time, as the preview draws them: the
// shadow the shapes cast at one phase of the view is resampled once for all of them (a picture at a
// phase already made is not made again, neither for the next shapes nor for the next frame), and at
// every scale of the view the frame is what resampling each picture where it lies gives, within a
// level.

#include "model/support/ModelFixture.h"
#include "objects/CompositionShapeObject.h"
#include "platform/imaging/ColorSpace.h"
#include "platform/imaging/FilterRegistry.h"
#include "render/RasterTargetDrawing.h"
#include "render/VTLObjectsContainerRenderer.h"
#include "support/TimeMoveKeyForTests.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace vtl::test {
namespace {

constexpr int sideBySideShapes = 30;

class SideBySideFrames : public ModelFixture {
protected:
    SideBySideFrames()
        : renderer(document.objectsContainer()) {
        registerBuiltinFilters();
        container()->setCanvasSize({320, 200});
        container()->setBackgroundColor1(RGBAColor::device(0.9, 0.8, 0.6, 1));
        container()->setBackgroundColor2(RGBAColor::device(0.2, 0.4, 0.6, 1));
        renderer.setClearColor(255);
    }
    ~SideBySideFrames() override { renderer.removeAllCachedImages(); }

    // Shapes over each other, each casting a soft shadow that falls by part of a pixel (down and to
    // the right), at whole canvas units or, with `fraction`, that far off them.
    void addShadowedShapes(double fraction) {
        for (int i = 0; i < sideBySideShapes; ++i) {
            auto shape = makeModelObject<CompositionShapeObject>(container(), int32_t(ShapeKind::Rectangle));
            shape->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
            shape->setRect(Rect(10 + (i * 37) % 260 + fraction, 12 + (i * 23) % 150 + fraction, 40, 24), 0);
            shape->setColor(RGBAColor::device((i % 7) / 6.0, (i % 5) / 4.0, (i % 3) / 2.0, 1), 0);
            shape->setFilled(true, 0);
            shape->setDrawsShadow(true, 0);
            shape->setShadowColor(RGBAColor::device(0, 0, 0, 1), 0);
            shape->setShadowOpacity(0.8f, 0);
            shape->setShadowRadius(6, 0);
            shape->setShadowDistance(8, 0);
            shape->setShadowAngle(135, 0);
            container()->addObject(shape);
        }
    }

    // The frame's pictures in target pixels, the canvas over the whole target.
    std::vector<RenderPlan::Draw> planned(int width, int height) {
        ContainerDrawingOptions options;
        options.time = 1;
        options.colorSpace = ColorSpace::deviceRGB();
        return renderer.planObjectsInTargetRect(width, height, Rect(0, 0, width, height), {}, options).draws;
    }

    VTLObjectsContainerRenderer renderer;
};

int largestSideBySideDifference(const BitmapImage& a, const BitmapImage& b) {
    int largest = 0;
    for (std::size_t i = 0; i < a.byteCount() && i < b.byteCount(); ++i)
        largest = std::max(largest, std::abs(int(a.data()[i]) - int(b.data()[i])));
    return largest;
}

// The pictures drawn one after the other, each resampled where it lies.
BitmapImage resampledOneByOne(std::vector<RenderPlan::Draw> draws, int width, int height) {
    BitmapImage image{std::size_t(width), std::size_t(height)};
    RasterTargetDrawing drawing(RasterTarget::over(image));
    drawing.clear(255);
    drawing.drawAndRelease(draws);
    return image;
}

TEST_F(SideBySideFrames, AShadowAtAPhaseAlreadyMadeIsNotMadeAgain) {
    // At the canvas's size every shadow falls at one phase of the pixels.
    addShadowedShapes(0);
    BitmapImage image(320, 200);
    RasterTargetDrawing drawing(RasterTarget::over(image));
    drawing.clear(255);
    std::vector<RenderPlan::Draw> draws = planned(320, 200);
    ASSERT_GE(draws.size(), std::size_t(2 * sideBySideShapes));
    drawing.drawSideBySide(draws);
    // The first two shadows are resampled where they lie, the third has the picture made, the
    // others take it.
    EXPECT_EQ(drawing.phasePicturesMade(), 1u);
    EXPECT_EQ(drawing.phasePicturesReused(), std::uint64_t(sideBySideShapes - 3));
    EXPECT_LE(largestSideBySideDifference(image, resampledOneByOne(planned(320, 200), 320, 200)), 1);

    // The next frame, drawn by the same drawing, takes it for every shadow.
    drawing.clear(255);
    draws = planned(320, 200);
    drawing.drawSideBySide(draws);
    EXPECT_EQ(drawing.phasePicturesMade(), 1u);
    EXPECT_EQ(drawing.phasePicturesReused(), std::uint64_t(2 * sideBySideShapes - 3));
}

TEST_F(SideBySideFrames, EveryScaleOfTheViewShowsWhatResamplingEachPictureGives) {
    struct Case {
        const char* name;
        // The canvas's place in target pixels, and how far off whole canvas units the shapes lie.
        int width, height;
        double fraction;
    };
    const Case cases[] = {
        {"a small window", 146, 91, 0},     {"a large window", 258, 161, 0.3},
        {"the canvas's size", 320, 200, 0}, {"the canvas's size, shapes off whole units", 320, 200, 0.4},
        {"enlarged", 400, 250, 0.25},       {"nearly doubled", 630, 394, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& object : ObjectList(container()->objects()))
            container()->removeObject(object.get());
        renderer.removeAllCachedImages();
        addShadowedShapes(c.fraction);
        BitmapImage image{std::size_t(c.width), std::size_t(c.height)};
        RasterTargetDrawing drawing(RasterTarget::over(image));
        drawing.clear(255);
        std::vector<RenderPlan::Draw> draws = planned(c.width, c.height);
        drawing.drawSideBySide(draws);
        EXPECT_LE(largestSideBySideDifference(
                      image, resampledOneByOne(planned(c.width, c.height), c.width, c.height)),
                  1);
    }
}

} // namespace
} // namespace vtl::test
