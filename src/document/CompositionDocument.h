#pragma once
// A composition document: owns the objects container and the undo manager that every model
// change of the composition registers with, keeps the per-document memories saved with the
// package (identifier, voices, last language, last added shape and text, guides and window state
// to hand to the window), and talks to its window and the usage statistics through interfaces it
// does not own. Main thread only.

#include "document/LegacyMovieConverter.h"
#include "document/SnippetPreviewCache.h"
#include "model/CompositionDocumentServices.h"
#include "model/CompositionMediaEntry.h"
#include "model/CompositionObjectsContainer.h"
#include "model/CompositionUndoManager.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Result.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace vtl {

// Object: the document. Posted by the snippet configuration sheet as it closes: the inspector
// follows the selection again.
inline constexpr const char* resumeObservingForInspectorNotification =
    "VistrelResumeObservingForInspectorNotification";

class CompositionDocumentController;
class CompositionDocumentWindow;
class DispatchTimer;
class DocumentPackageFiles;
class CompositionBaseTriggeredState;
class CompositionMediaEntry;
class CompositionVistrelMovie;
class Pasteboard;
class SharedMediaManager;
class SpeechSynthesisTracker;
class UsageStatistics;
class WorkStop;
namespace package {
struct RootValues;
}

// The two errors an open reports to the user ("VistrelErrorDomain", code 1); the failure reason is
// the localized text of the key.
struct DocumentError {
    static constexpr const char* domain = "VistrelErrorDomain";
    static constexpr int code = 1;
    static constexpr const char* brokenKey = "DOCUMENT_BROKEN";
    static constexpr const char* formatTooNewKey = "DOCUMENTFORMAT_TOO_NEW_LOCALIZED_DESC";
    std::string failureReasonKey;
    std::string failureReason;
};

// Posted with the document as the object when isDocumentEdited() changes.
inline constexpr const char* documentEditedChangedNotification =
    "CompositionDocumentEditedChangedNotification";

// Whether a save renders the package icon (tools and benchmarks may leave it out).
enum class PackageIcon { Write, Skip };
// Whether opening may write into the package (convert its legacy movies, mark it clean, remove
// speech files no object names): not for the tools that only read it.
enum class PackageAccess { ReadWrite, ReadOnly };

// Whether an import may ask the user before it enlarges the canvas for new video.
enum class EnlargeQuestion { DontAsk, Ask };
// Whether an import makes the canvas exactly the new video's size without asking.
enum class AutoEnlarge { No, Yes };

class CompositionDocument : public CompositionDocumentServices {
public:
    // An empty document, the base of one being read; makeNewDocument gives the user's new one.
    CompositionDocument();
    // A new, untitled composition as the user starts one: two empty tracks, nothing to undo.
    static std::unique_ptr<CompositionDocument> makeNewDocument();
    // Around a container read from a package.
    explicit CompositionDocument(std::shared_ptr<CompositionObjectsContainer> container);
    ~CompositionDocument() override;
    CompositionDocument(const CompositionDocument&) = delete;
    CompositionDocument& operator=(const CompositionDocument&) = delete;

    CompositionUndoManager* undoManager() override { return undoManager_.get(); }
    const std::shared_ptr<CompositionObjectsContainer>& objectsContainer() const { return container_; }

    // --- Collaborators (not owned; null without a window or statistics)
    CompositionDocumentWindow* window() const { return window_; }
    void setWindow(CompositionDocumentWindow* window) { window_ = window; }
    UsageStatistics* statistics() const { return statistics_; }
    void setStatistics(UsageStatistics* statistics) { statistics_ = statistics; }
    // Counts a statistics key when there are statistics.
    void countStatistic(const std::string& key) const;

    // --- Package location: set once the document is read from or saved to a package.
    const std::optional<std::string>& fileURL() const { return fileURL_; }
    void setFileURL(std::optional<std::string> path);
    std::optional<std::string> packagePath() const override { return fileURL_; }
    bool documentHasBeenSaved() const { return fileURL_.has_value(); }

    // --- Edited state: whether closing loses anything. Each undo step made, undone or redone moves
    // a change count; a save remembers the count it wrote, so undoing back to it is clean again.
    // An untitled document holding a recording stays edited until it is saved once.
    bool isDocumentEdited() const;

    // --- Per-document memories
    double timeScale() const { return timeScale_; }
    void setTimeScale(double seconds) { timeScale_ = seconds; }
    // Made on first request.
    std::string identifier() const override;
    bool hasIdentifier() const { return !identifier_.empty(); }
    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
    const std::shared_ptr<CompositionBaseObject> lastAddedShape() const { return lastAddedShape_.lock(); }
    void setLastAddedShape(const std::shared_ptr<CompositionBaseObject>& shape) { lastAddedShape_ = shape; }
    const std::shared_ptr<CompositionBaseObject> lastAddedText() const { return lastAddedText_.lock(); }
    void setLastAddedText(const std::shared_ptr<CompositionBaseObject>& text) { lastAddedText_ = text; }
    bool canChangeStats() const { return canChangeStats_; }
    void setCanChangeStats(bool can) { canChangeStats_ = can; }
    bool dontAskAboutEnlargingAgain() const { return dontAskAboutEnlargingAgain_; }
    void setDontAskAboutEnlargingAgain(bool dontAsk) { dontAskAboutEnlargingAgain_ = dontAsk; }
    double currentExportProgress() const { return currentExportProgress_; }
    // Stores it and tells the document controller, which shows the average of all exports.
    void setCurrentExportProgress(double progress);
    void setDocumentController(CompositionDocumentController* controller) {
        documentController_ = controller;
    }
    bool needsToRedoThumbs() const { return needsToRedoThumbs_; }
    void setNeedsToRedoThumbs(bool redo) { needsToRedoThumbs_ = redo; }

    // The playhead of the window; none without one.
    std::optional<double> currentTime() const override;
    // The largest snap end of the container's visible objects, 0 when there are none.
    double documentDuration() const;

    // --- Values read from a package, waiting for the window (each handed over once)
    struct WindowHandOver {
        std::optional<double> pixelsPerSecond;
        std::optional<PlistDictionary> expandedCollapsedPropertyViewStates;
        std::optional<std::vector<double>> horizontalGuides;
        std::optional<std::vector<double>> verticalGuides;
        std::optional<PlistDictionary> windowFrameDictionary;
    };
    WindowHandOver& windowHandOver() { return windowHandOver_; }
    const WindowHandOver& windowHandOver() const { return windowHandOver_; }

    // --- Package: saving and opening (CompositionDocumentSaveHandling.cpp)
    // How package files are written; tests put a failing fake here.
    DocumentPackageFiles& packageFiles() const;
    void setPackageFiles(std::shared_ptr<DocumentPackageFiles> files) { packageFiles_ = std::move(files); }
    // Saves the application's text and mouse style preset stores; called by every save (tools
    // and tests have none).
    void setPresetStoreSynchronizer(std::function<void()> synchronize) {
        synchronizePresetStores_ = std::move(synchronize);
    }
    // What documents without a synchronizer of their own call (the program installs its stores').
    static void setDefaultPresetStoreSynchronizer(std::function<void()> synchronize);
    // Asked between the steps of a save; once it answers yes the save stops and is undone as a
    // failed one is (the tools cancel a save on Ctrl-C).
    void setSaveCancellation(std::function<bool()> isCancelled) {
        saveCancellation_ = std::move(isCancelled);
    }
    // Writes the package at the path. A failure leaves a package already there as it was (its
    // "composition" is replaced atomically, and only after every media file is in place). Hidden
    // temporaries that killed saves left beside the package go first.
    Status writeSafelyToURL(const std::string& path, PackageIcon icon = PackageIcon::Write);
    // The same for the program's windows: the save is written on a thread that takes turns with
    // the main thread (TurnTakingThread), the archive's encoding in turns and the copying and
    // writing of files beside it, so the window goes on answering. A save that outlasts a turn
    // has its window hold the input until it ends: the composition does not change meanwhile.
    // `done` gets the outcome on the main thread: at once for a save refused or ended within a
    // turn, else from the loop. One save at a time; a document torn down stops its save, which
    // then leaves the package as it was, and `done` is not called.
    // A save that waits for a file another program holds tells its window which file
    // (CompositionDocumentWindow::beginSaveWait) until the wait is over.
    void saveToURL(const std::string& path, PackageIcon icon, std::function<void(Status)> done);
    bool isSaving() const { return saving_ != nullptr; }
    // Cancels the save running beside the main thread: it stops at its next look (a wait for a file
    // another program holds ends at once), takes back what it wrote, and `done` gets a failure
    // ("The save was cancelled."), the package as it was and the composition still unsaved. A save
    // whose composition is already in place ends as saved. Nothing when none runs.
    void cancelSave();
    // Reads a composition package, or (type "vistrelRecord") builds an untitled composition from a
    // recording package. A failure leaves the document as it was; the error, when one is shown to
    // the user, is in lastReadError().
    Status readFromURL(const std::string& path, const std::string& typeName = "vistrelcomposition");
    // The same from the bytes of a "composition" file, without a package (no media resolve).
    Status readFromData(std::span<const std::uint8_t> bytes, const std::string& name);
    const std::optional<DocumentError>& lastReadError() const { return lastReadError_; }
    std::string generatedSpeechBasePath() const override;
    // Nested show and hide of the sheet shown while media are copied into the package.
    void showProgressSheet() override;
    void hideProgressSheet() override;
    std::uint32_t copyBundleProgressSheetUseCounter() const { return copyBundleProgressSheetUseCounter_; }

    // --- Life (CompositionDocumentLife.cpp)
    // Gives the document its window: hands over what a read left (once), restores the frame.
    void makeWindowControllers(CompositionDocumentWindow* window);
    // Ends the document's work before it goes: extraction, media, playback, observers, objects.
    void tearDown();
    bool isTornDown() const { return tornDown_; }
    std::map<std::string, std::string>& recentlyUsedVoices() override;
    bool hasRecentlyUsedVoices() const { return hasRecentlyUsedVoices_; }
    void setMostRecentLanguageName(const std::string& name) override;
    bool isCurrentlyInExport() const { return container_->isInExport(); }
    // The speech syntheses of this composition under way: playback and exports wait for them.
    SpeechSynthesisTracker& speechSynthesisTracker() const { return *speechTracker_; }
    // The snippet browser's previews of this document, emptied when the objects, canvas or
    // background change.
    SnippetPreviewCache& snippetPreviewCache() { return snippetPreviewCache_; }
    void updatePreviewView() override;
    void updateSequencerView() override;

    // --- Adding media, recordings, files and new objects (main thread)
    // The registry media entries of this document go to (the application's unless set; not owned).
    SharedMediaManager& sharedMediaManager() const;
    void setSharedMediaManager(SharedMediaManager* manager) { sharedMediaManager_ = manager; }
    // Converts legacy movies before import and in packages opened without "mediaClean"; none: no
    // file needs converting (not owned).
    LegacyMovieConverter* legacyMovieConverter() const { return legacyMovieConverter_; }
    void setLegacyMovieConverter(LegacyMovieConverter* converter) { legacyMovieConverter_ = converter; }
    void setPackageAccess(PackageAccess access) { packageAccess_ = access; }

    // Whether the disk can take the file; asks the user when space runs short.
    bool showWarningAboutResourceBeingAddedIfFileTooBig(const std::string& path);
    // The objects made from a movie or sound file, selected: video objects in creation order, then
    // sound. Empty after a failed legacy conversion; none when refused for disk space.
    std::optional<ObjectList> addMovieFromPath(const std::string& path, double time, EnlargeQuestion ask,
                                               AutoEnlarge autoEnlarge,
                                               std::shared_ptr<CompositionMediaEntry> mediaEntry);
    // A recording package (by its extension) goes to the recording importer, anything else to the
    // movie importer.
    std::optional<ObjectList> addMovieFromPath(const std::string& path, double time, EnlargeQuestion ask,
                                               AutoEnlarge autoEnlarge = AutoEnlarge::No);
    // At the playhead.
    std::optional<ObjectList> addMovieFromPath(const std::string& path, EnlargeQuestion ask);
    std::optional<ObjectList> addMovieFromPath(const std::string& path);
    // The objects made from a recording package and its side files, with the pieces cut at its
    // pauses; one undo step. None when refused for disk space, or when a cut fails (everything the
    // import did is then taken back).
    std::optional<ObjectList> addVistrelRecordFromPath(const std::string& path, double time,
                                                       EnlargeQuestion ask, AutoEnlarge autoEnlarge);
    std::optional<ObjectList> addVistrelRecordFromPath(const std::string& path, double time);
    // A recorded voice-over at the time, its clip named clipName, as one undo step named
    // actionName. Fails when the composition cannot change now.
    Result<ObjectList> addVoiceOverFromPath(const std::string& path, double time, const std::string& clipName,
                                            const std::string& actionName);
    // Moves the objects to start at the time (keeping their durations) and adds them on free
    // tracks, as one undo step.
    void addTracks(const ObjectList& objects, double time);

    // Which files can be dropped (wouldAdd…) or picked in the import panel (canAdd…).
    bool wouldAddFileFromPath(const std::string& path) const;
    bool canAddFileFromURL(const std::string& fileURLOrPath) const;
    std::size_t numberOfFilesThatWouldGetAddedFromPaths(const std::vector<std::string>& paths) const;
    bool wouldAddAtLeastOneFileFromFilesAtPaths(const std::vector<std::string>& paths) const;
    // Everything made from the files, in their order, in one undo group.
    ObjectList addFilesFromPaths(const std::vector<std::string>& paths, double time);
    ObjectList addFilesFromURLs(const std::vector<std::string>& fileURLs, double time);
    // An image object per loadable picture, selected; one undo group.
    ObjectList addImagesFromPaths(const std::vector<std::string>& paths, double time);
    // One object per file that loads as a composition; the user is told which were refused and why.
    ObjectList addQuartzCompositionsFromPaths(const std::vector<std::string>& paths, double time);
    // New objects at the playhead, selected; each one undo group.
    void addText();
    void addGeneratedSpeech();
    void addShapeOfShapeKind(std::int32_t kind);
    // The effect goes to every selected object at the playhead that takes it; an alert when none.
    void addEffectsToCurrentSelectionAndTime(const PlistDictionary& effect);
    // Selects the object and lets the canvas edit the effect's centre or mask.
    void editCenterForObject(const std::shared_ptr<CompositionBaseObject>& object,
                             const std::string& effectName);
    void editMaskForObject(const std::shared_ptr<CompositionBaseObject>& object,
                           const std::string& effectName);

    // Selected objects covering [t − tolerance, t + tolerance], t the playhead.
    ObjectList selectedVisibleObjectsForCurrentTimeWithTolerance(double toleranceSeconds) const;
    // The same keeping, or dropping, the objects of one kind (and its kinds).
    template <typename Kind>
    ObjectList selectedVisibleObjectsForCurrentTimeWithToleranceOfClass(double toleranceSeconds) const {
        return filteredByKind<Kind>(selectedVisibleObjectsForCurrentTimeWithTolerance(toleranceSeconds),
                                    true);
    }
    template <typename Kind>
    ObjectList selectedVisibleObjectsForCurrentTimeWithToleranceNotOfClass(double toleranceSeconds) const {
        return filteredByKind<Kind>(selectedVisibleObjectsForCurrentTimeWithTolerance(toleranceSeconds),
                                    false);
    }
    // Visible objects touching [t − tolerance, t + tolerance].
    ObjectList visibleObjectsForCurrentTimeWithTolerance(double toleranceSeconds) const;
    // The first selected recording or movie track at the playhead, else the first visible one.
    std::shared_ptr<CompositionBaseObject> firstSelectedVideoTrackOrFirstVideoTrack() const;

    // --- Editing commands of the menus and their enabling queries (CompositionDocumentActions.cpp).
    // They work on the window's editing state (none without a window). Each command that changes
    // the composition is one undo step, none when it finds nothing to do, and none while an export
    // holds the composition.
    // The playhead's tolerances: within a quarter second of a clip's ends splitting and inserting
    // make no sense; animation marks take a tighter one.
    static constexpr double editToleranceSeconds = 0.25;
    static constexpr double animationMarkToleranceSeconds = 0.05;
    // Smart-zoom and mute phases added by the commands.
    static constexpr double phaseDurationSeconds = 2.0;
    // How long an inserted still lasts (the clip's rest moves that much later).
    static constexpr double stillDurationSeconds = 1.0;

    // Whether the composition may change now (no export holds it).
    bool canChangeComposition() const;
    // Delete: the selected keyframe, else the selected chapter marks, else the selected triggered
    // state, else the selected objects.
    void deleteSelection();
    // Empties the selection and removes the objects; transitions in the list are skipped (they
    // go with their clips).
    void deleteObjects(const ObjectList& objects);
    void selectAll();
    void selectAllCurrentlyVisible();
    void deselectAll();
    void split();
    void splitSingleObject(const std::shared_ptr<CompositionBaseObject>& object);
    void insertStillImage();
    // Splits the object at the time, moves the rest one still later and fills the gap with a
    // picture of the object at the time. Those of its dependent clips named in cutAlong are cut
    // with it; its dependents after the cut move with the rest. Within an open undo group; nothing
    // when the split fails.
    void insertStillImageIntoObject(const std::shared_ptr<CompositionBaseObject>& object, double time,
                                    const ObjectList& cutAlong = {});
    // Closes the gap in front of the selection.
    void moveSelectedForward();
    void addSmartZoomPhase();
    void addMutePhase();
    void addAnimationMarks();
    void enableAnimations();
    void revertAll();
    // Forwards to the window.
    void exportComposition();
    void goToTime();
    // Single-object commands of the timeline's clip menu.
    void addAnimationMarkToObject(const std::shared_ptr<CompositionBaseObject>& object);
    std::shared_ptr<CompositionBaseTriggeredState>
    addSmartZoomPhaseToObject(const std::shared_ptr<CompositionBaseObject>& object, double time);
    std::shared_ptr<CompositionBaseTriggeredState>
    addMutePhaseToObject(const std::shared_ptr<CompositionBaseObject>& object, double time);
    // Centres each object's resting rectangle on the canvas, on whole canvas units.
    enum class CenterUndo { Register, Disabled };
    void centerObjects(const ObjectList& objects, CenterUndo undo);

    // --- Copy and paste of objects through the pasteboard (CompositionDocumentCopyPaste.cpp)
    static constexpr const char* copyPasteType = "VTLCopyPasteType";
    // Larger payloads are refused unread.
    static constexpr std::size_t maximumPasteBytes = std::size_t(64) << 20;
    // The pasteboard copy and paste use (not owned); null: the application's general one.
    void setPasteboard(Pasteboard* pasteboard) { pasteboard_ = pasteboard; }
    Pasteboard& pasteboard() const;
    // The archive of the objects grouped by track; none when nothing is left to copy (transitions
    // travel only with both their clips). `serialized`, when given, receives every archived object.
    std::optional<std::vector<std::uint8_t>>
    serializedTrackByTrackDataFromObjects(const ObjectList& objects, ObjectList* serialized = nullptr);
    // What an insert made: the objects added (the clips, not their transitions), every object
    // placed, and the media entries the added objects carried from the archive.
    struct InsertedObjects {
        ObjectList added;
        ObjectList placed;
        std::vector<std::shared_ptr<CompositionMediaEntry>> mediaEntries;
    };
    enum class InsertRun { Insert, DryRun };
    // Unarchives a copy (type-checked, bounded, every time finite and every link present), gives
    // the objects new identities, moves them by the offset and places each track group on the
    // first track it fits. A dry run places nothing. A damaged payload changes nothing.
    Result<InsertedObjects> insertObjectsFromData(std::span<const std::uint8_t> bytes, InsertRun run,
                                                  double timeDeltaToAdd);
    // Runs work that touches no model object (copying files) beside the main thread under the
    // window's progress sheet, then `finished` with its outcome on the main thread, from its loop:
    // a command that needs such work starts it and ends in `finished`, turning no event loop of
    // its own. Without a window both run at once. The work's file operations look at its stop
    // (WorkStop::requestedHere). `finished` is dropped once the document has been torn down,
    // which stops the work.
    void runBesideMainThread(const std::string& titleKey, std::function<Status()> work,
                             std::function<void(Status)> finished);
    // Asks the works running beside the main thread to stop: their file operations end at their
    // next look and take back what they did, and each work ends in a failure (its command then
    // changes nothing). Nothing when none runs.
    void stopWorkBesideMainThread();
    // Whether a work or a save runs beside the main thread.
    bool isRunningWorkBesideMainThread() const { return !besideWorkStops_.empty() || isSaving(); }
    // Makes the media entries of objects that came from elsewhere (another document, a custom
    // snippet) this document's own files: copied into the package when it has been saved, else
    // into the temporary resources, beside the main thread as runBesideMainThread runs work.
    // Entries already there are left alone; the first failure takes back what was copied and
    // leaves every entry as it was.
    void copyMediaFromElsewhere(const MediaEntryList& entries, std::function<void(Status)> finished);
    // The menu commands: copy beeps when nothing can be copied; paste beeps and changes nothing for
    // a payload that is missing, damaged, from another run or from a document that went. A paste
    // from another document whose media must be copied ends once the copy has (one undo step);
    // a failed copy changes nothing.
    void copy();
    void cut();
    void paste();

    // --- Custom snippets (CompositionDocumentSnippets.cpp). The snippets subsystem makes them; the
    // program installs its handler, which asks for the name on the window and stores the snippet.
    using SnippetGenerationHandler =
        std::function<void(CompositionDocument& document, const ObjectList& objects)>;
    static void setSnippetGenerationHandler(SnippetGenerationHandler handler);
    // Whether the clip menu's "Generate Snippet" can make a snippet of the objects: a handler is
    // installed and at least one of them is a clip.
    bool canGenerateSnippetFromObjects(const ObjectList& objects) const;
    // Hands the objects to the handler; nothing happens when it cannot.
    void generateSnippetFromObjects(const ObjectList& objects);

    bool canRemoveSelectedObjects() const;
    bool canRevertAll() const;
    bool canSplit() const;
    bool canInsertStill() const;
    bool canSplitObjectAtGlobalTime(const CompositionBaseObject& object, double time) const;
    bool canAddAnimationMarkerToObjectAtGlobalTime(const CompositionBaseObject& object, double time) const;
    // Times relative to the object's start.
    bool canAddSmartZoomToObjectAtTime(const CompositionBaseObject& object, double objectTime) const;
    bool canAddMutePhaseToObjectAtTime(const CompositionBaseObject& object, double objectTime) const;
    bool canAddSmartZoomPhase() const;
    bool canAddMutePhase() const;
    bool canAddAnimationMarks() const;
    bool canEnableAnimations() const;
    bool animationsAreEnabled() const;

private:
    template <typename Kind> static ObjectList filteredByKind(const ObjectList& objects, bool keep) {
        ObjectList result;
        for (const auto& object : objects)
            if ((dynamic_cast<const Kind*>(object.get()) != nullptr) == keep) result.push_back(object);
        return result;
    }
    // --- Import helpers (CompositionDocumentMediaImport.cpp)
    enum class ImportKind { Movie, Recording };
    bool askToEnlargeCanvas(ImportKind kind);
    void selectObjects(const ObjectList& objects);
    double playheadTime() const;
    void centerObjectsWithoutUndo(const ObjectList& objects);
    // A recording package read, and the canvas questions for its screen and its device's pictures
    // answered, before the import changes anything; no movie when there is nothing to import.
    struct RecordingSource {
        std::shared_ptr<CompositionVistrelMovie> movie;
        std::shared_ptr<CompositionMediaEntry> entry;
        bool enlargeForScreen = false;
        // The answers for the connected device's pictures, in their order.
        std::vector<bool> enlargeForDevice;
    };
    RecordingSource readRecording(const std::string& path, EnlargeQuestion ask, AutoEnlarge autoEnlarge);
    std::optional<ObjectList> importRecording(const std::string& path, double time,
                                              const RecordingSource& source, AutoEnlarge autoEnlarge);
    ObjectList addFileFromPath(const std::string& path, double time);
    // The compositions that load, added to the container; "name: reason" lines for the others.
    void addQuartzCompositions(const std::vector<std::string>& paths, double time, ObjectList& added,
                               std::string& refusals);
    // Tells the user of the compositions refused since the last report, in one alert.
    void reportRefusedCompositions();

private:
    // Compositions refused while files are added ("name: reason" lines) and whether a batch of
    // files is being added, which reports them once at its end.
    std::string refusedCompositions_;
    bool addingFileBatch_ = false;

    // --- Edited state (CompositionDocument.cpp)
    void observeUndoSteps();
    // The history starts here: nothing to save (a new document, a package just read).
    void markHistoryClean();
    void markSaved();
    void changeCountMoved(int by);
    void postIfEditedChanged();

    void startLife();
    void observeContainer();
    void stopObservingContainer();
    void objectsOfContainerChanged();
    // Swaps in a container read from a package (observation moves along).
    void replaceContainer(std::shared_ptr<CompositionObjectsContainer> container);
    // Takes what a package's root held; cannot fail.
    void adoptRoot(package::RootValues root, const std::optional<std::string>& path);
    Status readCompositionPackage(const std::string& path);
    Status runLegacyMovieCheck(const std::string& path);
    // A save: begun on the main thread (the window's values taken, the paths checked), written on
    // any thread that takes turns with the main thread, ended on the main thread.
    struct SaveRun;
    struct SaveRunDeleter {
        void operator()(SaveRun* run) const;
    };
    Result<std::unique_ptr<SaveRun, SaveRunDeleter>> beginSave(const std::string& path, PackageIcon icon);
    void writeSave(SaveRun& run);
    Status endSave(SaveRun& run);
    // The save beside the main thread: its turn from the loop, its end, or its stop at teardown.
    void takeSavingTurn();
    void endSaving();
    void stopSaving();
    // The save under way waits for the file at the path, which another program holds, or (none)
    // waits no more: its window is told.
    void saveWaitChanged(const std::optional<std::string>& heldPath);
    Status writePackageContents(SaveRun& run, const std::string& path);
    // What the package's "composition" file is written from, with these media entries.
    package::RootValues rootValuesToSave(MediaEntryList mediaEntries);
    // The reason a save of these values would write what this program refuses to open, found
    // before anything is written; none when it would open.
    Status refusalBeforeSaving(const package::RootValues& values);
    // A failure once the save cancellation asks to stop.
    Status saveCancelled() const;
    bool saveCancelledNow() const;
    Status writeIcon(const std::string& path);
    // The names in the package's media folder that the composition refers to now: its entries'
    // and its objects' (a file inside a recording package by the package's name).
    std::set<std::string> referencedMediaNames() const;
    // At close the package keeps what its saved composition refers to: the clean-up basket lets go
    // of those, and takes the files copied into the package since it was last saved.
    void queueUnsavedMediaForCleanUp();

    std::shared_ptr<CompositionObjectsContainer> container_;
    CompositionDocumentWindow* window_ = nullptr;
    UsageStatistics* statistics_ = nullptr;
    std::optional<std::string> fileURL_;
    double timeScale_ = 0.04;
    mutable std::string identifier_;
    std::weak_ptr<CompositionBaseObject> lastAddedShape_;
    std::weak_ptr<CompositionBaseObject> lastAddedText_;
    bool canChangeStats_ = true;
    bool dontAskAboutEnlargingAgain_ = false;
    bool needsToRedoThumbs_ = false;
    double currentExportProgress_ = 0;
    WindowHandOver windowHandOver_;
    SharedMediaManager* sharedMediaManager_ = nullptr;
    LegacyMovieConverter* legacyMovieConverter_ = LegacyMovieConverter::programDefault();
    PackageAccess packageAccess_ = PackageAccess::ReadWrite;
    // Read-only from a package that was not marked clean: its movies were not checked, so a save
    // does not mark its package clean either.
    bool legacyMoviesUnchecked_ = false;
    CompositionDocumentController* documentController_ = nullptr;
    std::shared_ptr<DocumentPackageFiles> packageFiles_;
    std::optional<DocumentError> lastReadError_;
    std::function<void()> synchronizePresetStores_;
    static std::function<void()>& defaultPresetStoreSynchronizer();
    std::function<bool()> saveCancellation_;
    std::uint32_t copyBundleProgressSheetUseCounter_ = 0;
    bool hasRecentlyUsedVoices_ = false;
    bool tornDown_ = false;
    int changeCount_ = 0;
    // The count last written; none once the steps leading back to it are gone.
    std::optional<int> savedChangeCount_ = 0;
    std::size_t undoStepsAtOpen_ = 0;
    bool unsavedRecording_ = false;
    bool editedAsPosted_ = false;
    SnippetPreviewCache snippetPreviewCache_;
    std::shared_ptr<DispatchTimer> snippetCacheTimer_;
    Pasteboard* pasteboard_ = nullptr;
    // Held by the document alone: work beside the main thread finishes only while it lives.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // The stops of the works running beside the main thread.
    std::vector<std::shared_ptr<WorkStop>> besideWorkStops_;
    // The save under way beside the main thread.
    std::unique_ptr<SaveRun, SaveRunDeleter> saving_;
    // The names in the package's media folder that its composition refers to, as read or last
    // written.
    std::set<std::string> savedMediaNames_;
    std::vector<ObservableObject::Token> containerObservations_;
    std::vector<ScopedNotificationObserver> notificationObservers_;
    // Declared last so it goes first: its steps may hold the last references to model objects.
    std::unique_ptr<CompositionUndoManager> undoManager_;
    std::unique_ptr<SpeechSynthesisTracker> speechTracker_;
};

} // namespace vtl
