// The simple viewer's picture: grey bands around the fitted canvas, the generator's picture at the
// same size inside, objects left out while listed as not to draw, and an image laid over it all.

#include "mainwindow/views/CompositionSimpleViewer.h"
#include "model/support/ModelFixture.h"
#include "objects/CompositionRectangularObject.h"
#include "platform/imaging/CIColor.h"
#include "platform/imaging/CIImage.h"
#include "render/VTLObjectsContainerImageGenerator.h"
#include "support/TimeMoveKeyForTests.h"

#include <QImage>
#include <cstdlib>
#include <gtest/gtest.h>

namespace vtl::test {
namespace {

// A rectangle of one colour at the request's factors.
class ViewerSolidObject : public CompositionRectangularObject {
public:
    using CompositionRectangularObject::CompositionRectangularObject;
    // Only a starting value: addSolid() overwrites colour and size before the object is added.
    CIColor color{1, 0, 0, 1};
    Size naturalSize{40, 20};

    Size originalSize() const override { return naturalSize; }
    // An image of plain colour has no bounds in Core Image's model, so the crop gives it its size.
    // An object of 400 × 200 asked for at factors of 0.5 yields 200 × 100.
    CIImage createImageAtTime(const ObjectImageRequest& request) override {
        return CIImage::imageWithColor(color).imageByCroppingToRect(
            Rect(0, 0, naturalSize.width * request.xFactor, naturalSize.height * request.yFactor));
    }
};

class SimpleViewer : public ModelFixture {
protected:
    // The fit is the smaller of 640 / 1280 = 0.5 and 480 / 720 = 0.67, so the canvas is drawn 640
    // × 360 and leaves bands of (480 - 360) / 2 = 60 above and below.
    SimpleViewer() {
        container()->setCanvasSize({1280, 720});
        // Without a background, canvas that no object covers shows the viewer's grey.
        container()->setBackgroundKind(BackgroundKind::None);
        viewer.resize(640, 480);
        viewer.setContainer(document.objectsContainer());
    }

    // Adds to the container only; a test must still pass the container's objects to the viewer.
    // The natural size equals the rectangle, so the picture is not stretched, and the object is
    // present from 0 to 10 s.
    std::shared_ptr<ViewerSolidObject> addSolid(const Rect& rect, CIColor color) {
        auto object = makeModelObject<ViewerSolidObject>(container());
        object->color = color;
        object->naturalSize = rect.size;
        object->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
        object->setRect(rect, 0);
        container()->addObject(object);
        return object;
    }

    // Pixels of the canvas area that differ from the generator's picture over grey.
    int mismatchesWithGenerator(const QImage& frame) {
        // Uses the viewer's scale of 0.5, and the picture is taken at 1 s, so the caller must have
        // set the viewer to that time.
        VTLObjectsContainerImageGenerator generator(container()->canvasSize(), 0.5f, nullptr,
                                                    GeneratorAlpha::With);
        auto expected = generator.bitmapFromObjectsContainer(*container(), 1, true);
        EXPECT_TRUE(expected) << expected.error();
        // Without a picture there is nothing to compare; -1 also fails the caller's test for 0.
        if (!expected) return -1;
        EXPECT_EQ(expected->width(), 640u);
        EXPECT_EQ(expected->height(), 360u);
        int mismatches = 0;
        for (int y = 0; y < 360; ++y) {
            const std::uint8_t* row = expected->rowAt(std::size_t(y));
            for (int x = 0; x < 640; ++x) {
                const std::uint8_t* p = row + x * 4;
                // The generator's pixels are premultiplied and stored as blue, green, red, alpha,
                // so only the grey needs weighting. At alpha 0 the full 191 shows through; at
                // alpha 128 it is 191 × 127 / 255 = 95.
                const int under = 191 * (255 - p[3]) / 255;
                const QRgb want = qRgb(p[2] + under, p[1] + under, p[0] + under);
                // The canvas begins below the upper band, so its row 0 is row 60 of the frame.
                const QRgb got = frame.pixel(x, 60 + y);
                // One step per channel is allowed for rounding in the two blends.
                if (std::abs(qRed(got) - qRed(want)) > 1 || std::abs(qGreen(got) - qGreen(want)) > 1 ||
                    std::abs(qBlue(got) - qBlue(want)) > 1) {
                    // Every mismatch is counted but only the first three are reported, so that a
                    // wholly wrong picture does not print 230400 messages.
                    if (++mismatches <= 3)
                        ADD_FAILURE()
                            << "pixel " << x << "," << y << " shows " << std::hex << got << " not " << want;
                }
            }
        }
        return mismatches;
    }

    CompositionSimpleViewer viewer;
};

bool isGrey(QRgb pixel) {
    return std::abs(qRed(pixel) - 191) <= 1 && std::abs(qGreen(pixel) - 191) <= 1 &&
           std::abs(qBlue(pixel) - 191) <= 1;
}

TEST_F(SimpleViewer, AWideCanvasInAFourByThreeViewHasBandsOfSixtyAndTheGeneratorsPicture) {
    // An opaque object covers the whole canvas, so the grey tests below can find the band edges
    // exactly. The half-transparent one over it makes the comparison cover blending too.
    addSolid(Rect(0, 0, 1280, 720), {0.2f, 0.4f, 0.9f, 1});
    addSolid(Rect(100, 100, 400, 200), {1, 0, 0, 0.5f});
    viewer.setObjects(container()->objects());
    viewer.setTime(1);
    EXPECT_FLOAT_EQ(viewer.scalingFactor(), 0.5f);
    // The view's middle goes back through the fit: 320 / 0.5 = 640 and (240 - 60) / 0.5 = 360.
    const Point centre = viewer.geometryFit().pointTransformedToComposition({320, 240});
    EXPECT_DOUBLE_EQ(centre.x, 640);
    EXPECT_DOUBLE_EQ(centre.y, 360);

    // A deep copy, so that later drawing by the viewer cannot alter the picture being examined.
    const QImage frame = viewer.drawFrame().copy();
    ASSERT_EQ(frame.size(), QSize(640, 480));
    // Rows 59 and 60 are the two sides of the upper edge, 419 and 420 those of the lower one, so a
    // shift by a single row fails.
    for (int x : {0, 320, 639}) {
        EXPECT_TRUE(isGrey(frame.pixel(x, 0)));
        EXPECT_TRUE(isGrey(frame.pixel(x, 59)));
        EXPECT_FALSE(isGrey(frame.pixel(x, 60)));
        EXPECT_FALSE(isGrey(frame.pixel(x, 419)));
        EXPECT_TRUE(isGrey(frame.pixel(x, 420)));
        EXPECT_TRUE(isGrey(frame.pixel(x, 479)));
    }
    EXPECT_EQ(mismatchesWithGenerator(frame), 0);
}

TEST_F(SimpleViewer, ObjectsNotToDrawAreAbsentUntilTheListIsEmptied) {
    // Each object fills half of the canvas, which is 320 pixels in the view: x = 100 falls on the
    // first and x = 500 on the second.
    auto shown = addSolid(Rect(0, 0, 640, 720), {0, 1, 0, 1});
    auto hidden = addSolid(Rect(640, 0, 640, 720), {1, 0, 0, 1});
    viewer.setObjects(container()->objects());
    viewer.setObjectsCurrentlyNotToDraw({hidden});
    QImage frame = viewer.drawFrame().copy();
    // The mask drops the alpha byte, leaving only the colour to compare.
    EXPECT_EQ(frame.pixel(100, 240) & 0xffffffu, 0x00ff00u);
    EXPECT_TRUE(isGrey(frame.pixel(500, 240))) << "the hidden object leaves the grey showing";
    viewer.setObjectsCurrentlyNotToDraw({});
    frame = viewer.drawFrame().copy();
    EXPECT_EQ(frame.pixel(500, 240) & 0xffffffu, 0xff0000u);
    // Without an on-top image only the objects are drawn; with one it covers the view.
    QImage onTop(4, 4, QImage::Format_ARGB32_Premultiplied);
    onTop.fill(qRgba(0, 0, 255, 255));
    viewer.setOnTopImage(onTop);
    frame = viewer.drawFrame().copy();
    EXPECT_EQ(frame.pixel(100, 240) & 0xffffffu, 0x0000ffu);
    // This point lies in the upper band, so the 4 × 4 image is stretched over the entire view and
    // not just the canvas.
    EXPECT_EQ(frame.pixel(5, 5) & 0xffffffu, 0x0000ffu);
    viewer.setOnTopImage(QImage());
    frame = viewer.drawFrame().copy();
    EXPECT_EQ(frame.pixel(100, 240) & 0xffffffu, 0x00ff00u);
}

TEST_F(SimpleViewer, ZeroSizesDrawGrey) {
    addSolid(Rect(0, 0, 1280, 720), {1, 0, 0, 1});
    viewer.setObjects(container()->objects());
    container()->setCanvasSize({0, 0});
    // The container is handed over again after its canvas size has changed, so that the fit is
    // computed from the new size.
    viewer.setContainer(document.objectsContainer());
    EXPECT_TRUE(viewer.geometryFit().isEmpty());
    const QImage frame = viewer.drawFrame().copy();
    ASSERT_EQ(frame.size(), QSize(640, 480));
    EXPECT_TRUE(isGrey(frame.pixel(320, 240)));
    viewer.resize(0, 0);
    EXPECT_TRUE(viewer.geometryFit().isEmpty());
    // With a view of no size there are no pixels to look at; the call only has to return.
    viewer.drawFrame();
}

} // namespace
} // namespace vtl::test
