/*
 * Brings movies and screen-recording packages into a composition as timeline clips. A plain movie
 * gives one object per usable track, added together in one edit transaction. A recording goes
 * through two phases: readRecording loads the package and settles the canvas questions, then
 * importRecording, inside a transaction, adds the screen clip, sends the movie side files through
 * the movie importer and cuts at the recorded pauses. The cuts run from the last pause to the
 * first, and the pieces are then shifted back to close the gaps. For the importers, nullopt means
 * refused or rolled back, an empty list means nothing usable.
 */
#include "audio/MediaFileFunctions.h"
#include "document/CompositionDocument.h"
#include "document/CompositionDocumentWindow.h"
#include "document/LegacyMovieConverter.h"
#include "document/RecordingPauses.h"
#include "editing/EditTransaction.h"
#include "editing/EditingState.h"
#include "editing/timeline/TimelineModel.h"
#include "model/CompositionExtractionQueues.h"
#include "model/CompositionMediaEntry.h"
#include "model/CompositionRectangularState.h"
#include "model/MediaTrackCapability.h"
#include "model/SharedMediaManager.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/MouseVisualization.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "tracks/CompositionAudioTrackObject.h"
#include "tracks/CompositionMovieTrackObject.h"
#include "tracks/CompositionQTMovie.h"
#include "tracks/CompositionTrackObject.h"
#include "tracks/CompositionVistrelMovie.h"
#include "tracks/CompositionVistrelTrack.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

namespace vtl {

namespace fs = std::filesystem;

namespace {

// Side files larger than this are not read.
constexpr std::uintmax_t maximumSideFileBytes = std::uintmax_t(64) << 20;

// A trailing separator leaves the path without a file name, so the parent is used: both
// "/a/Talk.mov" and "/a/Talk.mov/" give "Talk". Just the last extension goes, so "a.b.mov" gives
// "a.b".
std::string baseNameWithoutExtension(const std::string& path) {
    fs::path p(path);
    if (!p.has_filename()) p = p.parent_path();
    return p.stem().string();
}

// Judges by the name alone and does not look at the disk. The comparison is case-sensitive, and a
// trailing separator is tolerated as in baseNameWithoutExtension.
bool isRecordingPackage(const std::string& path) {
    fs::path p(path);
    if (!p.has_filename()) p = p.parent_path();
    return p.extension() == ".vistrelRecord";
}

// The errors are sentence fragments without a subject; the callers put the name of what was being
// read in front of them.
Result<std::vector<std::uint8_t>> readSideFile(const fs::path& path) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) return fail("cannot be read: " + error.message());
    // Checked before a byte is read, so an oversized file costs no memory. A file of exactly the
    // limit is still read.
    if (size > maximumSideFileBytes) return fail("is too large");
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot be opened");
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A read error midway just ends the stream iterators, so the count against the size found
    // earlier is what reveals a short read, or a file that changed in between.
    if (bytes.size() != size) return fail("could not be read whole");
    return bytes;
}

// False for a missing file, a directory and a path that cannot be examined alike, so callers treat
// these as a side file that is not there. A link to a regular file counts as one.
bool sideFileExists(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

std::string statisticsKeyForClip(const CompositionBaseObject& object) {
    return "Recording_Clip_Add" + object.className() + "_Composition";
}

// Null for an audio or screen clip and also for an empty pointer, so callers can test the result
// alone. The pointer does not own the object; the shared pointer must outlive its use.
CompositionMovieTrackObject* asMovieTrack(const std::shared_ptr<CompositionBaseObject>& object) {
    return dynamic_cast<CompositionMovieTrackObject*>(object.get());
}

// A failure is logged and becomes an empty list, so unreadable pauses cost the cuts but not the
// recording. A recording with a device movie has this run twice, first for the canvas questions
// and then for the import.
std::vector<RecordingPause> readPauseTimes(const fs::path& file, const std::string& packagePath) {
    Result<std::vector<std::uint8_t>> bytes = readSideFile(file);
    Result<std::vector<RecordingPause>> pauses =
        bytes ? readRecordingPauses(bytes.value(), packagePath) : bytes.asFailure();
    if (!pauses) {
        logMessage("The pauses of " + packagePath + " are left out: " + pauses.error());
        return {};
    }
    return std::move(pauses).value();
}

// Rounded to a 32-bit float, as the factor is held.
double asSinglePrecision(double value) {
    return static_cast<double>(static_cast<float>(value));
}

// A pause's place on the timeline and the picture size after it.
struct PauseCut {
    double time = 0;
    // Empty when the pause records no change of size; the size known before it then stays in
    // force.
    std::optional<Size> size;
};

// A stretch of the recording between two cuts (timeline times) and the picture size it begins with.
struct RecordingStretch {
    double start = 0;
    double end = 0;
    std::optional<Size> size;
};

// The stretches between the pauses that are long enough for a clip, in order. A shorter one (a
// pause next to the start, the end or another pause) is left out; a size at its pauses passes on to
// the next stretch kept.
std::vector<RecordingStretch> stretchesToKeep(double start, double end, std::vector<PauseCut> cuts,
                                              double minimumSeconds) {
    // Stable, so pauses at the same time keep their given order and the last one with a size wins.
    // Example with a minimum of 0.1: start 0, end 10 and cuts at 4 and 4.05 give the stretches 0
    // to 4 and 4.05 to 10. The 0.05 s between is dropped, and a size at 4 passes to the second
    // stretch unless 4.05 brings its own.
    std::stable_sort(cuts.begin(), cuts.end(),
                     [](const PauseCut& a, const PauseCut& b) { return a.time < b.time; });
    std::vector<RecordingStretch> kept;
    std::optional<Size> size;
    double stretchStart = start;
    for (const PauseCut& cut : cuts) {
        if (cut.time - stretchStart >= minimumSeconds) {
            kept.push_back({stretchStart, cut.time, size});
            // The size has been handed to the stretch just kept; left in place it would be given
            // again to the next one.
            size.reset();
        }
        // Moves on even when the stretch was too short, which is what leaves that moment out
        // instead of joining it to its neighbour.
        stretchStart = cut.time;
        if (cut.size) size = cut.size;
    }
    // The last stretch has no cut at its end, so the loop cannot add it. With nothing long enough
    // the list stays empty, and callers must check for that.
    if (end - stretchStart >= minimumSeconds) kept.push_back({stretchStart, end, size});
    return kept;
}

// Trims happen inside the recording: the keyframes keep their times.
class KeptStretchMode {
public:
    // Holds the object's stretch mode at Keep for the life of the guard and puts the former mode
    // back in the destructor, on early exits too. It stores a reference, so the object must
    // outlive it.
    explicit KeptStretchMode(CompositionBaseObject& object)
        : object_(object)
        , mode_(object.stretchMode()) {
        object_.setStretchMode(StretchMode::Keep);
    }
    ~KeptStretchMode() { object_.setStretchMode(mode_); }
    // A copy would restore the mode a second time, possibly over a later change.
    KeptStretchMode(const KeptStretchMode&) = delete;
    KeptStretchMode& operator=(const KeptStretchMode&) = delete;

private:
    CompositionBaseObject& object_;
    StretchMode mode_;
};

// Cuts closer than this to an object's edge are at the edge.
constexpr double sameTimeSeconds = 1e-9;

// Ends every clip that runs past `end` there, where what is left can still be shown.
void trimEndsAt(const ObjectList& objects, double end) {
    for (const auto& object : objects) {
        // Passed over are empty pointers, objects without media, clips that already end by `end`
        // and clips that begin at or after it. The comparisons are written negated so that a NaN
        // time also leads to skipping.
        MediaTrackCapability* media = object ? object->asMediaTrack() : nullptr;
        if (!media || !(object->snapEndTime() > end + sameTimeSeconds) ||
            !(object->snapStartTime() < end - sameTimeSeconds))
            continue;
        // The media is trimmed in time counted from the object's start, not in timeline time: a
        // clip starting at 5 that has to end at 9 gets 4.
        const double movieEnd = end - object->startTime();
        // A refused trim leaves the clip at its old length; the others are still handled.
        if (!media->canSetMovieEndTimeTo(movieEnd)) continue;
        KeptStretchMode keep(*object);
        media->setMovieEndTime(movieEnd);
    }
}

// Begins every clip that starts before `start` there, where what is left can still be shown.
void trimStartsAt(const ObjectList& objects, double start) {
    for (const auto& object : objects) {
        // The mirror of trimEndsAt: what qualifies is a clip with media that begins before `start`
        // and still reaches past it. A clip lying wholly before `start` is left alone.
        MediaTrackCapability* media = object ? object->asMediaTrack() : nullptr;
        if (!media || !(object->snapStartTime() < start - sameTimeSeconds) ||
            !(object->snapEndTime() > start + sameTimeSeconds))
            continue;
        const double movieStart = start - object->startTime();
        if (!media->canSetMovieStartTimeTo(movieStart)) continue;
        KeptStretchMode keep(*object);
        media->setMovieStartTime(movieStart);
    }
}

// What closes up what was left out between the kept stretches: each clip moves back by what was
// left out before the stretch it begins in, so the recording still starts where it was put.
std::vector<ClipShift> closingUpStretches(ObjectList objects, const std::vector<RecordingStretch>& kept,
                                          double start) {
    // One move per kept stretch, zero or negative. Example with start 0 and stretches 0 to 4, 5 to
    // 8 and 9 to 12: position runs 0, 4, 7, so the moves are 0, -1 and -2 and the pieces end up at
    // 0 to 4, 4 to 7 and 7 to 10.
    std::vector<double> moves;
    double position = start;
    for (const RecordingStretch& stretch : kept) {
        moves.push_back(position - stretch.start);
        position += stretch.end - stretch.start;
    }
    // The earliest first, so no clip is moved over one that has not moved yet.
    std::stable_sort(objects.begin(), objects.end(),
                     [](const auto& a, const auto& b) { return a->snapStartTime() < b->snapStartTime(); });
    std::vector<ClipShift> shifts;
    for (const auto& object : objects) {
        // Finds the last stretch that begins at or before the clip, with a small tolerance because
        // the clip's start comes out of a split. A clip before the first stretch uses the first
        // move. `kept` must not be empty, or moves[0] would not exist; the caller checks this.
        std::size_t index = 0;
        while (index + 1 < kept.size() && kept[index + 1].start <= object->snapStartTime() + sameTimeSeconds)
            ++index;
        shifts.push_back({object, moves[index]});
    }
    return shifts;
}

} // namespace

// --- Collaborators and small helpers

SharedMediaManager& CompositionDocument::sharedMediaManager() const {
    // A manager set on this document takes precedence over the process-wide one.
    return sharedMediaManager_ ? *sharedMediaManager_ : SharedMediaManager::sharedInstance();
}

double CompositionDocument::playheadTime() const {
    return currentTime().value_or(0.0);
}

void CompositionDocument::selectObjects(const ObjectList& objects) {
    // Without a window there is no editing state to hold a selection, so the call does nothing.
    if (window_) window_->editingState().setSelectedObjects(objects);
}

// Without a window nobody can answer: the canvas stays as it is.
bool CompositionDocument::askToEnlargeCanvas(ImportKind kind) {
    if (!window_) return false;
    DocumentAlert alert;
    alert.messageKey = "_CompositionDocument_AddTrack_IncreaseCanvasSize_Title";
    alert.informativeKey = "_CompositionDocument_AddTrack_IncreaseCanvasSize_Msg";
    alert.buttonKeys = {"_CompositionDocument_AddTrack_IncreaseCanvasSize_Increase",
                        "_CompositionDocument_AddTrack_IncreaseCanvasSize_DontIncrease"};
    alert.showsSuppressionBox = true;
    const DocumentAlertAnswer answer = window_->runAlert(alert);
    // The tick counts whichever button was pressed. It silences later canvas questions of this
    // document, including those still to come in the same import, because the callers test the
    // flag before each question.
    if (answer.suppressionTicked) {
        dontAskAboutEnlargingAgain_ = true;
        countStatistic(kind == ImportKind::Movie ? "Document_AutoEnlargeDisabledPermanentlyForQT"
                                                 : "Document_AutoEnlargeDisabledPermanentlyForVTL");
    }
    // Index 0 is the Increase button, the first of the keys above; reordering the keys would
    // reverse the answer.
    return answer.buttonIndex == 0;
}

// Runs after the canvas has its final size, as the centre is computed from the current canvas.
// Undo registration is off between the first and last calls, so an early return added in between
// would leave it off.
void CompositionDocument::centerObjectsWithoutUndo(const ObjectList& objects) {
    CompositionUndoManager* manager = undoManager();
    manager->disableUndoRegistration();
    const Size canvas = container_->canvasSize();
    for (const auto& object : objects) {
        auto* state =
            object ? dynamic_cast<CompositionRectangularState*>(object->noneAnimationState().get()) : nullptr;
        if (!state) continue;
        Rect rect = state->rect();
        // Written so that a NaN size is skipped together with zero and negative ones; a rectangle
        // without a real area has no useful centre.
        if (!(rect.size.width > 0) || !(rect.size.height > 0)) continue;
        // On a 1920 by 1080 canvas a 640 by 480 picture lands at (640, 300). A picture larger than
        // the canvas gets a negative origin and sticks out equally on both sides.
        rect.origin = {(canvas.width - rect.size.width) / 2, (canvas.height - rect.size.height) / 2};
        state->setRect(rect);
        if (auto* visual = dynamic_cast<CompositionRectangularObject*>(object.get())) visual->invalidate();
    }
    manager->enableUndoRegistration();
}

// --- The disk-space question

bool CompositionDocument::showWarningAboutResourceBeingAddedIfFileTooBig(const std::string& path) {
    // True means that the file may be added. Enough space answers at once without an alert.
    if (sharedMediaManager().enoughFreeSpaceForDocument(this, path)) return true;
    DocumentAlert alert;
    alert.messageKey = "AddResource_LowDiskSpace_Title";
    // A saved document is merely told that there is no room: the alert has one button and the
    // answer is no, with or without a window. An unsaved document lets the user go on.
    if (documentHasBeenSaved()) {
        alert.informativeKey = "AddResource_LowDiskSpace_SavedDocument_Message";
        alert.buttonKeys = {"AddResource_LowDiskSpace_SavedDocument_OK"};
        if (window_) window_->runAlert(alert);
        return false;
    }
    alert.informativeKey = "AddResource_LowDiskSpace_UnsavedDocument_Message";
    alert.buttonKeys = {"AddResource_LowDiskSpace_UnsavedDocument_Cancel",
                        "AddResource_LowDiskSpace_UnsavedDocument_Proceed"};
    // Without a window the cautious answer: nothing is added.
    if (!window_) return false;
    // Index 1 is Proceed, the second of the keys above.
    return window_->runAlert(alert).buttonIndex == 1;
}

// --- The movie importer

std::optional<ObjectList>
CompositionDocument::addMovieFromPath(const std::string& path, double time, EnlargeQuestion ask,
                                      AutoEnlarge autoEnlarge,
                                      std::shared_ptr<CompositionMediaEntry> mediaEntry) {
    // NaN or infinity would spoil the start and end computed for each object, so it is turned away
    // before any question, conversion or media entry.
    if (!std::isfinite(time)) {
        logMessage("A movie cannot be added at a time that is not a finite number.");
        return std::nullopt;
    }
    // A file inside a package being imported was counted with its package.
    const bool insidePackage = mediaEntry && mediaEntry->hasSuperEntry();
    if (!insidePackage && !showWarningAboutResourceBeingAddedIfFileTooBig(path)) return std::nullopt;

    std::string importedPath = path;
    if (legacyMovieConverter_ && legacyMovieConverter_->requiresConversion(path)) {
        // The converted movie keeps its file name in the temporary directory, so the clips are
        // still named after it. A leftover of that name is removed first; its removal error is
        // ignored, and the converter's status decides.
        const fs::path target = fs::temp_directory_path() / fs::path(path).filename();
        std::error_code error;
        fs::remove_all(target, error);
        if (window_) window_->showWaitingSheet("MovieModernization_Title", "MovieModernization_Message");
        const int status = legacyMovieConverter_->convert(path, target.string());
        // Taken down before the status is looked at, so the sheet does not stay up when the
        // conversion failed.
        if (window_) window_->hideWaitingSheet();
        if (status != 0) {
            logMessage("The movie " + path + " could not be converted (status " + std::to_string(status) +
                       ").");
            if (window_) {
                window_->beep();
                DocumentAlert alert;
                alert.messageKey = "MovieModernization_Failed";
                alert.informativeKey = "MovieModernization_Failed";
                alert.buttonKeys = {"OK"};
                window_->runAlert(alert);
            }
            return ObjectList{};
        }
        importedPath = target.string();
        // The entry passed in stands for the unconverted file. Dropping it makes the lookup below
        // create or find one for the converted movie.
        mediaEntry = nullptr;
    }

    std::shared_ptr<CompositionMediaEntry> entry =
        mediaEntry ? mediaEntry : sharedMediaManager().entryForResourceWithFileSystemPath(importedPath, this);
    if (!entry) {
        logMessage("The movie " + importedPath + " cannot be used.");
        return ObjectList{};
    }
    auto movie = std::make_shared<CompositionQTMovie>(entry);
    std::shared_ptr<const MediaAsset> asset = movie->assetMovie();
    // Starts at the present canvas and is widened by the videos below, so it can serve directly as
    // the new canvas size.
    Size canvas = container_->canvasSize();
    bool canvasWouldGrow = false;
    ObjectList insertion;
    ObjectList videoObjects;
    ObjectList audioObjects;
    std::shared_ptr<CompositionBaseObject> firstVideo;
    bool movieTaken = false;
    const std::string baseName = baseNameWithoutExtension(importedPath);
    const std::size_t trackCount = asset ? asset->trackCount() : 0;
    // The objects are made and the canvas question answered before anything changes: a new
    // object's own settings need no undo, its adding brings it back whole.
    CompositionUndoManager* manager = undoManager();
    // Stays off through the whole loop. The loop leaves tracks out with `continue`, not `return`,
    // so that the matching enable call below is reached.
    manager->disableUndoRegistration();
    for (std::size_t index = 0; index < trackCount; ++index) {
        const MediaTrack& track = asset->tracks()[index];
        const std::string title = assetTrackName(track).value_or("");
        // Tracks with these titles carry no clip of their own here. readRecording applies the same
        // filter to device pictures, and the two must agree, because its answers are matched by
        // position.
        if (title == "VistrelMouseTrack" || title == "VistrelChapterTrack") continue;
        // A track the file leaves off (another language, a commentary) would play over the others.
        if (!track.enabled) continue;
        std::shared_ptr<CompositionQTTrack> object;
        if (track.type == MediaType::Video) {
            object = makeModelObject<CompositionMovieTrackObject>(container_.get());
        } else if (track.type == MediaType::Audio) {
            // Mono and stereo tracks are taken; three channels or more are logged and left out.
            if (track.channelCount >= 3) {
                logMessage("Skipping track with " + std::to_string(track.channelCount) + " audio channels");
                continue;
            }
            object = makeModelObject<CompositionAudioTrackObject>(container_.get());
        } else {
            continue;
        }
        // The start is read as the stored number of the track's own units, as older files hold it.
        double offset = 0;
        // A start of 1500 units at 600 units a second gives an offset of 2.5 s. An invalid start
        // or a time scale that is not positive leaves the offset at 0, which also keeps the
        // division from meeting a zero.
        if (track.startTime.isValid() && track.timeScale > 0) {
            const MediaTime start = track.startTime.convertedToScale(track.timeScale);
            if (start.isValid())
                offset = static_cast<double>(static_cast<std::int32_t>(start.value)) / track.timeScale;
        }
        if (!std::isfinite(offset)) offset = 0;
        // Each object owns a movie of its own on the one entry.
        object->setMovie(movieTaken ? movie->copy() : movie);
        movieTaken = true;
        object->setTrackOffset(offset);
        object->setTrackIndex(static_cast<std::uint32_t>(index));
        // Asked once the movie and the track index are set. An object that finds no track is
        // dropped before it reaches a list, so nothing of it is added.
        if (!object->assetTrack()) continue;
        object->setName(title.empty() ? baseName : baseName + "/" + title);
        // A track that starts later in the file starts later on the timeline too, which keeps
        // sound and picture in step.
        const double start = time + offset;
        logIfFailed(TimelineModel::placeNew(*object, start, start + object->duration()), "Add Movie");
        if (track.type == MediaType::Video) {
            const Size size = object->size();
            if (container_->wouldIncreaseCanvasSize(size)) {
                // Width and height grow separately: a 1280 by 720 canvas and a 1920 by 600 video
                // give 1920 by 720.
                canvas.width = std::max(canvas.width, size.width);
                canvas.height = std::max(canvas.height, size.height);
                canvasWouldGrow = true;
            }
            if (!firstVideo) firstVideo = object;
            // Videos go to the front and audio to the back, so tracks V1, V2, A1 are added as V2,
            // V1, A1. The returned list is built from the two other lists and keeps the file's
            // order.
            insertion.insert(insertion.begin(), object);
            videoObjects.push_back(object);
        } else {
            insertion.push_back(object);
            audioObjects.push_back(object);
        }
    }

    manager->enableUndoRegistration();

    // Replaces the size gathered in the loop with the movie's own, even if that is smaller than
    // the present canvas.
    if (autoEnlarge == AutoEnlarge::Yes) canvas = movie->movieSize();
    bool increase = false;
    // Asked before the transaction opens, so no alert runs while an edit is under way. Automatic
    // enlarging needs no question, and a silenced or forbidden one counts as no.
    if (ask == EnlargeQuestion::Ask && canvasWouldGrow && !dontAskAboutEnlargingAgain_ &&
        autoEnlarge == AutoEnlarge::No)
        increase = askToEnlargeCanvas(ImportKind::Movie);
    const bool resize = autoEnlarge == AutoEnlarge::Yes || increase;

    EditTransaction edit(*container_, "Add Movie");
    edit.step([&] {
        for (const auto& object : insertion) {
            container_->addObject(object);
            if (canChangeStats_) countStatistic(statisticsKeyForClip(*object));
        }
        CompositionExtractionQueues& queues = CompositionExtractionQueues::shared();
        for (const auto& object : audioObjects) {
            // Sound is tied to the first video of the same file. A file without video leaves its
            // audio objects independent.
            if (firstVideo) firstVideo->addDependentTrack(object);
            queues.addAudioTrack(object);
        }
        for (const auto& object : videoObjects)
            queues.addVideoTrack(object);
        if (!insertion.empty()) container_->waveformExtractionDone(nullptr);
        // Comes before the states are set and the pictures centred, since centring reads the
        // canvas size. An empty size is not applied.
        if (resize && canvas.width > 0 && canvas.height > 0) container_->setCanvasSize(canvas);
        for (const auto& object : videoObjects) {
            // A resized canvas lets the videos take the placement from the track matrix; otherwise
            // they are shown at their original size. Centring then replaces the origin in both
            // cases and leaves the size.
            if (auto* video = asMovieTrack(object)) {
                if (resize)
                    video->setNoneAnimationStateFromTrackMatrix();
                else
                    video->setNoneAnimationStateOriginalSize();
            }
        }
        centerObjectsWithoutUndo(videoObjects);
        return Status{};
    });
    // After a failed commit the selection is not touched, as it is set further below.
    if (!edit.commit()) return std::nullopt;

    // Videos come first, then audio, so the front is the first video when there is one.
    ObjectList result = videoObjects;
    result.insert(result.end(), audioObjects.begin(), audioObjects.end());
    selectObjects(result);
    return result;
}

std::optional<ObjectList> CompositionDocument::addMovieFromPath(const std::string& path, double time,
                                                                EnlargeQuestion ask,
                                                                AutoEnlarge autoEnlarge) {
    // Packages are told apart by extension and take the recording importer. Its side files call
    // the overload with a media entry directly and so do not pass this test.
    if (isRecordingPackage(path)) return addVistrelRecordFromPath(path, time, ask, autoEnlarge);
    return addMovieFromPath(path, time, ask, autoEnlarge, nullptr);
}

std::optional<ObjectList> CompositionDocument::addMovieFromPath(const std::string& path,
                                                                EnlargeQuestion ask) {
    // The playhead time is read once, at the call, and is 0 when there is no current time.
    return addMovieFromPath(path, playheadTime(), ask, AutoEnlarge::No);
}

std::optional<ObjectList> CompositionDocument::addMovieFromPath(const std::string& path) {
    return addMovieFromPath(path, EnlargeQuestion::Ask);
}

// --- The recording importer

std::optional<ObjectList> CompositionDocument::addVistrelRecordFromPath(const std::string& path,
                                                                        double time) {
    return addVistrelRecordFromPath(path, time, EnlargeQuestion::Ask, AutoEnlarge::No);
}

std::optional<ObjectList> CompositionDocument::addVistrelRecordFromPath(const std::string& path, double time,
                                                                        EnlargeQuestion ask,
                                                                        AutoEnlarge autoEnlarge) {
    if (!std::isfinite(time)) {
        logMessage("A recording cannot be added at a time that is not a finite number.");
        return std::nullopt;
    }
    if (!showWarningAboutResourceBeingAddedIfFileTooBig(path)) return std::nullopt;
    // Loads the package and puts the canvas questions to the user before the transaction opens;
    // the import inside it then works from the stored answers.
    const RecordingSource source = readRecording(path, ask, autoEnlarge);
    // The side-file imports select what they made; a failed import gives the selection back.
    const ObjectList selectionBefore = window_ ? window_->editingState().selectedObjects() : ObjectList{};
    std::optional<ObjectList> result;
    EditTransaction edit(*container_, "Add Recording");
    edit.step([&]() -> Status {
        result = importRecording(path, time, source, autoEnlarge);
        // Nothing of a failed import stays, and it leaves no step to undo.
        return result ? Status{} : fail("The recording could not be imported.");
    });
    if (!edit.commit()) {
        if (window_) window_->editingState().setSelectedObjects(selectionBefore);
        return std::nullopt;
    }
    // The value is present here: the step fails without one, and a failed commit has already
    // returned.
    selectObjects(*result);
    // A recording is the user's work even before any edit: an untitled document holding one must
    // not close unasked, whatever becomes of its undo steps.
    if (!fileURL_) {
        unsavedRecording_ = true;
        postIfEditedChanged();
    }
    return result;
}

CompositionDocument::RecordingSource
CompositionDocument::readRecording(const std::string& path, EnlargeQuestion ask, AutoEnlarge autoEnlarge) {
    const fs::path package(path);
    // As for compositions: a package that is a link is not read through, nor copied (a trailing
    // separator would have the link followed).
    const fs::path named = package.has_filename() ? package : package.parent_path();
    // symlink_status looks at the link itself instead of its target. The empty source returned
    // here has no movie, which importRecording turns into an empty list.
    if (std::error_code error; fs::is_symlink(fs::symlink_status(named, error))) {
        logMessage("The recording " + path + " is a link, not a package.");
        return {};
    }
    RecordingSource source;
    source.entry = sharedMediaManager().entryForResourceWithFileSystemPath(path, this);
    if (!source.entry) {
        logMessage("The recording " + path + " cannot be used.");
        return {};
    }
    source.movie = std::make_shared<CompositionVistrelMovie>(source.entry);
    // Has to come before the recording and its dimensions are read below.
    source.movie->loadResources();
    const Size recordingSize = source.movie->recordingDimensions();
    // importRecording makes the screen clip under the same condition; a question asked under
    // another one would concern a clip that is not made.
    const bool hasScreen = source.movie->recording() && recordingSize.width > 0 && recordingSize.height > 0;
    // The canvas as the import will leave it before each question.
    Size canvas = container_->canvasSize();
    // Growth in one direction is enough, so a narrow but tall picture counts on a wide canvas.
    const auto wouldGrow = [&](Size size) {
        return size.width > canvas.width || size.height > canvas.height;
    };
    // Evaluated anew before each question, because ticking the suppression box in one must silence
    // the next.
    const auto mayAsk = [&] {
        return ask == EnlargeQuestion::Ask && !dontAskAboutEnlargingAgain_ && autoEnlarge == AutoEnlarge::No;
    };
    if (hasScreen && mayAsk() && wouldGrow(recordingSize))
        source.enlargeForScreen = askToEnlargeCanvas(ImportKind::Recording);
    // Follows what importRecording will do to the canvas. With 1280 by 720 enlarged to a 1920 by
    // 1080 recording, a device picture of 1600 by 900 no longer raises a question.
    if (hasScreen && (autoEnlarge == AutoEnlarge::Yes || source.enlargeForScreen)) canvas = recordingSize;

    // The device's pictures take the largest size of the pauses, else their own.
    const fs::path device = package / "iOSDevice.mov";
    // The remaining questions concern the device's pictures alone.
    if (!sideFileExists(device)) return source;
    std::optional<Size> pauseSize;
    if (const fs::path file = package / "pauseTimes"; sideFileExists(file)) {
        for (const RecordingPause& pause : readPauseTimes(file, path)) {
            if (!pause.size) continue;
            // Starts at zero at the first pause with a size, so "no pause has a size" stays
            // distinct. The sides are maximised separately: 750 by 1334 and 1334 by 750 give 1334
            // by 1334, room for both orientations.
            if (!pauseSize) pauseSize = Size{0, 0};
            pauseSize->width = std::max(pauseSize->width, pause.size->width);
            pauseSize->height = std::max(pauseSize->height, pause.size->height);
        }
    }
    std::shared_ptr<CompositionMediaEntry> deviceEntry =
        sharedMediaManager().entryForResourceWithRelativePath("iOSDevice.mov", source.entry, this);
    std::shared_ptr<const MediaAsset> asset =
        deviceEntry ? std::make_shared<CompositionQTMovie>(deviceEntry)->assetMovie() : nullptr;
    const std::size_t trackCount = asset ? asset->trackCount() : 0;
    for (std::size_t index = 0; index < trackCount; ++index) {
        // The pictures the movie importer makes objects of.
        const MediaTrack& track = asset->tracks()[index];
        const std::string title = assetTrackName(track).value_or("");
        if (track.type != MediaType::Video || !track.enabled || title == "VistrelMouseTrack" ||
            title == "VistrelChapterTrack")
            continue;
        const Size size = pauseSize.value_or(
            Size{static_cast<double>(track.widthPixels), static_cast<double>(track.heightPixels)});
        const bool increase = mayAsk() && wouldGrow(size) && askToEnlargeCanvas(ImportKind::Recording);
        // Stored for a refusal and for an unasked question as well. The import looks answers up by
        // the picture's position, so a left-out entry would shift those after it.
        source.enlargeForDevice.push_back(increase);
        if (increase || autoEnlarge == AutoEnlarge::Yes) canvas = size;
    }
    return source;
}

std::optional<ObjectList> CompositionDocument::importRecording(const std::string& path, double time,
                                                               const RecordingSource& source,
                                                               AutoEnlarge autoEnlarge) {
    // Without a movie readRecording found nothing usable. An empty list, not nullopt, lets the
    // surrounding step succeed without adding anything.
    if (!source.movie) return ObjectList{};
    const fs::path package(path);
    const std::shared_ptr<CompositionMediaEntry>& entry = source.entry;
    const std::shared_ptr<CompositionVistrelMovie>& movie = source.movie;

    std::shared_ptr<CompositionVistrelTrack> screen;
    // The picture size the camera is measured against further down: the screen recording's,
    // replaced by a device picture's when there is one.
    Size reference;
    const Size recordingSize = movie->recordingDimensions();
    if (movie->recording() && recordingSize.width > 0 && recordingSize.height > 0) {
        screen = makeModelObject<CompositionVistrelTrack>(container_.get());
        screen->setMovie(movie);
        logIfFailed(TimelineModel::placeNew(*screen, time, time + movie->duration()), "Add Recording");
        screen->setName(baseNameWithoutExtension(path));
        container_->addObject(screen);
        if (autoEnlarge == AutoEnlarge::Yes || source.enlargeForScreen)
            container_->setCanvasSize(recordingSize);
        screen->setNoneAnimationStateFromTrackMatrix();
        if (canChangeStats_) countStatistic(statisticsKeyForClip(*screen));
        reference = recordingSize;
    } else {
        logMessage("The recording " + path +
                   " holds no readable screen recording; only its side files are added.");
    }

    std::vector<RecordingPause> pauses;
    // Stays true even when the file is unreadable or lists no pauses. The closing block then makes
    // no cuts but still sets the front clip's state from its track matrix.
    bool pausesRead = false;
    std::optional<Size> pauseSize;
    if (const fs::path file = package / "pauseTimes"; sideFileExists(file)) {
        pauses = readPauseTimes(file, path);
        pausesRead = true;
        for (const RecordingPause& pause : pauses) {
            if (!pause.size) continue;
            if (!pauseSize) pauseSize = Size{0, 0};
            pauseSize->width = std::max(pauseSize->width, pause.size->width);
            pauseSize->height = std::max(pauseSize->height, pause.size->height);
        }
    }

    ObjectList result;
    // The screen clip goes first and stays at the front through the cutting below, where the front
    // serves as the fallback target.
    if (screen) result.push_back(screen);
    auto sideEntry = [&](const std::string& name) {
        return sharedMediaManager().entryForResourceWithRelativePath(name, entry, this);
    };
    // Imports one movie of the package at the recording's start time, without canvas questions. A
    // missing file is passed over silently and a failing one is logged; both give an empty list,
    // so a bad side file does not fail the recording.
    auto importSideMovie = [&](const std::string& name) -> ObjectList {
        const fs::path file = package / name;
        if (!sideFileExists(file)) return {};
        std::shared_ptr<CompositionMediaEntry> relative = sideEntry(name);
        if (!relative) {
            logMessage("The side file " + file.string() + " cannot be used.");
            return {};
        }
        // The entry made relative to the package goes along, so the importer can recognise a file
        // already counted in the package's disk-space check.
        std::optional<ObjectList> objects =
            addMovieFromPath(file.string(), time, EnlargeQuestion::DontAsk, AutoEnlarge::No, relative);
        if (!objects || objects->empty())
            logMessage("The side file " + file.string() + " yields nothing to add.");
        return objects.value_or(ObjectList{});
    };

    // The recorded system sound.
    for (const auto& object : importSideMovie("system.m4a")) {
        if (screen) screen->addDependentTrack(object);
        object->setName(localizedString("_Compsition_System_Audio"));
        result.push_back(object);
    }

    // The pointer style the recording was made with.
    if (const fs::path file = package / "mouseVisualization"; sideFileExists(file) && screen) {
        Result<std::vector<std::uint8_t>> bytes = readSideFile(file);
        Result<std::shared_ptr<MouseVisualization>> style =
            bytes ? MouseVisualization::unarchive(bytes.value()) : bytes.asFailure();
        if (style && style.value()) {
            std::shared_ptr<MouseVisualization> recorded = style.value();
            recorded->vistrelOwn = true;
            recorded->setName(localizedString("MouseVisualization_Name_AsRecorded"));
            // Given twice: once as the recorded style and once as the style in use. The two
            // visibility settings are then taken from it as well.
            screen->setRecordMouseVisualization(recorded);
            screen->setMouseVisualization(recorded);
            screen->setVisualizesMouseEvents(recorded->visualizesClicks, 0);
            screen->setVisualizesMouseCursor(recorded->visualizeMouseCursor, 0);
        } else {
            logMessage("The recorded mouse style of " + path +
                       " cannot be read: " + (style ? std::string("it is empty") : style.error()));
        }
    }

    // The screen of a connected device.
    std::set<const CompositionBaseObject*> deviceVideos;
    // Counts the device's videos in import order to find the matching answer from readRecording.
    // Audio objects do not advance it.
    std::size_t devicePictures = 0;
    if (sideFileExists(package / "iOSDevice.mov")) {
        std::optional<std::string> deviceName;
        if (const fs::path meta = package / "iOSDeviceMeta.plist"; sideFileExists(meta)) {
            Result<PropertyList> info = PropertyList::fromFile(meta);
            const std::string* name = info ? info.value().stringForKey("DeviceName") : nullptr;
            if (name && !name->empty())
                deviceName = *name;
            else
                logMessage("The device description of " + path + " names no device.");
        }
        for (const auto& object : importSideMovie("iOSDevice.mov")) {
            result.push_back(object);
            auto* video = asMovieTrack(object);
            // The device's sound takes the device's name if there is one, else a general audio
            // name, and needs no placement.
            if (!video) {
                object->setName(deviceName.value_or(localizedString("_Compsition_Other_Audio")));
                continue;
            }
            deviceVideos.insert(object.get());
            object->setName(deviceName.value_or(localizedString("_Compsition_iOS_Video")));
            const Size size = pauseSize.value_or(video->size());
            // With several device pictures the last one sets the size the camera is compared with.
            reference = size;
            // Answered before the import began.
            const bool increase =
                devicePictures < source.enlargeForDevice.size() && source.enlargeForDevice[devicePictures];
            ++devicePictures;
            auto* state = dynamic_cast<CompositionRectangularState*>(video->noneAnimationState().get());
            if (increase || autoEnlarge == AutoEnlarge::Yes) {
                container_->setCanvasSize(size);
                if (state) state->setRect(Rect{{0, 0}, size});
            } else if (state && size.width > 0 && size.height > 0) {
                const Size canvas = container_->canvasSize();
                // The smaller ratio makes the picture fit both ways: 1080 by 2160 on a 1920 by
                // 1080 canvas has ratios of about 1.78 and 0.5, giving 540 by 1080 at (690, 0). A
                // ratio above 1 enlarges a small picture.
                const double scale = std::min(canvas.width / size.width, canvas.height / size.height);
                const Size fitted{size.width * scale, size.height * scale};
                state->setRect(
                    Rect{{(canvas.width - fitted.width) / 2, (canvas.height - fitted.height) / 2}, fitted});
            }
            video->invalidate();
        }
    }

    // The camera and the other recorded devices.
    for (const auto& object : importSideMovie("additionalAudioAndVideo.mov")) {
        result.push_back(object);
        if (screen) screen->addDependentTrack(object);
        auto* video = asMovieTrack(object);
        object->setName(localizedString(video ? "_Compsition_Other_Video" : "_Compsition_Other_Audio"));
        if (!video) continue;
        auto* state = dynamic_cast<CompositionRectangularState*>(video->noneAnimationState().get());
        if (!state) continue;
        const Size size = video->size();
        Rect rect = state->rect();
        // The camera goes near the canvas origin whatever its size; the block below may then
        // shrink it.
        rect.origin = {10, 10};
        if ((size.width > reference.width || size.height > reference.height) && size.width > 0 &&
            reference.width > 0) {
            // A camera larger than the reference in either direction is brought to half the
            // reference's width with its proportions kept: 1920 by 1080 against 960 by 540 gives a
            // factor of 0.25 and a size of 480 by 270. A smaller camera keeps its size.
            const double factor = asSinglePrecision(reference.width / size.width * 0.5);
            rect.size = {size.width * factor, size.height * factor};
        }
        state->setRect(rect);
        video->invalidate();
    }

    if (pausesRead && !result.empty()) {
        // The span covers everything imported, as a side movie may start later or run longer than
        // the screen clip.
        double earliest = result.front()->startTime(), latest = result.front()->endTime();
        for (const auto& object : result) {
            earliest = std::min(earliest, object->startTime());
            latest = std::max(latest, object->endTime());
        }
        std::vector<PauseCut> cuts;
        for (const RecordingPause& pause : pauses) {
            // Pause times count from the start of the recording, so the insertion time is added to
            // reach the timeline. A cut exactly on an outer edge would divide nothing and is
            // skipped, as is a NaN.
            const double cut = time + pause.timeSeconds;
            if (!(cut > earliest && cut < latest)) {
                logMessage("A pause of " + path + " at " + std::to_string(pause.timeSeconds) +
                           " s lies outside the recording and is skipped.");
                continue;
            }
            cuts.push_back({cut, pause.size});
        }
        // A clip cannot be shorter than this: a pause next to the start or the end trims the
        // recording, and the moment between two close pauses is left out.
        const std::vector<RecordingStretch> kept =
            cuts.empty()
                ? std::vector<RecordingStretch>{}
                : stretchesToKeep(earliest, latest, cuts, CompositionTrackObject::minimumVisibleDuration);
        if (!cuts.empty() && kept.empty())
            logMessage("The pauses of " + path + " leave no piece long enough to show; it is added uncut.");
        ObjectList laterPieces;
        // Runs from the last stretch down to the second, while `result` keeps the part still to be
        // cut. For 0 to 4, 5 to 8 and 9 to 12: split at 9, trim the left part to 8, split at 5;
        // the front stretch is trimmed to 4 after the loop. Zero or one stretch skips the loop.
        for (std::size_t k = kept.size(); k-- > 1;) {
            const RecordingStretch& stretch = kept[k];
            // Must precede the split: it removes the pause that follows this stretch, which would
            // otherwise stay on the end of the right-hand piece.
            trimEndsAt(result, stretch.end);
            // Read as pairs: even positions hold the parts before the cut, which the lookups treat
            // as the objects already in `result`, and odd positions hold the new pieces after it.
            // A failed split counts as an empty answer.
            ObjectList answer = TimelineModel(*container_).splitEach(result, stretch.start).valueOr({});
            if (answer.empty()) {
                logMessage("Nothing of " + path + " lies across its pause at " +
                           std::to_string(stretch.start - time) + " s; it is not cut there.");
                continue;
            }
            for (std::size_t i = 1; i < answer.size(); i += 2)
                laterPieces.push_back(answer[i]);
            if (stretch.size) {
                // The size is the device's picture after the pause: its video takes it, or the first
                // piece cut when there is no device video.
                std::shared_ptr<CompositionBaseObject> target;
                // The set holds the original device videos, so the left part is looked up and its
                // right-hand partner takes the size.
                for (std::size_t i = 0; i + 1 < answer.size() && !target; i += 2)
                    if (deviceVideos.count(answer[i].get())) target = answer[i + 1];
                if (!target && answer.size() >= 2) target = answer[1];
                // Does nothing when the target is a screen or audio clip, as the cast gives null.
                if (auto* video = asMovieTrack(target)) video->setOverrideSize(*stretch.size);
            }
        }
        if (!kept.empty()) {
            // What remains in `result` is the first stretch together with the pause after it and
            // any short piece before it; the two trims take these off.
            trimEndsAt(result, kept.front().end);
            trimStartsAt(result, kept.front().start);
            if (kept.front().size) {
                // The recording begins after a pause that changed the device's picture.
                std::shared_ptr<CompositionBaseObject> target;
                for (const auto& object : result)
                    if (!target && deviceVideos.count(object.get())) target = object;
                if (!target) target = result.front();
                if (auto* video = asMovieTrack(target)) video->setOverrideSize(*kept.front().size);
            }
        }
        // Added before the shift so that the later pieces move too. They were gathered from the
        // last stretch backwards; closingUpStretches sorts its own copy, so this order does no
        // harm there.
        result.insert(result.end(), laterPieces.begin(), laterPieces.end());
        if (!kept.empty()) {
            const Status closed =
                TimelineModel(*container_).shiftEach(closingUpStretches(result, kept, earliest));
            // A refused shift leaves the gaps on the timeline but keeps the imported and cut
            // clips.
            if (!closed) logMessage("The pauses of " + path + " are not closed up: " + closed.error());
        }
        // The front is still the screen clip, or the first side object when there is none. An
        // audio object at the front has no picture state and is left as it is.
        if (auto* first = dynamic_cast<CompositionVistrelTrack*>(result.front().get()))
            first->setNoneAnimationStateFromTrackMatrix();
        else if (auto* video = asMovieTrack(result.front()))
            video->setNoneAnimationStateFromTrackMatrix();
    }
    return result;
}

// --- Tracks made elsewhere

Result<ObjectList> CompositionDocument::addVoiceOverFromPath(const std::string& path, double time,
                                                             const std::string& clipName,
                                                             const std::string& actionName) {
    // Filled inside the step and read after the commit, hence declared outside the lambda.
    std::optional<ObjectList> made;
    // Adding and naming are one undo step.
    EditTransaction edit(*container_, actionName);
    edit.step([&] {
        made = addMovieFromPath(path, time, EnlargeQuestion::DontAsk);
        // A file that yields several objects keeps the importer's names, so that they are not all
        // called the same.
        if (made && made->size() == 1 && made->front()) made->front()->setName(clipName);
        return Status{};
    });
    if (Status committed = edit.commit(); !committed) return committed.asFailure();
    // An import that was refused or found nothing does not fail the step, so callers get a success
    // with an empty list and must check for it.
    return made.value_or(ObjectList{});
}

// Puts objects that exist already into this composition, all beginning at the same time; their
// former distances from each other are not kept.
void CompositionDocument::addTracks(const ObjectList& objects, double time) {
    if (!std::isfinite(time)) return;
    EditTransaction edit(*container_, "Add Tracks");
    edit.step([&] {
        for (const auto& object : objects) {
            if (!object) continue;
            // The object is tied to this document's container before it is placed and added.
            object->setObjectsContainer(container_.get());
            const double oldStart = object->startTime(), oldEnd = object->endTime();
            // The length is kept: an object from 3 to 8 placed at 10 runs from 10 to 15. Both old
            // times are read beforehand, as placing changes them. A failed placement is logged and
            // the object is still added.
            logIfFailed(TimelineModel::placeNew(*object, time, time - oldStart + oldEnd), "Add Tracks");
            container_->addObjectAndAssignFreeTrackID(object, TrackAssignment::FreeTrack);
        }
        return Status{};
    });
    if (Status added = edit.commit(); !added) logMessage("The tracks were not added: " + added.error());
}

} // namespace vtl
