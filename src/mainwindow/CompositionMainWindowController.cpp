/*
 * Runs a composition window's playhead, selection, playback and commands on behalf of one
 * document. Notifications from the document's container, undo manager and speech tracker come in
 * through observeDocument; they change state_, and the views are then told through views_. A
 * request to play goes through startPlay, which may park it in deferredPlay_ until speech
 * synthesis is done, and stopPlay ends what it began. Commands are validated first and then mostly
 * handed to the document. The document has to be alive while it is attached, since detaching and
 * stopping both call into it.
 */
#include "mainwindow/CompositionMainWindowController.h"

#include "document/CompositionDocument.h"
#include "document/SpeechSynthesisTracker.h"
#include "document/UsageStatistics.h"
#include "editing/EditTransaction.h"
#include "model/CompositionBaseObject.h"
#include "model/CompositionModelNotifications.h"
#include "model/CompositionObjectsContainerTrack.h"
#include "model/VistrelLanguage.h"
#include "objects/CompositionTransition.h"
#include "platform/foundation/DispatchTimer.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MonotonicClock.h"
#include "platform/foundation/UndoManager.h"
#include "render/VTLObjectsContainerRenderer.h"
#include "tracks/CompositionAudioTrackObject.h"
#include "tracks/CompositionGeneratedSpeechTrackObject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vtl {

namespace {

// Two decimals for the log: 12.346 becomes "12.35". snprintf cuts off anything longer than the
// buffer.
std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", seconds);
    return text;
}

} // namespace

// A waiting request to play; its mere existence is the flag. Destroying it cancels the timeout, so
// each reset of deferredPlay_ also keeps a stale timer from firing.
struct CompositionMainWindowController::DeferredPlay {
    std::shared_ptr<DispatchTimer> timeout;
    ~DeferredPlay() {
        if (timeout) timeout->cancel();
    }
};

CompositionMainWindowController::CompositionMainWindowController() = default;

CompositionMainWindowController::~CompositionMainWindowController() {
    deferredPlay_.reset();
    if (document_) {
        // Playback stops while the document is still attached, because the stop notification and
        // the container's clean-up go through it.
        if (isPlaying()) stopPlay();
        forgetDocument();
        // Cleared only if it still names this controller, as another window may have taken the
        // document over.
        if (document_->window() == this) document_->setWindow(nullptr);
    }
}

// --- Document

void CompositionMainWindowController::setDocument(CompositionDocument* document) {
    // The old document is left completely before the pointer changes: stopPlay and forgetDocument
    // both work on document_, and the selection renderer was built on the old container.
    if (isPlaying()) stopPlay();
    deferredPlay_.reset();
    forgetDocument();
    selectionRenderer_.reset();
    document_ = document;
    state_.resetWithoutNotifying();
    if (!document_) return;
    observeDocument();
    updateMaxTime();
}

// Expects forgetDocument to have run before, otherwise every handler would be registered twice.
// Three kinds of registration are made, and forgetDocument has to undo each: the tokens in
// observers_, the key-value observation and the speech listener.
void CompositionMainWindowController::observeDocument() {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    CompositionObjectsContainer* container = document_->objectsContainer().get();
    auto observe = [&](const char* name, const void* sender, NotificationCenter::Observer observer) {
        observers_.emplace_back(center, center.addObserver(name, sender, std::move(observer)));
    };
    UndoManager* undo = document_->undoManager();
    // Shared by undo and redo: playback ends before the model changes under it, and the duration
    // is read again once the change is done.
    auto stopBeforeUndo = [this](const Notification&) {
        if (isPlaying()) stopPlay();
    };
    observe(UndoManager::willUndoChangeNotification, undo, stopBeforeUndo);
    observe(UndoManager::willRedoChangeNotification, undo, stopBeforeUndo);
    observe(UndoManager::didUndoChangeNotification, undo, [this](const Notification&) { updateMaxTime(); });
    observe(UndoManager::didRedoChangeNotification, undo, [this](const Notification&) { updateMaxTime(); });
    observe(objectsChangedNotification, container, [this](const Notification&) { objectsUpdated(); });
    observe(objectsAddedOrRemovedNotification, container, [this](const Notification&) {
        objectsUpdated();
        redoLanguagesMenu();
        // Export follows whether there is anything to export.
        views_->revalidateToolbarItems();
    });
    observe(objectLanguageChangedNotification, container,
            [this](const Notification&) { redoLanguagesMenu(); });
    // The snippet sheet hands the inspector back when it closes, whether it added anything or not.
    observe(resumeObservingForInspectorNotification, document_,
            [this](const Notification&) { views_->resumeInspectorObserving(); });
    // The drag goes on without the popover it came from.
    observe(popovers::effectDragStartedNotification, nullptr,
            [this](const Notification&) { closeCurrentPopover(); });
    // The payload may be absent, in which case a null pointer is passed on.
    observe(objectWillBeDeletedNotification, container, [this](const Notification& n) {
        const auto* object = n.value<std::shared_ptr<CompositionBaseObject>>(compositionObjectKey);
        state_.objectWillBeDeleted(object ? object->get() : nullptr);
    });
    // Fires when the container's object list changes. A popover may be about an object that has
    // just gone, so it closes, and the selection is cut down to the objects still in the list.
    objectsObservation_ = container->addObserver(
        "objects", KeyValueObservingOptions::newValue, this, [this](const KeyValueChange&) {
            closeCurrentPopover();
            if (document_)
                state_.keepSelectedObjectsAmong(document_->objectsContainer()->cachedOnlyObjects());
        });
    // Any event other than Began is passed on as an end.
    speechListener_ =
        document_->speechSynthesisTracker().addListener([this](SpeechSynthesisTracker::Event event) {
            speechEvent(event == SpeechSynthesisTracker::Event::Began);
        });
}

// Can be called repeatedly: the ids go back to 0, which means not registered. document_ itself is
// left for the caller to replace.
void CompositionMainWindowController::forgetDocument() {
    observers_.clear();
    if (!document_) return;
    if (objectsObservation_) document_->objectsContainer()->removeObserver(objectsObservation_);
    objectsObservation_ = 0;
    if (speechListener_) document_->speechSynthesisTracker().removeListener(speechListener_);
    speechListener_ = 0;
}

// --- Time

void CompositionMainWindowController::setCurrentTime(double seconds, TimeChange change) {
    // NaN or infinity would spoil every later calculation with the playhead, so the old time
    // stays.
    if (!std::isfinite(seconds)) {
        logMessage("A time that is not a number was refused.");
        return;
    }
    // Posted before the state changes: an observer that reads the playhead here still finds the
    // old time, and takes the new one from the "time" entry.
    if (change == TimeChange::Manual && document_) {
        NotificationUserInfo info;
        info["time"] = seconds;
        NotificationCenter::defaultCenter().post(manuallyChangedTimeNotification,
                                                 document_->objectsContainer().get(), std::move(info));
    }
    state_.setCurrentTime(seconds);
    if (change == TimeChange::Manual) views_->updateSequencerView();
}

void CompositionMainWindowController::addTimeIntervalToCurrentTime(double deltaSeconds) {
    // The scroll wheel over the canvas; the clock owns the playhead while playing.
    if (isPlaying()) return;
    state_.addTimeInterval(deltaSeconds, document_ ? document_->documentDuration() : 0);
}

void CompositionMainWindowController::jumpToEnd() {
    setCurrentTime(document_ ? document_->documentDuration() : 0, TimeChange::Manual);
}

// Leaves the views alone when the end is unchanged. After a change the transport gets the value
// read back from the state, so the two agree.
void CompositionMainWindowController::updateMaxTime() {
    if (!document_) return;
    const double end = document_->objectsContainer()->maximumTime();
    if (!std::isfinite(end) || end == state_.maxTime()) return;
    state_.setMaxTime(end);
    views_->setTransportMaxTime(state_.maxTime());
}

// Any change to the objects ends playback, since it was prepared for the objects as they were.
void CompositionMainWindowController::objectsUpdated() {
    if (isPlaying()) stopPlay();
    updateMaxTime();
}

// Only the upper end is limited here. During playback the jump is a stop and a new start, which
// gives the container and the sounds a fresh starting point. With a duration of 10 s, a jump to 12
// becomes 10; if playing, startPlay then finds the playhead at the end and begins again at 0.
void CompositionMainWindowController::goToCompositionTime(double seconds) {
    if (!std::isfinite(seconds)) return;
    const double time = std::min(seconds, state_.maxTime());
    if (!isPlaying()) {
        setCurrentTime(time);
        return;
    }
    stopPlay();
    setCurrentTime(time);
    startPlay();
}

// A tick that arrives after the stop is ignored, so it cannot move a playhead the user has since
// placed. The state is set directly, without the notification of a manual change.
void CompositionMainWindowController::setCurrentTimeFromPlayback(double seconds) {
    if (!isPlaying() || !std::isfinite(seconds)) return;
    state_.setCurrentTime(seconds);
}

void CompositionMainWindowController::setPlaybackFPS(double framesPerSecond) {
    if (std::isfinite(framesPerSecond)) views_->setPlaybackFPS(framesPerSecond);
}

// Returns whether the key was used, not whether anything moved: Space and the arrows answer true
// even without a document.
bool CompositionMainWindowController::handleKeyEquivalent(std::uint16_t keyCode,
                                                          WindowKeyModifiers modifiers) {
    // An arrow alone moves by the document's time scale, or 0.04 s without a document; Option
    // makes it 0.01 s, and Command goes to the end or the start.
    const double step = document_ ? document_->timeScale() : 0.04;
    const double upper = document_ ? document_->documentDuration() : 0;
    switch (static_cast<WindowKeyCode>(keyCode)) {
    // Three states share the key: playing stops, a request waiting for speech is withdrawn, and
    // otherwise playback starts.
    case WindowKeyCode::Space:
        if (isPlaying())
            stopPlay();
        else if (deferredPlay_)
            dropDeferredRequest();
        else
            startPlay();
        return true;
    case WindowKeyCode::Right:
        if (modifiers.command)
            jumpToEnd();
        else
            state_.addTimeInterval(modifiers.option ? 0.01 : step, upper);
        return true;
    case WindowKeyCode::Left:
        if (modifiers.command)
            setCurrentTime(0);
        else
            state_.addTimeInterval(modifiers.option ? -0.01 : -step, upper);
        return true;
    default:
        return false;
    }
}

// --- Playback

bool CompositionMainWindowController::currentlyGeneratingSpeech() const {
    return document_ && document_->speechSynthesisTracker().currentlyGenerating();
}

// Start of playback in order: refuse, close the popover, take the inspector's typed values, wait
// for speech, measure, rewind if at the end, prepare, announce. Speech being generated on entry
// refuses the request for good; syntheses found pending after the inspector's values are taken
// only postpone it.
void CompositionMainWindowController::startPlay() {
    if (!document_ || insideStartPlay_) return;
    if (currentlyGeneratingSpeech()) {
        logMessage("Playback waits: speech is being synthesized.");
        return;
    }
    closeCurrentPopover();
    // Tested after the popover is closed, so a start during playback still closes it.
    if (isPlaying()) return;
    // Taking the inspector's values can run handlers that ask to play again; the flag turns such a
    // nested call away. It happens before the duration is read, so the typed values count in this
    // playback.
    insideStartPlay_ = true;
    views_->takeValuesFromInspector();
    insideStartPlay_ = false;
    // Syntheses still running: the request plays once they are done, without nesting the loop.
    if (document_->speechSynthesisTracker().pending() >= 1) {
        // A second request while one waits joins it and does not extend the timeout. If the timer
        // fires first, the request is dropped, and speech that ends later starts nothing.
        if (!deferredPlay_) {
            deferredPlay_ = std::make_unique<DeferredPlay>();
            deferredPlay_->timeout = DispatchTimer::scheduleOnce(playRequestWaitSeconds, [this] {
                logMessage("A request to play was dropped: the speech was still being synthesized after " +
                           secondsText(playRequestWaitSeconds) + " s.");
                deferredPlay_.reset();
            });
        }
        return;
    }
    CompositionObjectsContainer& container = *document_->objectsContainer();
    // Read afresh, since the inspector's values may just have changed the length. If the end is
    // not finite, the last known one stays.
    const double end = container.maximumTime();
    if (std::isfinite(end)) {
        state_.setMaxTime(end);
        views_->setTransportMaxTime(state_.maxTime());
    }
    if (state_.maxTime() <= 0) {
        logMessage("Nothing to play: the composition is empty.");
        return;
    }
    // Within 0.2 s of the end, playback starts over: with a duration of 10, a playhead at 9.9 goes
    // to 0, while 9.5 plays on from there.
    if (state_.maxTime() - 0.2 <= state_.currentTime()) setCurrentTime(0);
    // The container is prepared before the state says playing and before the notification goes
    // out, so observers of the start find it ready.
    container.prepareForPlayBackAtTime(state_.currentTime());
    state_.setIsPlaying(true);
    views_->revalidateToolbarItems();
    postPlayNotification(didStartPlayNotification);
    // Remembers whether the power assertion was really obtained; stopPlay releases it only then.
    // Playback goes on without it.
    assertionValid_ = power_ && power_->create(powerAssertionName);
    logMessage("Playing from " + secondsText(state_.currentTime()) + " s.");
}

// Does nothing unless playing, so callers may stop at any time, and the stop notification goes out
// once per playback.
void CompositionMainWindowController::stopPlay() {
    if (!isPlaying()) return;
    // The notification is handed over as a callback, so state_ decides at which point of its own
    // change it is posted. The container hears of the end only after that.
    state_.stopPlaying([this] { postPlayNotification(didStopPlayNotification); });
    if (document_) document_->objectsContainer()->donePlayBackAtTime(state_.currentTime());
    if (assertionValid_ && power_ && !power_->release())
        logMessage("IOPMAssertionRelease() failed, screensaver will not be activated should "
                   "IOPMAssertionCreate have been successful.");
    // Cleared even if the release failed, so the same assertion is not released twice.
    assertionValid_ = false;
    views_->revalidateToolbarItems();
    logMessage("Stopped playing at " + secondsText(state_.currentTime()) + " s.");
}

// The container is the sender, so observers can tell compositions apart. The name is compared by
// content, not by address. Only a start carries the clock reading; a stop has just the playhead's
// time.
void CompositionMainWindowController::postPlayNotification(const char* name) {
    if (!document_) return;
    NotificationUserInfo info;
    info["currentTime"] = state_.currentTime();
    // Every sound of this start counts from the same instant.
    if (std::string_view(name) == didStartPlayNotification) info["startClockSeconds"] = monotonicSeconds();
    NotificationCenter::defaultCenter().post(name, document_->objectsContainer().get(), std::move(info));
}

// A synthesis that begins stops playback. When one ends, a waiting request plays only if none is
// left: with two pending, the first end does nothing and the second starts playback.
void CompositionMainWindowController::speechEvent(bool began) {
    if (began) {
        if (isPlaying()) stopPlay();
        return;
    }
    if (deferredPlay_ && document_ && document_->speechSynthesisTracker().pending() == 0)
        playDeferredRequest();
}

void CompositionMainWindowController::playDeferredRequest() {
    // Reset before starting: this cancels the timeout, and lets startPlay park a new request with
    // a full wait if speech is pending again.
    deferredPlay_.reset();
    startPlay();
}

void CompositionMainWindowController::dropDeferredRequest() {
    deferredPlay_.reset();
    logMessage("The request to play, waiting for speech, was withdrawn.");
}

// --- Selection

void CompositionMainWindowController::setSelectedObjects(const ObjectList& objects, bool scrollToVisible,
                                                         SelectionScope scope) {
    // An equal list returns at once, so selecting the same objects again neither scrolls nor moves
    // the playhead, whatever the other arguments say.
    if (objects == state_.selectedObjects()) return;
    state_.setSelectedObjects(objects, scope);
    if (scrollToVisible) {
        if (!objects.empty() && objects.front()) {
            const auto& first = *objects.front();
            // The playhead goes to the middle of the first object: one from 4 to 10 s gives 4 + 6
            // * 0.5 = 7.
            setCurrentTime(first.snapStartTime() + (first.snapEndTime() - first.snapStartTime()) * 0.5);
        }
        views_->animatedScrollToObjects(objects);
    }
    views_->revalidateToolbarItems();
}

ObjectList CompositionMainWindowController::selectedAudioTracks() const {
    ObjectList tracks;
    for (const auto& object : state_.selectedObjects())
        if (std::dynamic_pointer_cast<CompositionAudioTrackObject>(object)) tracks.push_back(object);
    return tracks;
}

// Works by exclusion: whatever is not audio, generated speech or a transition counts as visual,
// and so would a newly added object type.
ObjectList CompositionMainWindowController::selectedVisualTracksWithoutTransitions() const {
    ObjectList tracks;
    for (const auto& object : state_.selectedObjects()) {
        if (std::dynamic_pointer_cast<CompositionAudioTrackObject>(object) ||
            std::dynamic_pointer_cast<CompositionGeneratedSpeechTrackObject>(object) ||
            std::dynamic_pointer_cast<CompositionTransition>(object))
            continue;
        tracks.push_back(object);
    }
    return tracks;
}

void CompositionMainWindowController::animatedScrollToObject(
    const std::shared_ptr<CompositionBaseObject>& object) {
    if (object) views_->animatedScrollToObjects({object});
}

void CompositionMainWindowController::setGuides(const std::vector<double>& horizontal,
                                                const std::vector<double>& vertical) {
    horizontalGuides_ = horizontal;
    verticalGuides_ = vertical;
    views_->setGuides(horizontal, vertical);
}

// The counterpart of setGuides for lines that changed elsewhere: they are only recorded, not sent
// back to the views.
void CompositionMainWindowController::helperLinesChanged(const std::vector<double>& horizontal,
                                                         const std::vector<double>& vertical) {
    horizontalGuides_ = horizontal;
    verticalGuides_ = vertical;
}

void CompositionMainWindowController::animatedScrollToObjects(const ObjectList& objects) {
    if (!objects.empty()) views_->animatedScrollToObjects(objects);
}

void CompositionMainWindowController::showEffectCantBeAddedToState(
    const std::string& effectName, const std::shared_ptr<CompositionBaseObject>& object,
    const std::shared_ptr<CompositionBaseState>& state) {
    if (object) views_->showEffectCantBeAddedToState(effectName, object, state);
}

bool CompositionMainWindowController::canRemoveOrCopySelection(bool copy) {
    return validateCommand(copy ? WindowCommand::Copy : WindowCommand::Delete);
}

void CompositionMainWindowController::removeOrCopySelection(bool copy) {
    performCommand(copy ? WindowCommand::Copy : WindowCommand::Delete);
}

// --- Commands

namespace {

// The commands that change the composition: none runs while an export holds it.
bool commandChangesComposition(WindowCommand command) {
    switch (command) {
    case WindowCommand::Open:
    case WindowCommand::Save:
    case WindowCommand::SaveAs:
    case WindowCommand::Close:
    case WindowCommand::ShowChapterMarks:
    case WindowCommand::ShowObjectsOverview:
    case WindowCommand::ToggleGuideVisibility:
    case WindowCommand::Copy:
    case WindowCommand::SelectAll:
    case WindowCommand::SelectAllAtPlayhead:
    case WindowCommand::DeselectAll:
    case WindowCommand::GoToTime:
    case WindowCommand::Export:
    case WindowCommand::ShowPicturesLibrary:
    case WindowCommand::ShowVideoLibrary:
        return false;
    // A command missing from the list counts as a change. That is the cautious side: a new one is
    // refused while the composition is locked, and takes the inspector's values first.
    default:
        return true;
    }
}

} // namespace

// Two general tests come before the command's own: there must be a document, and a changing
// command needs a composition that can change now. The cases below may therefore use document_
// freely.
bool CompositionMainWindowController::validateCommand(WindowCommand command) const {
    if (!document_) return false;
    if (commandChangesComposition(command) && !document_->canChangeComposition()) return false;
    UndoManager* undo = document_->undoManager();
    switch (command) {
    case WindowCommand::Undo:
        return undo && undo->canUndo();
    case WindowCommand::Redo:
        return undo && undo->canRedo();
    case WindowCommand::InsertEmptyTrackAboveSelection:
        return state_.selectedObjects().size() == 1;
    // Delete serves several kinds of selection; one of them is enough.
    case WindowCommand::Delete:
        return state_.selectedState() || !state_.selectedChaptermarks().empty() ||
               state_.selectedTriggeredState() || document_->canRemoveSelectedObjects();
    case WindowCommand::Split:
        return document_->canSplit();
    case WindowCommand::InsertStillImage:
        return document_->canInsertStill();
    case WindowCommand::CloseGap:
        return !state_.selectedObjects().empty();
    case WindowCommand::AddSmartZoomPhase:
        return document_->canAddSmartZoomPhase();
    case WindowCommand::AddMutePhase:
        return document_->canAddMutePhase();
    case WindowCommand::AddAnimationMarks:
        return document_->canAddAnimationMarks();
    case WindowCommand::ToggleAnimations:
        return document_->canEnableAnimations();
    case WindowCommand::RevertAll:
        return document_->canRevertAll();
    // Copy and paste beep when they cannot act.
    case WindowCommand::Cut:
    case WindowCommand::Copy:
    case WindowCommand::Paste:
        return true;
    case WindowCommand::Export:
        return !document_->objectsContainer()->cachedOnlyObjects().empty();
    // Always offered: the window shows whether the helper lines show.
    case WindowCommand::ToggleGuideVisibility:
        return true;
    case WindowCommand::ShowVideoEffects:
        return popovers_.validateLauncher(PopoverLauncher::VideoEffects);
    case WindowCommand::ShowAudioEffects:
        return popovers_.validateLauncher(PopoverLauncher::AudioEffects);
    case WindowCommand::ShowAnimations:
        return popovers_.validateLauncher(PopoverLauncher::Animations);
    // The window's own popovers and sheet.
    case WindowCommand::GoToTime:
    case WindowCommand::ShowChapterMarks:
    case WindowCommand::ShowObjectsOverview:
    case WindowCommand::ShowResizeCanvasSheet:
        return true;
    // Commands without a rule of their own, such as AddText, need only the two tests above.
    default:
        return true;
    }
}

// True means the command was passed on, not that it changed something. False means it was refused
// or has no case here: GoToTime, for instance, validates but falls through to the default, so its
// caller has to carry it out.
bool CompositionMainWindowController::performCommand(WindowCommand command) {
    if (!validateCommand(command)) return false;
    // Words being typed into the inspector are a step of their own, before this one: a key the
    // entry leaves to the window must not join its typing.
    if (commandChangesComposition(command)) views_->takeValuesFromInspector();
    switch (command) {
    case WindowCommand::Undo:
        document_->undoManager()->undo();
        return true;
    case WindowCommand::Redo:
        document_->undoManager()->redo();
        return true;
    case WindowCommand::AddText:
        document_->addText();
        return true;
    case WindowCommand::AddGeneratedSpeech:
        document_->addGeneratedSpeech();
        return true;
    case WindowCommand::InsertEmptyTrackAboveSelection:
        insertEmptyTrackAboveSelection();
        return true;
    case WindowCommand::CreateChapterMark:
        createChapterMark();
        return true;
    case WindowCommand::Cut:
        document_->cut();
        return true;
    case WindowCommand::Copy:
        document_->copy();
        return true;
    case WindowCommand::Paste:
        document_->paste();
        return true;
    case WindowCommand::Delete:
        document_->deleteSelection();
        return true;
    case WindowCommand::Export:
        startExport();
        return true;
    case WindowCommand::SelectAll:
        document_->selectAll();
        return true;
    case WindowCommand::SelectAllAtPlayhead:
        document_->selectAllCurrentlyVisible();
        return true;
    case WindowCommand::DeselectAll:
        document_->deselectAll();
        return true;
    case WindowCommand::Split:
        document_->split();
        return true;
    case WindowCommand::InsertStillImage:
        document_->insertStillImage();
        return true;
    case WindowCommand::CloseGap:
        document_->moveSelectedForward();
        return true;
    case WindowCommand::AddSmartZoomPhase:
        document_->addSmartZoomPhase();
        return true;
    case WindowCommand::AddMutePhase:
        document_->addMutePhase();
        return true;
    case WindowCommand::AddAnimationMarks:
        document_->addAnimationMarks();
        return true;
    case WindowCommand::ToggleAnimations:
        document_->enableAnimations();
        return true;
    case WindowCommand::RevertAll:
        document_->revertAll();
        return true;
    case WindowCommand::ShowSnippets:
        // The one case that reports the callee's own result, since the popover may not open.
        return popovers_.launch(PopoverLauncher::Snippets, nullptr);
    default:
        return false;
    }
}

void CompositionMainWindowController::startExport() {
    if (!document_) return;
    // Playback ends and the inspector's typed values are taken before the views begin, so the
    // export contains what the user last entered.
    stopPlay();
    views_->takeValuesFromInspector();
    views_->startExport();
}

void CompositionMainWindowController::createChapterMark() {
    if (!document_) return;
    CompositionObjectsContainer& container = *document_->objectsContainer();
    // Declared outside the step because the step can only return a Status; the new mark comes out
    // through the capture.
    std::shared_ptr<CompositionChapterMark> mark;
    EditTransaction edit(container, "Add Chapter Mark");
    edit.step([&] {
        mark = container.createChapterMarkAtTime(state_.currentTime());
        return Status{};
    });
    // The editor opens only for a mark that was really committed, not for one from a failed edit.
    if (edit.commit().ok() && mark) views_->showEditorForChapterMark(mark);
}

void CompositionMainWindowController::insertEmptyTrackAboveSelection() {
    const ObjectList& selected = state_.selectedObjects();
    // Null unless exactly one object is selected and it lies on a track; the beep below covers
    // each of these cases.
    const auto track =
        selected.size() == 1 && selected.front() ? selected.front()->containerTrack() : nullptr;
    if (!document_ || !track) {
        views_->beep();
        return;
    }
    CompositionObjectsContainer& container = *document_->objectsContainer();
    EditTransaction edit(container, "Insert Empty Track");
    edit.step([&] {
        // Asks for every track number from the object's own up to the highest to move by 1. With
        // the object on track 2 of 4, the tracks 2 to 4 shift and number 2 becomes free.
        container.shiftTracks(track->trackNumber(), container.maxTrackID(), 1, DuringDrag::No);
        return Status{};
    });
    if (Status done = edit.commit(); !done) logMessage("The track was not inserted: " + done.error());
}

void CompositionMainWindowController::importMedia(const std::vector<std::string>& paths) {
    // Files are placed at the playhead; an empty list is ignored.
    if (document_ && !paths.empty()) document_->addFilesFromURLs(paths, state_.currentTime());
}

void CompositionMainWindowController::windowWillBeginSheet() {
    closeCurrentPopover();
    // A count instead of a flag, so that with two sheets open the end of one does not look like
    // the end of both.
    ++sheets_;
}

void CompositionMainWindowController::windowDidEndSheet() {
    // An end without a matching beginning must not take the count below zero.
    if (sheets_ > 0) --sheets_;
}

// --- Closing

// --- Popovers

void CompositionMainWindowController::closeCurrentPopover() {
    // Both sides are told, since the views have popovers of their own beside those of popovers_.
    popovers_.closeCurrentPopover();
    views_->closeCurrentPopover();
}

// Built on first use and kept for later calls. The controller owns it and setDocument discards it,
// so callers should not hold the pointer across a change of document.
VTLObjectsContainerRenderer* CompositionMainWindowController::selectionRenderer() {
    if (!document_) return nullptr;
    if (!selectionRenderer_)
        selectionRenderer_ = std::make_unique<VTLObjectsContainerRenderer>(document_->objectsContainer());
    return selectionRenderer_.get();
}

// --- Toolbar

bool CompositionMainWindowController::validateToolbarItem(std::string_view identifier) const {
    ToolbarValidationState validation;
    validation.playing = isPlaying();
    validation.hasVisualSelection = !selectedVisualTracksWithoutTransitions().empty();
    validation.hasAudioSelection = !selectedAudioTracks().empty();
    validation.hasObjects = document_ && !document_->objectsContainer()->cachedOnlyObjects().empty();
    validation.exportAvailable = exportAvailable_;
    validation.voiceOverAvailable = voiceOverAvailable_;
    // The qualified name is needed: inside the class, the member of the same name hides the free
    // function that holds the rules.
    return vtl::validateToolbarItem(identifier, validation);
}

// Matches the language pop-up to the languages the composition uses. chooseLanguages decides on
// the current language, the menu's entries and whether a chooser is needed at all; this method
// carries out the decision on the container and the views.
void CompositionMainWindowController::redoLanguagesMenu() {
    if (!document_) return;
    // The pop-up offers every language in name order; the list is fixed for the program's life.
    static const std::vector<std::int32_t> popupCodes = [] {
        std::vector<std::int32_t> codes;
        // The entry standing for all languages is left out, as it is not one a user can pick here.
        for (const auto& language : VistrelLanguage::availableLanguages(VistrelLanguage::Order::ByName))
            if (language->languageScript() != VistrelLanguage::allLanguages)
                codes.push_back(language->languageScript());
        return codes;
    }();
    CompositionObjectsContainer& container = *document_->objectsContainer();
    std::vector<std::int32_t> used;
    for (const auto& language : container.usedLanguages())
        used.push_back(language->languageScript());
    const LanguageChoice choice = chooseLanguages(popupCodes, std::move(used));
    // Written only when it differs, so rebuilding the menu does not touch the container
    // needlessly.
    if (choice.current && *choice.current != container.languageScript())
        container.setLanguageScript(*choice.current);
    // If no current language was chosen, the menu shows the container's own.
    if (choice.showChooser)
        views_->showLanguageChooser(choice.menuCodes, choice.current.value_or(container.languageScript()));
    else
        views_->hideLanguageChooser();
}

void CompositionMainWindowController::languageSelected(std::int32_t languageScript) {
    if (!document_) return;
    // Statistics are optional; the language changes with or without them.
    if (UsageStatistics* statistics = document_->statistics())
        statistics->count("CompositionMainWindowController_languageSelected");
    document_->objectsContainer()->setLanguageScript(languageScript);
}

void CompositionMainWindowController::close() {
    // The popover goes first: its content still finds the window it belongs to.
    closeCurrentPopover();
    // The waiting request goes before the stop, so speech that finishes during closing cannot
    // start playback again. The document stays attached; tearDown is what lets it go.
    deferredPlay_.reset();
    if (isPlaying()) stopPlay();
    state_.setSelectedObjects({});
}

// Detaches for good. The order matters: stopPlay and forgetDocument need document_, so it becomes
// null last, and from then on the methods that test it do nothing with the old document.
void CompositionMainWindowController::tearDown() {
    deferredPlay_.reset();
    if (isPlaying()) stopPlay();
    state_.deselectEverything();
    forgetDocument();
    document_ = nullptr;
}

} // namespace vtl
