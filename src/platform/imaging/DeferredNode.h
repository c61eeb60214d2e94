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
    // of its extent.
    DeferredNode(ImageNodeRef recipe, std::shared_ptr<const ColorSpace> colorSpace);
    // The picture `make` answers (on the thread that draws), over `region` (not empty, within the
    // size limits); what it shows outside the region is cut away, none draws nothing.
    DeferredNode(const PixelRegion& region, std::function<CIImage()> make,
                 std::shared_ptr<const ColorSpace> colorSpace);

    // Computes the pixels with the evaluator unless done already (a caller that comes while another
    // computes them waits for it). False when they could not be (no memory): the node then draws
    // as transparent, for good.
    bool compute(Evaluator& evaluator) const VTL_EXCLUDES(mutex_);
    bool isComputed() const { return state_.load(std::memory_order_acquire) == State::Computed; }
    // The pixels over pixelRegion(); only once computed.
    ConstPixelSpan pixels() const { return isComputed() ? pixels_ : ConstPixelSpan{}; }
    ConstPixelSpan pixelsIn(const PixelRegion& region) const {
        return pixels().sub(region.x - pixelRegion().x, region.y - pixelRegion().y, region.width,
                            region.height);
    }
    // What its pixels take (or will take) in memory.
    std::size_t pixelBytes() const { return std::size_t(pixelRegion().pixelCount()) * 4; }

private:
    enum class State { Pending, Computed, Failed };
    mutable Mutex mutex_;
    mutable ImageNodeRef recipe_ VTL_GUARDED_BY(mutex_);
    mutable std::function<CIImage()> make_ VTL_GUARDED_BY(mutex_);
    std::shared_ptr<const ColorSpace> colorSpace_;
    // Written once, before the state turns Computed, and read only after: what keeps the pixels.
    mutable std::shared_ptr<const void> owner_;
    mutable ConstPixelSpan pixels_;
    mutable std::atomic<State> state_{State::Pending};
};

} // namespace vtl::detail
