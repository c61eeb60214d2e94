#pragma once
// How the simple viewer fits a canvas into its view: the smaller of the two axis scales, the canvas
// centred with equal bands on the longer side, and the transforms between canvas and view points.
// A zero or unusable canvas or view size gives an empty fit (nothing drawn, nothing divided by).
// Plain value, owned by the viewer.

#include "platform/foundation/AffineTransform.h"
#include "platform/foundation/Geometry.h"

namespace vtl {

class SimpleViewerGeometry {
public:
    SimpleViewerGeometry() = default;
    SimpleViewerGeometry(Size canvasSize, Size viewSize);

    bool isEmpty() const { return scalingFactor_ <= 0; }
    Size canvasSize() const { return canvas_; }
    Size viewSize() const { return view_; }
    float scalingFactor() const { return scalingFactor_; }
    float xScale() const { return xScale_; }
    float yScale() const { return yScale_; }
    // View size minus the scaled canvas size, per axis: twice the band.
    float xOff() const { return xOff_; }
    float yOff() const { return yOff_; }
    // Canvas → view, and back.
    const AffineTransform& transform() const { return transform_; }
    const AffineTransform& reverseTransform() const { return reverseTransform_; }

    // The canvas in view points.
    Rect canvasRectInView() const;
    // The canvas in device pixels at a backing scale, on whole pixels (the drawing's target).
    Rect canvasRectInPixels(double backingScale) const;

    Point pointTransformedToComposition(Point viewPoint) const { return reverseTransform_.apply(viewPoint); }
    Size sizeTransformedToComposition(Size viewSize) const { return reverseTransform_.applyToSize(viewSize); }
    Point pointTransformedFromComposition(Point canvasPoint) const { return transform_.apply(canvasPoint); }
    Size sizeTransformedFromComposition(Size canvasSize) const { return transform_.applyToSize(canvasSize); }
    Rect rectTransformedToComposition(const Rect& viewRect) const;
    Rect rectTransformedFromComposition(const Rect& canvasRect) const;

private:
    Size canvas_;
    Size view_;
    float scalingFactor_ = 0;
    float xScale_ = 0;
    float yScale_ = 0;
    float xOff_ = 0;
    float yOff_ = 0;
    AffineTransform transform_;
    AffineTransform reverseTransform_;
};

} // namespace vtl
