#pragma once
// Renders a composition's picture at a time. The picture is a pure function of the time, the
// input values and the size (no state between frames), so preview, export and seeking agree and
// any thread may render: the renderer keeps nothing mutable, each call works in its own pixels.
// Owned by whoever draws the composition; shares the composition.

#include "platform/foundation/Geometry.h"
#include "platform/imaging/CIImage.h"
#include "platform/quartz/QuartzComposition.h"

namespace vtl::quartz {

class Renderer {
public:
    // The size a composition is drawn at when nothing gives one.
    static constexpr Size defaultSize{1280, 960};

    explicit Renderer(CompositionRef composition);

    const CompositionRef& composition() const { return composition_; }

    // The picture of the whole canvas at the time; null for a zero or impossible size or time.
    CIImage render(double timeSeconds, const InputValues& values, Size size) const;
    // The same into premultiplied B, G, R, A pixels; null on the same conditions.
    BitmapRef renderBitmap(double timeSeconds, const InputValues& values, Size size) const;

private:
    CompositionRef composition_;
};

} // namespace vtl::quartz
