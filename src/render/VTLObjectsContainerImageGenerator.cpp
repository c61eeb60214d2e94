/*
 * Renders a container of objects at a given time into a frame of fixed pixel size. A render checks
 * the size and time, takes a frame from the pool, has the renderer draw, then settles the alpha
 * byte. Four-byte frames in BGR order are drawn in place; for the others a scratch picture is
 * drawn and its rows are rearranged. One mutex covers the settings, pool, scratch picture and
 * renderer, so renders of one generator run one after another and a changed setting waits for the
 * render under way.
 */
#include "render/VTLObjectsContainerImageGenerator.h"

#include "model/CanvasLimits.h"
#include "platform/imaging/PixelSpan.h"
#include "render/RasterTargetDrawing.h"
#include "render/VTLObjectsContainerRenderer.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace vtl {

// The canvas limit lies within the imaging layer's: a larger picture could not be drawn at all.
static_assert(maximumCanvasPixels <= double(maximumRegionPixels));

namespace {

// Output sides beyond this are refused (every frame would fail to allocate anyway).
constexpr float maximumOutputSide = 16384;

// Rounds down: 1081 at a factor of 0.5 gives 540. A side under one pixel, too large or not finite
// becomes 0, which renderLocked refuses; testing before the cast matters because converting such a
// float to int is undefined.
int outputSide(double canvasSide, float factor) {
    const float side = std::floor(float(canvasSide) * factor);
    return std::isfinite(side) && side >= 1 && side <= maximumOutputSide ? int(side) : 0;
}

// Premultiplied BGRA rows into the frame's format; colour without alpha is the picture over black.
void convertRows(const BitmapImage& from, const RenderedFrame& to) {
    // Each row's start is worked out afresh, so padding in either stride is skipped.
    for (int y = 0; y < to.height; ++y) {
        const std::uint8_t* source = from.rowAt(std::size_t(y));
        std::uint8_t* target = to.row(y);
        switch (to.format) {
        case FramePixelFormat::BGRA8Premultiplied:
            std::memcpy(target, source, std::size_t(to.width) * 4);
            break;
        case FramePixelFormat::RGBA8Premultiplied:
            for (int x = 0; x < to.width; ++x, source += 4, target += 4) {
                target[0] = source[2];
                target[1] = source[1];
                target[2] = source[0];
                target[3] = source[3];
            }
            break;
        case FramePixelFormat::BGRX8:
            for (int x = 0; x < to.width; ++x, source += 4, target += 4) {
                target[0] = source[0];
                target[1] = source[1];
                target[2] = source[2];
                target[3] = 255;
            }
            break;
        case FramePixelFormat::RGB8:
            // The source moves four bytes a pixel and the target three. Half-covered red, stored
            // as 0, 0, 128, 128, becomes 128, 0, 0: being premultiplied, it is already the colour
            // over black, so alpha can be dropped.
            for (int x = 0; x < to.width; ++x, source += 4, target += 3) {
                target[0] = source[2];
                target[1] = source[1];
                target[2] = source[0];
            }
            break;
        }
    }
}

// Four-byte pixels: the picture over black. Premultiplied colour already is that; only the fourth
// byte is set, a whole pixel at a time so the loop vectorizes.
void makeOpaque(std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow) {
    static_assert(std::endian::native == std::endian::little, "the fourth byte is the high one");
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = pixels + std::size_t(y) * bytesPerRow;
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel;
            std::memcpy(&pixel, row + std::size_t(x) * 4, 4);
            // Bytes 10, 20, 30, 80 (hex) read as 0x80302010 and become 0xff302010, so the colour
            // stays and only the last byte changes. Copying through memcpy keeps the access valid
            // whatever the row's alignment.
            pixel |= 0xff000000u;
            std::memcpy(row + std::size_t(x) * 4, &pixel, 4);
        }
    }
}

} // namespace

// The output size is settled here once from the canvas and the factor. A size that cannot be used
// is not reported yet; it shows up as a failure of the first render.
VTLObjectsContainerImageGenerator::VTLObjectsContainerImageGenerator(Size canvasSize, float scalingFactor,
                                                                     ColorSpaceRef colorSpace,
                                                                     GeneratorAlpha alpha)
    : alpha_(alpha)
    , colorSpace_(colorSpace ? std::move(colorSpace) : ColorSpace::deviceRGB())
    , width_(outputSide(canvasSize.width, scalingFactor))
    , height_(outputSide(canvasSize.height, scalingFactor))
    , outputScalingFactor_(scalingFactor)
    , renderer_(std::make_unique<VTLObjectsContainerRenderer>(nullptr)) {
    renderer_->setClearColor(0);
}

// Defined here, where the renderer's full type is known, because unique_ptr needs it to destroy
// the object.
VTLObjectsContainerImageGenerator::~VTLObjectsContainerImageGenerator() = default;

void VTLObjectsContainerImageGenerator::setObjectsContainer(
    const std::shared_ptr<CompositionObjectsContainer>& container) {
    MutexLock lock(drawMutex_);
    renderer_->setObjectsContainer(container);
}

// The pool's size is not checked until the next render, which fails if it differs from the
// output's. Passing null makes that render create a pool of its own.
void VTLObjectsContainerImageGenerator::setPixelBufferPool(std::shared_ptr<RenderedFramePool> pool) {
    MutexLock lock(drawMutex_);
    pool_ = std::move(pool);
}

void VTLObjectsContainerImageGenerator::setUnusedAlphaByte(UnusedAlphaByte byte) {
    MutexLock lock(drawMutex_);
    unusedAlphaByte_ = byte;
}

// Only the stored factor changes; the width and height worked out in the constructor stay as they
// are.
void VTLObjectsContainerImageGenerator::setOutputScalingFactor(float factor) {
    MutexLock lock(drawMutex_);
    outputScalingFactor_ = factor;
}

float VTLObjectsContainerImageGenerator::outputScalingFactor() const {
    MutexLock lock(drawMutex_);
    return outputScalingFactor_;
}

Result<RenderedFrame>
VTLObjectsContainerImageGenerator::imageFromObjectsContainer(const CompositionObjectsContainer& container,
                                                             double time, bool isPlaying, bool isExporting) {
    MutexLock lock(drawMutex_);
    return renderLocked(container, time, isPlaying, isExporting);
}

// The caller must hold drawMutex_, as this may replace pool_ and scratch_ and draws with the
// shared renderer. It is separate from the public calls so that bitmapFromObjectsContainer can
// render and convert under one lock.
Result<RenderedFrame>
VTLObjectsContainerImageGenerator::renderLocked(const CompositionObjectsContainer& container, double time,
                                                bool isPlaying, bool isExporting) {
    if (width_ == 0 || height_ == 0) return fail("The picture to render has no pixels.");
    // Refused before any frame is made: its pictures alone would take gigabytes, only for the
    // imaging layer to refuse the region afterwards.
    if (!canvasSizeDrawable(Size{double(width_), double(height_)}))
        return fail("The picture to render, " + std::to_string(width_) + " × " + std::to_string(height_) +
                    " pixels, is larger than the renderer draws.");
    if (!std::isfinite(time)) return fail("The time to render is not a number.");
    // Made on the first render that finds no pool, then kept for the following ones. Its format
    // follows whether alpha is wanted.
    if (!pool_)
        pool_ = std::make_shared<RenderedFramePool>(
            width_, height_, usesAlpha() ? FramePixelFormat::BGRA8Premultiplied : FramePixelFormat::BGRX8);
    if (pool_->width() != width_ || pool_->height() != height_)
        return fail("The frames given are " + std::to_string(pool_->width()) + " × " +
                    std::to_string(pool_->height()) + " pixels, not " + std::to_string(width_) + " × " +
                    std::to_string(height_) + ".");
    Result<RenderedFrame> taken = pool_->take();
    if (!taken) return taken;
    RenderedFrame frame = std::move(taken).value();

    // Four-byte BGR frames take the drawing directly; the others are converted from a scratch one.
    const bool direct =
        frame.format == FramePixelFormat::BGRA8Premultiplied || frame.format == FramePixelFormat::BGRX8;
    RasterTarget target;
    if (direct) {
        target = RasterTarget{frame.pixels.get(), width_, height_, frame.bytesPerRow};
    } else {
        // The scratch picture is reused from frame to frame and made anew only when there is none
        // of the right size.
        if (scratch_.isEmpty() || int(scratch_.width()) != width_ || int(scratch_.height()) != height_)
            scratch_ = BitmapImage(std::size_t(width_), std::size_t(height_));
        if (scratch_.isEmpty()) return fail("There is not enough memory for a frame.");
        target = RasterTarget::over(scratch_);
    }
    {
        // The drawing ends with this scope, before the steps below change or read the pixels.
        RasterTargetDrawing drawing(target);
        ContainerDrawingOptions options;
        options.time = time;
        options.forExport = isExporting;
        options.forPlayback = isPlaying;
        options.colorSpace = colorSpace_;
        options.backingScalingFactor = 1.0f;
        renderer_->drawObjectsContainerObjects(container, {}, Rect(0, 0, width_, height_), drawing, options);
    }
    // Scratch pixels are made opaque before converting, since RGBA8 copies their fourth byte.
    // Drawn directly, a BGRX8 frame gets 255 there only when the unused byte is asked to be
    // opaque, and a BGRA8 frame only when the generator does not use alpha.
    if (!direct) {
        if (!usesAlpha()) makeOpaque(scratch_.mutableData(), width_, height_, scratch_.bytesPerRow());
        convertRows(scratch_, frame);
    } else if (frame.format == FramePixelFormat::BGRX8 ? unusedAlphaByte_ == UnusedAlphaByte::Opaque
                                                       : !usesAlpha()) {
        makeOpaque(frame.pixels.get(), width_, height_, frame.bytesPerRow);
    }
    return frame;
}

// Always gives four-byte pixels in BGR order, whatever format the pool's frames have. The pixels
// are copied, so the frame's buffer can go back to the pool on return.
Result<BitmapImage>
VTLObjectsContainerImageGenerator::bitmapFromObjectsContainer(const CompositionObjectsContainer& container,
                                                              double time, bool isPlaying) {
    MutexLock lock(drawMutex_);
    Result<RenderedFrame> rendered = renderLocked(container, time, isPlaying, false);
    if (!rendered) return rendered.asFailure();
    const RenderedFrame& frame = rendered.value();
    BitmapImage bitmap{std::size_t(width_), std::size_t(height_)};
    if (bitmap.isEmpty()) return fail("There is not enough memory for a picture.");
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* source = frame.row(y);
        std::uint8_t* target = bitmap.mutableData() + std::size_t(y) * bitmap.bytesPerRow();
        // The target moves four bytes a pixel, while the source moves by its own format's size
        // within the switch. An RGB8 pixel of 200, 100, 50 becomes 50, 100, 200, 255.
        for (int x = 0; x < width_; ++x, target += 4) {
            switch (frame.format) {
            case FramePixelFormat::BGRA8Premultiplied:
            case FramePixelFormat::BGRX8:
                std::memcpy(target, source, 4);
                source += 4;
                break;
            case FramePixelFormat::RGBA8Premultiplied:
                target[0] = source[2], target[1] = source[1], target[2] = source[0], target[3] = source[3];
                source += 4;
                break;
            case FramePixelFormat::RGB8:
                target[0] = source[2], target[1] = source[1], target[2] = source[0], target[3] = 255;
                source += 3;
                break;
            }
        }
    }
    return bitmap;
}

} // namespace vtl
