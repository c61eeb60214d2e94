/*
 * Keeps one list of media entries shared by the open documents, and finds, counts, copies and
 * drops them by the document they belong to. A path becomes an entry in
 * entryForResourceWithFileSystemPath, which registers it through addEntries. On a save,
 * notExistingMediaForDocument tells which files the package's folder lacks and
 * writeMediaForDocument copies them. When the last use of an entry ends, removedMediaEntry
 * unregisters it and may queue its copied file in a basket, which cleanUpResourcesForDocument
 * later works through. Several calls that change the list run forgetGoneDocuments first, so they
 * act on living documents.
 */
#include "model/SharedMediaManager.h"

#include "model/CompositionBaseObject.h"
#include "model/CompositionDocumentServices.h"
#include "model/DocumentMediaManager.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cstdlib>

namespace vtl {

namespace fs = std::filesystem;
using Manager = SharedMediaManager;

Manager::SharedMediaManager(fs::path temporaryResourcesFolder, std::shared_ptr<MediaFileOperations> files)
    : temporaryResourcesFolder_(std::move(temporaryResourcesFolder))
    , files_(std::move(files))
    , uniqueLaunchIdentifier_(makeGloballyUniqueString()) {}

Manager& Manager::sharedInstance() {
    static Manager manager(defaultTemporaryResourcesFolder());
    return manager;
}

// Only works out the path and makes no folder. A variable that is set but empty counts as unset:
// with no XDG_DATA_HOME and HOME=/home/a the base is /home/a/.local/share.
// pathForBuiltinQuartzObjects takes the parent of this result, so a change in its depth moves that
// folder too.
fs::path Manager::defaultTemporaryResourcesFolder() {
    fs::path base;
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome && *dataHome) {
        base = dataHome;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = fs::path(home) / ".local" / "share";
    } else {
        base = fs::temp_directory_path();
    }
    return base / "com.morlunesoftware.vistrel3" / "TemporaryResources";
}

// A document keeps the string it got first: the walk returns the known one, and a new one is made
// only when no reference matches.
std::string Manager::hashStringForDocument(CompositionDocumentServices* document) {
    forgetGoneDocuments();
    for (const auto& [hash, known] : documentsDictionary_)
        if (known.refersTo(document)) return hash;
    std::string hash = makeGloballyUniqueString();
    documentsDictionary_.emplace(hash, CompositionDocumentReference(document));
    return hash;
}

CompositionDocumentServices* Manager::documentForHashString(const std::string& hash) const {
    auto found = documentsDictionary_.find(hash);
    return found == documentsDictionary_.end() ? nullptr : found->second.get();
}

void Manager::forgetGoneDocuments() {
    std::erase_if(mediaEntries_, [](const auto& entry) { return entry->documentHasGone(); });
    std::erase_if(documentsDictionary_, [](const auto& known) { return known.second.hasGone(); });
}

MediaEntryList Manager::entriesForDocument(const CompositionDocumentServices* document) const {
    MediaEntryList out;
    for (const auto& entry : mediaEntries_) {
        if (entry->belongsTo(document)) out.push_back(entry);
    }
    return out;
}

// Compares the entry's identity, not its path, so two entries for the same file are told apart.
bool Manager::isRegistered(const CompositionMediaEntry* entry) const {
    return std::any_of(mediaEntries_.begin(), mediaEntries_.end(),
                       [&](const auto& e) { return e.get() == entry && !e->documentHasGone(); });
}

std::shared_ptr<CompositionMediaEntry>
Manager::entryForResourceWithFileSystemPath(const std::string& path, CompositionDocumentServices* document,
                                            ResourceCopy copy) {
    forgetGoneDocuments();
    for (const auto& entry : mediaEntries_) {
        // An entry found here is returned as it is; the copy argument matters only for a new one.
        if (entry->belongsTo(document) && entry->fileSystemPath() == path) return entry;
    }
    auto entry = std::make_shared<CompositionMediaEntry>(path, document);
    // Registered before the copy, so the entry already has its document and manager, and stays in
    // the list even if copying fails.
    addEntries({entry}, document);
    if (copy == ResourceCopy::IntoPackage && entry->canCopyToDocument()) {
        if (document) document->showProgressSheet();
        // On failure the entry stays unserialized; the next save copies it or reports the fault.
        if (Status copied = entry->copyToDocument(); !copied)
            logMessage("Copying media failed: " + copied.error());
        // Reached after a failed copy as well, since a failure is only logged; otherwise the sheet
        // would stay up.
        if (document) document->hideProgressSheet();
    }
    return entry;
}

// Makes a new entry on each call, without searching for one with the same relative path;
// entryForResourceWithRelativeFilePath does that search.
std::shared_ptr<CompositionMediaEntry>
Manager::entryForResourceWithRelativePath(const std::string& relativePath,
                                          const std::shared_ptr<CompositionMediaEntry>& superEntry,
                                          CompositionDocumentServices* document) {
    auto entry = std::make_shared<CompositionMediaEntry>(superEntry, relativePath, document);
    addEntries({entry}, document);
    return entry;
}

std::shared_ptr<CompositionMediaEntry>
Manager::entryForResourceWithRelativeFilePath(const std::string& relativePath,
                                              const CompositionDocumentServices* document) const {
    for (const auto& entry : mediaEntries_) {
        if (entry->belongsTo(document) && entry->relativePathFromDocumentRoot() == relativePath) return entry;
    }
    return nullptr;
}

void Manager::removedMediaEntry(const std::shared_ptr<CompositionMediaEntry>& entry) {
    forgetGoneDocuments();
    if (!entry || !isRegistered(entry.get())) return;
    // Adds 0 instead of -1 when the counter is already at zero, so this call does not take it
    // below zero.
    entry->addToUsageCounter(entry->usageCounter() > 0 ? -1 : 0);
    if (entry->usageCounter() > 0) return;
    // Only a file copied into the document is queued; a source file outside it is the user's own.
    // An entry inside a super entry has no file queued for itself: the super entry's path is
    // queued whole, and only when the super entry has no uses left, since its other parts may
    // still be needed.
    if (entry->hasBeenCopiedToDocument()) {
        const auto& super = entry->superEntry();
        if (super && super->usageCounter() == 0 && !super->dataPath().empty()) {
            addToCleanUpBasket({super->dataPath()}, entry->document());
        } else if (!super && !entry->dataPath().empty()) {
            addToCleanUpBasket({entry->dataPath()}, entry->document());
        }
    }
    std::erase(mediaEntries_, entry);
}

// Unlike removedMediaEntry this queues no files; it only shortens the list, across the documents.
void Manager::cleanupUnusedMedia() {
    forgetGoneDocuments();
    std::erase_if(mediaEntries_, [](const auto& entry) { return entry->usageCounter() == 0; });
}

std::vector<std::string> Manager::notExistingMediaForDocument(const CompositionDocumentServices* document,
                                                              const fs::path& mediaFolder) const {
    std::vector<std::string> missing;
    for (const auto& entry : entriesForDocument(document)) {
        // A missing file cannot be copied; the rest of the document still saves.
        if (entry->isMissing()) continue;
        // Looks for the file at its place in mediaFolder but reports the path it would be copied
        // from, which sizeOfResourcesNeedingToBeSavedForDocument then measures.
        if (!files_->exists(mediaFolder / entry->relativePathFromDocumentRoot()))
            missing.push_back(entry->fileSystemPath());
    }
    return missing;
}

bool Manager::needsToCopyMediaForDocument(const CompositionDocumentServices* document,
                                          const fs::path& mediaFolder) const {
    return !notExistingMediaForDocument(document, mediaFolder).empty();
}

uint64_t Manager::sizeOfResourcesNeedingToBeSavedForDocument(const CompositionDocumentServices* document,
                                                             const fs::path& mediaFolder) const {
    uint64_t total = 0;
    for (const std::string& path : notExistingMediaForDocument(document, mediaFolder))
        total += files_->sizeOfResourceAtPath(path);
    return total;
}

Status Manager::writeMediaForDocument(const CompositionDocumentServices* document,
                                      const fs::path& mediaFolder) {
    MediaEntryList work = entriesForDocument(document);
    // Puts a super entry that is not in the list in place of the first entry that lies inside it.
    // With x and y both inside A, and A not listed, {x, y} becomes {A, y}: the loop below copies A
    // whole and skips y.
    for (std::size_t i = 0; i < work.size(); ++i) {
        const auto super = work[i]->superEntry();
        if (!super) continue;
        if (std::find(work.begin(), work.end(), super) != work.end()) continue;
        work[i] = super;
    }
    for (const auto& entry : work) {
        if (entry->hasSuperEntry()) continue; // inside its super entry, which is written whole
        if (entry->isMissing()) continue;
        // Files already in the folder are not written again, so a later save copies only what is
        // absent.
        if (files_->exists(mediaFolder / entry->relativePathFromDocumentRoot())) continue;
        if (Status copied = entry->copyToDirectory(mediaFolder); !copied) return copied;
    }
    return {};
}

// Call this once per manager: entries are appended without the isRegistered check that addEntries
// makes. The loop takes nothing out of the manager's own list, so both hold the entries
// afterwards.
void Manager::migrateMediaFromDocumentMediaManager(DocumentMediaManager& manager,
                                                   CompositionDocumentServices* document) {
    for (const auto& entry : manager.mediaEntries()) {
        entry->setDocument(document);
        entry->setMediaManager({});
        entry->setSharedManager(this);
        mediaEntries_.push_back(entry);
    }
}

// Leaves usage counters and baskets alone, so no file is queued for deletion.
void Manager::removeMediaEntriesWithoutSideEffects(const MediaEntryList& entries) {
    for (const auto& entry : entries)
        std::erase(mediaEntries_, entry);
}

// The document's clean-up basket is kept, so its queued paths can still be deleted after its
// entries have gone.
void Manager::removeEntriesForDocument(const CompositionDocumentServices* document) {
    forgetGoneDocuments();
    std::erase_if(mediaEntries_, [&](const auto& entry) { return entry->belongsTo(document); });
    std::erase_if(documentsDictionary_, [&](const auto& known) { return known.second.refersTo(document); });
}

void Manager::addEntries(const MediaEntryList& entries, CompositionDocumentServices* document) {
    forgetGoneDocuments();
    // An entry that is already registered is tied to the given document and not listed twice.
    for (const auto& entry : entries) {
        entry->setDocument(document);
        entry->setSharedManager(this);
        if (!isRegistered(entry.get())) mediaEntries_.push_back(entry);
    }
}

std::shared_ptr<CompositionMediaEntry>
Manager::migratedMediaEntry(const std::shared_ptr<CompositionMediaEntry>& entry,
                            CompositionDocumentServices* toDocument) {
    if (!entry) return nullptr;
    if (entry->belongsTo(toDocument)) {
        entry->addToUsageCounter(1);
        return entry;
    }
    std::string path = entry->fileSystemPath();
    // With a media folder, the path points at the copy there: folder /p/Media and relative path
    // a.mov give /p/Media/a.mov.
    if (std::optional<fs::path> folder = entry->documentMediaFolder())
        path = (*folder / entry->relativePathFromDocumentRoot()).string();
    // Nothing is copied at this point; the target document's next save does it through
    // writeMediaForDocument.
    auto migrated = entryForResourceWithFileSystemPath(path, toDocument, ResourceCopy::None);
    if (!migrated) logMessage("migration of media entry failed");
    return migrated;
}

bool Manager::addToCleanUpBasket(const std::vector<std::string>& paths,
                                 const CompositionDocumentServices* document) {
    const std::string key = document ? document->identifier() : std::string();
    std::vector<std::string>& basket = cleanUpBaskets_[key];
    // The whole batch is checked before anything is inserted, so a refusal leaves the queued paths
    // as they were. The match is on plain text anywhere in the path: /home/a/Movies/b.mov is
    // refused.
    for (const std::string& path : paths) {
        if (path.find(protectedPathPart) != std::string::npos) {
            logMessage("Attempt to delete " + path);
            return false;
        }
    }
    basket.insert(basket.end(), paths.begin(), paths.end());
    return true;
}

void Manager::removeFromCleanUpBasket(const std::vector<std::string>& paths,
                                      const CompositionDocumentServices* document) {
    auto found = cleanUpBaskets_.find(document ? document->identifier() : std::string());
    if (found == cleanUpBaskets_.end()) return;
    // Takes out one occurrence per listed path; a path queued twice must be listed twice to go
    // entirely.
    for (const std::string& path : paths) {
        auto at = std::find(found->second.begin(), found->second.end(), path);
        if (at != found->second.end()) found->second.erase(at);
    }
}

std::vector<std::string> Manager::cleanUpBasket(const CompositionDocumentServices* document) const {
    auto found = cleanUpBaskets_.find(document ? document->identifier() : std::string());
    return found == cleanUpBaskets_.end() ? std::vector<std::string>() : found->second;
}

Status Manager::cleanUpResourcesForDocument(const CompositionDocumentServices* document) {
    Status result;
    std::optional<std::string> package = document ? document->packagePath() : std::nullopt;
    // Walks a copy and does not empty the basket. A second run passes over files already deleted,
    // because they no longer exist.
    for (const std::string& path : cleanUpBasket(document)) {
        const bool inPackage = package && pathIsInsideFolder(path, *package);
        // This check limits what can be deleted. Without a package path, only the temporary folder
        // qualifies.
        if (!inPackage && !pathIsInsideFolder(path, temporaryResourcesFolder_)) continue;
        if (!files_->exists(path)) continue;
        // Keeps the first failure for the caller and goes on with the remaining paths.
        if (Status removed = files_->remove(path); !removed && result.ok()) result = removed;
    }
    return result;
}

std::size_t Manager::countInUnsavedDocumentsForResourceWithPath(const std::string& path) const {
    return static_cast<std::size_t>(
        std::count_if(mediaEntries_.begin(), mediaEntries_.end(), [&](const auto& entry) {
            const CompositionDocumentServices* document = entry->document();
            // Having no package path is what marks a document as unsaved; entries without a
            // document are not counted.
            return document && !document->packagePath() && entry->fileSystemPath() == path;
        }));
}

uint64_t Manager::sizeOfResourceInMediaEntry(const CompositionMediaEntry& entry) const {
    return files_->sizeOfResourceAtPath(entry.fileSystemPath());
}

uint64_t Manager::sizeOfAllResourcesInDocument(const CompositionDocumentServices* document) const {
    uint64_t total = 0;
    for (const auto& entry : entriesForDocument(document))
        total += sizeOfResourceInMediaEntry(*entry);
    return total;
}

bool Manager::enoughFreeSpaceForDocument(const CompositionDocumentServices* document,
                                         const std::string& resourcePath) const {
    double size = static_cast<double>(files_->sizeOfResourceAtPath(resourcePath));
    std::optional<std::string> package = document ? document->packagePath() : std::nullopt;
    std::optional<uint64_t> free;
    if (package) {
        free = files_->freeBytesOfVolume(*package);
    } else {
        // An unsaved document has no package to locate, so the root volume stands for its future
        // place.
        free = files_->freeBytesOfVolume("/");
        size += static_cast<double>(sizeOfAllResourcesInDocument(document));
    }
    // Free space that cannot be read counts as not enough.
    if (!free) return false;
    // Computed in double, so a size above the free space gives a negative number where unsigned
    // values would wrap. With 5e9 bytes free, a size of 3e9 leaves 2.0 and passes; 4.5e9 leaves
    // 0.5 and fails.
    return (static_cast<double>(*free) - size) * 1e-9 > 1.0;
}

} // namespace vtl
