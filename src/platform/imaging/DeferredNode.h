#pragma once
// An image recipe's node whose pixels are those of another recipe, or of a picture a function
// makes, computed into memory by the first draw that needs them and kept from then on, that recipe
// or function let go once they are: what a cache keeps of a picture that is costly to compute (a
// blurred shadow, a shape's outline filled), so that asking for it costs nothing and it is computed
// once, on the thread that draws. Made by the image value; shared; any number of threads may draw
// it.

#include "platform/foundation/ThreadAnnotations.h"
#include "platform/imaging/ImageNode.h"
#include "platform/imaging/PixelSpan.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace vtl {
class CIImage;
class ColorSpace;
class Evaluator;
} // namespace vtl

namespace vtl::detail {

class DeferredNode final : public ImageNode {
public:
    // The recipe is finite, not empty and within the size limits; the node covers the whole pixels
    // of its extent. `expectsAlphaOnly`: its colour channels are expected to be 0, so that it is
    // counted at a quarter of the memory until computed (whatever the pixels then are decides).
    DeferredNode(ImageNodeRef recipe, std::shared_ptr<const ColorSpace> colorSpace,
                 bool expectsAlphaOnly = false);
    // The picture `make` answers (on the thread that draws), over `region` (not empty, within the
    // size limits); what it shows outside the region is cut away, none draws nothing. `opaque`:
    // the picture covers the region with opaque pixels.
    DeferredNode(const PixelRegion& region, std::function<CIImage()> make,
                 std::shared_ptr<const ColorSpace> colorSpace, bool opaque = false);

    bool isOpaque() const override { return opaque_; }

    // Computes the pixels with the evaluator unless done already (a caller that comes while another
    // computes them waits for it). False when they could not be (no memory): the node then draws
    // as transparent, for good.
    bool compute(Evaluator& evaluator) const VTL_EXCLUDES(mutex_);
    bool isComputed() const { return state_.load(std::memory_order_acquire) == State::Computed; }
    // The pixels over pixelRegion(); only once computed, and not while they are kept as their
    // alpha alone (copyInto gives them then).
    ConstPixelSpan pixels() const { return isComputed() && !alpha_ ? pixels_ : ConstPixelSpan{}; }
    // The part of pixelsForDrawing() over the region.
    ConstPixelSpan pixelsIn(const PixelRegion& region) const {
        return pixelsForDrawing().sub(region.x - pixelRegion().x, region.y - pixelRegion().y, region.width,
                                      region.height);
    }
    // Whether the computed pixels are kept as their alpha alone: every colour channel was 0 (a
    // black silhouette, a black shadow), so a quarter of the memory keeps them whole.
    bool keepsAlphaOnly() const { return isComputed() && alpha_; }
    // The computed pixels of the region (inside pixelRegion()) into `out`, however they are kept.
    void copyInto(const PixelRegion& region, PixelSpan out) const;
    // Counts a draw that shows the picture.
    void noteDrawn() const { draws_.fetch_add(1, std::memory_order_relaxed); }
    // The pixels over pixelRegion(), also where they are kept as their alpha alone once a second
    // draw shows them: expanded then, once, and kept beside their alpha (not counted in
    // pixelBytes), so that a picture drawn again and again (a shadow many objects share) is not
    // expanded at every draw. None before.
    ConstPixelSpan pixelsForDrawing() const VTL_EXCLUDES(mutex_);
    // What its pixels take in memory, or are expected to take.
    std::size_t pixelBytes() const {
        const bool alphaOnly = isComputed() ? alpha_ != nullptr : expectsAlphaOnly_;
        return std::size_t(pixelRegion().pixelCount()) * (alphaOnly ? 1 : 4);
    }

private:
    enum class State { Pending, Computed, Failed };
    mutable Mutex mutex_;
    mutable ImageNodeRef recipe_ VTL_GUARDED_BY(mutex_);
    mutable std::function<CIImage()> make_ VTL_GUARDED_BY(mutex_);
    std::shared_ptr<const ColorSpace> colorSpace_;
    bool expectsAlphaOnly_ = false;
    bool opaque_ = false;
    // Written once, before the state turns Computed, and read only after: what keeps the pixels,
    // and the pixels (or their alpha alone, rows of pixelRegion().width bytes from the bottom).
    mutable std::shared_ptr<const void> owner_;
    mutable ConstPixelSpan pixels_;
    mutable const std::uint8_t* alpha_ = nullptr;
    mutable std::atomic<State> state_{State::Pending};
    mutable std::atomic<int> draws_{0};
    // The alpha kept alone, expanded to four bytes a pixel (written once, under the mutex).
    mutable std::shared_ptr<std::uint8_t[]> expanded_ VTL_GUARDED_BY(mutex_);
    mutable std::atomic<const std::uint8_t*> expandedPixels_{nullptr};
};

} // namespace vtl::detail
