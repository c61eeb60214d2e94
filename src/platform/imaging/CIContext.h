#pragma once
// Draws images into one destination: a raster target, or a 2-D graphics context (through a bitmap
// it then draws). Made by CIContextWrapper and owned by whoever asked for it; used by one thread at
// a time, under the wrapper's lock.

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Result.h"
#include "platform/imaging/CIImage.h"
#include "platform/imaging/ColorSpace.h"
#include "platform/imaging/Evaluator.h"
#include "platform/imaging/RasterTarget.h"

#include <memory>

namespace vtl {

class GraphicsContext;

// The part `fromRect` of the image mapped onto `inRect`: what a draw of it puts there.
CIImage imagePlacedInRect(const CIImage& image, const Rect& inRect, const Rect& fromRect);

struct CIContextOptions {
    // 0: every worker of the pool.
    int workerCount = 0;
    ColorSpaceRef workingColorSpace;
};

class CIContext {
public:
    using Options = CIContextOptions;

    static std::unique_ptr<CIContext> contextWithTarget(const RasterTarget& target,
                                                        const CIContextOptions& options = {});
    static std::unique_ptr<CIContext> contextWithGraphicsContext(std::shared_ptr<GraphicsContext> context,
                                                                 const CIContextOptions& options = {});

    // The part `fromRect` of the image (image space) drawn over the destination's pixels in
    // `inRect` (destination units, y up). An infinite or not-a-number source rectangle is refused.
    // ClearAndSourceOver first clears the whole target to transparent, whatever the outcome; the
    // other modes draw as the evaluator does within `inRect`.
    Status drawImage(const CIImage& image, const Rect& inRect, const Rect& fromRect,
                     DrawMode mode = DrawMode::SourceOver);
    // The same SourceOver draw, only within the destination's pixels `within`, so that several
    // contexts over one target may draw disjoint parts of it side by side.
    Status drawImageWithin(const CIImage& image, const Rect& inRect, const Rect& fromRect,
                           const PixelRegion& within);
    // The part `fromRect` of the image as a new bitmap (rows top first).
    Result<BitmapRef> createBitmap(const CIImage& image, const Rect& fromRect);

    Evaluator& evaluator() { return *evaluator_; }
    const ColorSpaceRef& workingColorSpace() const { return colorSpace_; }

private:
    CIContext(std::unique_ptr<Evaluator> evaluator, const Options& options);

    std::unique_ptr<Evaluator> evaluator_;
    ColorSpaceRef colorSpace_;
    RasterTarget target_;
    std::shared_ptr<GraphicsContext> graphicsContext_;
};

} // namespace vtl
