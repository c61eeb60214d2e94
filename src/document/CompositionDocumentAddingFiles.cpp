/*
 * Turns files and requests at the playhead into new objects of a composition, and applies effects
 * to the selection or opens them for editing. A path is classed by its file type and handed to the
 * adder for that kind; pictures and Quartz compositions are loaded, placed in time and added to
 * the container within an edit transaction. Questions about the canvas are answered before
 * pictures change anything, and new objects are selected only after their commit. A batch flag
 * shared by the file adders holds back the message about refused compositions until the outermost
 * batch is done.
 */
#include "document/CompositionDocument.h"
#include "document/CompositionDocumentWindow.h"
#include "editing/EditTransaction.h"
#include "editing/EditingState.h"
#include "editing/EffectApplying.h"
#include "editing/timeline/TimelineModel.h"
#include "model/CompositionRectangularState.h"
#include "model/SharedMediaManager.h"
#include "objects/CompositionImageObject.h"
#include "objects/CompositionQuartzObject.h"
#include "objects/CompositionShapeObject.h"
#include "objects/CompositionTextObject.h"
#include "objects/TextVisualization.h"
#include "platform/filetypes/FileTypes.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/quartz/QuartzComposition.h"
#include "tracks/CompositionGeneratedSpeechTrackObject.h"
#include "tracks/CompositionQTTrack.h"
#include "tracks/CompositionVistrelTrack.h"

#include <cmath>

namespace vtl {

namespace {

// Pictures and Quartz compositions are given this fixed length, so a file added at 5 s spans 5 s
// to 15 s.
constexpr double addedFileDurationSeconds = 10.0;
constexpr double newObjectDurationSeconds = 4.0;

enum class FileKind { Refused, Image, Recording, MovieOrSound, QuartzComposition };

// The order decides. The refusals come first, so a type whose identifier contains "protected", or
// a Flash video, is refused even if it also conforms to the movie type. The recording package is
// tested before movie and sound, so a type conforming to both counts as a recording. A path with
// no known type is refused as well.
FileKind fileKindOf(const std::string& path) {
    const std::optional<FileType> type = fileTypeAtPath(path);
    if (!type) return FileKind::Refused;
    if (type->identifier.find("protected") != std::string::npos) return FileKind::Refused;
    if (type->conformsTo(flashVideoFileType)) return FileKind::Refused;
    if (type->conformsTo(imageFileType)) return FileKind::Image;
    if (type->conformsTo(recordingPackageFileType)) return FileKind::Recording;
    if (type->conformsTo(movieFileType) || type->conformsTo(audioFileType)) return FileKind::MovieOrSound;
    if (type->conformsTo(quartzCompositionFileType)) return FileKind::QuartzComposition;
    return FileKind::Refused;
}

// Names the accepted kinds one by one, so a kind added to the enumeration stays out until it is
// listed here; it also needs a case in addFileFromPath.
bool fileKindIsAddable(FileKind kind) {
    return kind == FileKind::Image || kind == FileKind::Recording || kind == FileKind::MovieOrSound ||
           kind == FileKind::QuartzComposition;
}

// The path of a "file:" URL, its escapes decoded; other text is taken as a path already.
std::string pathFromFileURL(const std::string& text) {
    std::string rest;
    if (text.rfind("file://", 0) == 0) {
        rest = text.substr(7);
        // "file://host/path": only the local host is ours.
        if (!rest.empty() && rest.front() != '/') {
            const std::size_t slash = rest.find('/');
            const std::string host = rest.substr(0, slash);
            if (host != "localhost" || slash == std::string::npos) return {};
            rest = rest.substr(slash);
        }
    } else if (text.rfind("file:", 0) == 0) {
        rest = text.substr(5);
    } else {
        return text;
    }
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // An escape needs two hex digits after the percent sign; in "100%" or "%zz" the sign is
        // kept as it stands. In "a%20b" the digits give 0x20, a space, and the index skips them so
        // that the loop goes on at "b". The cast is needed because isxdigit is undefined for
        // negative values.
        if (rest[i] == '%' && i + 2 < rest.size() && std::isxdigit(static_cast<unsigned char>(rest[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(rest[i + 2]))) {
            const char digits[3] = {rest[i + 1], rest[i + 2], 0};
            const char decoded = static_cast<char>(std::strtol(digits, nullptr, 16));
            if (decoded == 0) return {}; // a path never holds a NUL
            path.push_back(decoded);
            i += 2;
        } else if (rest[i] == '?' || rest[i] == '#') {
            // A query or fragment is no part of the path. An escaped "%3F" or "%23" was decoded
            // above and stays in the file name.
            break;
        } else {
            path.push_back(rest[i]);
        }
    }
    return path;
}

std::string clipStatisticsKey(const CompositionBaseObject& object) {
    return "Recording_Clip_Add" + object.className() + "_Composition";
}

// Centres the object on the canvas at the time, as it is at that time.
void centerAtTime(CompositionRectangularObject& object, const Size& canvas, double time) {
    // On a 1920 by 1080 canvas an object of 400 by 100 gets x 760 and y 490. One larger than the
    // canvas gets negative positions and overhangs evenly on both sides.
    const Rect rect = object.rectForTime(time);
    object.setXPosition(static_cast<float>((canvas.width - rect.size.width) / 2), time);
    object.setYPosition(static_cast<float>((canvas.height - rect.size.height) / 2), time);
}

bool isVideoTrackObject(const CompositionBaseObject& object) {
    return dynamic_cast<const CompositionVistrelTrack*>(&object) ||
           dynamic_cast<const CompositionQTTrack*>(&object);
}

} // namespace

// --- Which files can be added

bool CompositionDocument::wouldAddFileFromPath(const std::string& path) const {
    return fileKindIsAddable(fileKindOf(path));
}

// Takes a URL or a plain path. A recording package is false here but true in wouldAddFileFromPath,
// so the two cannot stand in for each other.
bool CompositionDocument::canAddFileFromURL(const std::string& fileURLOrPath) const {
    const std::string path = pathFromFileURL(fileURLOrPath);
    if (path.empty()) return false;
    const FileKind kind = fileKindOf(path);
    // Recording packages are opened, not picked in the import panel.
    return kind == FileKind::Image || kind == FileKind::MovieOrSound || kind == FileKind::QuartzComposition;
}

// A path listed twice counts twice, just as addFilesFromPaths tries to add it twice.
std::size_t
CompositionDocument::numberOfFilesThatWouldGetAddedFromPaths(const std::vector<std::string>& paths) const {
    std::size_t count = 0;
    for (const auto& path : paths)
        if (wouldAddFileFromPath(path)) ++count;
    return count;
}

// Stops at the first file accepted, so later paths are not looked at; an empty list is false.
bool CompositionDocument::wouldAddAtLeastOneFileFromFilesAtPaths(
    const std::vector<std::string>& paths) const {
    for (const auto& path : paths)
        if (wouldAddFileFromPath(path)) return true;
    return false;
}

// --- Adding files

ObjectList CompositionDocument::addFileFromPath(const std::string& path, double time) {
    // A refused type and a movie or recording that yields no value both come back as an empty
    // list, so a caller cannot tell the reason from the result. Pictures and compositions go to
    // the list versions as a list of one.
    switch (fileKindOf(path)) {
    case FileKind::Image:
        return addImagesFromPaths({path}, time);
    case FileKind::Recording:
        return addVistrelRecordFromPath(path, time).value_or(ObjectList{});
    case FileKind::MovieOrSound:
        return addMovieFromPath(path, time, EnlargeQuestion::Ask, AutoEnlarge::No).value_or(ObjectList{});
    case FileKind::QuartzComposition:
        return addQuartzCompositionsFromPaths({path}, time);
    case FileKind::Refused:
        break;
    }
    return {};
}

// Adds all paths at the same time on the timeline, in the given order. While addingFileBatch_ is
// set, addQuartzCompositionsFromPaths leaves its refusals in refusedCompositions_, so several
// refused files make one message rather than one each.
ObjectList CompositionDocument::addFilesFromPaths(const std::vector<std::string>& paths, double time) {
    ObjectList added;
    // A NaN or infinite time is turned away before the flag is set or a transaction opens, so
    // there is nothing to reset.
    if (!std::isfinite(time)) return added;
    // Only the call that found the flag clear resets it and reports; a nested call leaves both to
    // the outer one.
    const bool outerBatch = !addingFileBatch_;
    addingFileBatch_ = true;
    // Each file is a transaction of its own, with its questions asked before it opens; the batch
    // gathers them into one undo step.
    EditTransaction edit(*container_, "Add Files");
    edit.step([&] {
        for (const auto& path : paths) {
            ObjectList made = addFileFromPath(path, time);
            added.insert(added.end(), made.begin(), made.end());
        }
        return Status{};
    });
    if (!edit.commit()) added.clear();
    if (outerBatch) {
        addingFileBatch_ = false;
        reportRefusedCompositions();
    }
    return added;
}

// Each address is decoded on its own: those that name no local file are logged and dropped, and
// the rest still form one batch.
ObjectList CompositionDocument::addFilesFromURLs(const std::vector<std::string>& fileURLs, double time) {
    std::vector<std::string> paths;
    for (const auto& url : fileURLs) {
        std::string path = pathFromFileURL(url);
        if (path.empty())
            logMessage("The address " + url + " names no local file; it is skipped.");
        else
            paths.push_back(std::move(path));
    }
    return addFilesFromPaths(paths, time);
}

// Works in three passes: read the files into image objects, ask about pictures larger than the
// canvas, then change the composition in one transaction. A file that gives no usable picture is
// skipped, so the result can be shorter than the list of paths.
ObjectList CompositionDocument::addImagesFromPaths(const std::vector<std::string>& paths, double time) {
    ObjectList result;
    if (!std::isfinite(time)) return result;
    // The pictures are read and the canvas questions answered before anything changes: a new
    // object's own settings need no undo, its adding brings it back whole.
    struct Picture {
        std::shared_ptr<CompositionImageObject> image;
        bool growsCanvas = false;
    };
    std::vector<Picture> pictures;
    bool scaleToFit = false;
    // A running copy of the canvas size, raised with each growth the user accepts, so that later
    // pictures are compared with the canvas to come. From 1280 by 720, accepting a 1920 by 1080
    // picture means a following one of 1600 by 900 raises no question.
    Size canvas = container_->canvasSize();
    CompositionUndoManager* manager = undoManager();
    // Paired with the enabling after the loop, so the loop must leave a file with continue and
    // never with a return.
    manager->disableUndoRegistration();
    for (const auto& path : paths) {
        std::shared_ptr<CompositionMediaEntry> entry =
            sharedMediaManager().entryForResourceWithFileSystemPath(path, this);
        if (!entry) continue;
        auto image = makeModelObject<CompositionImageObject>(container_.get());
        image->setImageFromMediaEntry(entry);
        const Size size = image->originalImageSize();
        // The negated comparisons also catch NaN, which a test for "<= 0" would let through.
        if (!image->image() || !(size.width > 0) || !(size.height > 0)) {
            // Gives the entry's use back; nothing of the file stays.
            image->setMediaEntry(nullptr);
            continue;
        }
        logIfFailed(TimelineModel::placeNew(*image, time, time + addedFileDurationSeconds), "Add Files");
        image->setName(std::filesystem::path(path).stem().string());
        pictures.push_back(Picture{image, false});
    }
    manager->enableUndoRegistration();
    for (Picture& picture : pictures) {
        const Size size = picture.image->originalImageSize();
        if (!(size.width > canvas.width || size.height > canvas.height)) continue;
        // Without a window nobody can be asked, and the picture counts as declined: the canvas
        // stays and scaling is chosen.
        bool increase = false;
        if (window_) {
            DocumentAlert alert;
            alert.messageKey = "_CompositionDocument_AddTrack_IncreaseCanvasSize_Title";
            alert.informativeKey = "_CompositionDocument_AddTrack_IncreaseCanvasSize_Msg";
            alert.buttonKeys = {"_CompositionDocument_AddTrack_IncreaseCanvasSize_Increase",
                                "_CompositionDocument_AddTrack_IncreaseCanvasSize_DontIncrease"};
            // Index 0 is the first of buttonKeys, so changing the order of the keys would turn the
            // answer round.
            increase = window_->runAlert(alert).buttonIndex == 0;
        }
        if (increase) {
            canvas = size;
            picture.growsCanvas = true;
        } else {
            // One flag for the whole call: a single declined picture sends all its pictures
            // through scaleToFitInCanvas.
            scaleToFit = true;
        }
    }
    EditTransaction edit(*container_, "Add Picture");
    // The order matters. The canvas grows before the picture that asked for it goes in, fitting
    // waits until all growth is done, and centring comes last because it depends on the final
    // sizes.
    edit.step([&] {
        for (const Picture& picture : pictures) {
            if (picture.growsCanvas) container_->increaseCanvasSizeTo(picture.image->originalImageSize());
            container_->addObject(picture.image);
            result.push_back(picture.image);
        }
        if (scaleToFit) {
            for (const Picture& picture : pictures)
                picture.image->scaleToFitInCanvas();
        }
        centerObjectsWithoutUndo(result);
        return Status{};
    });
    // Statistics and selection lie after the commit, so a failed one neither counts nor selects
    // anything.
    if (!edit.commit()) return {};
    for (const auto& object : result)
        countStatistic(clipStatisticsKey(*object));
    selectObjects(result);
    return result;
}

// Runs addQuartzCompositions in one transaction. A refused file is no failure of the transaction;
// its text travels apart from the result.
ObjectList CompositionDocument::addQuartzCompositionsFromPaths(const std::vector<std::string>& paths,
                                                               double time) {
    ObjectList result;
    if (!std::isfinite(time)) return result;
    std::string refusals;
    EditTransaction edit(*container_, "Add Quartz Composition");
    edit.step([&] {
        addQuartzCompositions(paths, time, result, refusals);
        return Status{};
    });
    if (!edit.commit()) result.clear();
    // The texts are kept even if the commit failed. Inside a batch they wait for addFilesFromPaths
    // to report them, outside one they are reported at once.
    refusedCompositions_ += refusals;
    if (!addingFileBatch_) reportRefusedCompositions();
    return result;
}

// Must run inside the caller's transaction, because it adds to the container directly. It appends
// to result and refusals and keeps what they already hold.
void CompositionDocument::addQuartzCompositions(const std::vector<std::string>& paths, double time,
                                                ObjectList& result, std::string& refusals) {
    for (const auto& path : paths) {
        // Checked before an entry is made, so a refused file leaves nothing in the document.
        Result<quartz::CompositionRef> loaded = quartz::Composition::load(path);
        if (!loaded) {
            // Each refusal is one line, such as "clock.qtz: " with the loader's reason, and ends
            // in a newline; reportRefusedCompositions drops the last one.
            refusals += std::filesystem::path(path).filename().string() + ": " + loaded.error() + "\n";
            continue;
        }
        std::shared_ptr<CompositionMediaEntry> entry =
            sharedMediaManager().entryForResourceWithFileSystemPath(path, this);
        if (!entry) continue;
        auto quartzObject = makeModelObject<CompositionQuartzObject>(container_.get());
        quartzObject->setCompositionFromMediaEntry(entry);
        // The files it draws with travel with the document, beside the composition's copy.
        quartzObject->setNamesOfFilesThatNeedToBeCopiedToResources((*loaded)->resources());
        logIfFailed(TimelineModel::placeNew(*quartzObject, time, time + addedFileDurationSeconds),
                    "Add Files");
        quartzObject->setName(std::filesystem::path(path).stem().string());
        container_->addObject(quartzObject);
        result.push_back(quartzObject);
        countStatistic(clipStatisticsKey(*quartzObject));
    }
}

// Empties the gathered refusals before anything is shown, so a later call does not report the same
// ones again. The clear is needed because a moved-from string has an unspecified value.
void CompositionDocument::reportRefusedCompositions() {
    std::string refusals = std::move(refusedCompositions_);
    refusedCompositions_.clear();
    if (refusals.empty()) return;
    // Allowed only because the empty case has returned: pop_back on an empty string is undefined.
    refusals.pop_back();
    logMessage("Compositions refused: " + refusals);
    // The other files are added all the same; the user learns which were not, and why.
    if (!window_) return;
    DocumentAlert alert;
    alert.messageKey = "_CompositionDocument_AddQuartz_Refused_Title";
    alert.informativeKey = "_CompositionDocument_AddQuartz_Refused_Message";
    alert.details = refusals;
    alert.buttonKeys = {"OK"};
    window_->runAlert(alert);
}

// --- New objects at the playhead

void CompositionDocument::addText() {
    const double time = playheadTime();
    EditTransaction edit(*container_, "Add Text");
    auto text = makeModelObject<CompositionTextObject>(container_.get());
    std::shared_ptr<TextVisualization> style;
    // A named style of the last added text is handed to the new one as the same shared pointer; an
    // anonymous style is not taken over, and a fresh one is made below. dynamic_cast of a null
    // pointer gives null, which covers the case of no earlier text.
    if (auto* last = dynamic_cast<CompositionTextObject*>(lastAddedText().get())) {
        if (last->textVisualizationStyle() && !last->textVisualizationStyle()->anonymous())
            style = last->textVisualizationStyle();
    }
    if (!style) {
        style = std::make_shared<TextVisualization>();
        style->setAnonymous(true);
        if (const auto& state = style->state()) {
            state->setDrawsShadow(true);
            state->setShadowAngle(135.0f);
            state->setShadowColor(RGBAColor::device(0, 0, 0, 0.3));
            state->setShadowDistance(4.0f);
            state->setShadowRadius(3.0f);
            state->setShadowOpacity(0.7f);
        }
    }
    edit.step([&] {
        text->setTextVisualization(style);
        logIfFailed(TimelineModel::placeNew(*text, time, time + newObjectDurationSeconds), "Add Text");
        container_->addObject(text);
        centerAtTime(*text, container_->canvasSize(), time);
        text->resizeToRequiredSize();
        text->setAutoResizeMode(true);
        return Status{};
    });
    if (!edit.commit()) return;

    selectObjects({text});
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.post(emptyInspectorNotification, container_.get());
    center.post(fillInspectorNotification, container_.get(),
                {{"nibName", std::string("TextPropertiesView.nib")}, {"tag", 1}});
    if (window_) window_->animatedScrollToObject(text);
    countStatistic(clipStatisticsKey(*text));
    // Reached only after a successful commit, so the next addText never takes its style from a
    // text that did not get in.
    setLastAddedText(text);
}

void CompositionDocument::addGeneratedSpeech() {
    const double time = playheadTime();
    EditTransaction edit(*container_, "Add Generated Speech");
    auto speech = makeModelObject<CompositionGeneratedSpeechTrackObject>(container_.get());
    edit.step([&] {
        logIfFailed(TimelineModel::placeNew(*speech, time, time + newObjectDurationSeconds),
                    "Add Generated Speech");
        container_->addObject(speech);
        if (!mostRecentLanguageName().empty()) speech->addTextForLanguage(mostRecentLanguageName());
        return Status{};
    });
    if (!edit.commit()) return;
    selectObjects({speech});
    countStatistic(clipStatisticsKey(*speech));
    if (window_) window_->animatedScrollToObject(speech);
}

void CompositionDocument::addShapeOfShapeKind(std::int32_t kind) {
    // Outline squares and circles: 3 and 4; the outline circle is drawn as kind 1 with a frame.
    constexpr std::int32_t outlineSquare = 3, outlineCircle = 4;
    const bool outline = kind == outlineSquare || kind == outlineCircle;
    const double time = playheadTime();
    EditTransaction edit(*container_, "Add Shape");
    // Kind 4 is made as kind 1 while kind 3 stays 3; both then get the frame and lose the fill
    // below.
    auto shape = makeModelObject<CompositionShapeObject>(container_.get(), kind == outlineCircle ? 1 : kind);
    edit.step([&] {
        if (outline) {
            shape->setDrawsFrame(true, 0);
            shape->setFrameColor(RGBAColor::device(182.0 / 255.0, 0, 0, 1), 0);
            shape->setFrameThickness(3.0f, 0);
            shape->setFilled(false, 0);
        }
        logIfFailed(TimelineModel::placeNew(*shape, time, time + newObjectDurationSeconds), "Add Shape");
        centerAtTime(*shape, container_->canvasSize(), time);
        container_->addObject(shape);
        return Status{};
    });
    if (!edit.commit()) return;
    // An outline shape neither takes the last shape's attributes nor becomes the last shape, so
    // its red frame and missing fill do not pass on to the next filled one. The comparison with
    // shape keeps it from copying from itself.
    if (!outline) {
        if (auto* last = dynamic_cast<CompositionShapeObject*>(lastAddedShape().get());
            last && last != shape.get())
            shape->takeAttributesFromShape(*last);
        setLastAddedShape(shape);
    }
    countStatistic(clipStatisticsKey(*shape));
    selectObjects({shape});
    if (window_) window_->animatedScrollToObject(shape);
}

// --- Effects on the selection

void CompositionDocument::addEffectsToCurrentSelectionAndTime(const PlistDictionary& effect) {
    const ObjectList selection = window_ ? window_->editingState().selectedObjects() : ObjectList{};
    const Result<std::size_t> added = applyEffectToTargets(
        *container_, selection, EffectApplication{EffectApplication::Kind::Effect, effect, std::nullopt},
        playheadTime());
    if (!added) logMessage("The effect was not added: " + added.error());
    // A failure and a success with no target show the same alert; only the log carries the error
    // text.
    if ((!added || added.value() == 0) && window_) {
        DocumentAlert alert;
        alert.messageKey = "_CompositionDocument_AddEffectByDoubleClicking_NoSelection_Title";
        alert.informativeKey = "_CompositionDocument_AddEffectByDoubleClicking_NoSelection_Message";
        alert.buttonKeys = {"OK"};
        window_->runAlert(alert);
    }
}

// Selects the object and names the effect before the window changes to mode 1, so the mode starts
// with both in place. editMaskForObject does the same with mode 2.
void CompositionDocument::editCenterForObject(const std::shared_ptr<CompositionBaseObject>& object,
                                              const std::string& effectName) {
    if (!window_ || !object) return;
    window_->editingState().setSelectedObjects({object});
    window_->setCurrentlyEditingEffectName(effectName);
    window_->setDisplayAndDragMode(1);
}

void CompositionDocument::editMaskForObject(const std::shared_ptr<CompositionBaseObject>& object,
                                            const std::string& effectName) {
    if (!window_ || !object) return;
    window_->editingState().setSelectedObjects({object});
    window_->setCurrentlyEditingEffectName(effectName);
    window_->setDisplayAndDragMode(2);
}

// --- What is selected or visible at the playhead

ObjectList
CompositionDocument::selectedVisibleObjectsForCurrentTimeWithTolerance(double toleranceSeconds) const {
    ObjectList result;
    if (!window_) return result;
    const double time = playheadTime();
    // The tolerance narrows the match: the object must cover the whole stretch around the
    // playhead. With an object from 5 s to 10 s, the playhead at 10 s and a tolerance of 0.5, it
    // fails, as 10 is less than 10.5.
    for (const auto& object : window_->editingState().selectedObjects())
        if (object && object->snapStartTime() <= time - toleranceSeconds &&
            object->snapEndTime() >= time + toleranceSeconds)
            result.push_back(object);
    return result;
}

ObjectList CompositionDocument::visibleObjectsForCurrentTimeWithTolerance(double toleranceSeconds) const {
    ObjectList result;
    const double time = playheadTime();
    // Here the tolerance widens the match: the same object at the same playhead passes, since 10
    // is at least 9.5. With a tolerance of 0 both tests agree and include both ends of the object.
    for (const auto& object : container_->cachedOnlyObjects())
        if (object && object->snapStartTime() <= time + toleranceSeconds &&
            object->snapEndTime() >= time - toleranceSeconds)
            result.push_back(object);
    return result;
}

// A selected track at the playhead wins over one that is merely visible, and list order decides
// between several. Without a window the first loop finds nothing. The result is null when no video
// track lies at the playhead.
std::shared_ptr<CompositionBaseObject> CompositionDocument::firstSelectedVideoTrackOrFirstVideoTrack() const {
    for (const auto& object : selectedVisibleObjectsForCurrentTimeWithTolerance(0))
        if (isVideoTrackObject(*object)) return object;
    for (const auto& object : visibleObjectsForCurrentTimeWithTolerance(0))
        if (isVideoTrackObject(*object)) return object;
    return nullptr;
}

} // namespace vtl
