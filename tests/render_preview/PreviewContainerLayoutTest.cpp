// Placing the canvas in the preview pane: fitting, zooming, centring, scrolling and the scrollers
// that come and go with the zoom.

#include "render/preview/PreviewContainerLayout.h"

#include <cmath>
#include <gtest/gtest.h>

namespace vtl::test {
namespace {

// Checks where a canvas lands in a preview pane and when scrollers appear, with plain sizes and no
// window. A zoom and a scroll offset are set on the layout, then a layout pass turns the view and
// canvas sizes into a placement; the scroller frames and knob sizes are read from the layout
// afterwards. Coordinates run upwards from the bottom left. The offset runs from 0 to 1 on each
// axis, whatever the canvas size.
constexpr double scrollerWidth = 15;

// A layout settled as the view does it: two passes with scroller update.
PreviewPlacement settle(PreviewContainerLayout& layout, Size view, Size canvas) {
    layout.layout(view, canvas, true, scrollerWidth);
    return layout.layout(view, canvas, true, scrollerWidth);
}

TEST(PreviewContainerLayoutPlacement, FitsZoomsAndCentres) {
    struct Case {
        const char* name;
        double zoom, backing;
        Size view, canvas;
        Size represented;
        float offsetX, offsetY, scaling;
    };
    // Zoom 0 means fit, which keeps 6 points free on each side: (652 - 12) / 1280 = 0.5, and the
    // canvas is centred at (652 - 640) / 2 = 6. A pane of 10 has nothing left after the margins,
    // so the scale is 0 and the offset is its middle, 5. With a set zoom the centred offset is 6
    // less: (652 - 320) / 2 - 6 = 160.
    const Case cases[] = {
        {"fit shrinks to half", 0, 1, {652, 372}, {1280, 720}, {640, 360}, 6, 6, 0.5f},
        {"fit never enlarges and centres", 0, 1, {652, 372}, {320, 240}, {320, 240}, 166, 66, 1.0f},
        {"fit by the narrower axis", 0, 1, {652, 1000}, {1280, 720}, {640, 360}, 6, 320, 0.5f},
        {"pane narrower than its margins", 0, 1, {10, 10}, {1280, 720}, {0, 0}, 5, 5, 0.0f},
        {"no canvas", 0, 1, {652, 372}, {0, 0}, {0, 0}, 326, 186, 1.0f},
        {"zoom 1 on backing 2 is half in points", 1, 2, {1000, 800}, {1280, 720}, {640, 360}, 174, 214, 0.5f},
        {"zoomed smaller than the pane: centred less 6",
         0.25,
         1,
         {652, 372},
         {1280, 720},
         {320, 180},
         160,
         90,
         0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewContainerLayout layout;
        layout.setZoomFactor(c.zoom, c.backing);
        const PreviewPlacement p = settle(layout, c.view, c.canvas);
        EXPECT_EQ(p.representedSize, c.represented);
        EXPECT_FLOAT_EQ(p.offsetX, c.offsetX);
        EXPECT_FLOAT_EQ(p.offsetY, c.offsetY);
        EXPECT_FLOAT_EQ(p.displayScaling, c.scaling);
        EXPECT_FALSE(layout.hasHorizontalScroller());
        EXPECT_FALSE(layout.hasVerticalScroller());
        EXPECT_EQ(p.canvasViewFrame, Rect(0, 0, c.view.width, c.view.height));
    }
}

TEST(PreviewContainerLayoutPlacement, ZoomFactorIsTheUnscaledOneOverTheBackingScale) {
    PreviewContainerLayout layout;
    EXPECT_TRUE(layout.setZoomFactor(1, 2));
    EXPECT_DOUBLE_EQ(layout.zoomFactor(), 0.5);
    EXPECT_DOUBLE_EQ(layout.unscaledZoomFactor(), 1);
    EXPECT_FALSE(layout.setZoomFactor(1, 2)) << "the same zoom changes nothing";
    // Only the backing scale differs, but the effective zoom goes from 0.5 to 1, so this counts as
    // a change.
    EXPECT_TRUE(layout.setZoomFactor(1, 1)) << "a new backing scale does";
    // Zooms that are no number fall back to fitting.
    EXPECT_TRUE(layout.setZoomFactor(std::nan(""), 1));
    EXPECT_EQ(layout.zoomFactor(), 0);
    layout.setZoomFactor(-3, 1);
    EXPECT_EQ(layout.zoomFactor(), 0);
}

TEST(PreviewContainerLayoutScrolling, WiderCanvasScrollsFromLeftEdgeToRightEdge) {
    PreviewContainerLayout layout;
    layout.setZoomFactor(1, 1);
    // The canvas is wider than the view, but its height of 720 fits in the 785 left above the
    // horizontal scroller, so no vertical one is needed.
    const Size view{652, 800}, canvas{1280, 720};
    PreviewPlacement p = settle(layout, view, canvas);
    ASSERT_TRUE(layout.hasHorizontalScroller());
    EXPECT_FALSE(layout.hasVerticalScroller());
    EXPECT_FLOAT_EQ(p.offsetX, 0) << "offset 0 shows the left edge";
    // Vertically centred in what the scroller leaves.
    EXPECT_FLOAT_EQ(p.offsetY, float((800 - scrollerWidth - 720) * 0.5 - 6));
    EXPECT_EQ(p.canvasViewFrame, Rect(0, scrollerWidth, 652, 800 - scrollerWidth));
    EXPECT_EQ(layout.horizontalScrollerFrame(), Rect(0, 0, 652, scrollerWidth));
    // The visible width is counted less one scroller width even though there is no vertical
    // scroller: 637 / 1280, about 0.498.
    EXPECT_DOUBLE_EQ(layout.horizontalKnobProportion(), (652 - scrollerWidth) / 1280);

    layout.setPreviewOffsetX(1);
    // Passing false leaves the scrollers as they were settled; only the placement follows the new
    // offset, here to -628.
    p = layout.layout(view, canvas, false, scrollerWidth);
    EXPECT_FLOAT_EQ(p.offsetX, 652 - 1280) << "offset 1 shows the right edge";
}

TEST(PreviewContainerLayoutScrolling, TallCanvasShowsTheTopAtOffsetZero) {
    PreviewContainerLayout layout;
    layout.setZoomFactor(1, 1);
    // 1280 fits beside the vertical scroller in 1400, so only the height overflows.
    const Size view{1400, 400}, canvas{1280, 720};
    PreviewPlacement p = settle(layout, view, canvas);
    ASSERT_TRUE(layout.hasVerticalScroller());
    EXPECT_FALSE(layout.hasHorizontalScroller());
    // The vertical offset runs from top to bottom while y runs upwards. Offset 0 therefore gives
    // the lowest placement, -320, and offset 1 gives 0, the reverse of the horizontal axis.
    EXPECT_FLOAT_EQ(p.offsetY, 400 - 720) << "the canvas's top at the view's top";
    layout.setPreviewOffsetY(1);
    p = layout.layout(view, canvas, false, scrollerWidth);
    EXPECT_FLOAT_EQ(p.offsetY, 0) << "the canvas's bottom at the view's bottom";
    EXPECT_EQ(layout.verticalScrollerFrame(), Rect(1400 - scrollerWidth, 0, scrollerWidth, 400));
}

TEST(PreviewContainerLayoutScrolling, ScrollersComeAndGoWithTheZoom) {
    PreviewContainerLayout layout;
    const Size view{652, 372}, canvas{1280, 720};
    // At zoom 2 the canvas is 2560 by 1440 and overflows both ways.
    layout.setZoomFactor(2, 1);
    settle(layout, view, canvas);
    ASSERT_TRUE(layout.hasHorizontalScroller());
    ASSERT_TRUE(layout.hasVerticalScroller());
    // Each leaves the corner to the other.
    EXPECT_EQ(layout.horizontalScrollerFrame(), Rect(0, 0, 652 - scrollerWidth, scrollerWidth));
    EXPECT_EQ(layout.verticalScrollerFrame(),
              Rect(652 - scrollerWidth, scrollerWidth, scrollerWidth, 372 - scrollerWidth));
    // The vertical track is 357 high, but the knob is reckoned from 342: the view's height less
    // two scroller widths, over the zoomed height of 1440.
    EXPECT_DOUBLE_EQ(layout.verticalKnobProportion(), (372 - 2 * scrollerWidth) / 1440);

    // Returning to fit must also give the scrollers' space back, so the canvas view covers the
    // whole pane again.
    layout.setZoomFactor(0, 1);
    const PreviewPlacement p = settle(layout, view, canvas);
    EXPECT_FALSE(layout.hasHorizontalScroller());
    EXPECT_FALSE(layout.hasVerticalScroller());
    EXPECT_EQ(p.canvasViewFrame, Rect(0, 0, 652, 372));
}

TEST(PreviewContainerLayoutScrolling, WheelMovesTheLargerAxisWithinZeroToOne) {
    struct Case {
        const char* name;
        Point start;
        double dx, dy;
        Point expected;
    };
    // A wheel unit moves the offset by 0.01 against its sign, so -10 adds 0.1. Only the axis with
    // the larger distance moves: with 3 and -5, x stays and y gains 0.05. No layout pass is
    // needed, as the step does not depend on the canvas size.
    const Case cases[] = {
        {"sideways 10 units, sign reversed", {0.5, 0.5}, -10, 0, {0.6, 0.5}},
        {"sideways the other way", {0.5, 0.5}, 10, 0, {0.4, 0.5}},
        {"stops at 1", {0.95, 0.5}, -10, 0, {1.0, 0.5}},
        {"stops at 0", {0.05, 0.5}, 10, 0, {0.0, 0.5}},
        {"vertical wins when larger", {0.5, 0.5}, 3, -5, {0.5, 0.55}},
        {"a tie goes sideways", {0.5, 0.5}, -4, 4, {0.54, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewContainerLayout layout;
        layout.setPreviewOffset(c.start);
        layout.scrollWheel(c.dx, c.dy);
        EXPECT_NEAR(layout.previewOffset().x, c.expected.x, 1e-6);
        EXPECT_NEAR(layout.previewOffset().y, c.expected.y, 1e-6);
    }
}

// Offsets outside 0 to 1 are clamped before scaling, so 7 gives 1000. The page step is 1000 * p /
// (1 - p) for a knob proportion p: 0.2 / 0.8 gives 250. A proportion of 0 would give no step at
// all, so at least 1 is required.
TEST(PreviewContainerLayoutScrolling, ScrollerValuesMapTheOffsetOntoZeroToAThousand) {
    EXPECT_EQ(PreviewContainerLayout::scrollerValue(0), 0);
    EXPECT_EQ(PreviewContainerLayout::scrollerValue(0.25), 250);
    EXPECT_EQ(PreviewContainerLayout::scrollerValue(7), 1000);
    EXPECT_DOUBLE_EQ(PreviewContainerLayout::offsetFromScrollerValue(500), 0.5);
    // A knob of half the track: the page equals the range.
    EXPECT_EQ(PreviewContainerLayout::scrollerPageStep(0.5), 1000);
    EXPECT_EQ(PreviewContainerLayout::scrollerPageStep(0.2), 250);
    EXPECT_GE(PreviewContainerLayout::scrollerPageStep(0), 1);
}

} // namespace
} // namespace vtl::test
