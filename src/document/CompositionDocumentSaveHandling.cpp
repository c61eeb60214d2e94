#include "document/CompositionDocument.h"
#include "document/CompositionDocumentWindow.h"
#include "document/DocumentOpening.h"
#include "document/DocumentPackage.h"
#include "document/DocumentPackageFiles.h"
#include "document/LegacyMovieConverter.h"
#include "document/ObjectMediaEntries.h"
#include "model/CompositionBaseObject.h"
#include "model/CompositionChapterMark.h"
#include "model/CompositionExtractionQueues.h"
#include "model/DocumentMediaManager.h"
#include "model/SharedMediaManager.h"
#include "objects/CompositionQuartzObject.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/CompositionShapeObject.h"
#include "objects/CompositionTextObject.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileCopy.h"
#include "platform/foundation/FileHandle.h"
#include "platform/foundation/HeapWarmUp.h"
#include "platform/foundation/HeldFileWatch.h"
#include "platform/foundation/InterruptSignals.h"
#include "platform/foundation/LargeMemory.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PackagePaths.h"
#include "platform/foundation/StaleTemporaries.h"
#include "platform/foundation/TemporaryHold.h"
#include "platform/foundation/TurnTakingThread.h"
#include "platform/foundation/WorkStop.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "render/VTLObjectsContainerImageGenerator.h"
#include "tracks/CompositionGeneratedSpeechTrackObject.h"
#include "tracks/CompositionMovieTrackObject.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <set>
#include <system_error>

namespace vtl {

namespace fs = std::filesystem;

namespace {

// The archive's first and last bytes, read alone, checked for a declared count of values beyond
// what is read; a file that cannot be read that way is left to the whole read to report.
std::optional<package::ReadFailure> refusalFromArchiveEnds(const fs::path& archive) {
    Result<FileHandle> file = FileHandle::open(archive.string(), FileOpenMode::Read);
    if (!file) return std::nullopt;
    Result<std::uint64_t> size = file->size();
    if (!size || *size < package::archiveHeadBytes + package::archiveTrailerBytes) return std::nullopt;
    std::array<std::uint8_t, package::archiveHeadBytes> head{};
    std::array<std::uint8_t, package::archiveTrailerBytes> trailer{};
    if (!file->readAllAt(0, head.data(), head.size()) ||
        !file->readAllAt(*size - trailer.size(), trailer.data(), trailer.size()))
        return std::nullopt;
    return package::refusalForDeclaredValues(head, trailer);
}

// The archive's bytes, read a piece at a time: a read that a signal may stop (see
// interrupts::readingInterrupted) stops between pieces, not after the last of hundreds of
// megabytes. Fails when the file is larger than the archive limit. Tens of megabytes read into
// large pages: small ones, zero-filled and then faulted in one at a time, cost more than the read.
Result<LargeArray<std::uint8_t>> readArchiveBytes(const fs::path& archive) {
    constexpr std::size_t pieceBytes = std::size_t(8) << 20;
    Result<FileHandle> file = FileHandle::open(archive.string(), FileOpenMode::Read);
    if (!file) return file.asFailure();
    Result<std::uint64_t> size = file->size();
    if (!size) return size.asFailure();
    if (*size > package::maximumArchiveBytes)
        return fail("\"" + archive.string() + "\" is too large to be read whole.");
    interrupts::beginInterruptibleReading();
    struct EndReading {
        ~EndReading() { interrupts::endInterruptibleReading(); }
    } endReading;
    if (*size == 0) return LargeArray<std::uint8_t>();
    LargeArray<std::uint8_t> bytes = LargeArray<std::uint8_t>::zeroed(std::size_t(*size));
    if (bytes.empty()) return fail("there is not enough memory to read \"" + archive.string() + "\".");
    for (std::size_t at = 0; at < bytes.size();) {
        if (interrupts::readingInterrupted()) return fail("the reading was interrupted");
        const std::size_t piece = std::min(bytes.size() - at, pieceBytes);
        Result<std::size_t> read = file->readAt(at, bytes.data() + at, piece);
        if (!read) return read.asFailure();
        at += *read;
        // The file shrank meanwhile.
        if (*read < piece) {
            bytes.shrink(at);
            break;
        }
    }
    return bytes;
}

// The files compositions draw with travel with the document; a file that cannot be copied only
// costs the picture its sprite, so the save goes on.
void copyQuartzResourcesOf(const CompositionObjectsContainer& container, const fs::path& mediaFolder) {
    for (const auto& object : container.allObjects()) {
        auto* quartzObject = dynamic_cast<CompositionQuartzObject*>(object.get());
        if (!quartzObject) continue;
        for (const fs::path& source : quartzObject->resourceFilesToCopy()) {
            const fs::path target = mediaFolder / source.filename();
            std::error_code error;
            // Already in this package (saved before): a copy onto itself would fail.
            if (fs::equivalent(source, target, error)) continue;
            // Copied beside its place and renamed into it: the copy there is replaced without being
            // opened (another program may hold it), and what is left of a copy cut short goes with
            // the media nothing refers to.
            const fs::path partial = mediaFolder / (".partial-" + source.filename().string());
            fs::remove(partial, error);
            Status copied = copyRegularFile(source, partial);
            if (copied) {
                fs::rename(partial, target, error);
                if (error) copied = fail(error.message());
            }
            if (!copied) {
                fs::remove(partial, error);
                logMessage("The file " + source.string() +
                           " could not be copied into the package: " + copied.error());
            }
        }
    }
}

// Share of the media size that must be free before media are copied into a package.
constexpr double freeSpaceFactor = 1.5;
// Free space needed to convert legacy movies, as a multiple of their size.
constexpr double conversionSpaceFactor = 15;
// Longest side in pixels of the frame drawn into the package icon.
constexpr double maximumIconFrameSide = 2048;
// Temporary folders made for one save before giving up, should other runs' clean-ups keep taking
// them away before they are held.
constexpr int maximumHoldAttempts = 100;

// Names an interrupted save may leave in a package folder or its media folder.
bool isSaveLeftover(const std::string& name) {
    return name.rfind(packageTemporaryPrefix, 0) == 0 || name.rfind(".partial-", 0) == 0;
}

void removeSaveLeftovers(DocumentPackageFiles& files, const fs::path& folder) {
    std::error_code error;
    std::vector<fs::path> leftovers;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (isSaveLeftover(it->path().filename().string())) leftovers.push_back(it->path());
    }
    for (const fs::path& path : leftovers) {
        if (Status removed = files.removeTree(path); !removed) logMessage(removed.error());
    }
}

// Media entry values to put back when a save fails, so entries never point at copies that the
// failed save took away again.
struct SerializedFlags {
    std::vector<std::pair<std::shared_ptr<CompositionMediaEntry>, bool>> flags;
    explicit SerializedFlags(const MediaEntryList& entries) {
        for (const auto& entry : entries)
            flags.emplace_back(entry, entry->hasBeenSerialized());
    }
    void restore() const {
        for (const auto& [entry, serialized] : flags)
            entry->setHasBeenSerialized(serialized);
    }
};

// Whether an entry read from a package names a medium of its form inside the package's media folder
// (links followed); not when it leaves it, is not there, is a fifo or device, or is a folder where
// a file belongs (or the other way round).
bool entryResolvesInside(const CompositionMediaEntry& entry, const fs::path& mediaFolder) {
    fs::path candidate;
    if (const auto& super = entry.superEntry()) {
        const fs::path relative(entry.relativePathFromSuperEntry());
        if (relative.empty() || relative.is_absolute()) return false;
        for (const auto& part : relative)
            if (part == "..") return false;
        if (!entryResolvesInside(*super, mediaFolder)) return false;
        candidate = mediaFolder / super->relativePathFromDocumentRoot() / relative;
    } else {
        if (!isPlainEntryName(entry.relativePathFromDocumentRoot())) return false;
        candidate = mediaFolder / entry.relativePathFromDocumentRoot();
    }
    const std::optional<fs::path> real = resolvedInsideFolder(candidate, mediaFolder);
    std::error_code error;
    return real && (entry.form() == MediaForm::Folder ? fs::is_directory(*real, error)
                                                      : fs::is_regular_file(*real, error));
}

// Bytes the copies into the media folder will take: each entry still to copy, read from where its
// data is now (another package, the temporary folder or the imported file), a package whole.
std::uint64_t bytesToCopyInto(const SharedMediaManager& media, const CompositionDocumentServices* document,
                              const fs::path& mediaFolder) {
    std::set<const CompositionMediaEntry*> counted;
    std::uint64_t total = 0;
    for (std::shared_ptr<CompositionMediaEntry> entry : media.entriesForDocument(document)) {
        while (entry->superEntry())
            entry = entry->superEntry();
        if (entry->isMissing() || !counted.insert(entry.get()).second) continue;
        if (media.files().exists(mediaFolder / entry->relativePathFromDocumentRoot())) continue;
        total += media.files().sizeOfResourceAtPath(entry->dataPath());
    }
    return total;
}

// The name in a package's media folder under which an entry's file lies: a file inside a recording
// package lies under the package's.
std::string mediaFolderEntryName(const CompositionMediaEntry& entry) {
    const CompositionMediaEntry* top = &entry;
    while (top->superEntry())
        top = top->superEntry().get();
    return top->relativePathFromDocumentRoot();
}

// Removes from the media folder every entry whose name is not kept (links themselves, never what
// they lead to); a failure is only noted.
void removeMediaNotKept(DocumentPackageFiles& files, const fs::path& mediaFolder,
                        const std::set<std::string>& kept) {
    std::error_code error;
    std::vector<fs::path> unkept;
    for (fs::directory_iterator it(mediaFolder, error), end; !error && it != end; it.increment(error))
        if (!kept.contains(it->path().filename().string())) unkept.push_back(it->path());
    for (const fs::path& path : unkept) {
        if (Status removed = files.removeTree(path); !removed) logMessage(removed.error());
    }
}

} // namespace

// --- Collaborators

DocumentPackageFiles& CompositionDocument::packageFiles() const {
    return packageFiles_ ? *packageFiles_ : *DocumentPackageFiles::standard();
}

std::string CompositionDocument::generatedSpeechBasePath() const {
    if (!fileURL_) return CompositionDocumentServices::generatedSpeechBasePath();
    const fs::path inPackage = fs::path(*fileURL_) / package::speechFolderName;
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(inPackage, error))) return inPackage.string();
    // A link in the package's place is never followed: until a save replaces it with a folder the
    // speech lives where it would without a package.
    fs::path temporary = fs::temp_directory_path(error);
    if (error) temporary = "/tmp";
    return (temporary / package::speechFolderName).string();
}

void CompositionDocument::showProgressSheet() {
    ++copyBundleProgressSheetUseCounter_;
}

void CompositionDocument::hideProgressSheet() {
    if (copyBundleProgressSheetUseCounter_ == 0) {
        logMessage("The copy progress sheet was hidden more often than shown.");
        return;
    }
    --copyBundleProgressSheetUseCounter_;
}

// --- Saving

// One save from its beginning on the main thread, through the writing (on the main thread, or on a
// thread that takes turns with it), to its end on the main thread.
struct CompositionDocument::SaveRun {
    PackageIcon icon = PackageIcon::Write;
    fs::path target;
    bool inPlace = false;
    bool replacing = false;
    // What the root dictionary holds but its media entries, taken when the save began: the window
    // is asked on the main thread only.
    package::RootValues root;
    Status outcome;
    // The media did not fit the disk: the user is told once the save has ended.
    bool diskSpaceShort = false;
    // The new "composition" is in place.
    bool committed = false;
    // The names in the media folder the written composition refers to.
    std::set<std::string> writtenMediaNames;
    // The window's input is held until the save ends.
    bool inputHeld = false;
    // Asked for by a cancel or by the document's going: the save's file operations (its waits for
    // files other programs hold among them) end at their next look, and the save at its next check.
    WorkStop stop;
    // Its waits for files other programs hold are told to the window (a save beside the main
    // thread); the window shows one now.
    bool tellsWaits = false;
    bool waitShown = false;
    // Lives as long as the run: what its thread hands the main thread finds the run only meanwhile.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::function<void(Status)> done;
    // Last, so that it goes first: its work uses the rest.
    std::unique_ptr<TurnTakingThread> thread;
};

void CompositionDocument::SaveRunDeleter::operator()(SaveRun* run) const {
    delete run;
}

Status CompositionDocument::saveCancelled() const {
    if (saveCancelledNow()) return fail("The save was cancelled.");
    return {};
}

bool CompositionDocument::saveCancelledNow() const {
    // On a save's own thread this is also where it gives the main thread its turn; there only its
    // document's going stops it (a quit meanwhile waits for it).
    if (TurnTakingThread::atCheck()) return true;
    // The stop of the save under way (writeSave looks at it from its scope): its cancel.
    if (WorkStop::requestedHere()) return true;
    return saveCancellation_ && saveCancellation_();
}

Status CompositionDocument::writeSafelyToURL(const std::string& path, PackageIcon icon) {
    if (saving_) return fail("The composition is being saved already.");
    Result<std::unique_ptr<SaveRun, SaveRunDeleter>> begun = beginSave(path, icon);
    if (!begun) return begun.asFailure();
    SaveRun& run = *begun.value();
    writeSave(run);
    return endSave(run);
}

void CompositionDocument::saveToURL(const std::string& path, PackageIcon icon,
                                    std::function<void(Status)> done) {
    auto report = [&done](Status outcome) {
        if (done) done(std::move(outcome));
    };
    if (saving_) return report(fail("The composition is being saved already."));
    Result<std::unique_ptr<SaveRun, SaveRunDeleter>> begun = beginSave(path, icon);
    if (!begun) return report(begun.asFailure());
    saving_ = std::move(begun).value();
    SaveRun& run = *saving_;
    run.done = std::move(done);
    run.tellsWaits = true;
    run.thread = std::make_unique<TurnTakingThread>(
        [this, &run] { writeSave(run); },
        // On the save's thread: the turn comes from the main loop, after what waits there.
        [this, alive = std::weak_ptr<bool>(alive_)] {
            DispatchQueue::mainQueue()->async([this, alive] {
                if (!alive.expired()) takeSavingTurn();
            });
        });
    // A turn's time at once: a save that ends within it lets nothing in meanwhile. A longer one
    // takes its turns from the loop, its window holding the input meanwhile.
    if (run.thread->runTurnsFor(TurnTakingThread::turnSeconds)) return endSaving();
    if (window_) window_->beginHoldingInput();
    run.inputHeld = true;
}

void CompositionDocument::cancelSave() {
    if (!saving_ || saving_->stop.requested()) return;
    logMessage("The save of " + saving_->target.string() + " is cancelled.");
    saving_->stop.request();
}

void CompositionDocument::saveWaitChanged(const std::optional<std::string>& heldPath) {
    if (!saving_) return;
    SaveRun& run = *saving_;
    if (heldPath) {
        logMessage("The save of " + run.target.string() + " waits for " + *heldPath +
                   ", which another program holds.");
        run.waitShown = true;
        std::string message = localizedString("SAVE_WAITING_FOR_HELD_FILE");
        if (const std::size_t at = message.find("%@"); at != std::string::npos)
            message.replace(at, 2, fs::path(*heldPath).filename().string());
        if (window_) window_->beginSaveWait({*heldPath, message});
    } else if (run.waitShown) {
        run.waitShown = false;
        if (window_) window_->endSaveWait();
    }
}

void CompositionDocument::takeSavingTurn() {
    // A turn asked for by a save that has ended meanwhile finds nothing to do.
    if (!saving_ || !saving_->thread->runTurn()) return;
    endSaving();
}

void CompositionDocument::endSaving() {
    saveWaitChanged(std::nullopt);
    std::unique_ptr<SaveRun, SaveRunDeleter> run = std::move(saving_);
    run->thread.reset();
    Status outcome = endSave(*run);
    if (run->inputHeld && window_) window_->endHoldingInput();
    if (run->done) run->done(std::move(outcome));
}

void CompositionDocument::stopSaving() {
    if (!saving_) return;
    saveWaitChanged(std::nullopt);
    // Stopped at its next look (a wait for a file another program holds at once), its partial work
    // taken back; nobody hears of it.
    saving_->stop.request();
    saving_->thread.reset();
    const bool inputHeld = saving_->inputHeld;
    saving_.reset();
    container_->resumeExtraction();
    if (inputHeld && window_) window_->endHoldingInput();
}

Result<std::unique_ptr<CompositionDocument::SaveRun, CompositionDocument::SaveRunDeleter>>
CompositionDocument::beginSave(const std::string& path, PackageIcon icon) {
    if (!fileURL_) countStatistic("Recording_InitialSaved");
    if (window_) window_->takeValuesFromInspectorForSave();
    // A coalescing step still open is part of what is saved: closed now, it is counted as saved.
    undoManager_->endCustomUndoIfNecessary();

    std::unique_ptr<SaveRun, SaveRunDeleter> run(new SaveRun);
    run->icon = icon;
    run->target = fs::path(path).lexically_normal();
    const fs::path& target = run->target;
    if (target.filename().empty()) return fail("The package path " + path + " names no package.");
    std::error_code error;
    // A link in the package's place is never written through, whatever it leads to.
    const fs::file_status existing = fs::symlink_status(target, error);
    if (fs::is_symlink(existing)) return fail("Cannot save to " + path + ": it is a link, not a package.");
    if (fs::exists(existing) && !fs::is_directory(existing))
        return fail("Cannot save to " + path + ": something that is not a package is there.");
    // The document's own package is written in place; another package there is replaced whole, so
    // that nothing of it (its media above all) stays; a folder holding anything else is refused.
    const bool ownPackage = fileURL_ && fs::equivalent(target, fs::path(*fileURL_), error);
    const bool emptyFolder = fs::is_directory(existing) && fs::is_empty(target, error) && !error;
    run->inPlace = fs::is_directory(existing) && (ownPackage || emptyFolder);
    run->replacing = fs::is_directory(existing) && !run->inPlace;
    if (run->replacing && !isPlainFile(target / package::compositionFileName))
        return fail("Cannot save to " + path + ": a folder that is not a composition package is there.");
    run->root = rootValuesToSave({});
    // Held from here to the save's end: extraction steps read what is saved.
    container_->interruptExtraction();
    return run;
}

void CompositionDocument::writeSave(SaveRun& run) {
    const fs::path& target = run.target;
    const bool inPlace = run.inPlace;
    // Every file operation of the save looks at its stop. An open that waits for a file another
    // program holds also gives the main thread its turns and ends on a cancel; the window of a save
    // beside the main thread hears of the wait from the main queue.
    const WorkStop::Scope stopping(run.stop);
    const auto tellWait = [this, &run](std::optional<std::string> heldPath) {
        if (!run.tellsWaits) return;
        DispatchQueue::mainQueue()->async(
            [this, alive = std::weak_ptr<bool>(run.alive), heldPath = std::move(heldPath)] {
                if (!alive.expired()) saveWaitChanged(heldPath);
            });
    };
    const HeldFileWatch watch({[&tellWait](const std::string& heldPath) { tellWait(heldPath); },
                               [&tellWait] { tellWait(std::nullopt); },
                               [this] { return saveCancelledNow(); }});
    // A save never writes what this program would refuse to open: what the archive would hold is
    // counted before anything is written, so a refusal comes at once and the package stays as it was.
    if (Status refused = refusalBeforeSaving(run.root); !refused) {
        run.outcome = refused;
        return;
    }

    const fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    removeStaleTemporaries(parent, packageTemporaryPrefix);

    const SerializedFlags serialized(sharedMediaManager().entriesForDocument(this));
    DocumentPackageFiles& files = packageFiles();
    // Any other package is written whole under a temporary name and put in place by one rename (or
    // one exchange with the package it replaces), so no half package ever carries the name.
    const auto temporaryName = [&] {
        return parent /
               (packageTemporaryPrefix + makeGloballyUniqueString() + "-" + target.filename().string());
    };
    fs::path working = inPlace ? target : temporaryName();
    // Held while it is written, so a run starting meanwhile never takes it for a leftover. A
    // clean-up that began before the hold may take the new folder away (or hold it) first; it was
    // still empty then, and another is made. Where nothing can be locked the save goes on unheld.
    TemporaryHold hold;
    Status written = inPlace ? Status{} : files.createFolder(working);
    for (int attempt = 1; written && !inPlace; ++attempt) {
        Result<std::optional<TemporaryHold>> taken = TemporaryHold::takeNew(working.string());
        if (taken) {
            if (*taken)
                hold = std::move(**taken);
            else
                logMessage("The temporary " + working.string() + " cannot be locked; it is written unheld.");
            break;
        }
        if (attempt == maximumHoldAttempts) {
            written = taken.asFailure();
            break;
        }
        working = temporaryName();
        written = files.createFolder(working);
    }
    if (written) written = writePackageContents(run, working.string());
    if (written && !inPlace) written = saveCancelled();
    if (written && !inPlace) {
        written = run.replacing ? files.exchange(working, target) : files.rename(working, target);
        // Once in place the save has happened; a folder that cannot be synced is only noted.
        if (written) {
            if (Status synced = files.syncFolder(parent); !synced) logMessage(synced.error());
        }
    }
    if (!written) {
        if (!inPlace) {
            if (Status removed = files.removeTree(working); !removed) logMessage(removed.error());
        }
        serialized.restore();
        // The user knows the package by the name asked for, not by its temporary one.
        std::string message = written.error();
        for (std::size_t at; !inPlace && (at = message.find(working.string())) != std::string::npos;)
            message.replace(at, working.string().size(), target.string());
        // A cancelled save fails wherever it was, as the operation it stopped tells.
        run.outcome = fail(run.stop.requested() ? "The save was cancelled." : message);
        return;
    }
    // After an exchange the replaced package is under the temporary name.
    if (run.replacing) {
        if (Status removed = files.removeTree(working); !removed) logMessage(removed.error());
    }
}

Status CompositionDocument::endSave(SaveRun& run) {
    container_->resumeExtraction();
    if (run.diskSpaceShort && window_) {
        window_->runAlert({"Document_Save_Error_DiskSpace_Title",
                           "Document_Save_Error_DiskSpace_Message",
                           {"Document_Save_Error_DiskSpace_OK"}});
    }
    // The stores are the program's, written on its main thread, once the composition is in place.
    if (run.committed) {
        if (synchronizePresetStores_)
            synchronizePresetStores_();
        else if (defaultPresetStoreSynchronizer())
            defaultPresetStoreSynchronizer()();
    }
    if (!run.outcome) return run.outcome;
    if (!fileURL_ || *fileURL_ != run.target.string()) setFileURL(run.target.string());
    savedMediaNames_ = std::move(run.writtenMediaNames);
    markSaved();
    return {};
}

std::set<std::string> CompositionDocument::referencedMediaNames() const {
    std::set<std::string> names;
    for (const auto& entry : sharedMediaManager().entriesForDocument(this))
        names.insert(mediaFolderEntryName(*entry));
    for (const auto& object : container_->allObjects())
        if (const auto entry = mediaEntryOfObject(*object)) names.insert(mediaFolderEntryName(*entry));
    return names;
}

void CompositionDocument::queueUnsavedMediaForCleanUp() {
    if (!fileURL_ || packageAccess_ == PackageAccess::ReadOnly) return;
    const fs::path mediaFolder = fs::path(*fileURL_) / package::mediaFolderName;
    SharedMediaManager& media = sharedMediaManager();
    auto savedName = [&](const std::string& path) {
        if (!pathIsInsideFolder(path, mediaFolder)) return false;
        const fs::path relative = fs::path(path).lexically_normal().lexically_relative(mediaFolder);
        return !relative.empty() && savedMediaNames_.contains(relative.begin()->string());
    };
    std::vector<std::string> kept;
    for (const std::string& path : hasIdentifier() ? media.cleanUpBasket(this) : std::vector<std::string>())
        if (savedName(path)) kept.push_back(path);
    media.removeFromCleanUpBasket(kept, this);
    std::vector<std::string> unsaved;
    for (const auto& entry : media.entriesForDocument(this)) {
        if (entry->hasSuperEntry() || entry->isMissing() || !entry->hasBeenCopiedToDocument()) continue;
        const std::string path = (mediaFolder / entry->relativePathFromDocumentRoot()).string();
        if (!savedName(path)) unsaved.push_back(path);
    }
    if (!unsaved.empty() && !media.addToCleanUpBasket(unsaved, this))
        logMessage("The media copied into " + *fileURL_ + " since it was saved stay there.");
}

package::RootValues CompositionDocument::rootValuesToSave(MediaEntryList mediaEntries) {
    package::RootValues root;
    root.container = container_;
    root.timeScale = timeScale_;
    root.mediaEntries = std::move(mediaEntries);
    // Without a window the values read from the package go back unchanged.
    if (window_) {
        root.expandedCollapsedPropertyViewStates = window_->expandedCollapsedPropertyViewStates();
        root.horizontalGuides = window_->horizontalGuides();
        root.verticalGuides = window_->verticalGuides();
        PlistDictionary frame;
        frame.set("screenSize", PropertyList(stringFromSize(window_->screenSize())));
        frame.set("windowFrame", PropertyList(stringFromRect(window_->windowFrame())));
        root.windowFrameDictionary = std::move(frame);
    } else {
        root.expandedCollapsedPropertyViewStates = windowHandOver_.expandedCollapsedPropertyViewStates;
        root.horizontalGuides = windowHandOver_.horizontalGuides;
        root.verticalGuides = windowHandOver_.verticalGuides;
        root.windowFrameDictionary = windowHandOver_.windowFrameDictionary;
        if (!root.windowFrameDictionary) {
            PlistDictionary frame;
            frame.set("screenSize", PropertyList(stringFromSize(Size{0, 0})));
            frame.set("windowFrame", PropertyList(stringFromRect(Rect{})));
            root.windowFrameDictionary = std::move(frame);
        }
    }
    if (hasIdentifier()) root.identifier = identifier_;
    root.lastAddedShape = lastAddedShape();
    root.lastAddedText = lastAddedText();
    if (hasRecentlyUsedVoices_) root.recentlyUsedVoices = CompositionDocumentServices::recentlyUsedVoices();
    if (!mostRecentLanguageName().empty()) root.mostRecentLanguageName = mostRecentLanguageName();
    root.dontAskAboutEnlargingAgain = dontAskAboutEnlargingAgain_;
    return root;
}

Status CompositionDocument::refusalBeforeSaving(const package::RootValues& values) {
    if (std::optional<package::ReadFailure> refused = package::refusalForCanvas(container_->canvasSize()))
        return fail("The composition cannot be saved: " + refused->message + ".");
    // The entries the save keeps: those some object still uses.
    package::RootValues root = values;
    root.mediaEntries = sharedMediaManager().entriesForDocument(this);
    std::erase_if(root.mediaEntries, [](const auto& entry) { return entry->usageCounter() == 0; });
    const std::optional<package::ReadFailure> refused =
        package::refusalBeforeWriting(root, [this] { return saveCancelledNow(); });
    if (!refused) return {};
    if (refused->fault == package::ReadFault::Interrupted) return fail("The save was cancelled.");
    return fail("The composition cannot be saved: " + refused->message + ".");
}

Status CompositionDocument::writePackageContents(SaveRun& run, const std::string& path) {
    DocumentPackageFiles& files = packageFiles();
    SharedMediaManager& media = sharedMediaManager();
    const fs::path folder(path);
    if (Status cancelled = saveCancelled(); !cancelled) return cancelled;
    if (Status created = files.createFolder(folder); !created) return created;
    media.cleanupUnusedMedia();
    const fs::path mediaFolder = folder / package::mediaFolderName;
    if (Status created = files.createFolder(mediaFolder); !created) return created;
    // The speech objects write into their folder as they find it: a link there is replaced first.
    const fs::path speechFolder = folder / package::speechFolderName;
    if (std::error_code error; fs::is_symlink(fs::symlink_status(speechFolder, error))) {
        if (Status created = files.createFolder(speechFolder); !created) return created;
    }

    bool sheetShown = false;
    if (media.needsToCopyMediaForDocument(this, mediaFolder)) {
        const double size = static_cast<double>(bytesToCopyInto(media, this, mediaFolder));
        const std::optional<std::uint64_t> free = media.files().freeBytesOfVolume(mediaFolder);
        if (!free || freeSpaceFactor * size > static_cast<double>(*free)) {
            run.diskSpaceShort = true;
            return fail("There is not enough free space to copy the media into " + path + ".");
        }
        showProgressSheet();
        sheetShown = true;
    }
    Status mediaWritten = media.writeMediaForDocument(this, mediaFolder);
    if (sheetShown) hideProgressSheet();
    if (!mediaWritten) {
        // The disk may have filled meanwhile; the copy's own words for that vary.
        const std::optional<std::uint64_t> free = media.files().freeBytesOfVolume(mediaFolder);
        if (free && *free < bytesToCopyInto(media, this, mediaFolder))
            return fail("The disk is full: the media cannot be copied into " + path + ".");
        return mediaWritten;
    }
    // A file inside another entry's folder arrives with that folder: it is in the package as its
    // folder is, and says so from the first save on, as it will once the package is read again.
    for (const auto& entry : media.entriesForDocument(this)) {
        if (entry->hasSuperEntry() && !entry->isMissing())
            entry->setHasBeenSerialized(entry->hasBeenCopiedToDocument());
    }
    if (Status cancelled = saveCancelled(); !cancelled) return cancelled;

    for (const auto& object : container_->allObjects()) {
        auto* speech = dynamic_cast<CompositionGeneratedSpeechTrackObject*>(object.get());
        if (!speech) continue;
        if (Status saved = speech->saveSpeechFilesTo(path); !saved) return saved;
    }
    copyQuartzResourcesOf(*container_, mediaFolder);

    package::RootValues root = run.root;
    root.mediaEntries = media.entriesForDocument(this);
    // Besides what it refers to, the media folder keeps the files its compositions draw with and
    // what the undo history may bring back (the clean-up basket, emptied as the document closes).
    run.writtenMediaNames = referencedMediaNames();
    std::set<std::string> kept = run.writtenMediaNames;
    // A document's basket is keyed by its identifier: without one it has none (and asking would
    // make one, which the saved root then holds).
    for (const std::string& path : hasIdentifier() ? media.cleanUpBasket(this) : std::vector<std::string>()) {
        if (!pathIsInsideFolder(path, mediaFolder)) continue;
        const fs::path relative = fs::path(path).lexically_normal().lexically_relative(mediaFolder);
        if (!relative.empty()) kept.insert(relative.begin()->string());
    }
    for (const auto& object : container_->allObjects())
        if (auto* quartzObject = dynamic_cast<CompositionQuartzObject*>(object.get()))
            for (const fs::path& resource : quartzObject->resourceFilesToCopy())
                kept.insert(resource.filename().string());
    Result<PlistBytes> archive = package::archiveRoot(root, [this] { return saveCancelledNow(); });
    if (!archive) {
        if (Status cancelled = saveCancelled(); !cancelled) return cancelled;
        return fail("The composition cannot be saved: " + archive.error() + ".");
    }
    {
        // The bytes and the files alone, beside the main thread where the save takes turns with it.
        TurnTakingThread::OwnDataStretch ownData;
        if (std::optional<package::ReadFailure> refused = package::refusalForWriting(archive.value()))
            return fail("The composition cannot be saved: " + refused->message + ".");
        if (Status cancelled = saveCancelled(); !cancelled) return cancelled;
        // The media and speech the new "composition" names are on the disk before it is.
        for (const fs::path& written : {mediaFolder, speechFolder})
            if (Status synced = files.syncTree(written); !synced) return synced;
        // Replacing "composition" commits the save; everything after it only tidies up.
        if (Status committed =
                files.writeFileAtomically(folder / package::compositionFileName, archive.value());
            !committed)
            return committed;
    }
    run.committed = true;

    if (!legacyMoviesUnchecked_) {
        if (Status marked = files.writeFileAtomically(folder / package::mediaCleanFileName, {}); !marked)
            logMessage(marked.error());
    }
    if (run.icon == PackageIcon::Write) {
        if (Status drawn = writeIcon(path); !drawn)
            logMessage("The package icon was not written: " + drawn.error());
    }
    // Media pasted or imported and let go of, or left by a copy never saved, go with the leftovers.
    TurnTakingThread::OwnDataStretch ownData;
    removeSaveLeftovers(files, folder);
    removeMediaNotKept(files, mediaFolder, kept);
    return {};
}

std::function<void()>& CompositionDocument::defaultPresetStoreSynchronizer() {
    static std::function<void()> synchronize;
    return synchronize;
}

void CompositionDocument::setDefaultPresetStoreSynchronizer(std::function<void()> synchronize) {
    defaultPresetStoreSynchronizer() = std::move(synchronize);
}

Status CompositionDocument::writeIcon(const std::string& path) {
    const Size canvas = container_->canvasSize();
    // The icon is drawn at its own size: a large canvas is rendered smaller, never whole.
    const double canvasSide = std::max(canvas.width, canvas.height);
    const float scale =
        canvasSide > maximumIconFrameSide ? static_cast<float>(maximumIconFrameSide / canvasSide) : 1.0f;
    VTLObjectsContainerImageGenerator generator(canvas, scale, nullptr, GeneratorAlpha::With);
    Result<BitmapImage> rendered =
        generator.bitmapFromObjectsContainer(*container_, documentDuration() * 0.5, true);
    if (!rendered) return rendered.asFailure();
    const BitmapImage& image = rendered.value();
    const double w = double(image.width()), h = double(image.height());
    const double m = std::max(w, h);
    if (!(m > 0)) return fail("the rendered frame is empty");
    Bitmap frame(int(image.width()), int(image.height()));
    if (!frame.data()) return fail("the rendered frame cannot be kept");
    for (std::size_t y = 0; y < image.height(); ++y)
        std::memcpy(frame.data() + y * frame.bytesPerRow(), image.rowAt(y), image.width() * 4);
    const int side = int(1.0625 * m);
    std::shared_ptr<GraphicsContext> context = GraphicsContext::createBitmapContext(side, side);
    if (!context) return fail("the icon is too large to draw");
    context->saveGState();
    context->setShadow(Size{0, 0}, m / 32, Color(0, 0, 0, 0.8));
    context->drawImage(Rect{(m - w + 0.0625 * m) / 2, (m - h + 0.0625 * m) / 2, w, h}, frame);
    context->restoreGState();
    BitmapRef icon = context->makeImage();
    // The picture alone from here on: beside the main thread where the save takes turns with it.
    TurnTakingThread::OwnDataStretch ownData;
    const std::vector<std::uint8_t> png = icon ? icon->pngData() : std::vector<std::uint8_t>();
    if (png.empty()) return fail("the icon cannot be encoded");
    return packageFiles().writeFileAtomically(fs::path(path) / package::iconFileName, png);
}

// --- Opening

Status CompositionDocument::readFromURL(const std::string& path, const std::string& typeName) {
    lastReadError_.reset();
    if (typeName == package::recordingTypeName) {
        Result<std::unique_ptr<CompositionDocument>> made =
            openRecordingAsComposition(path, sharedMediaManager());
        if (!made) return made.asFailure();
        CompositionDocument& other = *made.value();
        SharedMediaManager& media = sharedMediaManager();
        const MediaEntryList entries = media.entriesForDocument(&other);
        // The temporary document lets go of the container before it dies, or the container's
        // changes would still call into it.
        other.stopObservingContainer();
        std::shared_ptr<CompositionObjectsContainer> container = other.container_;
        other.container_ = makeModelObject<CompositionObjectsContainer>();
        media.addEntries(entries, this);
        replaceContainer(container);
        fileURL_.reset();
        undoManager_->removeAllActions();
        markHistoryClean();
        unsavedRecording_ = true;
        postIfEditedChanged();
        return {};
    }
    return readCompositionPackage(path);
}

Status CompositionDocument::readCompositionPackage(const std::string& path) {
    auto refuse = [&](const char* key, const std::string& message) {
        lastReadError_ = DocumentError{key, localizedString(key)};
        return fail(message);
    };
    std::error_code error;
    const fs::path folder(path);
    // Nothing is read through a link: a package that is one counts as missing.
    if (fs::is_symlink(fs::symlink_status(folder, error)))
        return refuse(DocumentError::brokenKey, "The composition " + path + " is a link, not a package.");
    if (!isRealFolder(folder))
        return refuse(DocumentError::brokenKey, "The composition " + path + " is not a package.");
    legacyMoviesUnchecked_ = false;
    if (!fs::exists(fs::symlink_status(folder / package::mediaCleanFileName, error))) {
        if (packageAccess_ == PackageAccess::ReadOnly)
            legacyMoviesUnchecked_ = true;
        else if (Status checked = runLegacyMovieCheck(path); !checked)
            return checked;
    }
    const fs::path composition = folder / package::compositionFileName;
    if (!fs::exists(fs::symlink_status(composition, error))) {
        logMessage("file does not exist '" + composition.string() + "'");
        return refuse(DocumentError::brokenKey, "The composition " + path + " has no composition file.");
    }
    if (!isPlainFile(composition))
        return refuse(DocumentError::brokenKey,
                      "The composition " + path + " is damaged: its composition file is not a plain file.");
    // An archive of more values than are read is refused from its ends, before the rest is read.
    std::optional<package::ReadFailure> refused;
    Result<LargeArray<std::uint8_t>> bytes = fail("the composition file was not read");
    // Readied until the objects are read, which take a few times the archive's bytes.
    std::optional<HeapWarmUp> warmUp;
    {
        // Only the file and its bytes: beside the main thread when the read takes turns with it.
        TurnTakingThread::OwnDataStretch ownData;
        refused = refusalFromArchiveEnds(composition);
        if (!refused) bytes = readArchiveBytes(composition);
        if (bytes) warmUp.emplace(4 * bytes->size());
    }
    if (refused)
        return refuse(DocumentError::brokenKey,
                      "The composition " + path + " cannot be opened: " + refused->message + ".");
    if (!bytes && interrupts::caughtSignal() != 0)
        return refuse(DocumentError::brokenKey,
                      "The composition " + path + " cannot be opened: the reading was interrupted.");
    if (!bytes)
        return refuse(DocumentError::brokenKey,
                      "The composition " + path + " cannot be read: " + bytes.error());
    std::variant<package::RootValues, package::ReadFailure> read =
        package::readRoot(std::span<const std::uint8_t>(bytes->data(), bytes->size()));
    if (auto* failure = std::get_if<package::ReadFailure>(&read)) {
        if (failure->fault == package::ReadFault::FormatTooNew)
            return refuse(DocumentError::formatTooNewKey,
                          "The composition " + path + " was saved by a newer version.");
        if (failure->fault != package::ReadFault::Broken)
            return refuse(DocumentError::brokenKey,
                          "The composition " + path + " cannot be opened: " + failure->message + ".");
        return refuse(DocumentError::brokenKey,
                      "The composition " + path + " is damaged: " + failure->message + ".");
    }
    adoptRoot(std::get<package::RootValues>(std::move(read)), path);
    return {};
}

Status CompositionDocument::readFromData(std::span<const std::uint8_t> bytes, const std::string& name) {
    lastReadError_.reset();
    std::variant<package::RootValues, package::ReadFailure> read = package::readRoot(bytes);
    if (auto* failure = std::get_if<package::ReadFailure>(&read)) {
        const bool tooNew = failure->fault == package::ReadFault::FormatTooNew;
        const char* key = tooNew ? DocumentError::formatTooNewKey : DocumentError::brokenKey;
        lastReadError_ = DocumentError{key, localizedString(key)};
        if (!tooNew && failure->fault != package::ReadFault::Broken)
            return fail(name + " cannot be opened: " + failure->message + ".");
        return fail(tooNew ? name + " was saved by a newer version."
                           : name + " is damaged: " + failure->message + ".");
    }
    adoptRoot(std::get<package::RootValues>(std::move(read)), std::nullopt);
    return {};
}

namespace {

// Adopting tens of thousands of objects takes a while: a read taking turns with the main thread
// reaches its check every so many objects, so that the main thread gets its turns meanwhile. What
// the check answers waits for the end: a composition is never left half adopted.
class AdoptionChecks {
public:
    AdoptionChecks() { interrupts::beginInterruptibleReading(); }
    ~AdoptionChecks() { interrupts::endInterruptibleReading(); }
    AdoptionChecks(const AdoptionChecks&) = delete;
    AdoptionChecks& operator=(const AdoptionChecks&) = delete;

    void step() {
        if (++steps_ % objectsBetweenChecks == 0) interrupts::readingInterrupted();
    }

private:
    static constexpr std::size_t objectsBetweenChecks = 256;
    std::size_t steps_ = 0;
};

} // namespace

void CompositionDocument::adoptRoot(package::RootValues root, const std::optional<std::string>& path) {
    AdoptionChecks checks;
    SharedMediaManager& media = sharedMediaManager();
    media.removeEntriesForDocument(this);
    fileURL_ = path;
    replaceContainer(root.container);
    timeScale_ = root.timeScale;
    const CompositionObjectsContainer& container = *container_;
    auto inContainer = [&](const std::shared_ptr<CompositionBaseObject>& object) {
        return object && container.containsObject(object.get()) ? object : nullptr;
    };
    lastAddedShape_ = inContainer(root.lastAddedShape);
    lastAddedText_ = inContainer(root.lastAddedText);
    if (root.legacyMediaManager)
        media.migrateMediaFromDocumentMediaManager(*root.legacyMediaManager, this);
    else
        media.addEntries(root.mediaEntries, this);
    windowHandOver_ = {};
    windowHandOver_.pixelsPerSecond = root.pixelsPerSecond;
    windowHandOver_.expandedCollapsedPropertyViewStates = std::move(root.expandedCollapsedPropertyViewStates);
    dontAskAboutEnlargingAgain_ = root.dontAskAboutEnlargingAgain;
    if (root.mostRecentLanguageName)
        CompositionDocumentServices::setMostRecentLanguageName(*root.mostRecentLanguageName);
    identifier_ = root.identifier.value_or(std::string());
    if (root.recentlyUsedVoices) {
        CompositionDocumentServices::recentlyUsedVoices() = *root.recentlyUsedVoices;
        hasRecentlyUsedVoices_ = true;
    }

    std::error_code error;
    const fs::path mediaFolder = path ? fs::path(*path) / package::mediaFolderName : fs::path();
    // A media folder that is a link counts as missing, with all it holds.
    const bool mediaFolderUsable = path && isRealFolder(mediaFolder);
    if (path && !mediaFolderUsable && fs::exists(fs::symlink_status(mediaFolder, error)))
        logMessage("The media folder of " + *path +
                   " is not a folder of the package; its media are missing.");
    for (const auto& entry : media.entriesForDocument(this)) {
        entry->setHasBeenSerialized(true);
        // A name or link leading out of the package is never followed.
        const bool inside = mediaFolderUsable && entryResolvesInside(*entry, mediaFolder);
        entry->setMissing(!inside);
        if (!inside && path)
            logMessage("The media file " + entry->relativePathFromDocumentRoot() + " is missing.");
    }

    container_->loadTrackResources();
    container_->sortTracks();
    container_->recacheObjectsAndTransitionsDuringDrag(DuringDrag::No);
    // The stray-speech clean-up stays out of a package only read and out of a speech folder that
    // is a link. It runs before the objects get their document: a text whose file is missing is
    // then synthesized again, and the half-written file of that synthesis is not stray.
    if (path && packageAccess_ == PackageAccess::ReadWrite &&
        isRealFolder(fs::path(*path) / package::speechFolderName)) {
        std::set<std::string> kept;
        for (const auto& object : container_->allObjects()) {
            if (auto* speech = dynamic_cast<CompositionGeneratedSpeechTrackObject*>(object.get())) {
                for (std::string& name : speech->allGeneratedSpeechFilesFileNames())
                    kept.insert(std::move(name));
            }
        }
        std::vector<fs::path> stray;
        for (fs::directory_iterator it(fs::path(*path) / package::speechFolderName, error), end;
             !error && it != end; it.increment(error)) {
            if (!kept.contains(it->path().filename().string())) stray.push_back(it->path());
        }
        for (const fs::path& file : stray) {
            // Only plain files: a folder or link someone put there is left alone.
            if (!fs::is_regular_file(fs::symlink_status(file, error))) continue;
            if (Status removed = packageFiles().removePlainFile(file); !removed) logMessage(removed.error());
        }
    }

    for (const auto& mark : container_->chapterMarks())
        mark->setDocument(this);
    for (const auto& object : container_->allObjects()) {
        object->propagateDocument();
        checks.step();
    }
    needsToRedoThumbs_ = false;

    if (root.formatVersion < package::firstCurrentFormatVersion) {
        std::int32_t highestTrack = 0;
        for (const auto& object : container_->allObjects()) {
            if (const auto& track = object->containerTrack())
                highestTrack = std::max(highestTrack, track->trackNumber());
            auto movie = std::dynamic_pointer_cast<CompositionMovieTrackObject>(object);
            if (!movie) continue;
            movie->setPreviewThumbnails({});
            movie->setPreviewThumbnailsGenerated(false);
            CompositionExtractionQueues::shared().addVideoTrack(movie);
            needsToRedoThumbs_ = true;
        }
        container_->increaseNumberOfTracksTo(highestTrack + 2);
    }

    for (const auto& object : container_->allObjects()) {
        object->recacheNamesOfAllUsedEffects();
        checks.step();
    }
    windowHandOver_.horizontalGuides = std::move(root.horizontalGuides);
    windowHandOver_.verticalGuides = std::move(root.verticalGuides);
    undoManager_->removeAllActions();
    markHistoryClean();
    for (const auto& object : container_->allObjects()) {
        if (auto* text = dynamic_cast<CompositionTextObject*>(object.get()))
            text->regenerateThumb();
        else if (auto* shape = dynamic_cast<CompositionShapeObject*>(object.get()))
            shape->regenerateThumb();
        checks.step();
    }
    windowHandOver_.windowFrameDictionary = std::move(root.windowFrameDictionary);
    for (const auto& object : container_->allObjects()) {
        if (auto* visual = dynamic_cast<CompositionRectangularObject*>(object.get()))
            visual->performPostLoadSetup();
        checks.step();
    }
    savedMediaNames_ = path ? referencedMediaNames() : std::set<std::string>();
}

Status CompositionDocument::runLegacyMovieCheck(const std::string& path) {
    const fs::path mediaFolder = fs::path(path) / package::mediaFolderName;
    // Without a converter no movie counts as needing conversion.
    LegacyMovieConverter* converter = legacyMovieConverter_;
    std::vector<fs::path> qualifying;
    std::uint64_t totalBytes = 0;
    std::error_code error;
    // A media folder that is a link is not looked into, let alone converted.
    const bool mediaFolderUsable = isRealFolder(mediaFolder);
    for (fs::directory_iterator it = mediaFolderUsable ? fs::directory_iterator(mediaFolder, error)
                                                       : fs::directory_iterator(),
                                end;
         !error && it != end; it.increment(error)) {
        // Only plain files are looked at: a link could lead out of the package.
        if (!fs::is_regular_file(fs::symlink_status(it->path(), error))) continue;
        if (!converter || !converter->requiresConversion(it->path().string())) continue;
        qualifying.push_back(it->path());
        totalBytes += fs::file_size(it->path(), error);
    }
    const fs::path marker = fs::path(path) / package::mediaCleanFileName;
    if (!qualifying.empty()) {
        auto alert = [&](const char* informative) {
            if (window_) window_->runAlert({"MoveConversion", informative, {"MovieModernization_Cancel"}});
        };
        const fs::path& last = qualifying.back();
        const fs::perms permissions = fs::status(last, error).permissions();
        if (error || (permissions & fs::perms::owner_write) == fs::perms::none) {
            alert("MovieModernizationNecessary_Impossible_Unwritable");
            return fail("The movie " + last.string() + " needs converting but cannot be written.");
        }
        const std::optional<std::uint64_t> free = sharedMediaManager().files().freeBytesOfVolume(last);
        if (!free || double(*free) < conversionSpaceFactor * double(totalBytes)) {
            alert("MovieModernizationNecessary_Impossible_LowDiskSpace");
            return fail("There is not enough free space to convert the movies of " + path + ".");
        }
        const DocumentAlertAnswer answer =
            window_ ? window_->runAlert({"MovieModernization_Title",
                                         "MovieModernization_AskMessage",
                                         {"MovieModernization_Cancel", "MovieModernization_ProceedAndOpen"}})
                    : DocumentAlertAnswer{};
        if (answer.buttonIndex != 1) return fail("Converting the movies of " + path + " was cancelled.");
        // Each file is converted in place. A failed conversion leaves its movie as it was (still
        // readable), and the package stays unmarked so that the next open tries again.
        bool allConverted = true;
        for (const fs::path& movie : qualifying) {
            if (const int status = converter->convert(movie.string(), movie.string()); status != 0) {
                logMessage("Modernization failed: " + movie.string() + " (status " + std::to_string(status) +
                           ")");
                allConverted = false;
            }
        }
        if (!allConverted) return {};
    }
    // Marked only once every conversion has succeeded.
    if (Status marked = packageFiles().writeFileAtomically(marker, {}); !marked) logMessage(marked.error());
    return {};
}

} // namespace vtl
