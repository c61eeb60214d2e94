#pragma once
// What one compositing pass draws, taken from the model at one time and drawn later, on any
// thread: the clearing and the pictures in drawing order, each placed in target pixels. The
// pictures are immutable recipes that keep their own pixels alive, so a plan stays valid whatever
// the model, the renderer's caches or the decoders do meanwhile; drawing it reads nothing else.
// Made by the container renderer on the thread that reads the model; shared by value, read-only.

#include "platform/foundation/Geometry.h"
#include "platform/imaging/CIImage.h"

#include <optional>
#include <vector>

namespace vtl {

struct RenderPlan {
    struct Draw {
        CIImage image;
        // Where the picture goes, in target pixels (y up).
        Rect intoPixels;
        // The part of the picture drawn there.
        Rect fromRect;
    };
    // The clear value of RasterTargetDrawing::clearBeforeFirstDraw; none: the pass draws nothing,
    // not even the clearing.
    std::optional<int> clearValue;
    std::vector<Draw> draws;
};

} // namespace vtl
