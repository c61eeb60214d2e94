#pragma once
// Where the preview pane puts the canvas: fitted into the pane (shrunk, never enlarged) or shown at
// a fixed zoom, centred when smaller than the pane and scrolled when larger, with a scroller along
// each axis where the zoomed canvas exceeds the pane. All lengths are view points with y up (the
// canvas's lower-left corner is its origin); the container view turns them into widget
// coordinates. Owned by the container view; main thread only.

#include "platform/foundation/Geometry.h"

namespace vtl {

// What the canvas view is told after a layout.
struct PreviewPlacement {
    // The canvas as shown.
    Size representedSize;
    // The canvas's lower-left corner inside the canvas view.
    float offsetX = 0, offsetY = 0;
    // View points per canvas unit, on both axes.
    float displayScaling = 1;
    // The canvas view inside the container view (y up): the bounds less the scrollers.
    Rect canvasViewFrame;
};

class PreviewContainerLayout {
public:
    // Inset of the fitted canvas from each side of the pane.
    static constexpr double fitMargin = 6;
    // Scroller values run over this range.
    static constexpr int scrollerRange = 1000;

    // 0 fits; otherwise one canvas pixel per device pixel at 1.0. Returns whether the zoom in view
    // points changed (the caller then lays out twice with scroller update).
    bool setZoomFactor(double unscaledZoomFactor, double backingScaleFactor);
    double unscaledZoomFactor() const { return unscaledZoomFactor_; }
    // Canvas units to view points; 0 fits.
    double zoomFactor() const { return zoomFactor_; }

    // x 0 the left edge, 1 the right edge; y 0 the top edge, 1 the bottom edge.
    Point previewOffset() const { return previewOffset_; }
    void setPreviewOffset(Point offset);
    void setPreviewOffsetX(double x);
    void setPreviewOffsetY(double y);
    // A wheel or trackpad scroll in line units: the larger axis moves, limited to 0…1.
    void scrollWheel(double deltaX, double deltaY);

    // One layout pass in a view of the size. The offsets use the scrollers present before the
    // pass; with updateScrollers the pass then adds or removes scrollers, so a caller settles the
    // layout by running it twice.
    PreviewPlacement layout(Size viewSize, Size canvasSize, bool updateScrollers, double scrollerThickness);

    bool hasHorizontalScroller() const { return hasHorizontal_; }
    bool hasVerticalScroller() const { return hasVertical_; }
    // Frames of present scrollers (y up) for the last layout's view size.
    Rect horizontalScrollerFrame() const;
    Rect verticalScrollerFrame() const;
    // Visible part of the zoomed canvas along each axis, as the knob's share of the track.
    double horizontalKnobProportion() const { return horizontalKnob_; }
    double verticalKnobProportion() const { return verticalKnob_; }

    // A knob proportion as a page step over 0…scrollerRange (a knob filling the track for 1 and
    // more).
    static int scrollerPageStep(double knobProportion);
    // An offset 0…1 as a scroller value and back.
    static int scrollerValue(double offset);
    static double offsetFromScrollerValue(int value);

private:
    void checkScrollerNecessity(Size zoomedSize);
    void updateScrollerPositions(Size zoomedSize);

    double unscaledZoomFactor_ = 0;
    double zoomFactor_ = 0;
    Point previewOffset_;
    bool hasHorizontal_ = false, hasVertical_ = false;
    Size viewSize_;
    double scrollerThickness_ = 0;
    double horizontalKnob_ = 1, verticalKnob_ = 1;
};

} // namespace vtl
