/*
 * Turns a recording package into a movie by building a throwaway composition around it and handing
 * that to a VTLMovieExporter. beginExport() may first ask for a target path; doBeginExport() then
 * creates a fresh document, adds the recorded picture track, the recorded pointer style and the
 * optional sound files, and starts the exporter. The recording itself must load or the export
 * fails, while trouble with the pointer style or extra sound is only logged. The composition must
 * be complete before startExport(), which freezes it, and the document must outlive the exporter
 * that reads it.
 */
#include "export/VTLRecordingExporter.h"

#include "document/CompositionDocument.h"
#include "document/UsageStatistics.h"
#include "editing/timeline/TimelineModel.h"
#include "model/SharedMediaManager.h"
#include "objects/MouseVisualization.h"
#include "platform/foundation/FileHandle.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/media/MediaAsset.h"
#include "tracks/CompositionAudioTrackObject.h"
#include "tracks/CompositionQTMovie.h"
#include "tracks/CompositionVistrelMovie.h"
#include "tracks/CompositionVistrelTrack.h"

#include <filesystem>

namespace vtl {

namespace fs = std::filesystem;

namespace {

constexpr const char* systemAudioName = "system.m4a";
constexpr const char* additionalMovieName = "additionalAudioAndVideo.mov";

// The static initializer runs once per process, so repeated exports do not register the classes
// again.
void registerRecordingExportClasses() {
    static const bool registered = [] {
        CompositionVistrelTrack::registerClasses();
        CompositionAudioTrackObject::registerClasses();
        return true;
    }();
    (void)registered;
}

// The pointer style the recording was made with, applied as opening the recording applies it; a
// style that cannot be read leaves the track's own (logged).
void adoptRecordedMouseStyle(CompositionVistrelTrack& track, const fs::path& package) {
    const fs::path file = package / "mouseVisualization";
    std::error_code error;
    // A package without this file is normal and leaves the track as it is, with nothing logged.
    if (!fs::is_regular_file(file, error)) return;
    constexpr std::uint64_t maximumStyleBytes = 16u << 20;
    Result<std::vector<std::uint8_t>> bytes = FileHandle::readWholeFile(file.string(), maximumStyleBytes);
    // A read failure is carried into the style result, so the one check below covers an unreadable
    // file, a failed unarchive and a null style.
    Result<std::shared_ptr<MouseVisualization>> style =
        bytes ? MouseVisualization::unarchive(bytes.value()) : bytes.asFailure();
    if (!style || !style.value()) {
        logMessage("The recorded mouse style of " + package.string() +
                   " cannot be read: " + (style ? std::string("it is empty") : style.error()));
        return;
    }
    std::shared_ptr<MouseVisualization> recorded = style.value();
    recorded->vistrelOwn = true;
    recorded->setName(localizedString("MouseVisualization_Name_AsRecorded"));
    // The same object serves as the recorded style and the current one; the two click and cursor
    // switches are then set on the track from its values.
    track.setRecordMouseVisualization(recorded);
    track.setMouseVisualization(recorded);
    track.setVisualizesMouseEvents(recorded->visualizesClicks, 0);
    track.setVisualizesMouseCursor(recorded->visualizeMouseCursor, 0);
}

} // namespace

VTLRecordingExporter::VTLRecordingExporter(std::string recordingPackagePath, SharedMediaManager& media)
    : recordingPath_(std::move(recordingPackagePath))
    , media_(media) {}

VTLRecordingExporter::~VTLRecordingExporter() {
    // The export reads the composition: it ends before the composition goes.
    movieExporter_.reset();
    document_.reset();
}

// Null until doBeginExport() has created a document. A start that fails after that point leaves
// the partly built composition here.
std::shared_ptr<CompositionObjectsContainer> VTLRecordingExporter::objectsContainer() const {
    return document_ ? document_->objectsContainer() : nullptr;
}

// Dismissing the panel returns without a failure and without starting anything, so the completion
// handler is not called. A chosen path replaces the stored one; a package named Demo.ext suggests
// Demo.
Status VTLRecordingExporter::beginExport() {
    if (askForPath_) {
        if (!savePanel_) return fail("There is no way to ask where the movie goes.");
        std::optional<std::string> chosen =
            savePanel_(fs::path(recordingPath_).filename().replace_extension().string());
        if (!chosen) return {};
        exportPath_ = *chosen;
    }
    return doBeginExport();
}

Status VTLRecordingExporter::doBeginExport() {
    // This check has to precede the reset below, because destroying a running exporter would
    // cancel it.
    if (movieExporter_ && !movieExporter_->isFinished())
        return fail("The recording is being exported already.");
    std::error_code error;
    if (!fs::is_directory(recordingPath_, error))
        return fail("The recording " + recordingPath_ + " is not there or is not a package.");
    registerRecordingExportClasses();
    // A previous export's composition goes once its exporter has stopped.
    movieExporter_.reset();
    document_ = std::make_unique<CompositionDocument>();
    CompositionObjectsContainer& container = *document_->objectsContainer();
    container.setIsOffscreen(true);

    auto entry = media_.entryForResourceWithFileSystemPath(recordingPath_, document_.get(),
                                                           SharedMediaManager::ResourceCopy::None);
    if (!entry) return fail("The recording " + recordingPath_ + " cannot be used.");
    auto movie = std::make_shared<CompositionVistrelMovie>(entry);
    movie->loadResources();
    const Size size = movie->recordingDimensions();
    // Written as !(x > 0) so that a NaN side is refused along with zero and negative ones.
    if (!movie->recording() || !(size.width > 0) || !(size.height > 0))
        return fail("The recording " + recordingPath_ + " cannot be read.");
    auto track = makeModelObject<CompositionVistrelTrack>(&container);
    track->setMovie(movie);
    // A failed placement is logged and the track is still added.
    logIfFailed(TimelineModel::placeNew(*track, 0, movie->duration()), "Recording export");
    container.addObject(track);
    adoptRecordedMouseStyle(*track, fs::path(recordingPath_));
    // The canvas takes the recording's own size. As no export size is set on the exporter, this
    // also decides the movie's size.
    if (container.canvasSize() != size) {
        container.setCanvasSize(size);
        track->setNoneAnimationStateFromTrackMatrix();
    }

    const fs::path package(recordingPath_);
    // The error_code overload reports a missing or unreadable file as false instead of throwing,
    // so a package without system sound simply skips this block.
    if (fs::is_regular_file(package / systemAudioName, error)) {
        auto systemEntry = media_.entryForResourceWithRelativePath(systemAudioName, entry, document_.get());
        if (systemEntry) {
            auto system = makeModelObject<CompositionAudioTrackObject>(&container);
            system->setMovie(std::make_shared<CompositionQTMovie>(systemEntry));
            system->setTrackOffset(0);
            system->setTrackIndex(0);
            container.addObject(system);
        } else {
            logMessage("The system sound of " + recordingPath_ + " cannot be used.");
        }
    }
    if (fs::is_regular_file(package / additionalMovieName, error)) {
        auto additionalEntry =
            media_.entryForResourceWithRelativePath(additionalMovieName, entry, document_.get());
        auto additional = additionalEntry ? std::make_shared<CompositionQTMovie>(additionalEntry) : nullptr;
        const std::shared_ptr<const MediaAsset> asset = additional ? additional->assetMovie() : nullptr;
        if (!asset) logMessage("The additional movie of " + recordingPath_ + " cannot be read.");
        // The index counts every track of the asset, not just the sound ones: with video at 0 and
        // sound at 1, the audio object gets track index 1. A null asset ends the loop before its
        // first pass.
        for (std::size_t index = 0; asset && index < asset->tracks().size(); ++index) {
            const MediaTrack& sound = asset->tracks()[index];
            if (sound.type != MediaType::Audio || !sound.enabled) continue;
            // Mono and stereo tracks pass; three or more channels are logged and left out, and the
            // remaining tracks are still tried.
            if (sound.channelCount >= 3) {
                logMessage("Skipping track with " + std::to_string(sound.channelCount) + " audio channels");
                continue;
            }
            auto audio = makeModelObject<CompositionAudioTrackObject>(&container);
            audio->setMovie(additional);
            audio->setTrackIndex(std::uint32_t(index));
            logIfFailed(TimelineModel::placeNew(*audio, 0, additional->msDurationForAssetTrack(&sound)),
                        "Recording export");
            container.addObject(audio);
        }
    }

    // Counted before the exporter starts, so an export whose start is then refused is included.
    if (statistics_) {
        std::size_t clips = 0;
        for (const auto& containerTrack : container.tracks())
            clips += containerTrack->countOfClips();
        statistics_->count("Recording_Export_File_RecordWindow");
        statistics_->average("Recording_Export_ClipsCount_Composition", static_cast<double>(clips));
        statistics_->average("Recording_Export_VideoTimeLength_Composition", container.maximumTime());
    }

    // Frame rate, codec and scaling keep the exporter's defaults: 60 frames a second, H.264,
    // factor 1. A 5120 × 2880 recording is therefore scaled by 0.75 to 3840 × 2160 by the H.264
    // cap.
    movieExporter_ = std::make_unique<VTLMovieExporter>(document_->objectsContainer());
    movieExporter_->setExportPath(exportPath_);
    movieExporter_->setProgressDelegate(progressDelegate_);
    movieExporter_->setCompletionHandler(completionHandler_);
    // The status tells only whether the export started; its outcome arrives later through the
    // completion handler, on the exporter's writing thread.
    return movieExporter_->startExport();
}

} // namespace vtl
