/*
 * Redirects the current graphics context to a bitmap between begin and release, then wraps the
 * drawn pixels as an image. stateSaved_ is true while a saved state awaits its restore, so the
 * destructor restores it if release was never reached.
 */
#include "platform/imaging/VTLImageWrapper.h"

#include "platform/graphics/GraphicsContext.h"

namespace vtl {

VTLImageWrapper::~VTLImageWrapper() {
    if (stateSaved_) GraphicsContext::restoreCurrentGraphicsState();
}

std::shared_ptr<GraphicsContext> VTLImageWrapper::beginContextWithSize(Size size, ColorSpaceRef colorSpace,
                                                                       bool flipped) {
    // A begin while one is open returns the same context and ignores the new arguments, keeping
    // one save per restore.
    if (stateSaved_) return bitmapCtx_;
    imageSize_ = size;
    colorSpace_ = colorSpace ? std::move(colorSpace) : ColorSpace::deviceRGB();
    bitmapCtx_ =
        GraphicsContext::createBitmapContext(pixelCount(size.width), pixelCount(size.height), true, flipped);
    // Checked before the save, so a failed begin leaves nothing to restore.
    if (!bitmapCtx_) return nullptr;
    GraphicsContext::saveCurrentGraphicsState();
    GraphicsContext::setCurrent(bitmapCtx_);
    stateSaved_ = true;
    return bitmapCtx_;
}

CIImage VTLImageWrapper::releaseContextAndCreateCIImage() {
    if (!stateSaved_ || !bitmapCtx_) return {};
    GraphicsContext::restoreCurrentGraphicsState();
    stateSaved_ = false;
    // The context goes now: its pixels become the image's.
    ciImage_ = CIImage::imageWithBitmap(bitmapCtx_->takeImage(), colorSpace_);
    bitmapCtx_.reset();
    return ciImage_;
}

} // namespace vtl
