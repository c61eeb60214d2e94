/*
 * Tracks where one media file of a composition lies and transfers it between its import location,
 * the document's package and the temporary folder. Flags and stored names together yield the
 * present location through dataPath(), so a change of place is a change of those fields. Transfers
 * are planned, carried out and then taken into the entry, which keeps its old state when the file
 * work fails. An entry inside another's folder passes most questions about place on to that super
 * entry. Decoding checks the stored paths and links before other methods rely on them.
 */
#include "model/CompositionMediaEntry.h"

#include "model/CompositionBaseObject.h"
#include "model/CompositionDocumentServices.h"
#include "model/DocumentMediaManager.h"
#include "model/SharedMediaManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TurnTakingThread.h"

#include <algorithm>
#include <cstdio>

namespace vtl {

namespace fs = std::filesystem;
using Entry = CompositionMediaEntry;

namespace {

// For "/a/clip.mov" this gives a unique string followed by ".mov"; a path without an extension
// gives the unique string alone. Two imports of the same file thus get different names in the
// media folder.
std::string uniqueNameWithExtensionOf(const std::string& path) {
    return makeGloballyUniqueString() + fs::path(path).extension().string();
}

// A path stored in a document names a place inside the package only when it is relative and
// never climbs out with "..".
bool staysInsideItsFolder(const std::string& relative) {
    // "clip.mov" and "a/b.mov" pass; an empty path, "/clip.mov" and "../clip.mov" do not.
    // "a/../b.mov" is refused too, although it would end up inside. Whole parts are compared, so
    // "a..b.mov" passes. The test looks at the text of the path and does not follow links on disk.
    const fs::path path(relative);
    if (path.empty() || path.has_root_path()) return false;
    return std::none_of(path.begin(), path.end(), [](const fs::path& part) { return part == ".."; });
}

} // namespace

// The name inside the package is settled here, before any copying, so planning and dataPath()
// agree on the target.
Entry::CompositionMediaEntry(const std::string& fileSystemPath, CompositionDocumentServices* document)
    : fileSystemPath_(fileSystemPath)
    , relativePathFromDocumentRoot_(uniqueNameWithExtensionOf(fileSystemPath))
    , document_(document) {}

// The entry's own import path and media name stay empty; the getters take both from the super
// entry.
Entry::CompositionMediaEntry(std::shared_ptr<CompositionMediaEntry> superEntry,
                             const std::string& relativePath, CompositionDocumentServices* document)
    : document_(document)
    , superEntry_(std::move(superEntry))
    , relativePathFromSuperEntry_(relativePath) {}

SharedMediaManager& Entry::sharedManager() const {
    return sharedManager_ ? *sharedManager_ : SharedMediaManager::sharedInstance();
}

MediaFileOperations& Entry::files() const {
    return sharedManager().files();
}

std::string Entry::fileSystemPath() const {
    // Climbs to the outermost entry and gives that entry's path, without
    // relativePathFromSuperEntry_. dataPath() is the method that appends the inner part.
    return superEntry_ ? superEntry_->fileSystemPath() : fileSystemPath_;
}

std::string Entry::relativePathFromDocumentRoot() const {
    return superEntry_ ? superEntry_->relativePathFromDocumentRoot() : relativePathFromDocumentRoot_;
}

void Entry::setDocument(CompositionDocumentServices* document) {
    document_ = document;
    if (superEntry_) superEntry_->setDocument(document);
}

// The whole chain is marked, because the file of an inner entry reaches the package together with
// the folder around it.
void Entry::setHasBeenSerialized(bool serialized) {
    hasBeenSerialized_ = serialized;
    if (superEntry_) superEntry_->setHasBeenSerialized(serialized);
}

MediaForm Entry::form() const {
    if (superEntry_) return MediaForm::File;
    // The media name keeps the extension of the imported file, so either name can decide.
    // "take.vistrelRecord" is a folder, "take.mov" a file. The comparison is case-sensitive.
    const std::string& name =
        relativePathFromDocumentRoot_.empty() ? fileSystemPath_ : relativePathFromDocumentRoot_;
    return fs::path(name).extension() == recordingPackageExtension ? MediaForm::Folder : MediaForm::File;
}

std::optional<fs::path> Entry::documentMediaFolder() const {
    // There is no folder when the document has gone or has no package path yet; callers must
    // handle both as "not saved".
    CompositionDocumentServices* document = document_.get();
    if (!document) return std::nullopt;
    std::optional<std::string> package = document->packagePath();
    if (!package) return std::nullopt;
    return fs::path(*package) / mediaFolderFileName;
}

std::string Entry::dataPath() const {
    if (isMissing()) return {};
    // Built from the super entry's present location, so it follows when that folder moves. With
    // the super entry at "/p/media/u.vistrelRecord" and "screen.mov" inside it, the result is
    // "/p/media/u.vistrelRecord/screen.mov".
    if (superEntry_) return (fs::path(superEntry_->dataPath()) / relativePathFromSuperEntry_).string();
    if (hasBeenSerialized_) {
        if (std::optional<fs::path> folder = documentMediaFolder())
            return (*folder / relativePathFromDocumentRoot_).string();
        // A file the package read holds is looked for there alone, never where it was imported
        // from (on another machine, or relative to the current folder).
        if (readAsInPackage_) return {};
    }
    // Also reached by an entry marked as serialized since it was created, while its document gives
    // no package path: the location known from the import or the temporary folder still applies.
    return fileSystemPath_;
}

// Reaching 0 removes and unregisters nothing here; the caller learns of it from the returned
// counter.
uint32_t Entry::addToUsageCounter(int32_t delta) {
    if (delta > 0) {
        SharedMediaManager& manager = sharedManager();
        manager.removeFromCleanUpBasket({dataPath()}, document());
        // Nobody would unregister an entry whose document has gone.
        if (!documentHasGone() && !manager.isRegistered(this))
            manager.addEntries({shared_from_this()}, document());
    }
    if (superEntry_) superEntry_->addToUsageCounter(delta);
    // Added up in 64 bits so that neither end wraps: 2 with a delta of -5 gives -3 and is stored
    // as 0, and a sum above UINT32_MAX stays at UINT32_MAX.
    const int64_t sum = static_cast<int64_t>(usageCounter_) + delta;
    usageCounter_ = sum < 0 ? 0 : static_cast<uint32_t>(std::min<int64_t>(sum, UINT32_MAX));
    return usageCounter_;
}

bool Entry::hasBeenCopiedToDocument() const {
    return superEntry_ ? superEntry_->hasBeenCopiedToDocument() : hasBeenSerialized_;
}

bool Entry::canCopyToDocument() const {
    return documentMediaFolder().has_value();
}

Result<Entry::FileTransfer> Entry::planCopyToDocument() const {
    // The file comes along with the super entry's folder, so the plan is empty and counts as
    // success.
    if (superEntry_) return FileTransfer{};
    if (isMissing()) return fail("The media file " + relativePathFromDocumentRoot_ + " is missing.");
    std::optional<fs::path> folder = documentMediaFolder();
    if (!folder) return fail("The document has not been saved yet.");
    // The folder is made while planning, so that carryOut() has just the one file operation to do.
    if (Status created = files().createDirectories(*folder); !created) return created.asFailure();
    if (!files().existsAs(fileSystemPath_, form()))
        return fail("The media file " + fileSystemPath_ + " is missing.");
    // A file in the temporary folder is moved, since that copy was made for this entry; an
    // imported one is copied and stays where the user has it.
    return FileTransfer{fileSystemPath_, *folder / relativePathFromDocumentRoot_, isInTmp_, false};
}

Result<Entry::FileTransfer> Entry::planMoveToTmp() const {
    if (isInTmp_) return FileTransfer{};
    if (isMissing()) return fail("The media file " + relativePathFromDocumentRoot_ + " is missing.");
    // The plan is the super entry's own, including its check whether it is in the temporary folder
    // already. takeTransfer() passes the result up in the same way.
    if (superEntry_) return superEntry_->planMoveToTmp();
    const fs::path folder = sharedManager().temporaryResourcesFolder();
    if (Status created = files().createDirectories(folder); !created) return created.asFailure();
    // The file may lie in the package or at its import location, so the source is dataPath() and
    // not fileSystemPath_.
    const std::string source = dataPath();
    if (!files().existsAs(source, form())) return fail("The media file " + source + " is missing.");
    return FileTransfer{source, folder / uniqueNameWithExtensionOf(source), false, true};
}

Status Entry::carryOut(MediaFileOperations& files, const FileTransfer& transfer) {
    if (transfer.empty()) return {};
    return transfer.move ? files.move(transfer.from, transfer.to) : files.copy(transfer.from, transfer.to);
}

Status Entry::takeBack(MediaFileOperations& files, const FileTransfer& transfer) {
    if (transfer.empty()) return {};
    // A copy left its source untouched, so removing the target is enough; after a move the target
    // is the sole file and has to go back.
    return transfer.move ? files.move(transfer.to, transfer.from) : files.remove(transfer.to);
}

void Entry::takeTransfer(const FileTransfer& transfer) {
    if (transfer.empty()) return;
    if (transfer.intoTemporary) {
        if (superEntry_) return superEntry_->takeTransfer(transfer);
        // The path and the flag change together: if hasBeenSerialized_ stayed true, dataPath()
        // would go on looking in the package.
        fileSystemPath_ = transfer.to.string();
        hasBeenSerialized_ = false;
        isInTmp_ = true;
        return;
    }
    // fileSystemPath_ keeps its value. From here on dataPath() finds the file through the flag and
    // the media name.
    isInTmp_ = false;
    setHasBeenSerialized(true);
}

Status Entry::copyToDocument() {
    Result<FileTransfer> transfer = planCopyToDocument();
    if (!transfer) return transfer.asFailure();
    if (Status done = carryOut(files(), transfer.value()); !done) return done;
    takeTransfer(transfer.value());
    return {};
}

Status Entry::copyToDirectory(const fs::path& folder) {
    if (superEntry_) return {};
    if (isMissing()) return fail("The media file " + relativePathFromDocumentRoot_ + " is missing.");
    // Taken from dataPath(), so a file already in one package can be copied into the folder of
    // another.
    const std::string source = dataPath();
    if (!files().existsAs(source, form())) return fail("The media file " + source + " is missing.");
    Status result;
    {
        // The file alone: beside the main thread where a save takes turns with it.
        TurnTakingThread::OwnDataStretch ownData;
        result = files().copy(source, folder / relativePathFromDocumentRoot_);
    }
    if (!result) return result;
    // Set after the stretch above has ended, because this changes entries and not just the file.
    setHasBeenSerialized(true);
    return {};
}

Status Entry::moveToTmp() {
    Result<FileTransfer> transfer = planMoveToTmp();
    if (!transfer) return transfer.asFailure();
    if (Status done = carryOut(files(), transfer.value()); !done) return done;
    takeTransfer(transfer.value());
    return {};
}

std::string Entry::description() const {
    // A longer text is cut off at 1023 characters; snprintf still ends it with a null.
    char buffer[1024];
    std::snprintf(
        buffer, sizeof buffer,
        "<%s: %p>\n  fileSystemPath %s\n  relativePathFromDocumentRoot %s\n  relativePathFromSuperEntry %s\n"
        "  superEntry %p\n  document %p at %s\n  ** usageCounter %d hasBeenSerialized %s **",
        archivedClassName().c_str(), static_cast<const void*>(this), fileSystemPath().c_str(),
        relativePathFromDocumentRoot().c_str(), relativePathFromSuperEntry_.c_str(),
        static_cast<const void*>(superEntry_.get()), static_cast<const void*>(document()),
        document() && document()->packagePath() ? document()->packagePath()->c_str() : "(null)",
        static_cast<int>(usageCounter_), hasBeenSerialized_ ? "YES" : "NO");
    return buffer;
}

// Writes the entry's own fields, not the getters' answers, so an inner entry stores empty paths
// plus its super entry. Being missing or in the temporary folder is not stored.
void Entry::encodeWithCoder(KeyedArchiver& coder) const {
    coder.encodeString("key_fileSystemPath", fileSystemPath_);
    coder.encodeString("key_relativeDocumentPath", relativePathFromDocumentRoot_);
    coder.encodeObject("key_hasBeenSerialized", ArchivedValue(hasBeenSerialized_));
    coder.encodeInt32("key_usageCounter", static_cast<int32_t>(usageCounter_));
    if (superEntry_) coder.encodeObject("key_superEntry", ArchivedValue(superEntry_));
    if (!relativePathFromSuperEntry_.empty())
        coder.encodeString("key_relativePathFromSuperEntry", relativePathFromSuperEntry_);
}

void Entry::initWithCoder(KeyedUnarchiver& coder) {
    fileSystemPath_ = coder.decodeStringForKey("key_fileSystemPath").value_or("");
    relativePathFromDocumentRoot_ = coder.decodeStringForKey("key_relativeDocumentPath").value_or("");
    // Entries of older archives were always in the package.
    hasBeenSerialized_ = coder.containsValueForKey("key_hasBeenSerialized")
                             ? coder.decodeNumberForKey("key_hasBeenSerialized").value_or(1) != 0
                             : true;
    // Kept apart from hasBeenSerialized_, which later transfers change: this one records what the
    // archive said, and dataPath() uses it to refuse the import path.
    readAsInPackage_ = hasBeenSerialized_;
    const int32_t counter = coder.decodeInt32ForKey("key_usageCounter");
    usageCounter_ = counter < 0 ? 0 : static_cast<uint32_t>(counter);
    superEntry_ = coder.decodeObjectOfClass<CompositionMediaEntry>("key_superEntry");
    // A damaged archive could make the chain of super entries loop back to this entry.
    for (const CompositionMediaEntry* up = superEntry_.get(); up; up = up->superEntry_.get()) {
        if (up == this) {
            superEntry_.reset();
            break;
        }
    }
    relativePathFromSuperEntry_ = coder.decodeStringForKey("key_relativePathFromSuperEntry").value_or("");
    // A damaged archive's path must not lead saving or clean-up outside the package (an empty one
    // would name the media folder itself). Such an entry gets a name of its own; its media is
    // then reported missing rather than sought elsewhere.
    if (!superEntry_ && !staysInsideItsFolder(relativePathFromDocumentRoot_))
        relativePathFromDocumentRoot_ = uniqueNameWithExtensionOf(fileSystemPath_);
    // Unlike the media name, an inner path gets no replacement; "../x.mov" is simply emptied.
    if (!relativePathFromSuperEntry_.empty() && !staysInsideItsFolder(relativePathFromSuperEntry_))
        relativePathFromSuperEntry_.clear();
    // Held weakly, so the entry does not keep the manager alive. encodeWithCoder() writes no such
    // key.
    mediaManager_ = coder.decodeObjectOfClass<DocumentMediaManager>("key_mediaManager");
}

} // namespace vtl
