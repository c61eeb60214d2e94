/*
 * Wires a composition document to its container, undo manager and window, and takes those links
 * apart again when it closes. startLife registers the observers, replaceContainer moves the
 * container observations to another container, and makeWindowControllers gives a new window the
 * state waiting in windowHandOver_. tearDown ends the document's work in a fixed order and runs
 * its steps once. The methods share container_, which the code dereferences without a check, and
 * window_, which may be null and is tested before use.
 */
#include "document/CompositionDocument.h"
#include "document/CompositionDocumentController.h"
#include "document/CompositionDocumentWindow.h"
#include "document/SpeechSynthesisTracker.h"
#include "editing/EditingState.h"
#include "model/CompositionBaseObject.h"
#include "model/CompositionChapterMark.h"
#include "model/CompositionExtractionQueues.h"
#include "model/CompositionModelNotifications.h"
#include "model/CompositionUndoManager.h"
#include "model/SharedMediaManager.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/DispatchTimer.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Log.h"
#include "tracks/CompositionTrackObject.h"

#include <algorithm>

namespace vtl {

namespace {

// The snippet previews are dropped a moment after the objects change, once per burst of changes.
constexpr double snippetCacheDelaySeconds = 0.01;
inline constexpr const char* deselectAllNotification = "VistrelDeselectAllNotification";

} // namespace

void CompositionDocument::startLife() {
    // The tracker gets a callback instead of a pointer, so it still finds the current container
    // after replaceContainer has swapped it.
    speechTracker_ = std::make_unique<SpeechSynthesisTracker>([this] { return container_.get(); });
    observeContainer();
    observeUndoSteps();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    notificationObservers_.emplace_back(
        center, center.addObserver(UndoManager::didUndoChangeNotification, undoManager_.get(),
                                   [this](const Notification&) {
                                       // An undo change is passed on as an object change of the
                                       // container. container_ is read when the notification
                                       // arrives, so the post names the container in use at that
                                       // moment.
                                       NotificationCenter::defaultCenter().post(objectChangedNotificationName,
                                                                                container_.get());
                                       updateSequencerView();
                                   }));
    notificationObservers_.emplace_back(
        center, center.addObserver(deselectAllNotification, nullptr, [this](const Notification& note) {
            // Registered without a fixed sender, so the handler filters for itself. Comparing on
            // arrival keeps the test right after the container has been replaced.
            if (note.object != container_.get()) return;
            if (window_) window_->editingState().setSelectedObjects({});
        }));
}

// Collects the tokens that stopObservingContainer needs. Call it once per container: a second call
// without a stop in between would run each callback twice.
void CompositionDocument::observeContainer() {
    auto* self = this;
    containerObservations_.push_back(
        container_->addObserver("objects", KeyValueObservingOptions::newValue, self,
                                [self](const KeyValueChange&) { self->objectsOfContainerChanged(); }));
    // Previews show the snippet over the canvas's background at its size.
    for (const char* key : {"canvasSize", "backgroundColor1", "backgroundColor2", "backgroundKind"})
        containerObservations_.push_back(
            container_->addObserver(key, KeyValueObservingOptions::none, self,
                                    [self](const KeyValueChange&) { self->snippetPreviewCache_.clear(); }));
}

// Must run while container_ is still the container that issued the tokens, hence before any
// reassignment.
void CompositionDocument::stopObservingContainer() {
    for (ObservableObject::Token token : containerObservations_)
        container_->removeObserver(token);
    containerObservations_.clear();
}

void CompositionDocument::objectsOfContainerChanged() {
    // True only for an object that is still alive but has left the container. An expired pointer
    // counts as not gone, and needs no reset because it already locks to null.
    auto gone = [&](const std::weak_ptr<CompositionBaseObject>& weak) {
        std::shared_ptr<CompositionBaseObject> object = weak.lock();
        return object && !container_->containsObject(object.get());
    };
    if (gone(lastAddedShape_)) lastAddedShape_.reset();
    if (gone(lastAddedText_)) lastAddedText_.reset();
    // Each change cancels the pending timer and starts a new one. With changes at 0, 4 and 8 ms,
    // the cache is cleared once, at about 18 ms.
    if (snippetCacheTimer_) snippetCacheTimer_->cancel();
    auto* self = this;
    snippetCacheTimer_ = DispatchTimer::scheduleOnce(
        snippetCacheDelaySeconds, [self] { self->snippetPreviewCache_.clear(); }, DispatchQueue::mainQueue());
}

void CompositionDocument::replaceContainer(std::shared_ptr<CompositionObjectsContainer> container) {
    // Null is refused so that container_ stays usable, and passing the current container changes
    // nothing.
    if (!container || container == container_) return;
    stopObservingContainer();
    // The back link is cleared only if it still points here; a container that already belongs to
    // another document keeps its link.
    if (container_->document() == this) container_->setDocument(nullptr);
    container_ = std::move(container);
    container_->setDocument(this);
    observeContainer();
}

std::map<std::string, std::string>& CompositionDocument::recentlyUsedVoices() {
    // Callers receive a reference and can change the map directly, so the flag is set on every
    // access, even one that only reads.
    hasRecentlyUsedVoices_ = true;
    return CompositionDocumentServices::recentlyUsedVoices();
}

void CompositionDocument::setMostRecentLanguageName(const std::string& name) {
    if (name != mostRecentLanguageName()) CompositionDocumentServices::setMostRecentLanguageName(name);
}

void CompositionDocument::setCurrentExportProgress(double progress) {
    // Stored before the controller is told, so a controller that asks for the progress gets the
    // new value.
    currentExportProgress_ = progress;
    if (documentController_) documentController_->exportStateChanged(this);
}

void CompositionDocument::updatePreviewView() {
    if (window_) window_->updatePreviewView();
}

void CompositionDocument::updateSequencerView() {
    if (window_) window_->updateSequencerView();
}

void CompositionDocument::makeWindowControllers(CompositionDocumentWindow* window) {
    window_ = window;
    if (!window_) return;
    // Taking the state out leaves an empty one behind, so a window made later does not receive it
    // a second time.
    WindowHandOver handOver = std::exchange(windowHandOver_, {});
    if (handOver.pixelsPerSecond) window_->setPixelsPerSecond(*handOver.pixelsPerSecond);
    if (handOver.expandedCollapsedPropertyViewStates)
        window_->setExpandedCollapsedPropertyViewStates(*handOver.expandedCollapsedPropertyViewStates);
    // Both lists are set together: if only one was handed over, the other becomes empty. With
    // neither, the window's guides are left alone.
    if (handOver.horizontalGuides || handOver.verticalGuides)
        window_->setGuides(handOver.horizontalGuides.value_or(std::vector<double>()),
                           handOver.verticalGuides.value_or(std::vector<double>()));
    // Stays false when no frame was handed over, when either string is missing or does not parse,
    // or when the screen sizes differ. The window then gets a good initial size instead.
    bool frameRestored = false;
    if (handOver.windowFrameDictionary) {
        const PlistDictionary& frame = *handOver.windowFrameDictionary;
        const PropertyList* screen = frame.find("screenSize");
        const PropertyList* rect = frame.find("windowFrame");
        const std::optional<Size> screenSize =
            screen && screen->stringValue() ? parseSize(*screen->stringValue()) : std::nullopt;
        const std::optional<Rect> windowFrame =
            rect && rect->stringValue() ? parseRect(*rect->stringValue()) : std::nullopt;
        // A frame saved on a screen of another size would not fit this one.
        if (screenSize && windowFrame && *screenSize == window_->screenSize()) {
            window_->setWindowFrame(*windowFrame);
            frameRestored = true;
        }
    }
    container_->setLanguageScript(-1);
    window_->contentViewDidAddToSuperView();
    if (!frameRestored) window_->resizeWindowToGoodInitialSize();
    auto* self = this;
    // The post waits for a later turn of the main queue, and is dropped if the document has been
    // torn down or this container freed by then.
    DispatchQueue::mainQueue()->async([self, alive = std::weak_ptr<CompositionObjectsContainer>(container_)] {
        if (alive.expired() || self->tornDown_) return;
        NotificationCenter::defaultCenter().post(chapterMarksChangedNotification, self);
    });
    if (needsToRedoThumbs_) container_->waveformExtractionDone(nullptr);
}

void CompositionDocument::tearDown() {
    if (tornDown_) return;
    stopSaving();
    // A copy still running takes back what it copied: nobody will take the files in.
    stopWorkBesideMainThread();
    tornDown_ = true;
    if (!fileURL_) countStatistic("Recording_InitialSavedCancelled");
    if (snippetCacheTimer_) snippetCacheTimer_->cancel();
    if (window_) {
        window_->clearInspector();
        window_->hideAllMenus();
    }
    // Only a track of this composition: another document's extraction goes on.
    if (std::shared_ptr<CompositionTrackObject> extracting =
            CompositionTrackObject::currentlyExtractingTrack()) {
        if (container_->containsObject(extracting.get())) extracting->cancelExtraction();
    }
    // Paired with resumeExtraction at the end of this method; an early return added in between
    // would leave extraction interrupted.
    container_->interruptExtraction();
    SharedMediaManager& media = sharedMediaManager();
    // Unsaved media is queued before the clean-up call so that the call can take it into account.
    // A failed clean-up is only logged, and the tear-down goes on.
    queueUnsavedMediaForCleanUp();
    if (Status cleaned = media.cleanUpResourcesForDocument(this); !cleaned) logMessage(cleaned.error());
    media.removeEntriesForDocument(this);
    CompositionExtractionQueues& queues = CompositionExtractionQueues::shared();
    // Runs before tearDownObjects, while the container still lists its objects.
    for (const auto& object : container_->allObjects()) {
        queues.removeVideoTrack(object.get());
        queues.removeAudioTrack(object.get());
    }
    NotificationUserInfo info;
    // The notification goes out whether or not the window was playing, with 0.0 when there is no
    // current time.
    info["currentTime"] = currentTime().value_or(0.0);
    NotificationCenter::defaultCenter().post(didStopPlayNotification, container_.get(), std::move(info));
    if (window_) {
        if (window_->isPlaying()) window_->stopPlay();
        window_->editingState().setSelectedObjects({});
    }
    notificationObservers_.clear();
    if (window_) window_->tearDown();
    // Cleared after the window's own tearDown; later calls such as updateSequencerView then do
    // nothing.
    window_ = nullptr;
    // Comes before tearDownObjects, so that emptying the container does not reach
    // objectsOfContainerChanged and start a new cache timer.
    stopObservingContainer();
    identifier_.clear();
    CompositionDocumentServices::recentlyUsedVoices().clear();
    hasRecentlyUsedVoices_ = false;
    CompositionDocumentServices::setMostRecentLanguageName({});
    snippetPreviewCache_.clear();
    // Nobody undoes a close: the objects leave their tracks without a step for each.
    const bool ignoredChanges = undoManager_ && undoManager_->ignoresChanges();
    // The earlier setting is saved and put back afterwards, so an undo manager that was already
    // ignoring changes continues to do so.
    if (undoManager_) undoManager_->setIgnoresChanges(true);
    container_->tearDownObjects();
    if (undoManager_) undoManager_->setIgnoresChanges(ignoredChanges);
    container_->resumeExtraction();
}

} // namespace vtl
