#pragma once
// What one compositing pass draws, taken from the model at one time and drawn later, on any
// thread: the clearing and the pictures in drawing order, each placed in target pixels. The
// pictures are immutable recipes that keep their own pixels alive, or the values an object's
// pictures are made from (read when planned), so a plan stays valid whatever the model, the
// renderer's caches or the decoders do meanwhile; drawing it reads nothing else.
// Made by the container renderer on the thread that reads the model; shared by value, read-only.

#include "platform/foundation/Geometry.h"
#include "platform/imaging/CIImage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vtl {

class LateObjectDraws;

struct RenderPlan {
    struct Draw {
        CIImage image;
        // Where the picture goes, in target pixels (y up).
        Rect intoPixels;
        // The part of the picture drawn there.
        Rect fromRect;
        // An object's pictures the thread that draws makes: the draw stands for the draws they
        // give (its own image and places are unset).
        std::shared_ptr<LateObjectDraws> later;
    };
    // The clear value of RasterTargetDrawing::clearBeforeFirstDraw; none: the pass draws nothing,
    // not even the clearing.
    std::optional<int> clearValue;
    std::vector<Draw> draws;
};

// A pass split around the objects being edited: the pictures under them and those over them are
// layers that the drawing keeps between passes, each under a stamp of what it shows (its pictures'
// stamps and places, the target), so a pass in which only the objects between them changed draws
// only those. The stack is also cut into a few runs of objects (chunks), each kept as a picture of
// its own, which the layers are made of: when the objects being edited change, only the runs they
// lie in are drawn again, whatever the number of objects. A layer or chunk whose stamp the drawing
// keeps is not planned.
struct LayeredRenderPlan {
    struct Chunk {
        // Its place in the stack (chunks are numbered from the bottom).
        std::size_t index = 0;
        std::uint64_t key = 0;
        // The bottom chunk holds the clearing and the background.
        bool bottom = false;
        // False: the picture kept under `key` stands for it.
        bool planned = false;
        std::vector<RenderPlan::Draw> draws;
    };
    struct Layer {
        // None: the layer is drawn anew and not kept.
        std::optional<std::uint64_t> key;
        // False: the picture kept under `key` stands for it.
        bool planned = true;
        // When planned, below: its chunks bottom up, each holding every object from the bottom
        // through its own (the first one may be a kept picture to start from, the clearing comes
        // first when there is none), then `draws` over them. Above: `draws`, then its chunks over
        // them, each holding its own objects alone.
        std::vector<Chunk> chunks;
        std::vector<RenderPlan::Draw> draws;
    };
    // As RenderPlan's: none draws nothing at all.
    std::optional<int> clearValue;
    Layer below;
    std::vector<RenderPlan::Draw> middle;
    Layer above;
    // Objects planned in this pass (the others came from kept pictures), for tests and benches.
    std::size_t objectsPlanned = 0;
};

} // namespace vtl
