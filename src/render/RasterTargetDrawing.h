#pragma once
// A raster target with the drawing state a compositing pass needs: clearing, premultiplied
// "over" drawing of images through the shared context lock, and a stack of placements (moves and
// scales) that map the caller's units onto the target's pixels. The preview, the offscreen
// generator, thumbnails and tests draw through one of these. Owned by whoever draws; the pixels
// are not owned. One thread at a time.

#include "platform/foundation/AffineTransform.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Result.h"
#include "platform/imaging/CIContext.h"
#include "platform/imaging/PhasePictures.h"
#include "platform/imaging/RasterTarget.h"
#include "render/RenderPlan.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vtl {

class CIImage;

class RasterTargetDrawing {
public:
    // workerCount 0: every worker of the pool.
    explicit RasterTargetDrawing(const RasterTarget& target, int workerCount = 0);
    ~RasterTargetDrawing();
    RasterTargetDrawing(const RasterTargetDrawing&) = delete;
    RasterTargetDrawing& operator=(const RasterTargetDrawing&) = delete;

    const RasterTarget& target() const { return target_; }
    bool isValid() const { return target_.isValid(); }

    // Every pixel to the value in all four channels: 0 transparent, 1 and above opaque white.
    void clear(int value);
    // The same clear, left to the first draw when transparent: a picture that covers the whole
    // target then replaces the pixels in one pass. Done at the latest by applyPendingClear() or
    // when the drawing ends; whoever defers it reads the pixels only after one of those.
    void clearBeforeFirstDraw(int value);
    void applyPendingClear();

    // --- Placement: units of the caller → target pixels (y up). Only moves and scales, so a
    // rectangle stays a rectangle.
    void pushTransform();
    // Unbalanced pops are ignored.
    void popTransform();
    void translate(double dx, double dy);
    void scale(double sx, double sy);
    const AffineTransform& transform() const { return transform_; }
    // The rectangle in target pixels.
    Rect mapRect(const Rect& rect) const { return placedRect(transform_, rect); }
    // The rectangle through a placement of moves and scales, as mapRect maps it.
    static Rect placedRect(const AffineTransform& placement, const Rect& rect);

    // The image's `fromRect` part drawn over the target in `inRect` (caller's units), under the
    // shared context lock.
    Status drawImage(const CIImage& image, const Rect& inRect, const Rect& fromRect);
    // The same with the rectangle already in target pixels; the placement is not used.
    Status drawImageInTargetPixels(const CIImage& image, const Rect& intoPixels, const Rect& fromRect);
    // Whether that draw would replace every pixel of the target: an opaque image placed by whole
    // pixels over all of it.
    bool hidesTarget(const CIImage& image, const Rect& inRect, const Rect& fromRect) const {
        return target_.isValid() &&
               hidesTargetOfSize(image, mapRect(inRect), fromRect, target_.width, target_.height);
    }
    static bool hidesTargetOfSize(const CIImage& image, const Rect& intoPixels, const Rect& fromRect,
                                  int targetWidth, int targetHeight);
    // The rectangle (target pixels) where that draw leaves only its own opaque pixels: all of it
    // for an opaque image placed by whole pixels; empty otherwise.
    static Rect opaqueCover(const CIImage& image, const Rect& intoPixels, const Rect& fromRect);
    // Whether a draw into the rectangle shows nothing of itself once the cover is drawn over it
    // (every pixel it touches within the target lies under the cover).
    static bool coversDraw(const Rect& cover, const Rect& intoPixels, int targetWidth, int targetHeight);

    // The plan's clearing and pictures; a picture that cannot be drawn is logged and left out.
    void drawPlan(const RenderPlan& plan);
    // The same, each picture let go of once drawn (so that not all of a plan's pixels are in
    // memory at once).
    void drawPlan(RenderPlan&& plan);
    // The pictures, in target pixels, each let go of once drawn.
    void drawAndRelease(std::vector<RenderPlan::Draw>& draws);
    // The same for many pictures, side by side on the pool's workers: chunk by chunk, the pictures
    // kept on first draw are computed first (one per worker), then the target is cut into bands of
    // rows, each drawn by one worker with every picture of the chunk that reaches it, in order. A
    // picture that many draws show scaled or moved by the same part of a pixel (the shadow shapes
    // cast, at one phase of the view) is resampled once for them all and copied onto whole pixels
    // (PhasePictures, kept for this drawing's later draws). Where a band's edge cuts a picture that
    // is resampled, a pixel may come out a level from what drawing it whole gives: for the preview,
    // not for frames to be exported.
    void drawSideBySide(std::vector<RenderPlan::Draw>& draws);
    // Pictures resampled once for their phase so far, and draws served by one made before.
    std::uint64_t phasePicturesMade() const;
    std::uint64_t phasePicturesReused() const;

private:
    RasterTarget target_;
    std::unique_ptr<CIContext> context_;
    // Made on the first draw side by side that needs one.
    std::unique_ptr<PhasePictures> phasePictures_;
    AffineTransform transform_;
    std::vector<AffineTransform> saved_;
    bool clearPending_ = false;
};

} // namespace vtl
