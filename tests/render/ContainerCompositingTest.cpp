// Compositing a container onto a raster target: stacking, disabled tracks, opacity, rotation,
// masks and their editor ghosts, display scaling in and out of playback, the after-drawing block
// and the canvas background. Probes allow 2/255 on flat colour and a pixel on edges.

#include "model/support/ModelFixture.h"
#include "objects/CompositionRectangularObject.h"
#include "platform/imaging/CIColor.h"
#include "platform/imaging/CIImage.h"
#include "platform/imaging/pixels/BitmapImage.h"
#include "render/RasterTargetDrawing.h"
#include "render/VTLObjectsContainerRenderer.h"
#include "support/TimeMoveKeyForTests.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>

namespace vtl::test {
namespace {

// A flat colour of a natural size, the simplest picture with a size.
class CompositingSolidObject : public CompositionRectangularObject {
public:
    using CompositionRectangularObject::CompositionRectangularObject;
    CIColor color{1, 0, 0, 1};
    // When set, the right half of the picture.
    std::optional<CIColor> rightColor;
    // Kept apart from the object's rect: when the two sizes differ the picture is stretched, so
    // add() sets both to the same size.
    Size naturalSize{40, 20};

    Size originalSize() const override { return naturalSize; }
    CIImage createImageAtTime(const ObjectImageRequest& request) override {
        // The picture is built at the requested scale rather than at its natural size: 100 × 20
        // asked for at factors of 0.5 comes out as 50 × 10.
        const double w = naturalSize.width * request.xFactor, h = naturalSize.height * request.yFactor;
        CIImage whole = CIImage::imageWithColor(color).imageByCroppingToRect(Rect(0, 0, w, h));
        if (!rightColor) return whole;
        // The receiver lands on top, so the right colour hides the base colour from the middle on.
        // For a 100 × 20 picture it fills x 50..100 and leaves x 0..50 as it was.
        return CIImage::imageWithColor(*rightColor)
            .imageByCroppingToRect(Rect(w / 2, 0, w / 2, h))
            .imageByCompositingOverImage(whole);
    }
};

// Channels run 0..255 and are premultiplied, so pure red at half opacity is {128, 0, 0, 128}, not
// {255, 0, 0, 128}.
struct CompositingColor {
    int r, g, b, a;
};

// The pixel at column x of row y (rows counted from the top), premultiplied.
CompositingColor compositingPixel(const BitmapImage& image, int x, int yFromTop) {
    const std::uint32_t p = image.pixelAt(std::size_t(x), std::size_t(yFromTop));
    // Alpha sits in the top byte, followed by red, green and blue: 0xff00ff00 unpacks to r 0, g
    // 255, b 0, a 255.
    return {int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255), int(p >> 24)};
}

::testing::AssertionResult compositingNear(const BitmapImage& image, int x, int yFromTop,
                                           CompositingColor want) {
    const CompositingColor got = compositingPixel(image, x, yFromTop);
    // Each channel has to match by itself: a wanted 128 accepts 126..130, and one channel outside
    // its range fails the pixel however close the others are.
    if (std::abs(got.r - want.r) <= 2 && std::abs(got.g - want.g) <= 2 && std::abs(got.b - want.b) <= 2 &&
        std::abs(got.a - want.a) <= 2)
        return ::testing::AssertionSuccess();
    // Returned instead of asserted here, so that a failure is reported at the probe's own line and
    // the caller can append its own text.
    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << yFromTop << " from top) is (" << got.r << ", " << got.g << ", "
           << got.b << ", " << got.a << "), want (" << want.r << ", " << want.g << ", " << want.b << ", "
           << want.a << ")";
}

constexpr CompositingColor compositingClear{0, 0, 0, 0};
constexpr CompositingColor compositingRed{255, 0, 0, 255};
constexpr CompositingColor compositingBlue{0, 0, 255, 255};

class ContainerCompositing : public ModelFixture {
protected:
    ContainerCompositing()
        : renderer(document.objectsContainer()) {
        // A 200 × 100 canvas matches the default target of Pass, so one canvas unit is one pixel
        // unless a test picks another target. With no background and clear colour 0, a pixel
        // nothing draws on reads as all zeros.
        container()->setCanvasSize({200, 100});
        container()->setBackgroundKind(BackgroundKind::None);
        renderer.setClearColor(0);
    }

    // Adds a solid on top of those added before. Its natural size equals the rect, so it is not
    // stretched, and its span of 0..10 includes time 1, at which render() draws. The returned
    // object is the one in the container, so changes made to it afterwards show in the next
    // render.
    std::shared_ptr<CompositingSolidObject> add(const Rect& rect, CIColor color = {1, 0, 0, 1}) {
        auto object = makeModelObject<CompositingSolidObject>(container());
        object->color = color;
        object->naturalSize = rect.size;
        object->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
        object->setRect(rect, 0);
        container()->addObject(object);
        return object;
    }

    // The defaults describe an editing pass at full size with no listed masks and no after-drawing
    // block; tests change just the fields they are about.
    struct Pass {
        Size target{200, 100};
        bool playback = false;
        bool exporting = false;
        ObjectList masks;
        AfterDrawingBlock after;
    };

    BitmapImage render(const Pass& pass) {
        // Every call gets a fresh image, so nothing carries over between renders in the pixels.
        // The renderer is shared, though, and keeps its clear colour and built background from one
        // call to the next.
        BitmapImage image(std::size_t(pass.target.width), std::size_t(pass.target.height));
        RasterTargetDrawing drawing(RasterTarget::over(image));
        ContainerDrawingOptions options;
        // Time is fixed at 1, so an object whose span leaves out 1 does not appear in anything
        // render() returns.
        options.time = 1;
        options.forPlayback = pass.playback;
        options.forExport = pass.exporting;
        // Has to be set: without a colour space the renderer leaves the target untouched.
        options.colorSpace = ColorSpace::deviceRGB();
        options.afterObjects = pass.after;
        renderer.drawObjectsInTargetRect(drawing, Rect(0, 0, pass.target.width, pass.target.height),
                                         pass.masks, options);
        return image;
    }
    BitmapImage render() { return render(Pass{}); }

    VTLObjectsContainerRenderer renderer;
};

TEST_F(ContainerCompositing, ObjectsStackInTrackOrderAndTheCanvasYGrowsUpwards) {
    // A row is 100 minus the canvas y. Red covers x 10..110, rows 40..90; blue covers x 60..160, y
    // 40..90, which is rows 10..60. They overlap in x 60..110, rows 40..60, where the probe at
    // (80, 55) falls.
    add(Rect(10, 10, 100, 50), {1, 0, 0, 1});
    add(Rect(60, 40, 100, 50), {0, 0, 1, 1});
    const BitmapImage image = render();
    // Canvas y = 10..60 is rows 40..90 from the top.
    EXPECT_TRUE(compositingNear(image, 20, 85, compositingRed));
    EXPECT_TRUE(compositingNear(image, 80, 55, compositingBlue)) << "the upper track covers the lower";
    EXPECT_TRUE(compositingNear(image, 150, 15, compositingBlue));
    EXPECT_TRUE(compositingNear(image, 5, 5, compositingClear)) << "clear colour 0 is transparent";
    // Edges within a pixel.
    EXPECT_TRUE(compositingNear(image, 10, 85, compositingRed));
    // Two columns left of the edge at x = 10; column 9 is left unprobed because an edge may be off
    // by a pixel.
    EXPECT_TRUE(compositingNear(image, 8, 85, compositingClear));
}

// An opaque picture in memory (as a recording's frames are), green.
class CompositingOpaqueFrame : public CompositionRectangularObject {
public:
    using CompositionRectangularObject::CompositionRectangularObject;
    Size naturalSize{200, 100};
    Size originalSize() const override { return naturalSize; }
    CIImage createImageAtTime(const ObjectImageRequest& request) override {
        BitmapImage bitmap(std::size_t(naturalSize.width * request.xFactor),
                           std::size_t(naturalSize.height * request.yFactor));
        const std::uint32_t green = 0xff00ff00u;
        // Filled as one run of width × height pixels of four bytes, which relies on the rows
        // following each other without padding.
        for (std::size_t i = 0; i < bitmap.width() * bitmap.height(); ++i)
            std::memcpy(bitmap.mutableData() + i * 4, &green, 4);
        // Declares the picture opaque, which the solid object above does not do for its own; the
        // pixels have to honour it, hence alpha 255 in the fill value.
        return CIImage::imageWithBitmapImage(bitmap, nullptr, ImageAlpha::Opaque);
    }
};

// What an opaque picture covers whole is not drawn under it; wherever it leaves a pixel uncovered
// or partly covered, what lies under it still shows.
TEST_F(ContainerCompositing, WhatAnOpaquePictureCoversIsHiddenAndTheRestStillShows) {
    container()->setBackgroundKind(BackgroundKind::LinearGradient);
    // Both ends of the gradient are the same blue, so the background is flat and an uncovered
    // pixel reads as blue on any row.
    container()->setBackgroundColor1(RGBAColor{0, 0, 1, 1});
    container()->setBackgroundColor2(RGBAColor{0, 0, 1, 1});
    struct Case {
        const char* name;
        Rect rect;
        CompositingColor leftEdge; // column 0, mid-height
    };
    // The second case has exactly the canvas' size but spans x 1..201, so column 0 stays
    // uncovered; comparing sizes alone would wrongly drop the background there. The third spans
    // -10..210 by -10..110 and covers everything. The last spans x 2..152, which still includes
    // the probe at column 120.
    const Case cases[] = {
        {"covers the canvas", Rect(0, 0, 200, 100), {0, 255, 0, 255}},
        {"a pixel to the right", Rect(1, 0, 200, 100), compositingBlue},
        {"past the canvas' edges", Rect(-10, -10, 220, 120), {0, 255, 0, 255}},
        {"smaller", Rect(2, 2, 150, 80), compositingBlue},
    };
    for (const Case& c : cases) {
        // The cases share one container, so the previous case's frame and square have to go before
        // the next pair is added.
        while (!container()->allObjects().empty())
            container()->removeObject(container()->allObjects().back().get());
        auto frame = makeModelObject<CompositingOpaqueFrame>(container());
        frame->naturalSize = c.rect.size;
        frame->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
        frame->setRect(c.rect, 0);
        container()->addObject(frame);
        // Half-transparent red over the green frame gives 0.5 × 255 = 128 red and 127 green. Blue
        // must stay 0: the square lets the frame through, not the background beneath it. Canvas y
        // 30..50 is rows 50..70, so the probe at (70, 60) hits its centre.
        add(Rect(60, 30, 20, 20), {1, 0, 0, 0.5});
        const BitmapImage image = render();
        EXPECT_TRUE(compositingNear(image, 0, 50, c.leftEdge)) << c.name;
        EXPECT_TRUE(compositingNear(image, 120, 50, {0, 255, 0, 255})) << c.name;
        EXPECT_TRUE(compositingNear(image, 70, 60, {128, 127, 0, 255})) << c.name << ": the picture above it";
    }
}

TEST_F(ContainerCompositing, ClearColourIsTransparentOrOpaqueWhite) {
    renderer.setClearColor(255);
    EXPECT_TRUE(compositingNear(render(), 5, 5, {255, 255, 255, 255}));
    // Back on the same renderer, so the white of the render before must not linger.
    renderer.setClearColor(0);
    EXPECT_TRUE(compositingNear(render(), 5, 5, compositingClear));
}

TEST_F(ContainerCompositing, NothingIsDrawnWithoutAColourSpace) {
    add(Rect(0, 0, 200, 100));
    BitmapImage image(200, 100);
    // 77 differs from both results that would be wrong here: a cleared target would read 0 and a
    // drawn one opaque red.
    std::fill(image.mutableData(), image.mutableData() + image.byteCount(), std::uint8_t(77));
    RasterTargetDrawing drawing(RasterTarget::over(image));
    // Default options carry no colour space, which is the condition under test.
    renderer.drawObjectsInTargetRect(drawing, Rect(0, 0, 200, 100), {}, ContainerDrawingOptions{});
    EXPECT_TRUE(compositingNear(image, 50, 50, {77, 77, 77, 77})) << "not even cleared";
}

TEST_F(ContainerCompositing, DisabledTracksAreNotDrawn) {
    auto lower = add(Rect(0, 0, 200, 100), {1, 0, 0, 1});
    auto upper = add(Rect(0, 0, 100, 100), {0, 0, 1, 1});
    // The next line goes through the track, so stop here if adding the object did not give it one.
    ASSERT_TRUE(upper->containerTrack());
    upper->containerTrack()->setDisabled(true);
    const BitmapImage image = render();
    // Column 50 lies within both objects, so red here means that the upper one was left out, not
    // that the probe missed it.
    EXPECT_TRUE(compositingNear(image, 50, 50, compositingRed));

    // Also when the caller's list holds the object.
    BitmapImage listed(200, 100);
    RasterTargetDrawing drawing(RasterTarget::over(listed));
    ContainerDrawingOptions options;
    options.time = 1;
    options.colorSpace = ColorSpace::deviceRGB();
    // Hands the objects over directly instead of letting the renderer take them from the
    // container, so the disabled track has to be honoured on this path as well.
    renderer.drawObjects({lower, upper}, {}, drawing, Rect(0, 0, 200, 100), {200, 100}, options,
                         IncludeBackground::No);
    EXPECT_TRUE(compositingNear(listed, 50, 50, compositingRed));
}

TEST_F(ContainerCompositing, HalfOpacityBlendsPremultiplied) {
    add(Rect(0, 0, 200, 100), {0, 0, 1, 1});
    auto half = add(Rect(0, 0, 100, 100), {1, 0, 0, 1});
    half->setOpacity(0.5f, 1);
    const BitmapImage image = render();
    // Half of red over opaque blue: 0.5 × 255 = 128 of each, and alpha stays 255 because the blue
    // below is opaque.
    EXPECT_TRUE(compositingNear(image, 50, 50, {128, 0, 128, 255}));
    renderer.setClearColor(0);
    // The front entry is the blue object, added first; what remains is the half-transparent red
    // over a transparent target.
    container()->removeObject(container()->transitionsAndObjects().front().get());
    EXPECT_TRUE(compositingNear(render(), 50, 50, {128, 0, 0, 128}))
        << "over nothing: premultiplied half red";
}

TEST_F(ContainerCompositing, RotationTurnsClockwiseAboutTheCentre) {
    // A 100 × 20 bar centred at (100, 50), blue on its right half: turned 90° clockwise it stands
    // upright with the blue half below the centre.
    auto bar = add(Rect(50, 40, 100, 20), {1, 0, 0, 1});
    // Two colours make the direction visible: a plain bar would look the same turned either way,
    // whereas an anticlockwise turn would put blue at the top.
    bar->rightColor = CIColor(0, 0, 1, 1);
    const BitmapImage unturned = render();
    EXPECT_TRUE(compositingNear(unturned, 60, 50, compositingRed));
    EXPECT_TRUE(compositingNear(unturned, 140, 50, compositingBlue));
    // Turned about (100, 50), the bar spans columns 90..110 and rows 0..100. The probes on row 30
    // sit two pixels to either side of those edges: 88 and 112 outside, 92 and 108 inside.
    bar->setRotation(90, 1);
    const BitmapImage image = render();
    EXPECT_TRUE(compositingNear(image, 100, 10, compositingRed)) << "the left end turned upwards";
    EXPECT_TRUE(compositingNear(image, 100, 90, compositingBlue)) << "the right end turned downwards";
    EXPECT_TRUE(compositingNear(image, 60, 50, compositingClear)) << "no longer lying down";
    EXPECT_TRUE(compositingNear(image, 88, 30, compositingClear));
    EXPECT_TRUE(compositingNear(image, 92, 30, compositingRed));
    EXPECT_TRUE(compositingNear(image, 108, 30, compositingRed));
    EXPECT_TRUE(compositingNear(image, 112, 30, compositingClear));
}

TEST_F(ContainerCompositing, MasksCutOutTheirObject) {
    auto masked = add(Rect(0, 0, 200, 100), {1, 0, 0, 1});
    // Green on purpose: none of the expected pixels contains green, so the mask contributes its
    // shape and not its colour, even though it is an object of the container itself.
    auto mask = add(Rect(50, 25, 100, 50), {0, 1, 0, 1});
    // The relation is set from both ends here and in the mask tests below: the object names its
    // mask, and the mask names its object.
    masked->setMaskObject(mask);
    mask->setMaskForObject(masked);

    struct Case {
        const char* name;
        bool playback, exporting, listMask;
        // Colours without the ghost; where the ghost is due, the check in the loop replaces the
        // inside colour.
        CompositingColor inside, outside;
    };
    // Inside the mask (but off its ghost) the object shows; outside it does not. The ghost (black at
    // 25 %) only appears outside playback and export, with the mask listed.
    const Case cases[] = {
        {"preview, mask listed", false, false, true, compositingRed, compositingClear},
        {"preview, mask not listed", false, false, false, compositingRed, compositingClear},
        {"playback", true, false, true, compositingRed, compositingClear},
        {"export", false, true, true, compositingRed, compositingClear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pass pass;
        pass.playback = c.playback;
        pass.exporting = c.exporting;
        if (c.listMask) pass.masks = {mask};
        const BitmapImage image = render(pass);
        EXPECT_TRUE(compositingNear(image, 10, 10, c.outside));
        const bool ghost = c.listMask && !c.playback && !c.exporting;
        // The ghost lies over the masked picture: 25 % black over red.
        EXPECT_TRUE(compositingNear(image, 100, 50, ghost ? CompositingColor{191, 0, 0, 255} : c.inside));
    }
}

TEST_F(ContainerCompositing, AMaskOnADisabledTrackHidesItsObject) {
    auto masked = add(Rect(0, 0, 200, 100), {1, 0, 0, 1});
    auto mask = add(Rect(50, 25, 100, 50), {0, 1, 0, 1});
    masked->setMaskObject(mask);
    mask->setMaskForObject(masked);
    mask->containerTrack()->setDisabled(true);
    // The probe is inside the mask's rect, where a working mask would show red. A disabled mask
    // therefore hides the whole object, unlike one that is merely outside its time span, as in the
    // next test.
    EXPECT_TRUE(compositingNear(render(), 100, 50, compositingClear));
}

TEST_F(ContainerCompositing, AMaskNotDrawnAtTheTimeLeavesItsObjectWhole) {
    auto masked = add(Rect(0, 0, 200, 100), {1, 0, 0, 1});
    auto mask = add(Rect(50, 25, 100, 50), {0, 1, 0, 1});
    // The mask lives from 5 to 8 while the render is at 1.
    mask->setStartTimeEndTime(vtl::test::timeMoveKey(), 5, 8);
    masked->setMaskObject(mask);
    mask->setMaskForObject(masked);
    const BitmapImage image = render();
    // Outside the mask's rect, so red proves that nothing is being cut away.
    EXPECT_TRUE(compositingNear(image, 10, 10, compositingRed));
    EXPECT_TRUE(compositingNear(image, 100, 50, compositingRed));
}

TEST_F(ContainerCompositing, AListedMaskIsGhostedEvenOutsideTheObjectList) {
    auto masked = add(Rect(0, 0, 100, 100), {1, 0, 0, 1});
    // Built without add() and not put into the container, so the pass's mask list is what brings
    // it to the renderer as something to draw.
    auto mask = makeModelObject<CompositingSolidObject>(container());
    mask->naturalSize = {200, 100};
    mask->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
    mask->setRect(Rect(0, 0, 200, 100), 0);
    masked->setMaskObject(mask);
    mask->setMaskForObject(masked);
    Pass pass;
    pass.masks = {mask};
    const BitmapImage image = render(pass);
    // Column 150 lies past the masked object, which ends at x = 100, so the ghost is over nothing:
    // 0.25 × 255 = 64 alpha and no colour.
    EXPECT_TRUE(compositingNear(image, 150, 50, {0, 0, 0, 64})) << "black at a quarter";
}

TEST_F(ContainerCompositing, DisplayScalingAppliesOnceInAndOutOfPlayback) {
    add(Rect(50, 25, 100, 50), {1, 0, 0, 1});
    for (bool playback : {false, true}) {
        SCOPED_TRACE(playback ? "playback" : "editing");
        Pass pass;
        // Half the canvas size, so the scale is 0.5. If it were applied twice, the object would
        // end at column 37.5 and the probe at 50 would be clear; if it were not applied, it would
        // start at column 50 and the probe at 26 would be clear.
        pass.target = {100, 50};
        pass.playback = playback;
        const BitmapImage image = render(pass);
        ASSERT_EQ(image.width(), 100u);
        // The object covers x 25..75, rows 12.5..37.5 of the half-size target.
        EXPECT_TRUE(compositingNear(image, 50, 25, compositingRed));
        EXPECT_TRUE(compositingNear(image, 26, 14, compositingRed));
        EXPECT_TRUE(compositingNear(image, 23, 25, compositingClear));
        EXPECT_TRUE(compositingNear(image, 77, 25, compositingClear));
        EXPECT_TRUE(compositingNear(image, 50, 10, compositingClear));
        EXPECT_TRUE(compositingNear(image, 50, 40, compositingClear));
    }
}

TEST_F(ContainerCompositing, TheAfterDrawingBlockDrawsInCanvasUnits) {
    for (bool playback : {false, true}) {
        SCOPED_TRACE(playback ? "playback" : "editing");
        // Counts the block's runs, since drawing the same opaque blue twice would not show in the
        // pixels.
        int calls = 0;
        Pass pass;
        pass.target = {100, 50};
        pass.playback = playback;
        pass.after = [&](RasterTargetDrawing& drawing) {
            ++calls;
            // A single blue unit square, stretched by the draw below to 100 × 100 canvas units. At
            // half scale that is columns 50..100 of the target; taken as target pixels, x = 100
            // would lie just past its right edge and no blue would appear.
            const CIImage blue =
                CIImage::imageWithColor(CIColor(0, 0, 1, 1)).imageByCroppingToRect(Rect(0, 0, 1, 1));
            // The canvas's right half, in canvas units.
            ASSERT_TRUE(drawing.drawImage(blue, Rect(100, 0, 100, 100), blue.extent()));
        };
        const BitmapImage image = render(pass);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(compositingNear(image, 75, 25, compositingBlue));
        EXPECT_TRUE(compositingNear(image, 25, 25, compositingClear));
    }
}

TEST_F(ContainerCompositing, PerObjectTimesDecideWhatDraws) {
    auto early = add(Rect(0, 0, 100, 100), {1, 0, 0, 1});
    early->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 2);
    auto late = add(Rect(100, 0, 100, 100), {0, 0, 1, 1});
    late->setStartTimeEndTime(vtl::test::timeMoveKey(), 5, 8);
    BitmapImage image(200, 100);
    RasterTargetDrawing drawing(RasterTarget::over(image));
    ContainerDrawingOptions options;
    options.time = 1;
    options.colorSpace = ColorSpace::deviceRGB();
    // One time for each object, in the order of the list. The second entry matters: at the shared
    // time of 1 the late object, alive from 5 to 8, would be missing, while at 6 it draws. The
    // vector is passed by address and has to stay alive during the call.
    const std::vector<double> times = {1, 6};
    renderer.drawObjects({early, late}, {}, drawing, Rect(0, 0, 200, 100), {200, 100}, options,
                         IncludeBackground::No, &times);
    EXPECT_TRUE(compositingNear(image, 50, 50, compositingRed));
    EXPECT_TRUE(compositingNear(image, 150, 50, compositingBlue));
}

TEST_F(ContainerCompositing, TheBackgroundGradientRunsFromTopToBottomAndIsKeptUntilItChanges) {
    container()->setBackgroundColor1(RGBAColor::device(1, 0, 0, 1));
    container()->setBackgroundColor2(RGBAColor::device(0, 0, 1, 1));
    container()->setBackgroundKind(BackgroundKind::LinearGradient);
    const BitmapImage linear = render();
    // Colours are taken at pixel centres: row 0 lies 0.5 / 100 down the gradient, so red is 0.995
    // × 255 = 254 and blue is 1. Row 99 mirrors it.
    EXPECT_TRUE(compositingNear(linear, 100, 0, {254, 0, 1, 255}));
    EXPECT_TRUE(compositingNear(linear, 100, 99, {1, 0, 254, 255}));
    EXPECT_TRUE(compositingNear(linear, 100, 50, {127, 0, 128, 255}));
    // Nothing changed since the last render, so the background kept by the renderer must be used
    // again and the count stay at 1.
    render();
    EXPECT_EQ(renderer.backgroundBuildCount(), 1u) << "rebuilt only when a value changes";

    container()->setBackgroundKind(BackgroundKind::RadialGradient);
    const BitmapImage radial = render();
    EXPECT_TRUE(compositingNear(radial, 100, 50, {255, 0, 0, 255})) << "first colour at the centre";
    EXPECT_TRUE(compositingNear(radial, 0, 0, {1, 0, 254, 255})) << "second at the corners";

    // Asks the renderer for the picture directly, as no pass is needed to see what an empty canvas
    // yields. The size is restored before the final render.
    container()->setCanvasSize({0, 0});
    EXPECT_FALSE(renderer.backgroundImage(*container()).isNull()) << "an empty canvas keeps the last picture";
    container()->setCanvasSize({200, 100});
    container()->setBackgroundKind(BackgroundKind::None);
    // The renderer may still hold a gradient from before, but with the kind set to None it must
    // not reach the target.
    EXPECT_TRUE(compositingNear(render(), 100, 50, compositingClear));
}

} // namespace
} // namespace vtl::test
