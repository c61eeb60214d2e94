#pragma once
// Where objects whose pictures are alike find the one another object made: each image under its
// cache path and the stamp objects that make it alike share, found while anyone (a cache, a frame
// being drawn) still holds it; the shelf itself holds none. What the thread that draws makes for
// a frame is found there by the objects made after it, in that frame and the next ones. Owned by
// the renderer and shared with the frames it planned; any thread.

#include "platform/foundation/ThreadAnnotations.h"
#include "platform/imaging/CIImage.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace vtl {

class SharedPictureShelf {
public:
    // The image kept under the path and stamp while someone holds it; none otherwise.
    CIImage find(const std::string& cachePath, std::uint64_t stamp) const VTL_EXCLUDES(mutex_);
    // Puts the image there, unless one is held there already: that one is answered then (made
    // alike meanwhile by another thread), else the image itself.
    CIImage keep(const std::string& cachePath, std::uint64_t stamp, const CIImage& image)
        VTL_EXCLUDES(mutex_);
    // Entries whose image someone still holds.
    std::size_t heldCount() const VTL_EXCLUDES(mutex_);

private:
    struct Entry {
        std::weak_ptr<const detail::ImageNode> node;
        ColorSpaceRef colorSpace;
    };
    using Key = std::pair<std::string, std::uint64_t>;
    // Entries whose image went are swept out every so many keeps.
    static constexpr std::size_t keepsBetweenSweeps = 1024;
    mutable Mutex mutex_;
    std::map<Key, Entry> entries_ VTL_GUARDED_BY(mutex_);
    std::size_t keepsSinceSweep_ VTL_GUARDED_BY(mutex_) = 0;
};

} // namespace vtl
