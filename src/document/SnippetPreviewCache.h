#pragma once
// The snippet browser's previews of one document, kept while the document stays as it was so that
// a browser opened again shows them at once: per snippet identifier, the off-screen container its
// builder filled (which nothing edits once built) and the still picture drawn of it. The document
// empties it when its objects, canvas or background change; every document's goes stale at once
// when the text presets change. Owned by the document; main thread only.

#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/Geometry.h"
#include "platform/imaging/pixels/BitmapImage.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace vtl {

struct SnippetPreviewCacheEntry {
    std::shared_ptr<CompositionObjectsContainer> container;
    // Empty until drawn.
    BitmapImage still;
    // The picture size the still was drawn for: another size is drawn again.
    Size stillSize;
};

class SnippetPreviewCache {
public:
    SnippetPreviewCache();

    // Null when there is none.
    const SnippetPreviewCacheEntry* find(const std::string& identifier) const;
    // Made empty when missing.
    SnippetPreviewCacheEntry& entry(const std::string& identifier);
    void clear();
    bool empty() const;
    std::size_t size() const;

    // Every cache drops what it holds before its next use.
    static void forgetEveryDocumentsPreviews();

private:
    void dropIfStale() const;

    mutable std::map<std::string, SnippetPreviewCacheEntry> entries_;
    mutable std::uint64_t generation_ = 0;
};

} // namespace vtl
