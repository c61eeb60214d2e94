/*
 * Keeps previews by identifier and drops them lazily. One counter is shared by all caches, and
 * each remembers the value it last saw, so a single increment makes them all stale without a list
 * of them.
 */
#include "document/SnippetPreviewCache.h"

namespace vtl {

namespace {

// Moves on whenever every cache is to be dropped; a cache made or emptied remembers it.
std::uint64_t& previewGeneration() {
    static std::uint64_t generation = 0;
    return generation;
}

} // namespace

SnippetPreviewCache::SnippetPreviewCache()
    : generation_(previewGeneration()) {}

void SnippetPreviewCache::dropIfStale() const {
    // A cache made at 0 finds the counter at 1 after one increment, empties itself once and
    // remembers 1.
    if (generation_ == previewGeneration()) return;
    entries_.clear();
    generation_ = previewGeneration();
}

const SnippetPreviewCacheEntry* SnippetPreviewCache::find(const std::string& identifier) const {
    dropIfStale();
    auto found = entries_.find(identifier);
    return found == entries_.end() ? nullptr : &found->second;
}

SnippetPreviewCacheEntry& SnippetPreviewCache::entry(const std::string& identifier) {
    dropIfStale();
    // A map keeps its elements in place, so the reference survives later insertions, but not a
    // clear or a call that finds the cache stale.
    return entries_[identifier];
}

void SnippetPreviewCache::clear() {
    entries_.clear();
    generation_ = previewGeneration();
}

bool SnippetPreviewCache::empty() const {
    dropIfStale();
    return entries_.empty();
}

std::size_t SnippetPreviewCache::size() const {
    dropIfStale();
    return entries_.size();
}

void SnippetPreviewCache::forgetEveryDocumentsPreviews() {
    ++previewGeneration();
}

} // namespace vtl
