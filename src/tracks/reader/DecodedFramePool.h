#pragma once
// Recycles the frame images a recording's decode-ahead cache copies its decoder's picture into,
// and remembers which version of that picture each one holds (DecompressionInfo::contentVersion),
// so that a reused image is brought up to date by copying only what changed since. When the last
// copy of an image handed out is dropped, its pixels come back here with their version. Shared by
// the cache and its entries; thread-safe; images may outlive the pool.

#include "platform/imaging/pixels/BitmapImage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace vtl {

class DecodedFramePool {
public:
    DecodedFramePool(std::size_t width, std::size_t height, std::size_t maxKept);

    struct Taken {
        BitmapImage image; // empty when memory is short
        // The version of the picture it holds; none for new pixels.
        std::optional<std::uint64_t> heldVersion;
    };
    Taken take();
    // What an image taken here holds once its taker has filled it (none: nothing usable).
    void setVersion(const BitmapImage& image, std::optional<std::uint64_t> version);
    // The version the image over these pixels holds while some copy of it is alive; none for
    // pixels this pool did not hand out or whose version was never set.
    std::optional<std::uint64_t> versionOf(const std::uint8_t* pixels) const;

    std::size_t width() const { return width_; }
    std::size_t height() const { return height_; }
    std::size_t keptCount() const;

private:
    struct Shelf;
    std::size_t width_;
    std::size_t height_;
    std::shared_ptr<Shelf> shelf_;
};

} // namespace vtl
