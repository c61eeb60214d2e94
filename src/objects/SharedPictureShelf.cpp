/*
 * Shares images through weak references: keep records an image's node and colour space, and find
 * rebuilds the image from them while the node lives. One mutex covers every access to the entries.
 */
#include "objects/SharedPictureShelf.h"

namespace vtl {

CIImage SharedPictureShelf::find(const std::string& cachePath, std::uint64_t stamp) const {
    MutexLock lock(mutex_);
    auto found = entries_.find(Key(cachePath, stamp));
    if (found == entries_.end()) return {};
    // Locking gives an owning reference, so the node cannot go between the test and its use.
    detail::ImageNodeRef node = found->second.node.lock();
    return node ? CIImage::withNode(std::move(node), found->second.colorSpace) : CIImage();
}

CIImage SharedPictureShelf::keep(const std::string& cachePath, std::uint64_t stamp, const CIImage& image) {
    if (image.isNull()) return image;
    MutexLock lock(mutex_);
    Entry& entry = entries_[Key(cachePath, stamp)];
    if (detail::ImageNodeRef held = entry.node.lock())
        return CIImage::withNode(std::move(held), entry.colorSpace);
    entry.node = image.node();
    entry.colorSpace = image.colorSpace();
    // Counts only images newly stored; the latest one survives the sweep because the caller's
    // image holds its node.
    if (++keepsSinceSweep_ >= keepsBetweenSweeps) {
        keepsSinceSweep_ = 0;
        std::erase_if(entries_, [](const auto& kept) { return kept.second.node.expired(); });
    }
    return image;
}

std::size_t SharedPictureShelf::heldCount() const {
    MutexLock lock(mutex_);
    std::size_t held = 0;
    for (const auto& [key, entry] : entries_)
        held += entry.node.expired() ? 0 : 1;
    return held;
}

} // namespace vtl
