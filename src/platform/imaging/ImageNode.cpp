/*
 * Builds the nodes of an image recipe and computes the deferred ones. Constructors fix a node's
 * extent, inputs and precomputed facts such as the inverse of a transform. A DeferredNode starts
 * Pending; compute() draws its recipe once, keeps the result either as full pixels or as alpha
 * alone, and then publishes the state. copyInto() and pixelsForDrawing() read that result and give
 * nothing until it is there.
 */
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
#include "platform/imaging/pixels/PictureMemory.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace vtl::detail {

// Every empty extent becomes the same Rect(). The pixel region is derived from the member extent_,
// not the parameter, so extent_ must be declared before pixelRegion_ in the class.
ImageNode::ImageNode(ImageNodeKind kind, const Rect& extent, std::vector<ImageNodeRef> inputs)
    : kind_(kind)
    , extent_(extent.isEmpty() ? Rect() : extent)
    , pixelRegion_(pixelRegionCovering(extent_))
    , inputs_(std::move(inputs)) {}

// The span does not own its memory; owner_ is held so that the pixels live as long as the node.
RasterNode::RasterNode(ConstPixelSpan pixels, const PixelRegion& region, std::shared_ptr<const void> owner,
                       bool opaque)
    : ImageNode(ImageNodeKind::Raster, region.rect(), {})
    , pixels_(pixels)
    , owner_(std::move(owner))
    , opaque_(opaque) {}

namespace {
// Bounded far inside the limits of double so that unions and transforms of it stay finite.
constexpr double infiniteOrigin = -1e300;
// Twice the origin's magnitude, so the plane runs from -1e300 to 1e300 on both axes.
constexpr double infiniteSize = 2e300;
} // namespace

ConstantNode::ConstantNode(std::uint32_t pixel)
    : ImageNode(ImageNodeKind::Constant, Rect(infiniteOrigin, infiniteOrigin, infiniteSize, infiniteSize), {})
    , pixel_(pixel) {}

// The input is copied rather than moved, because its extent is read in the same call and argument
// order is unspecified.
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
    // The comparisons are exact: a move by 3 qualifies, one by 3.5 or with the slightest scale
    // does not. The 2^30 bound keeps the conversions to int defined and also rejects infinities.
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

// The extent is rounded out to whole pixels. The base is initialised before recipe_, so the recipe
// is read before it is moved from. It is not listed among the inputs, which lets compute() drop it
// later.
DeferredNode::DeferredNode(ImageNodeRef recipe, std::shared_ptr<const ColorSpace> colorSpace,
                           bool expectsAlphaOnly)
    : ImageNode(ImageNodeKind::Deferred, pixelRegionCovering(recipe->extent()).rect(), {})
    , recipe_(std::move(recipe))
    , colorSpace_(std::move(colorSpace))
    , expectsAlphaOnly_(expectsAlphaOnly) {}

DeferredNode::DeferredNode(const PixelRegion& region, std::function<CIImage()> make,
                           std::shared_ptr<const ColorSpace> colorSpace, bool opaque)
    : ImageNode(ImageNodeKind::Deferred, region.rect(), {})
    , make_(std::move(make))
    , colorSpace_(std::move(colorSpace))
    , opaque_(opaque) {}

namespace {

// Pictures up to this size are computed into memory of the computing thread's own first, and only
// then into memory of their own, as large as the way they are kept needs: fresh memory costs a
// fault per page on its first write, twice over where the picture is kept at a quarter.
constexpr std::size_t reusedComputeBytes = std::size_t(8) << 20;

// One buffer per thread that grows and is not shrunk here. Its contents last only until the same
// thread computes another picture, so a result to be kept must be copied out.
std::vector<std::uint8_t>& computeScratch() {
    thread_local std::vector<std::uint8_t> scratch;
    return scratch;
}

// Tests once per row, leaving at the first row with colour. Opaque black passes as well as
// transparent pixels, since only B, G and R are looked at.
bool colourChannelsAreZero(const ConstPixelSpan& pixels) {
    for (int y = 0; y < pixels.height; ++y) {
        const std::uint8_t* row = pixels.row(y);
        std::uint32_t any = 0;
        for (int x = 0; x < pixels.width; ++x)
            any |= std::uint32_t(row[x * 4]) | row[x * 4 + 1] | row[x * 4 + 2];
        if (any) return false;
    }
    return true;
}

} // namespace

// The region must lie inside pixelRegion(), as the offsets are not checked. Before the picture is
// computed, or after it failed, `out` is left untouched.
void DeferredNode::copyInto(const PixelRegion& region, PixelSpan out) const {
    if (!isComputed()) return;
    if (!alpha_) {
        copySpan(pixelsIn(region), out);
        return;
    }
    const PixelRegion& all = pixelRegion();
    for (int y = 0; y < region.height; ++y) {
        // Alpha rows are packed without padding. With the picture at (10, 20) and 100 wide, a
        // region at (15, 22) starts at 2 * 100 + 5 = 205.
        const std::uint8_t* alpha = alpha_ + std::size_t(region.y - all.y + y) * std::size_t(all.width) +
                                    std::size_t(region.x - all.x);
        std::uint8_t* row = out.row(y);
        // B, G, R, A in memory: the alpha in the top byte of a little-endian word.
        for (int x = 0; x < region.width; ++x) {
            const std::uint32_t pixel = std::uint32_t(alpha[x]) << 24;
            std::memcpy(row + x * 4, &pixel, 4);
        }
    }
}

// An empty span means there are no four-byte pixels to read directly: the picture is not computed,
// or it is kept as alpha and not expanded yet. Full-colour pictures are returned as they are.
ConstPixelSpan DeferredNode::pixelsForDrawing() const {
    if (!isComputed()) return {};
    if (!alpha_) return pixels_;
    const PixelRegion& region = pixelRegion();
    const auto spanOver = [&](const std::uint8_t* p) {
        return ConstPixelSpan{p, std::ptrdiff_t(region.width) * 4, region.width, region.height};
    };
    // Pairs with the release store below, so a thread that sees the pointer also sees the expanded
    // pixels without taking the lock.
    if (const std::uint8_t* expanded = expandedPixels_.load(std::memory_order_acquire))
        return spanOver(expanded);
    // Expanding adds four bytes per pixel to the one already kept, so it waits until the draw
    // count reaches 2. Relaxed order is enough because the count guards no other data.
    if (draws_.load(std::memory_order_relaxed) < 2) return {};
    MutexLock lock(mutex_);
    // Another thread may have expanded the picture while this one waited for the lock.
    if (!expanded_) {
        std::shared_ptr<std::uint8_t[]> memory = PictureMemory::take(std::size_t(region.pixelCount()) * 4);
        if (!memory) return {};
        copyInto(region,
                 PixelSpan{memory.get(), std::ptrdiff_t(region.width) * 4, region.width, region.height});
        expanded_ = std::move(memory);
        expandedPixels_.store(expanded_.get(), std::memory_order_release);
    }
    return spanOver(expanded_.get());
}

// The state is checked again under the lock, so one thread computes while others wait and then
// share its outcome. Failed is final: later calls return false without another attempt.
bool DeferredNode::compute(Evaluator& evaluator) const {
    State state = state_.load(std::memory_order_acquire);
    if (state != State::Pending) return state == State::Computed;
    MutexLock lock(mutex_);
    state = state_.load(std::memory_order_acquire);
    if (state != State::Pending) return state == State::Computed;
    const PixelRegion& region = pixelRegion();
    const CIImage source = recipe_ ? CIImage::withNode(recipe_, colorSpace_) : make_ ? make_() : CIImage();
    bool computed = false;
    // The regions must match exactly, because later offsets are taken from this node's own region.
    if (source.node() && source.node()->kind() == ImageNodeKind::Raster &&
        source.node()->pixelRegion() == region) {
        // A made picture already in memory is kept as it is, rows and all.
        pixels_ = static_cast<const RasterNode*>(source.node().get())->pixels();
        // Holding the node keeps its pixel memory alive for pixels_.
        owner_ = source.node();
        computed = true;
    } else {
        const std::size_t count = std::size_t(region.pixelCount());
        std::vector<std::uint8_t>& scratch = computeScratch();
        std::shared_ptr<std::uint8_t[]> memory;
        std::uint8_t* into = nullptr;
        try {
            // At four bytes per pixel the 8 MiB limit is reached at 2048 × 1024; anything larger
            // is drawn straight into memory of its own.
            if (count * 4 <= reusedComputeBytes) {
                if (scratch.size() < count * 4) scratch.resize(count * 4);
                into = scratch.data();
            } else {
                memory = PictureMemory::take(count * 4);
                into = memory.get();
            }
        } catch (const std::bad_alloc&) {
            into = nullptr;
        }
        bool outOfMemory = !into;
        if (into) {
            const PixelSpan span{into, std::ptrdiff_t(region.width) * 4, region.width, region.height};
            Status drawn;
            // The buffer may still hold an earlier picture, so every pixel has to be overwritten:
            // by the fill here, or by Copy mode, which also writes the transparent ones.
            if (source.isNull())
                fillSpan(span, 0);
            else
                drawn = evaluator.draw(source, region, span, DrawMode::Copy);
            if (!drawn) {
                logMessage("A kept picture could not be computed and is left out: " + drawn.error());
            } else if (colourChannelsAreZero(span)) {
                // Only alpha is kept, a quarter of the size: 1,000,000 bytes instead of 4,000,000
                // for 1000 × 1000 pixels.
                if (std::shared_ptr<std::uint8_t[]> alpha = PictureMemory::take(count)) {
                    for (std::size_t i = 0; i < count; ++i)
                        alpha[i] = into[i * 4 + 3];
                    // The raw pointer is taken before ownership moves to owner_.
                    alpha_ = alpha.get();
                    owner_ = std::move(alpha);
                    computed = true;
                } else {
                    outOfMemory = true;
                }
            } else {
                // No memory yet means the picture was drawn into the scratch buffer, which the
                // next picture will overwrite.
                if (!memory) {
                    memory = PictureMemory::take(count * 4);
                    if (memory) std::memcpy(memory.get(), into, count * 4);
                }
                if (memory) {
                    pixels_ = {memory.get(), std::ptrdiff_t(region.width) * 4, region.width, region.height};
                    owner_ = std::move(memory);
                    computed = true;
                } else {
                    outOfMemory = true;
                }
            }
        }
        if (outOfMemory) logMessage("There is not enough memory for a kept picture; it is left out.");
    }
    // The recipe is released on failure too, so this node no longer keeps its source images alive.
    recipe_.reset();
    make_ = nullptr;
    // Stored last with release order, so a thread that reads Computed with acquire also sees
    // pixels_, alpha_ and owner_ set.
    state_.store(computed ? State::Computed : State::Failed, std::memory_order_release);
    return computed;
}

} // namespace vtl::detail
