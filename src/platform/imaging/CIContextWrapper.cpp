/*
 * Wraps each creation, draw and release of an image context in one shared mutex. The lock is held
 * per call, so in the draw into the current graphics context another thread may get its turn
 * between the steps.
 */
#include "platform/imaging/CIContextWrapper.h"

#include "platform/graphics/GraphicsContext.h"

namespace vtl {

CIContextWrapper& CIContextWrapper::sharedCIContextWrapper() {
    // Never deleted, so the mutex still exists while other statics are destroyed at exit.
    static auto* wrapper = new CIContextWrapper();
    return *wrapper;
}

std::unique_ptr<CIContext> CIContextWrapper::newCIContextWithTarget(const RasterTarget& target,
                                                                    const CIContext::Options& options) {
    MutexLock lock(contextMutex_);
    return CIContext::contextWithTarget(target, options);
}

std::unique_ptr<CIContext>
CIContextWrapper::newCIContextWithGraphicsContext(std::shared_ptr<GraphicsContext> context,
                                                  const CIContext::Options& options) {
    MutexLock lock(contextMutex_);
    return CIContext::contextWithGraphicsContext(std::move(context), options);
}

void CIContextWrapper::releaseCIContext(std::unique_ptr<CIContext> context) {
    MutexLock lock(contextMutex_);
    // Destroyed explicitly because a parameter outlives the function's locals: left alone, the
    // context would go after the lock was released.
    context.reset();
}

Status CIContextWrapper::drawCIImage(const CIImage& image, CIContext& context, const Rect& inRect,
                                     const Rect& fromRect, DrawMode mode) {
    MutexLock lock(contextMutex_);
    return context.drawImage(image, inRect, fromRect, mode);
}

Status CIContextWrapper::drawCIImage(const CIImage& image, const Rect& inRect, const Rect& fromRect) {
    std::shared_ptr<GraphicsContext> current = GraphicsContext::currentShared();
    if (!current) return fail("There is no current graphics context to draw the image into.");
    std::unique_ptr<CIContext> context = newCIContextWithGraphicsContext(current);
    // The mutex must not already be held here, as each of the three calls takes it itself.
    Status drawn = drawCIImage(image, *context, inRect, fromRect);
    releaseCIContext(std::move(context));
    return drawn;
}

} // namespace vtl
