/*
 * Keeps a document's media as a flat list searched from the front, where a path either finds its
 * entry or appends a new one. Entries created or decoded here get a weak pointer back to the
 * manager, so a shared_ptr must already hold it by then. Entries leave by their usage counters,
 * and media is written to a folder by checking which relative paths are missing there.
 */
#include "model/DocumentMediaManager.h"

#include "model/CompositionDocumentServices.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"

#include <algorithm>

namespace vtl {

namespace fs = std::filesystem;

std::shared_ptr<CompositionMediaEntry>
DocumentMediaManager::entryForResourceWithFileSystemPath(const std::string& path) {
    for (const auto& entry : mediaEntries_) {
        if (entry->fileSystemPath() == path) return entry;
    }
    CompositionDocumentServices* document = document_.get();
    auto entry = std::make_shared<CompositionMediaEntry>(path, document);
    entry->setMediaManager(weak_from_this());
    mediaEntries_.push_back(entry);
    // A failed copy is only logged: the entry is already in the list and is returned all the same,
    // so callers cannot tell from the result. The sheet is hidden on both outcomes.
    if (entry->canCopyToDocument()) {
        if (document) document->showProgressSheet();
        if (Status copied = entry->copyToDocument(); !copied)
            logMessage("Copying media failed: " + copied.error());
        if (document) document->hideProgressSheet();
    }
    return entry;
}

// Appends without looking for an existing entry, so two calls with the same path give two entries.
std::shared_ptr<CompositionMediaEntry> DocumentMediaManager::entryForResourceWithRelativePath(
    const std::string& relativePath, const std::shared_ptr<CompositionMediaEntry>& superEntry) {
    auto entry = std::make_shared<CompositionMediaEntry>(superEntry, relativePath, document_.get());
    entry->setMediaManager(weak_from_this());
    mediaEntries_.push_back(entry);
    return entry;
}

std::shared_ptr<CompositionMediaEntry>
DocumentMediaManager::entryForResourceWithRelativeFilePath(const std::string& relativePath) const {
    for (const auto& entry : mediaEntries_) {
        if (entry->relativePathFromDocumentRoot() == relativePath) return entry;
    }
    return nullptr;
}

void DocumentMediaManager::removedMediaEntry(const std::shared_ptr<CompositionMediaEntry>& entry) {
    if (!entry) return;
    // The test keeps the counter from going below zero: 2 becomes 1 and the entry stays, while 1
    // becomes 0 and it leaves, as does one already at 0.
    if (entry->usageCounter() > 0) entry->addToUsageCounter(-1);
    if (entry->usageCounter() == 0) std::erase(mediaEntries_, entry);
}

void DocumentMediaManager::cleanupUnusedMedia() {
    std::erase_if(mediaEntries_, [](const auto& entry) { return entry->usageCounter() == 0; });
}

bool DocumentMediaManager::needsToCopyMediaToPath(const fs::path& mediaFolder) const {
    return std::any_of(mediaEntries_.begin(), mediaEntries_.end(), [&](const auto& entry) {
        return !files_->exists(mediaFolder / entry->relativePathFromDocumentRoot());
    });
}

Status DocumentMediaManager::writeMediaToPath(const fs::path& mediaFolder) {
    Status first;
    for (const auto& entry : mediaEntries_) {
        if (entry->hasSuperEntry() || files_->exists(mediaFolder / entry->relativePathFromDocumentRoot()))
            continue;
        // Only the first failure is kept, and the loop goes on to the remaining entries.
        if (Status copied = entry->copyToDirectory(mediaFolder); !copied && first.ok()) first = copied;
    }
    return first;
}

void DocumentMediaManager::encodeWithCoder(KeyedArchiver& coder) const {
    coder.encodeArray("key_mediaEntries", mediaEntries_);
}

// Only the entries are archived, so the document and the file operations stay those the manager
// was constructed with, and the back pointers are set again here.
void DocumentMediaManager::initWithCoder(KeyedUnarchiver& coder) {
    mediaEntries_ = coder.decodeDistinctObjects<CompositionMediaEntry>("key_mediaEntries");
    for (const auto& entry : mediaEntries_)
        entry->setMediaManager(weak_from_this());
}

} // namespace vtl
