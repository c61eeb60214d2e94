#pragma once
// One object's draws in a plan whose pictures are made by the thread that draws the plan, from
// values read when it was planned (PictureListMaker), and placed as the planning places the
// pictures it makes itself. What the making keeps for the next frames goes to the renderer that
// planned it, if it is still there (LatePictureKeeping). Made by the renderer's planning; held by
// the plan; made once, by the first thread that asks.

#include "objects/PictureListMaker.h"
#include "objects/SharedPictureShelf.h"
#include "platform/foundation/AffineTransform.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/ThreadAnnotations.h"
#include "render/RenderPlan.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vtl {

class CompositionUndoObject;
class VTLObjectsContainerRenderer;

// Where the threads that draw hand what they made for an object to the renderer that planned it,
// to be kept as if the planning had made it; nothing once the renderer is gone. Shared by the
// renderer and the plans it made; any thread.
class LatePictureKeeping {
public:
    explicit LatePictureKeeping(VTLObjectsContainerRenderer* renderer)
        : renderer_(renderer) {}
    // Kept for the object (found by its address while its owner, the object itself, lives).
    void keep(const void* object, const std::weak_ptr<const CompositionUndoObject>& owner,
              const std::vector<KeptPicture>& kept) VTL_EXCLUDES(mutex_);
    // The renderer's last word: nothing is kept from now on (waits for a keep in progress).
    void rendererGone() VTL_EXCLUDES(mutex_);

private:
    Mutex mutex_;
    VTLObjectsContainerRenderer* renderer_ VTL_GUARDED_BY(mutex_);
};

class LateObjectDraws {
public:
    // Where the planning places the object's pictures: their extent moved by the rectangle's
    // origin (after the object's transform, if any), scaled by the rectangles' factors, then
    // through the placement into target pixels.
    struct Placement {
        Point origin;
        double rectX = 1, rectY = 1;
        AffineTransform placement;
        std::optional<AffineTransform> transform;
    };

    LateObjectDraws(std::shared_ptr<const PictureListMaker> maker, std::shared_ptr<SharedPictureShelf> shelf,
                    std::shared_ptr<LatePictureKeeping> keeping, const Placement& placement,
                    const void* object, std::weak_ptr<const CompositionUndoObject> owner);

    // The draws the pictures give, made now; the first caller (any thread) takes them, a later one
    // gets none.
    std::vector<RenderPlan::Draw> takeDraws();
    // Hands what the making kept to the renderer, once (records made side by side hand over one
    // after the other, not all at once).
    void handOverKept();

private:
    std::shared_ptr<const PictureListMaker> maker_;
    std::shared_ptr<SharedPictureShelf> shelf_;
    std::shared_ptr<LatePictureKeeping> keeping_;
    Placement placement_;
    const void* object_;
    std::weak_ptr<const CompositionUndoObject> owner_;
    std::once_flag once_;
    // Written by the making, handed over (and let go of) afterwards.
    std::vector<KeptPicture> kept_;
};

} // namespace vtl
