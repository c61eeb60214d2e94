#pragma once
// The object graph of one composition: its timeline objects, the numbered tracks they lie on, the
// canvas, background and global shadow, chapter marks, the content language being played and free
// metadata. The document owns the container (and sets itself as its document, not owned); the
// container owns its objects, tracks and chapter marks. Main thread only, except the extraction
// lock (extractionPlayMutex) that background extraction threads take per step.

#include "model/BaseVisualization.h"
#include "model/CompositionDocumentReference.h"
#include "model/CompositionObjectsContainerTrack.h"
#include "model/CompositionUndoObject.h"
#include "model/ModelKeyCoding.h"
#include "model/RGBAColor.h"
#include "model/TimeMoveKey.h"
#include "model/VisualCapability.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/ThreadAnnotations.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vtl {

class CompositionBaseObject;
class CompositionChapterMark;
class CompositionDocumentServices;
class DispatchTimer;
class StepCoalescedCall;
class VistrelLanguage;

using ObjectList = std::vector<std::shared_ptr<CompositionBaseObject>>;

// Notifications of the container (object: the container unless said otherwise).
inline constexpr const char* objectsAddedOrRemovedNotification = "VistrelObjectsAddedOrRemovedNotification";
inline constexpr const char* objectsAddedKey = "added";
inline constexpr const char* objectsRemovedKey = "removed";
// A batch insert posts once, with the ObjectList of what it added under this key instead.
inline constexpr const char* objectsAddedListKey = "addedObjects";
inline constexpr const char* numberOfTracksChangedNotification = "VistrelNumberOfTracksChangedNotification";
// Object: the track.
inline constexpr const char* trackWillBeDeletedNotification = "VistrelTrackWillBeDeletedNotification";
inline constexpr const char* objectTrackChangedNotification = "VistrelObjectTrackChangedNotification";
inline constexpr const char* manuallyChangedTimeNotification = "Vistrel_ManuallyChangedTimeNotification";
inline constexpr const char* currentLanguageScriptChangedNotification =
    "VistrelCurrentLanguageScriptChangedNotification";
// Object: the container. Playback started (user info "currentTime", the time it starts from) and
// stopped.
inline constexpr const char* didStartPlayNotification = "didStartPlay";
inline constexpr const char* didStopPlayNotification = "didStopPlay";
// Object: the container. Told to the inspector pane before and after objects are added from files.
inline constexpr const char* emptyInspectorNotification = "Vistrel_EmptyInspectorNotification";
inline constexpr const char* fillInspectorNotification = "Vistrel_FillInspectorNotification";
// Object: the document.
inline constexpr const char* chapterMarksChangedNotification = "Vistrel_ChapterMarksChangedNotification";
// User info extractedTrackKey → the track.
inline constexpr const char* waveformGeneratedNotification = "VistrelWaveformGeneratedNotificationName";
inline constexpr const char* thumbnailsPartiallyGeneratedNotification =
    "VistrelThumbnailsPartiallyGeneratedNotificationName";
inline constexpr const char* extractedTrackKey = "track";

// Whether an object added to the container moves to the lowest track it fits on or keeps its track.
enum class TrackAssignment { FreeTrack, KeepTrack };
// Whether a change is a step of a drag in the timeline: drag steps leave the track list as it is
// (no trimming, no tracks made or removed by shifts) until the drag ends.
enum class DuringDrag { No, Yes };
// Whether asking for a track above the top one makes the missing tracks.
enum class TrackCreation { IfMissing, Never };

// How the canvas background is drawn from its two colours; archives store the number.
enum class BackgroundKind : int32_t {
    LinearGradient = 0,
    RadialGradient = 1,
    None = 2,
};
// The kind of a stored number; numbers that name no gradient draw no background.
BackgroundKind backgroundKindFromNumber(int32_t number);

class CompositionObjectsContainer
    : public ModelKeyCoding<CompositionObjectsContainer, CompositionUndoObject> {
public:
    CompositionObjectsContainer();
    ~CompositionObjectsContainer() override;

    // Starts observing its notifications once held by std::shared_ptr.
    void didConstruct() override;

    std::string className() const override { return "CompositionObjectsContainer"; }
    void encodeWithCoder(KeyedArchiver& coder) const override;
    void initWithCoder(KeyedUnarchiver& coder) override;

    // Not owned: the document owns the container.
    // Null once the document has gone (an export or an undo step may hold the container longer).
    CompositionDocumentServices* document() const { return document_.get(); }
    void setDocument(CompositionDocumentServices* document) { document_ = document; }
    CompositionUndoManager* undoManager() const override;

    // A container used only for offscreen rendering or previews registers no undo.
    bool isOffscreen() const { return isOffscreen_; }
    void setIsOffscreen(bool offscreen) { isOffscreen_ = offscreen; }
    // Passes the flag to every track, then keeps it.
    void setUndoDisabledForContainer(bool disabled);

    // --- Canvas
    Size canvasSize() const { return canvasSize_; }
    void setCanvasSize(Size size);
    bool wouldIncreaseCanvasSize(Size size) const;
    bool wouldDecreaseCanvasSize(Size size) const;
    void increaseCanvasSizeTo(Size size);

    // --- Objects
    bool addObject(const std::shared_ptr<CompositionBaseObject>& object) {
        return addObjectAndAssignFreeTrackID(object, TrackAssignment::FreeTrack);
    }
    void addObjectsFromArray(const ObjectList& objects);
    // True when the object landed on a newly made track.
    bool addObjectAndAssignFreeTrackID(const std::shared_ptr<CompositionBaseObject>& object,
                                       TrackAssignment assignment);
    bool addObjectsOnNextFreeTrack(const ObjectList& objects);
    void removeObject(const CompositionBaseObject* object);
    const ObjectList& objects() const { return objects_; }
    const ObjectList& allObjects() const { return objects_; }
    void setObjects(const ObjectList& objects);
    std::size_t countOfObjects() const { return objects_.size(); }
    std::shared_ptr<CompositionBaseObject> objectInObjectsAtIndex(std::size_t index) const;
    void insertObjectInObjectsAtIndex(const std::shared_ptr<CompositionBaseObject>& object,
                                      std::size_t index);
    void removeObjectFromObjectsAtIndex(std::size_t index);
    // Appends the objects not yet held, in their order, as one change: observers of "objects" see
    // one insertion of all the new indexes, the caches are rebuilt and the container posts once;
    // one undo action takes them all out again. Null and repeated objects are skipped.
    void insertObjectsInObjects(const ObjectList& objects);
    bool containsObject(const CompositionBaseObject* object) const;
    std::shared_ptr<CompositionBaseObject> objectWithID(const std::string& uniqueID) const;
    const PlistDictionary& metaData() const { return metaData_; }
    PlistDictionary& mutableMetaData() { return metaData_; }

    // Cached arrays, each ascending by track number.
    const ObjectList& cachedOnlyObjects() const { return cachedOnlyObjects_; }
    const ObjectList& transitions() const { return cachedOnlyTransitions_; }
    const ObjectList& transitionsAndObjects() const { return cachedTransitionsAndObjects_; }
    const ObjectList& objectsIgnoringVisibility() const { return cachedOnlyObjectsIgnoringVisibility_; }
    const ObjectList& transitionsIgnoringVisibility() const {
        return cachedOnlyTransitionsIgnoringVisibility_;
    }
    const ObjectList& transitionsAndObjectsIgnoringVisibility() const {
        return cachedTransitionsAndObjectsIgnoringVisibility_;
    }
    void recacheObjectsAndTransitionsDuringDrag(DuringDrag duringDrag);

    // Time extents (composition seconds).
    double minimumTime() const;
    double maximumTime() const;
    double maximumVisibleTime() const;
    // The end of the clip before the object on its track (0 for the first), passing over the clips
    // that move along with it.
    double earliestTimeOnSameTrackForObject(const CompositionBaseObject& object,
                                            const ObjectList& movingAlong = {}) const;
    // Moves every object that begins at or after the time; a dependent clip goes where its owner
    // goes, so the two keep time.
    void moveAllObjectsBeginningAfter(const TimeMoveKey& key, double time, double delta);
    void shiftObjectToOtherTrackIfNecessary(const std::shared_ptr<CompositionBaseObject>& object);
    void reinitializeAfterPathChanged();
    void loadTrackResources();
    void tearDownObjects();

    // --- Tracks
    const TrackList& tracks() const { return tracks_; }
    std::size_t countOfTracks() const { return tracks_.size(); }
    std::shared_ptr<CompositionObjectsContainerTrack> objectInTracksAtIndex(std::size_t index) const;
    int32_t maxTrackID() const { return maxTrackID_; }
    int32_t uncachedMaxTrackID() const { return static_cast<int32_t>(tracks_.size()); }
    std::shared_ptr<CompositionObjectsContainerTrack>
    trackByNumber(int32_t number, TrackCreation creation = TrackCreation::IfMissing);
    void increaseNumberOfTracksTo(int32_t count);
    // Replaces the list (registering the old one for undo) and rebuilds the caches.
    void setTracks(const TrackList& tracks);
    void sortTracks();
    void recomputeAllTrackHeights();
    void insertEmptyTrackAtop();
    void moveTrackID(int32_t from, int32_t to, DuringDrag duringDrag);
    void shiftTracks(int32_t from, int32_t to, int32_t delta, DuringDrag duringDrag);
    void separateDependentTracksOfTrack(const std::shared_ptr<CompositionBaseObject>& owner);
    bool trackIsDisabled(int32_t number) const;
    bool trackIsLocked(int32_t number) const;
    void setTrackDisabled(int32_t number, bool disabled);
    void toggleTrackDisabled(int32_t number);
    void toggleTrackLocked(int32_t number);
    TrackList disabledTracks() const;

    // --- Languages
    int32_t languageScript() const { return currentLanguageScript_; }
    void setLanguageScript(int32_t languageScript);
    bool shouldPlay(const CompositionBaseObject& object) const;
    // Distinct by code, first occurrence kept.
    std::vector<std::shared_ptr<VistrelLanguage>> usedLanguages() const;
    std::vector<std::shared_ptr<VistrelLanguage>> languagesToExport() const;
    ObjectList activeUncachedAudioTracks() const;
    ObjectList activeUncachedAudioTracksWithLanguageScript(int32_t languageScript) const;
    float audioExtentScale() const { return audioExtentScale_; }
    void setAudioExtentScale(float scale);

    // --- Chapter marks
    const std::vector<std::shared_ptr<CompositionChapterMark>>& chapterMarks() const { return chapterMarks_; }
    bool hasChapterMarks() const { return !chapterMarks_.empty(); }
    void addChapterMark(const std::shared_ptr<CompositionChapterMark>& mark);
    void removeChapterMark(const std::shared_ptr<CompositionChapterMark>& mark);
    std::vector<std::shared_ptr<CompositionChapterMark>> chronologicallySortedChapterMarks() const;
    std::shared_ptr<CompositionChapterMark> createChapterMarkAtTime(double time);

    // --- Playback, export
    void prepareForPlayBackAtTime(double time);
    void donePlayBackAtTime(double time);
    // Set while an export reads the composition (see beginExportFreeze): changes to the objects,
    // tracks, chapter marks and canvas are then refused, and so are undo and redo. Any thread may
    // ask.
    bool isInExport() const { return inExport_.load(); }
    void setIsInExport(bool inExport);
    // Counted, so overlapping exports keep the composition still until the last one ends. The end
    // may come from the export's own thread: it only lowers the count and the flag.
    void beginExportFreeze();
    void endExportFreeze();
    // Whether an object's own setter must leave the key alone now: while an export reads the
    // composition it must not change, whichever path a change takes (reported as a programming
    // error).
    bool refusesObjectChange(const std::string& key) const;
    // Background extraction steps hold the mutex; the main thread interrupts them for playback,
    // saving and teardown. A second interrupt or resume in a row does nothing.
    // The lock is held from the one to the other, across calls, which the analysis cannot follow.
    void interruptExtraction() VTL_NO_THREAD_SAFETY_ANALYSIS;
    void resumeExtraction() VTL_NO_THREAD_SAFETY_ANALYSIS;
    Mutex& extractionPlayMutex() { return extractionPlayMutex_; }
    bool extractionInterrupted() const { return extractionInterrupted_.load(); }

    // --- Editing
    // Each split object followed by its second half.
    ObjectList splitObjects(const TimeMoveKey& key, const ObjectList& objects, double time);
    void arrangeObjects(const ObjectList& objects, double time, ArrangeCriterion criterion);

    // --- Names of copies
    bool objectWithNameExists(const std::string& name) const;
    std::string originalObjectNameOfObjectNamed(const std::string& name) const;
    // The name a copy of the object is given.
    virtual std::string nameOfCopyForObject(const CompositionBaseObject& object) const;

    // --- Masks and anchors
    bool canUseObjectAsMaskForObject(const CompositionBaseObject& mask,
                                     const CompositionBaseObject& masked) const;
    // Every object that canUseObjectAsMaskForObject accepts for the masked one, in order; the
    // anchored objects are gathered once instead of once per object.
    ObjectList objectsUsableAsMaskForObject(const CompositionBaseObject& masked) const;
    // A null mask removes the relation.
    void establishMaskRelation(const std::shared_ptr<CompositionBaseObject>& mask,
                               const std::shared_ptr<CompositionBaseObject>& masked);
    std::shared_ptr<CompositionBaseObject>
    objectTrackIsAnchoredToBefore(const CompositionBaseObject& object) const;
    std::shared_ptr<CompositionBaseObject>
    objectTrackIsAnchoredToAfter(const CompositionBaseObject& object) const;
    bool objectIsAnchoredObject(const CompositionBaseObject& object) const;
    // A media track tells when one of its anchors changes: the three answers above are read anew.
    void anchorsChanged();

    // --- Project copies of visualization presets
    const VisualizationList& projectTextVisualizations() const { return projectTextVisualizations_; }
    const VisualizationList& projectMouseVisualizations() const { return projectMouseVisualizations_; }
    // The preset itself when it is a project copy or built in; else the composition's copy of it,
    // made on first use.
    std::shared_ptr<BaseVisualization>
    projectTextVisualizationForVisualization(const std::shared_ptr<BaseVisualization>& preset);
    std::shared_ptr<BaseVisualization>
    projectMouseVisualizationForVisualization(const std::shared_ptr<BaseVisualization>& preset);
    // The entry copied from that uid when exactly one is.
    static std::shared_ptr<BaseVisualization>
    visualizationWithOriginalVisualizationUID(const std::string& uid, const VisualizationList& list);
    // Drops the copies no object uses (anonymous text copies stay) and sorts the lists by name.
    void recacheVisualizations();

    // --- Appearance and global shadow
    RGBAColor backgroundColor1() const { return backgroundColor1_; }
    RGBAColor backgroundColor2() const { return backgroundColor2_; }
    BackgroundKind backgroundKind() const { return backgroundKind_; }
    bool backgroundReflects() const { return backgroundReflects_; }
    void setBackgroundColor1(const RGBAColor& color);
    void setBackgroundColor2(const RGBAColor& color);
    void setBackgroundKind(BackgroundKind kind);
    void setBackgroundReflects(bool reflects);
    // Counts the background rebuilds (the renderer draws the picture from the values above).
    uint64_t backgroundGeneration() const { return backgroundGeneration_; }
    void recacheBackground();
    RGBAColor globalShadowColor() const { return globalShadowColor_; }
    float globalShadowAngle() const { return globalShadowAngle_; }
    float globalShadowOpacity() const { return globalShadowOpacity_; }
    float globalShadowDistance() const { return globalShadowDistance_; }
    float globalShadowRadius() const { return globalShadowRadius_; }
    void setGlobalShadowColor(const RGBAColor& color);
    void setGlobalShadowAngle(float value);
    void setGlobalShadowOpacity(float value);
    void setGlobalShadowDistance(float value);
    void setGlobalShadowRadius(float value);
    void createGlobalShadow();
    void invalidateAllObjectsWithGlobalShadow();

    // --- Extraction queues (main thread; null starts the queues)
    void waveformExtractionDone(const std::shared_ptr<CompositionBaseObject>& track);
    void thumbnailGenerationDone(const std::shared_ptr<CompositionBaseObject>& track);
    void takeAudioExtractionProgress(double progress);
    void takeVideoExtractionProgress(double progress);

    // --- Undo
    // Schedules one delayed refresh (caches and views) shortly after; repeated calls coalesce.
    void updateAfterUndo() override;
    void delayedUpdateAfterUndo();

    static const ModelKeyTable<CompositionObjectsContainer>& keyValueTable();

protected:
    bool acceptsUndoRegistration() const override {
        return !isOffscreen_ && CompositionUndoObject::acceptsUndoRegistration();
    }

private:
    // Registers the inverse on the document's undo manager unless offscreen or undo is disabled.
    bool registersUndo() const;
    bool isReplayingUndoOrRedo() const;
    void registerUndoAction(std::function<void()> action);
    void askDocumentToUpdateViews() const;
    void setTracksReplacingList(const TrackList& tracks);
    std::shared_ptr<CompositionObjectsContainerTrack> makeTrack(int32_t number);
    void postNumberOfTracksChanged() const;
    // A change while an export reads the composition is a programming error: reported, refused.
    bool refusesChangeDuringExport(const char* operation) const;

    CompositionDocumentReference document_;
    TrackList tracks_;
    ObjectList objects_;
    Size canvasSize_{1280, 720};
    // A new composition is not being exported (a frozen new document could not be edited).
    std::atomic<bool> inExport_ = false;
    std::atomic<int> exportFreezes_ = 0;
    ObjectList cachedOnlyObjects_;
    ObjectList cachedOnlyTransitions_;
    ObjectList cachedTransitionsAndObjects_;
    ObjectList cachedOnlyObjectsIgnoringVisibility_;
    ObjectList cachedOnlyTransitionsIgnoringVisibility_;
    ObjectList cachedTransitionsAndObjectsIgnoringVisibility_;
    PlistDictionary metaData_;
    std::vector<std::shared_ptr<CompositionChapterMark>> chapterMarks_;
    VisualizationList projectTextVisualizations_;
    VisualizationList projectMouseVisualizations_;
    int32_t maxTrackID_ = 0;
    RGBAColor backgroundColor1_ = RGBAColor::device(0.5, 0.5, 0.5, 1);
    RGBAColor backgroundColor2_ = RGBAColor::device(0.35, 0.35, 0.35, 1);
    BackgroundKind backgroundKind_ = BackgroundKind::LinearGradient;
    bool backgroundReflects_ = false;
    uint64_t backgroundGeneration_ = 0;
    float audioExtentScale_ = 0.25f;
    int32_t currentLanguageScript_ = 0;
    Mutex extractionPlayMutex_;
    std::atomic<bool> extractionInterrupted_{false};
    bool isOffscreen_ = false;
    // Set while a batch moves objects onto a track, so their track changes do not each rebuild
    // the caches.
    bool deferringTrackRecache_ = false;
    RGBAColor globalShadowColor_{0, 0, 0, 1, false};
    float globalShadowAngle_ = 135;
    float globalShadowOpacity_ = 0.7f;
    float globalShadowDistance_ = 5;
    float globalShadowRadius_ = 5;
    std::shared_ptr<DispatchTimer> delayedUpdateTimer_;
    std::vector<ScopedNotificationObserver> observers_;
    // Posts objectsChangedNotification once per undo step for the object changes within it.
    std::unique_ptr<StepCoalescedCall> objectChangesOfStep_;
    ScopedNotificationObserver objectChangeObserver_;
    // Which media track anchors each object before and after it, read in one pass over the objects
    // when first asked (every object leaving its track asks); dropped when an object comes or goes
    // or an anchor changes.
    struct AnchorIndex {
        struct Anchor {
            // The anchored object, held weakly as the track holds it: an address given to a newer
            // object does not find the track.
            std::weak_ptr<CompositionBaseObject> anchored;
            std::shared_ptr<CompositionBaseObject> track;
        };
        // By the anchored object's address: the last track in the objects' order.
        std::unordered_map<const CompositionBaseObject*, Anchor> before;
        std::unordered_map<const CompositionBaseObject*, Anchor> after;

        static std::shared_ptr<CompositionBaseObject>
        trackOf(const std::unordered_map<const CompositionBaseObject*, Anchor>& anchors,
                const CompositionBaseObject& object);
    };
    const AnchorIndex& anchorIndex() const;
    mutable std::unique_ptr<AnchorIndex> anchorIndex_;
};

} // namespace vtl
