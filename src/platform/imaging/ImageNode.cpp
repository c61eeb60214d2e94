#include "platform/imaging/ImageNode.h"

#include "platform/foundation/Log.h"
#include "platform/imaging/CIImage.h"
#include "platform/imaging/ConstantNode.h"
#include "platform/imaging/CropNode.h"
#include "platform/imaging/DeferredNode.h"
#include "platform/imaging/Evaluator.h"
#include "platform/imaging/KernelNode.h"
#include "platform/imaging/RasterNode.h"
#include "platform/imaging/TransformNode.h"

#include <cmath>
#include <new>

namespace vtl::detail {

ImageNode::ImageNode(ImageNodeKind kind, const Rect& extent, std::vector<ImageNodeRef> inputs)
    : kind_(kind)
    , extent_(extent.isEmpty() ? Rect() : extent)
    , pixelRegion_(pixelRegionCovering(extent_))
    , inputs_(std::move(inputs)) {}

RasterNode::RasterNode(ConstPixelSpan pixels, const PixelRegion& region, std::shared_ptr<const void> owner,
                       bool opaque)
    : ImageNode(ImageNodeKind::Raster, region.rect(), {})
    , pixels_(pixels)
    , owner_(std::move(owner))
    , opaque_(opaque) {}

namespace {
// Bounded far inside the limits of double so that unions and transforms of it stay finite.
constexpr double infiniteOrigin = -1e300;
constexpr double infiniteSize = 2e300;
} // namespace

ConstantNode::ConstantNode(std::uint32_t pixel)
    : ImageNode(ImageNodeKind::Constant, Rect(infiniteOrigin, infiniteOrigin, infiniteSize, infiniteSize), {})
    , pixel_(pixel) {}

CropNode::CropNode(ImageNodeRef input, const Rect& rect)
    : ImageNode(ImageNodeKind::Crop, input->extent().intersection(rect), {input}) {}

bool CropNode::isOpaque() const {
    // A crop edge inside a pixel leaves that pixel partly covered.
    const Rect& e = extent();
    return inputs()[0]->isOpaque() && e.minX() == std::round(e.minX()) && e.minY() == std::round(e.minY()) &&
           e.maxX() == std::round(e.maxX()) && e.maxY() == std::round(e.maxY());
}

TransformNode::TransformNode(ImageNodeRef input, const AffineTransform& transform, const Rect& extent)
    : ImageNode(ImageNodeKind::Transform, extent, {std::move(input)})
    , transform_(transform)
    , inverse_(transform.inverted().value_or(AffineTransform::identity())) {
    if (transform.a == 1 && transform.b == 0 && transform.c == 0 && transform.d == 1 &&
        transform.tx == std::round(transform.tx) && transform.ty == std::round(transform.ty) &&
        std::fabs(transform.tx) < double(1 << 30) && std::fabs(transform.ty) < double(1 << 30)) {
        wholePixelMove_ = true;
        moveX_ = int(transform.tx);
        moveY_ = int(transform.ty);
    }
}

KernelNode::KernelNode(const Rect& extent, std::vector<ImageNodeRef> inputs)
    : ImageNode(ImageNodeKind::Kernel, extent, std::move(inputs)) {}

DeferredNode::DeferredNode(ImageNodeRef recipe, std::shared_ptr<const ColorSpace> colorSpace)
    : ImageNode(ImageNodeKind::Deferred, pixelRegionCovering(recipe->extent()).rect(), {})
    , recipe_(std::move(recipe))
    , colorSpace_(std::move(colorSpace)) {}

DeferredNode::DeferredNode(const PixelRegion& region, std::function<CIImage()> make,
                           std::shared_ptr<const ColorSpace> colorSpace)
    : ImageNode(ImageNodeKind::Deferred, region.rect(), {})
    , make_(std::move(make))
    , colorSpace_(std::move(colorSpace)) {}

bool DeferredNode::compute(Evaluator& evaluator) const {
    State state = state_.load(std::memory_order_acquire);
    if (state != State::Pending) return state == State::Computed;
    MutexLock lock(mutex_);
    state = state_.load(std::memory_order_acquire);
    if (state != State::Pending) return state == State::Computed;
    const PixelRegion& region = pixelRegion();
    const CIImage source = recipe_ ? CIImage::withNode(recipe_, colorSpace_) : make_ ? make_() : CIImage();
    bool computed = false;
    if (source.node() && source.node()->kind() == ImageNodeKind::Raster &&
        source.node()->pixelRegion() == region) {
        // A made picture already in memory is kept as it is, rows and all.
        pixels_ = static_cast<const RasterNode*>(source.node().get())->pixels();
        owner_ = source.node();
        computed = true;
    } else if (std::shared_ptr<std::uint8_t[]> memory{
                   new (std::nothrow) std::uint8_t[std::size_t(region.pixelCount()) * 4]}) {
        const PixelSpan span{memory.get(), std::ptrdiff_t(region.width) * 4, region.width, region.height};
        Status drawn;
        if (source.isNull())
            fillSpan(span, 0);
        else
            drawn = evaluator.draw(source, region, span, DrawMode::Copy);
        if (drawn) {
            owner_ = std::move(memory);
            pixels_ = span;
            computed = true;
        } else {
            logMessage("A kept picture could not be computed and is left out: " + drawn.error());
        }
    } else {
        logMessage("There is not enough memory for a kept picture; it is left out.");
    }
    recipe_.reset();
    make_ = nullptr;
    state_.store(computed ? State::Computed : State::Failed, std::memory_order_release);
    return computed;
}

} // namespace vtl::detail
