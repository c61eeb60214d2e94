// The editing commands of the composition window's menus, the timeline's clip menu and the
// preview's context menu, with the queries that enable them.

#include "document/CompositionDocument.h"
#include "document/CompositionDocumentWindow.h"
#include "editing/EditTransaction.h"
#include "editing/EditingState.h"
#include "editing/timeline/TimelineModel.h"
#include "model/CompositionChapterMark.h"
#include "model/CompositionRectangularState.h"
#include "model/MediaTrackCapability.h"
#include "model/SharedMediaManager.h"
#include "objects/CompositionImageObject.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/CompositionTransition.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/tiff/TiffCodec.h"
#include "platform/imaging/pixels/BitmapImage.h"
#include "tracks/CompositionAudioTrackObject.h"
#include "tracks/CompositionGeneratedSpeechTrackObject.h"
#include "tracks/CompositionMovieTrackObject.h"
#include "tracks/CompositionTrackObject.h"
#include "tracks/CompositionVistrelTrack.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace vtl {

namespace {

// Carries out the edits that the window's menus ask for, and answers whether each is possible just
// now. An undoable command checks its query, opens an EditTransaction on the container, filters
// the selection by kind, changes the objects, then commits and logs a failed commit. Helpers that
// work on a single clip or a given list, such as deleteObjects and addMutePhaseToObject, mostly
// open no transaction and rely on the caller's. Commands and queries share the selection, the
// playhead time and the container's export state, so a filter or tolerance changed in one has to
// be changed in its partner too.
template <typename Kind> bool isKind(const CompositionBaseObject& object) {
    return dynamic_cast<const Kind*>(&object) != nullptr;
}

bool isAudioTrack(const CompositionBaseObject& object) {
    // The dynamic cast behind this also accepts classes derived from the audio track class, as it
    // does for the other kinds tested this way.
    return isKind<CompositionAudioTrackObject>(object);
}
bool isSpeech(const CompositionBaseObject& object) {
    return isKind<CompositionGeneratedSpeechTrackObject>(object);
}
// Speech is never cut: a split leaves it whole.
bool isNoSpeech(const CompositionBaseObject& object) {
    return !isSpeech(object);
}

template <typename Keep> ObjectList keptObjects(const ObjectList& objects, Keep keep) {
    ObjectList kept;
    // Null entries are dropped before the predicate runs, so predicates can take a reference. The
    // order is kept, and the result shares the same objects instead of copying them.
    for (const auto& object : objects)
        if (object && keep(*object)) kept.push_back(object);
    return kept;
}

// The selection without transitions, audio and speech: what animations apply to.
ObjectList animatableObjects(const ObjectList& objects) {
    return keptObjects(objects, [](const CompositionBaseObject& object) {
        return !object.isTransition() && !isAudioTrack(object) && !isSpeech(object);
    });
}

ObjectList withoutTransitions(const ObjectList& objects) {
    return keptObjects(objects, [](const CompositionBaseObject& object) { return !object.isTransition(); });
}

// The object's picture at a composition time, for a still: the frame its media shows there.
std::optional<TiffImage> stillPictureOf(const CompositionBaseObject& object, double time) {
    // Stays empty for an object that is neither of the two kinds below, so one size test
    // afterwards covers both an unsupported clip and a frame that could not be had.
    BitmapImage frame;
    if (const auto* recording = dynamic_cast<const CompositionVistrelTrack*>(&object)) {
        frame = recording->imageAtTime(time);
    } else if (const auto* movie = dynamic_cast<const CompositionMovieTrackObject*>(&object)) {
        // Maps composition time to movie time. For a clip starting at 10 s whose movie start is 3
        // s, composition time 12 gives 3 + (12 - 10) = 5 s into the movie.
        frame = movie->imageAtTime(movie->movieStartTime() + (time - movie->startTime()));
    }
    if (frame.width() == 0 || frame.height() == 0 || !frame.data()) return std::nullopt;
    TiffImage picture;
    picture.width = static_cast<int>(frame.width());
    picture.height = static_cast<int>(frame.height());
    // Four bytes for each pixel, with no padding between rows: at a width of 100, row 2 starts at
    // byte 800.
    picture.rgba.resize(frame.width() * frame.height() * 4);
    for (std::size_t y = 0; y < frame.height(); ++y) {
        // The source row is looked up afresh for each line, so the copy does not depend on source
        // rows lying directly behind one another.
        const std::uint8_t* in = frame.rowAt(y);
        std::uint8_t* out = picture.rgba.data() + y * frame.width() * 4;
        for (std::size_t x = 0; x < frame.width(); ++x, in += 4, out += 4) {
            // Source pixels hold blue first and red third, while the picture wants red first, so
            // these two swap places. Green and alpha are copied as they are.
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = in[3];
        }
    }
    return picture;
}

// Writes the still into the folder under a unique name; the path, or none when it cannot.
std::optional<std::filesystem::path> writeStill(const TiffImage& picture,
                                                const std::filesystem::path& folder) {
    // Encoding comes before any work on disk, so a picture that cannot be encoded leaves neither
    // folder nor file.
    Result<std::vector<std::uint8_t>> bytes = encodeTiff(picture);
    if (!bytes.ok()) {
        logMessage("The still could not be encoded: " + bytes.error());
        return std::nullopt;
    }
    std::error_code error;
    // The error code overload reports failure without throwing. The code is not examined here,
    // because a folder that is missing makes the stream fail and is caught by the test after
    // closing.
    std::filesystem::create_directories(folder, error);
    const std::filesystem::path path = folder / (makeGloballyUniqueString() + ".tiff");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.value().data()),
              static_cast<std::streamsize>(bytes.value().size()));
    // Closing flushes the buffered bytes, so the stream has to be closed before it is tested;
    // otherwise a write that fails only at the flush would go unnoticed.
    out.close();
    if (!out) {
        logMessage("The still could not be written to " + path.string() + ".");
        // Takes away a partly written file. The error is ignored, as there may be no file at all.
        std::filesystem::remove(path, error);
        return std::nullopt;
    }
    return path;
}

// Rounds to the nearest whole number, halves away from zero, in single precision.
float roundedCoordinate(float value) {
    return std::round(value);
}

} // namespace

bool CompositionDocument::canChangeComposition() const {
    // Editing is held off while the container is in an export; the commands and queries that
    // change the composition come back to this one test.
    return !container_->isInExport();
}

// --- Deleting

void CompositionDocument::deleteSelection() {
    // One call deletes one kind of thing, the first found in this order: the selected state, the
    // chapter marks, the triggered state, the objects. With a state and its clip both selected,
    // only the state goes and the clip stays.
    if (!window_ || !canChangeComposition()) return;
    window_->stopPlay();
    EditingState& editing = window_->editingState();
    EditTransaction edit(*container_, "Delete");
    if (auto state = editing.selectedState()) {
        // The selection lets go first, so the editing state does not point at a state that has
        // already left its object. The local variable still holds it for the removal.
        editing.setSelectedState(nullptr);
        if (CompositionBaseObject* object = state->baseObject()) object->removeState(state);
    } else if (!editing.selectedChaptermarks().empty()) {
        // A copy, because the next line empties the selection the marks come from.
        const ChapterMarkList marks = editing.selectedChaptermarks();
        editing.setSelectedChaptermarks({});
        for (const auto& mark : marks)
            container_->removeChapterMark(mark);
    } else if (auto triggered = editing.selectedTriggeredState()) {
        editing.setSelectedTriggeredState(nullptr);
        if (CompositionBaseObject* object = triggered->object())
            object->removeTriggeredState(triggered.get());
    } else if (canRemoveSelectedObjects()) {
        // This branch is reached only if at least one selected object is not a transition.
        deleteObjects(editing.selectedObjects());
    }
    if (Status done = edit.commit(); !done) logMessage("Delete: " + done.error());
}

void CompositionDocument::deleteObjects(const ObjectList& objects) {
    // The caller may pass the selection list itself, which the next line empties, so the loop runs
    // on a copy. The copy also keeps the clips alive until the loop is done.
    const ObjectList doomed = objects;
    if (window_) window_->editingState().setSelectedObjects({});
    for (const auto& object : doomed) {
        // Transitions in the list are passed over; this loop removes only the other objects.
        if (!object || object->isTransition()) continue;
        // Counted before the removal, with the class name in the middle of the key, so each class
        // of clip has a counter of its own.
        countStatistic("Recording_Clip_Delete" + object->className() + "_Composition");
        container_->removeObject(object.get());
    }
}

// --- Selecting

void CompositionDocument::selectAll() {
    selectObjects(container_->allObjects());
}

void CompositionDocument::selectAllCurrentlyVisible() {
    const double time = playheadTime();
    selectObjects(keptObjects(container_->cachedOnlyObjects(), [time](const CompositionBaseObject& object) {
        // The clip's range is widened by 0.01 s at both ends. With the playhead at 5.00, a clip
        // ending at 4.995 is still selected, and so is one starting at 5.005.
        return object.snapStartTime() <= time + 0.01 && object.snapEndTime() >= time - 0.01;
    }));
}

void CompositionDocument::deselectAll() {
    if (!window_) return;
    EditingState& editing = window_->editingState();
    // Clears the same four kinds of selection that deleteSelection looks through. If one were left
    // out, a later delete could still act on it.
    editing.setSelectedObjects({});
    editing.setSelectedChaptermarks({});
    editing.setSelectedState(nullptr);
    editing.setSelectedTriggeredState(nullptr);
}

// --- Splitting and stills

void CompositionDocument::split() {
    if (!window_ || !canSplit()) return;
    // Playback stops before the selection and the playhead time are read, so that both describe
    // the same moment.
    window_->stopPlay();
    // The query leaves speech out and the wrapper removes transitions, which matches the filter in
    // canSplit.
    const ObjectList objects = withoutTransitions(
        selectedVisibleObjectsForCurrentTimeWithToleranceNotOfClass<CompositionGeneratedSpeechTrackObject>(
            editToleranceSeconds));
    EditTransaction edit(*container_, "Split");
    // The predicate is asked about dependent clips: speech that hangs on a split clip stays whole,
    // while other dependents may be cut with it. A failed split is logged and the commit still
    // follows.
    if (const Result<ObjectList> pieces =
            TimelineModel(*container_).split(objects, playheadTime(), isNoSpeech);
        !pieces)
        logMessage("Split: " + pieces.error());
    if (Status done = edit.commit(); !done) logMessage("Split: " + done.error());
}

void CompositionDocument::splitSingleObject(const std::shared_ptr<CompositionBaseObject>& object) {
    // Read once, so the test and the cut use the same time. This variant works on the clip it is
    // given and pays no attention to the selection.
    const double time = playheadTime();
    if (!object || !canChangeComposition() || !canSplitObjectAtGlobalTime(*object, time)) return;
    EditTransaction edit(*container_, "Split");
    if (const Result<ObjectList> pieces = TimelineModel(*container_).split({object}, time, isNoSpeech);
        !pieces)
        logMessage("Split: " + pieces.error());
    if (Status done = edit.commit(); !done) logMessage("Split: " + done.error());
}

void CompositionDocument::insertStillImage() {
    if (!window_ || !canInsertStill()) return;
    window_->stopPlay();
    countStatistic("Document_insertStillImage");
    // Audio tracks remain among the candidates, although canInsertStill needs at least one clip
    // that is neither audio nor speech. They are dealt with in the second loop below.
    ObjectList candidates = selectedVisibleObjectsForCurrentTimeWithToleranceOfClass<CompositionTrackObject>(
        editToleranceSeconds);
    candidates =
        keptObjects(candidates, [](const CompositionBaseObject& object) { return !isSpeech(object); });
    if (candidates.empty()) return;
    bool hadDependentAudio = false;
    // The loop walks a copy because candidates grows inside it, and push_back may invalidate the
    // iterators of the list it extends.
    const ObjectList owners = candidates;
    for (const auto& owner : owners) {
        for (const auto& dependent : owner->dependentTracks()) {
            if (!dependent || !isAudioTrack(*dependent)) continue;
            hadDependentAudio = true;
            // Sound that is selected itself, or that was reached before, is not added again; a
            // duplicate would be handled twice in the later loops.
            if (std::find(candidates.begin(), candidates.end(), dependent) == candidates.end())
                candidates.push_back(dependent);
        }
    }
    // Without dependent audio there is nothing to ask, and the answer stays at leaving the sound
    // uncut.
    bool splitAudio = false;
    if (hadDependentAudio) {
        DocumentAlert alert;
        alert.messageKey = "_InsertStill_SplitAudioTitle";
        alert.informativeKey = "_InsertStill_SplitAudioMSG";
        alert.buttonKeys = {"InsertStill_SplitAudio", "InsertStill_LeaveAudio"};
        // The index follows the order of buttonKeys, so 0 is the button that splits the audio.
        // Reordering the keys would turn the answer round.
        splitAudio = window_->runAlert(alert).buttonIndex == 0;
    }
    // One time serves all the clips, so they are cut at the same point even though the edits move
    // later pieces along.
    const double time = playheadTime();
    // A candidate gets a still only if it draws in the preview. Audio is ruled out by its kind,
    // whatever its visual capability says.
    const auto takesStill = [](const CompositionBaseObject& object) {
        const VisualCapability* visual = object.asVisual();
        return !isAudioTrack(object) && visual && visual->drawsInPreviewView();
    };
    // Opened after the alert has been answered, so no transaction is pending while the user
    // decides.
    EditTransaction edit(*container_, "Insert Still Image");
    for (const auto& candidate : candidates) {
        if (!takesStill(*candidate)) continue;
        // The sound of the clip is cut with it, or runs on under the still, as the user chose.
        const ObjectList sound =
            splitAudio ? keptObjects(candidate->dependentTracks(), isAudioTrack) : ObjectList{};
        insertStillImageIntoObject(candidate, time, sound);
    }
    // Sound chosen on its own makes room for the stills too.
    for (const auto& candidate : candidates) {
        // Audio is skipped here if its owner is a candidate that takes a still, since the first
        // loop already passed that sound on to be cut with its owner. Cutting it again would shift
        // it twice.
        const auto owner = candidate->owningTrack();
        if (!splitAudio || !isAudioTrack(*candidate) ||
            (owner && std::find(candidates.begin(), candidates.end(), owner) != candidates.end() &&
             takesStill(*owner)))
            continue;
        TimelineModel model(*container_);
        const ObjectList pieces = model.split({candidate}, time).valueOr({});
        // A failed split arrives as an empty list. Only with two pieces is there a later one to
        // move, by the length of one still.
        if (pieces.size() >= 2)
            logIfFailed(model.shift({pieces[1]}, stillDurationSeconds, MoveRoom::Given), "Insert still");
    }
    if (Status done = edit.commit(); !done) logMessage("Insert still: " + done.error());
}

void CompositionDocument::insertStillImageIntoObject(const std::shared_ptr<CompositionBaseObject>& object,
                                                     double time, const ObjectList& cutAlong) {
    // Infinite and NaN times are turned away before they can reach the frame lookup or the split.
    // No transaction is opened here; insertStillImage holds it.
    if (!object || !std::isfinite(time) || !canChangeComposition()) return;
    // The picture is taken before the cut, so a clip that has none to show is left in one piece.
    const std::optional<TiffImage> picture = stillPictureOf(*object, time);
    if (!picture) {
        logMessage("The clip shows no picture at the time; no still is inserted.");
        return;
    }
    // The rest takes the later pieces of the dependents cut along and those that begin after the
    // cut, and they all move one still later, keeping time.
    TimelineModel model(*container_);
    const ObjectList pieces =
        model
            .split({object}, time,
                   [&](const CompositionBaseObject& dependent) {
                       // Compares addresses, so exactly the dependents handed in are cut and
                       // others of the same kind are not.
                       return std::any_of(cutAlong.begin(), cutAlong.end(),
                                          [&](const auto& cut) { return cut.get() == &dependent; });
                   })
            .valueOr({});
    // The code below relies on the first piece being the original object and the second being the
    // part after the cut; with any other result it stops here.
    if (pieces.size() < 2 || pieces[0] != object) return;
    const std::shared_ptr<CompositionBaseObject>& first = pieces[0];
    const std::shared_ptr<CompositionBaseObject>& second = pieces[1];
    // Opens the room from time to time + stillDurationSeconds, which the still fills further down.
    logIfFailed(model.shift({second}, stillDurationSeconds, MoveRoom::Given), "Insert still");

    const std::optional<std::filesystem::path> file =
        writeStill(*picture, sharedMediaManager().temporaryResourcesFolder());
    if (!file) return;
    auto still = makeModelObject<CompositionImageObject>(container_.get());
    still->setTimeCantManuallyBeSet(true);
    still->setOriginalImageSize(
        Size{static_cast<double>(picture->width), static_cast<double>(picture->height)});
    still->setName(first->name());
    // The range is set before the still joins the container, so it is added with its final times.
    if (Status placed = TimelineModel::placeNew(*still, time, time + stillDurationSeconds); !placed) {
        logMessage("Insert still: " + placed.error());
        return;
    }
    std::shared_ptr<CompositionMediaEntry> entry =
        sharedMediaManager().entryForResourceWithFileSystemPath(file->string(), this);
    if (entry) still->setImageFromMediaEntry(entry);
    // The media manager copies what it keeps; a still that did not take leaves no file behind.
    std::error_code error;
    // Two things can go wrong: no media entry, or an entry that yields no image. In the second
    // case the entry is detached from the still before the file goes.
    if (!entry || !still->image()) {
        if (entry) still->setMediaEntry(nullptr);
        std::filesystem::remove(*file, error);
        logMessage("The still could not be made from " + file->string() + ".");
        return;
    }
    // The still takes the track of the earlier piece, and it must do so before being added,
    // because KeepTrack asks for that track to be retained.
    still->setContainerTrack(first->containerTrack());
    container_->addObjectAndAssignFreeTrackID(still, TrackAssignment::KeepTrack);
    // Links the three in order: the still follows the first piece and precedes the second. A piece
    // without the media track capability is left unlinked.
    if (MediaTrackCapability* media = first->asMediaTrack()) media->setAfterAnchoredObject(still);
    if (MediaTrackCapability* media = second->asMediaTrack()) media->setBeforeAnchoredObject(still);

    // A clip that is not rectangular has no look to hand on. The still is already in place by
    // then, so returning early only skips the styling.
    auto* look = dynamic_cast<CompositionRectangularObject*>(first.get());
    if (!look) return;
    // Each value is read from the earlier piece at the cut and set on the still for that same
    // time, so the picture does not jump in place, frame or shadow as the still begins. A new
    // visual property of rectangular objects would need a line here.
    still->setRect(look->rectForTime(time), time);
    still->setOpacity(look->opacityForTime(time), time);
    still->setRotation(look->rotationForTime(time), time);
    still->setFrameColor(look->frameColorForTime(time), time);
    still->setFrameThickness(look->frameThicknessForTime(time), time);
    still->setDrawsFrame(look->drawsFrameAtTime(time), time);
    still->setShadowAngle(look->shadowAngleForTime(time), time);
    still->setShadowColor(look->shadowColorForTime(time), time);
    still->setShadowDistance(look->shadowDistanceForTime(time), time);
    still->setShadowOpacity(look->shadowOpacityForTime(time), time);
    still->setShadowRadius(look->shadowRadiusForTime(time), time);
    still->setDrawsShadow(look->drawsShadowAtTime(time), time);
}

// --- Closing the gap

void CompositionDocument::moveSelectedForward() {
    if (!window_ || !canChangeComposition()) return;
    TimelineModel model(*container_);
    // The selected clips' dependent clips move with them, and the room in front of those counts too.
    const ObjectList moving = model.movingGroup(window_->editingState().selectedObjects());
    if (moving.empty()) return;
    // The group moves as one block, keeping its spacing. If two clips start at 10 and 12 and their
    // tracks allow them back to 4 and 7, the latest limit is 7 and the earliest start 10. The gap
    // is 3 and they move to 7 and 9.
    double latestEarlier = 0;
    double earliestStart = moving.front()->snapStartTime();
    for (const auto& object : moving) {
        // The moving clips are passed along so that they are left out as obstacles; the limit then
        // comes from clips that stay put.
        latestEarlier =
            std::max(latestEarlier, container_->earliestTimeOnSameTrackForObject(*object, moving));
        earliestStart = std::min(earliestStart, object->snapStartTime());
    }
    // No gap, or clips overlapping their neighbours: nothing to close (and no empty undo step).
    const double gap = earliestStart - latestEarlier;
    // Written as a negation so that a NaN gap is refused as well as zero and negative ones.
    if (!(gap > 0)) return;
    EditTransaction edit(*container_, "Close Gap");
    edit.step([&] { return model.shift(moving, -gap, MoveRoom::Given); });
    if (Status done = edit.commit(); !done) logMessage("Close gap: " + done.error());
}

// --- Phases and animation marks

namespace {

// A phase belongs to its clip: one that would run past the clip's end does not fit either.
bool phaseFitsObjectAtTime(const CompositionBaseObject& object, double objectTime) {
    // The tiny allowance absorbs rounding, so a phase ending exactly at the clip's end still fits.
    // For a phase of 3 s, say, in a clip from 10 to 20, object time 7 ends at 20 and fits, while
    // 7.5 ends at 20.5 and does not.
    const double end = object.startTime() + objectTime + CompositionDocument::phaseDurationSeconds;
    return end <= object.snapEndTime() + 1e-9 &&
           object.wouldFitTriggeredStateAtObjectTime(objectTime, CompositionDocument::phaseDurationSeconds);
}

} // namespace

std::shared_ptr<CompositionBaseTriggeredState>
CompositionDocument::addSmartZoomPhaseToObject(const std::shared_ptr<CompositionBaseObject>& object,
                                               double time) {
    const auto* track = dynamic_cast<const CompositionTrackObject*>(object.get());
    // Only tracks with recorded mouse clicks take a smart zoom. A null object fails the cast as
    // well, so it needs no test of its own.
    if (!track || !track->hasMouseClicks() || !canChangeComposition()) return nullptr;
    // The time passed in is composition time, while the fit is tested in time counted from the
    // clip's start.
    if (!phaseFitsObjectAtTime(*object, time - object->startTime())) return nullptr;
    return object->addNewTriggeredStateAtGlobalTimes(time, time + phaseDurationSeconds);
}

std::shared_ptr<CompositionBaseTriggeredState>
CompositionDocument::addMutePhaseToObject(const std::shared_ptr<CompositionBaseObject>& object, double time) {
    // Returns null if nothing was added, as the smart zoom counterpart does; callers that go
    // through several clips can ignore it.
    if (!object || !isAudioTrack(*object) || !canChangeComposition()) return nullptr;
    if (!phaseFitsObjectAtTime(*object, time - object->startTime())) return nullptr;
    return object->addNewTriggeredStateAtGlobalTimes(time, time + phaseDurationSeconds);
}

void CompositionDocument::addSmartZoomPhase() {
    if (!window_ || !canAddSmartZoomPhase()) return;
    const double time = playheadTime();
    EditTransaction edit(*container_, "Add Smart Zoom");
    for (const auto& object :
         selectedVisibleObjectsForCurrentTimeWithToleranceOfClass<CompositionTrackObject>(
             editToleranceSeconds))
        addSmartZoomPhaseToObject(object, time);
    if (Status done = edit.commit(); !done) logMessage("Smart zoom: " + done.error());
}

void CompositionDocument::addMutePhase() {
    // The query needs only one audio track under the playhead. Tracks with no room for the phase
    // are passed over one by one in addMutePhaseToObject.
    if (!window_ || !canAddMutePhase()) return;
    const double time = playheadTime();
    EditTransaction edit(*container_, "Add Mute");
    for (const auto& object :
         selectedVisibleObjectsForCurrentTimeWithToleranceOfClass<CompositionAudioTrackObject>(
             editToleranceSeconds))
        addMutePhaseToObject(object, time);
    if (Status done = edit.commit(); !done) logMessage("Mute: " + done.error());
    // Comes after the commit, so the view is refreshed from the finished edit.
    updateSequencerView();
}

void CompositionDocument::addAnimationMarkToObject(const std::shared_ptr<CompositionBaseObject>& object) {
    if (!object || object->isTransition() || isAudioTrack(*object) || isSpeech(*object)) return;
    if (!canChangeComposition()) return;
    // States are kept in time counted from the clip's start: with the playhead at 12 and a clip
    // starting at 10, the mark goes to 2.
    const double objectTime = playheadTime() - object->startTime();
    if (!object->canCreateStateAtTime(objectTime)) return;
    // Animation is switched on only once the state is known to be possible, so a refused mark
    // leaves the clip's setting alone.
    if (!object->isAnimationEnabled()) object->setAnimationEnabled(true);
    std::shared_ptr<CompositionBaseState> state = object->createNewStateForTime(objectTime);
    // The time is set before the state is handed to the object, so it is added at its final
    // position.
    state->setTime(objectTime);
    object->addNewState(state);
}

void CompositionDocument::addAnimationMarks() {
    if (!window_ || !canAddAnimationMarks()) return;
    // Uses its own tolerance instead of the one for splits, the same as canAddAnimationMarks.
    // Transitions that pass this filter are turned away in addAnimationMarkToObject.
    const ObjectList objects = keptObjects(
        selectedVisibleObjectsForCurrentTimeWithTolerance(animationMarkToleranceSeconds),
        [](const CompositionBaseObject& object) { return !isAudioTrack(object) && !isSpeech(object); });
    EditTransaction edit(*container_, "Add Animation Marks");
    for (const auto& object : objects)
        addAnimationMarkToObject(object);
    if (Status done = edit.commit(); !done) logMessage("Animation marks: " + done.error());
}

void CompositionDocument::enableAnimations() {
    if (!window_ || !canEnableAnimations()) return;
    // Decided once for the whole selection, before anything changes. If one of three clips is
    // animated, the first call switches all three off and the next switches all three on.
    const bool enable = !animationsAreEnabled();
    EditTransaction edit(*container_, enable ? "Animations On" : "Animations Off");
    for (const auto& object : animatableObjects(window_->editingState().selectedObjects()))
        object->setAnimationEnabled(enable);
    if (Status done = edit.commit(); !done) logMessage("Animations: " + done.error());
}

void CompositionDocument::revertAll() {
    if (!window_ || !canRevertAll()) return;
    const double time = playheadTime();
    EditTransaction edit(*container_, "Revert");
    for (const auto& object : withoutTransitions(window_->editingState().selectedObjects()))
        object->revertAtTime(time);
    if (Status done = edit.commit(); !done) logMessage("Revert: " + done.error());
}

// --- Forwards

void CompositionDocument::exportComposition() {
    if (window_) window_->startExport();
}

void CompositionDocument::goToTime() {
    if (window_) window_->goToTime();
}

// --- Centring

void CompositionDocument::centerObjects(const ObjectList& objects, CenterUndo undo) {
    const Size canvas = container_->canvasSize();
    for (const auto& object : objects) {
        // Only the state that holds without animation is centred. Null objects, and those whose
        // state is missing or not rectangular, are skipped.
        auto* state =
            object ? dynamic_cast<CompositionRectangularState*>(object->noneAnimationState().get()) : nullptr;
        if (!state) continue;
        Rect rect = state->rect();
        const float width = static_cast<float>(rect.size.width);
        const float height = static_cast<float>(rect.size.height);
        // On a 1920 by 1080 canvas, a rectangle of 801 by 600 gets x = 559.5, rounded to 560, and
        // y = 240. One wider than the canvas gets a negative x: 2020 gives -50.
        rect.origin = {roundedCoordinate((static_cast<float>(canvas.width) - width) * 0.5f),
                       roundedCoordinate((static_cast<float>(canvas.height) - height) * 0.5f)};
        // The earlier setting is put back afterwards instead of being forced to false, so a state
        // whose undo was already disabled stays that way.
        const bool wasDisabled = state->undoDisabled();
        if (undo == CenterUndo::Disabled) state->setUndoDisabled(true);
        state->setRect(rect);
        if (undo == CenterUndo::Disabled) state->setUndoDisabled(wasDisabled);
        if (auto* visual = dynamic_cast<CompositionRectangularObject*>(object.get())) visual->invalidate();
    }
}

// --- Enabling queries

bool CompositionDocument::canRemoveSelectedObjects() const {
    return window_ && canChangeComposition() &&
           !withoutTransitions(window_->editingState().selectedObjects()).empty();
}

bool CompositionDocument::canRevertAll() const {
    // Revert applies to the same objects as delete, namely anything selected but transitions, so
    // the condition is shared.
    return canRemoveSelectedObjects();
}

bool CompositionDocument::canSplit() const {
    if (!canChangeComposition()) return false;
    return !keptObjects(selectedVisibleObjectsForCurrentTimeWithTolerance(editToleranceSeconds),
                        [](const CompositionBaseObject& object) {
                            return !isSpeech(object) && !object.isTransition();
                        })
                .empty();
}

bool CompositionDocument::canInsertStill() const {
    // Stricter than the candidates in insertStillImage: audio alone does not enable the command,
    // though it may be cut along with a clip that does.
    if (!canChangeComposition()) return false;
    return !keptObjects(selectedVisibleObjectsForCurrentTimeWithTolerance(editToleranceSeconds),
                        [](const CompositionBaseObject& object) {
                            return isKind<CompositionTrackObject>(object) && !isSpeech(object) &&
                                   !isAudioTrack(object);
                        })
                .empty();
}

bool CompositionDocument::canSplitObjectAtGlobalTime(const CompositionBaseObject& object, double time) const {
    return canChangeComposition() && !object.isTransition() && !isSpeech(object) &&
           object.canBeSplitAtGlobalTime(time);
}

bool CompositionDocument::canAddAnimationMarkerToObjectAtGlobalTime(const CompositionBaseObject& object,
                                                                    double time) const {
    if (!canChangeComposition() || object.isTransition() || isAudioTrack(object) || isSpeech(object))
        return false;
    // Refuses a second marker close to an existing state, using the loose tolerance, and borrows
    // the split test to judge the position within the clip.
    return object.stateForTime(time - object.startTime(), TimeTolerance::Loose) == nullptr &&
           object.canBeSplitAtGlobalTime(time);
}

bool CompositionDocument::canAddSmartZoomToObjectAtTime(const CompositionBaseObject& object,
                                                        double objectTime) const {
    const auto* track = dynamic_cast<const CompositionTrackObject*>(&object);
    if (!canChangeComposition() || !track || !track->hasMouseClicks()) return false;
    const double globalTime = object.snapStartTime() + objectTime;
    // A zoom may not begin while a transition at either end of the clip is drawing. Either pointer
    // can be null, which counts as no transition.
    for (const auto& transition : {track->fromTransition(), track->toTransition()}) {
        const VisualCapability* visual = transition ? transition->asVisual() : nullptr;
        if (visual && visual->needsToDrawAtTime(globalTime)) return false;
    }
    return phaseFitsObjectAtTime(object, objectTime);
}

bool CompositionDocument::canAddMutePhaseToObjectAtTime(const CompositionBaseObject& object,
                                                        double objectTime) const {
    return canChangeComposition() && isAudioTrack(object) && phaseFitsObjectAtTime(object, objectTime);
}

bool CompositionDocument::canAddSmartZoomPhase() const {
    if (!canChangeComposition()) return false;
    for (const auto& object :
         selectedVisibleObjectsForCurrentTimeWithToleranceOfClass<CompositionTrackObject>(
             editToleranceSeconds)) {
        const auto* track = dynamic_cast<const CompositionTrackObject*>(object.get());
        // One clip with clicks is enough. Whether a phase fits is not asked here;
        // addSmartZoomPhaseToObject decides that for each clip.
        if (track && track->hasMouseClicks()) return true;
    }
    return false;
}

bool CompositionDocument::canAddMutePhase() const {
    return canChangeComposition() &&
           !selectedVisibleObjectsForCurrentTimeWithToleranceOfClass<CompositionAudioTrackObject>(
                editToleranceSeconds)
                .empty();
}

bool CompositionDocument::canAddAnimationMarks() const {
    if (!canChangeComposition()) return false;
    const double time = playheadTime();
    const ObjectList objects = keptObjects(
        selectedVisibleObjectsForCurrentTimeWithTolerance(animationMarkToleranceSeconds),
        [](const CompositionBaseObject& object) { return !isAudioTrack(object) && !isSpeech(object); });
    // Needed because all_of is true for an empty list, which would enable the command with nothing
    // to mark.
    if (objects.empty()) return false;
    // Here each clip has to accept a state at the playhead, whereas the split and still queries
    // are content with one suitable clip.
    return std::all_of(objects.begin(), objects.end(), [time](const auto& object) {
        return object->canCreateStateAtTime(time - object->startTime());
    });
}

bool CompositionDocument::canEnableAnimations() const {
    return window_ && canChangeComposition() &&
           !animatableObjects(window_->editingState().selectedObjects()).empty();
}

bool CompositionDocument::animationsAreEnabled() const {
    if (!window_) return false;
    const ObjectList objects = animatableObjects(window_->editingState().selectedObjects());
    // False for an empty list, and true as soon as one clip is animated; enableAnimations uses
    // this to choose the direction of its switch.
    return std::any_of(objects.begin(), objects.end(),
                       [](const auto& object) { return object->isAnimationEnabled(); });
}

} // namespace vtl
