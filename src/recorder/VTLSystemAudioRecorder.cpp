/*
 * Writes the machine's sound to an audio-only movie in the recording package by joining a device
 * recorder, which captures, to a movie writer, which encodes on its own thread. Preparing builds
 * both; until it succeeds the control calls do nothing, because they check for the device recorder
 * first. The first captured data starts the writer and is then announced to the coordinator. At
 * the end finishPendingFrames must come before finalizeRecord, which closes the file and reports
 * done from the writer's callback.
 */
#include "recorder/VTLSystemAudioRecorder.h"

#include "platform/audio/AudioHardware.h"
#include "platform/foundation/Log.h"
#include "platform/media/MovieWriterQueue.h"

#include <filesystem>

namespace vtl {

VTLSystemAudioRecorder::VTLSystemAudioRecorder(RecorderDelegate& coordinator, Options options)
    : coordinator_(coordinator)
    , options_(std::move(options)) {}

VTLSystemAudioRecorder::~VTLSystemAudioRecorder() {
    // The device recorder's tasks run on the writer's thread: it goes first.
    recorder_.reset();
    // A file that finalizeRecord never took over is cancelled. Once finalized_ is set, finish has
    // been asked for and must not be undone here.
    if (writer_ && !finalized_.load()) writer_->cancel();
}

Status VTLSystemAudioRecorder::prepareRecordingAtPath(const std::string& packagePath) {
    const std::string path = (std::filesystem::path(packagePath) / systemAudioFileName).string();
    MovieWriterOptions writerOptions;
    writerOptions.container = MovieContainer::Mpeg4Audio;
    // Sound needs no more than one encoder thread.
    writerOptions.threadCount = 1;
    auto writer = MovieWriterQueue::create(path, "com.morlunesoftware.vistrel3audiorecordqueue",
                                           std::move(writerOptions));
    // Returning here leaves writer_ and recorder_ empty, so finalizeRecord still reports done and
    // bytesInFile gives 0.
    if (!writer) {
        logMessage("error " + writer.error());
        return writer.asFailure();
    }
    writer_ = std::move(writer).value();
    CompositionAudioRecordDevice device(0, AudioHardware::systemAudioDeviceName, "", 0, 1);
    VTLAudioDeviceRecorderOptions recorderOptions;
    recorderOptions.systemAudio = true;
    recorderOptions.clockSeconds = options_.clockSeconds;
    recorder_ = std::make_unique<VTLAudioDeviceRecorder>(std::move(device), writer_, options_.hardware,
                                                         std::move(recorderOptions));
    recorder_->setCoordinator(this);
    return {};
}

void VTLSystemAudioRecorder::startAudioRouting() {
    if (audioRoutingStarted_ || !recorder_) return;
    // Set before the opening, so a failed opening is logged once and not tried again by the second
    // request. A call before preparation returns above without setting it, which leaves a later
    // call free to open.
    audioRoutingStarted_ = true;
    if (Status opened = recorder_->startProcessQueue(); !opened)
        logMessage("The system's sound cannot be recorded: " + opened.error());
}

bool VTLSystemAudioRecorder::recorderStartedProducingData(VTLAudioDeviceRecorder&) {
    // The file holds this one track: it starts as soon as the track exists (on the writer's thread).
    if (!writer_->isStarted())
        if (Status started = writer_->start(); !started) {
            recorderFailed(*recorder_, "The system's sound cannot be recorded: " + started.error());
            return false;
        }
    return coordinator_.recorderStartedProducingData(*this);
}

void VTLSystemAudioRecorder::recorderFailed(VTLAudioDeviceRecorder&, const std::string& message) {
    if (options_.reportError) options_.reportError(message);
}

void VTLSystemAudioRecorder::setWriteToMovie() {
    if (recorder_) recorder_->setWriteToMovie();
}

void VTLSystemAudioRecorder::setPaused(bool paused) {
    if (recorder_) recorder_->setPaused(paused);
}

void VTLSystemAudioRecorder::stopRecord() {
    if (recorder_) recorder_->stopRecord();
}

void VTLSystemAudioRecorder::setWriteToMovieAt(double startSeconds) {
    if (recorder_) recorder_->setWriteToMovie(startSeconds);
}

void VTLSystemAudioRecorder::setPausedAt(bool paused, double atSeconds) {
    if (recorder_) recorder_->setPaused(paused, atSeconds);
}

void VTLSystemAudioRecorder::stopRecordAt(double atSeconds) {
    if (recorder_) recorder_->stopRecord(atSeconds);
}

void VTLSystemAudioRecorder::finishPendingFrames() {
    if (recorder_) recorder_->finishPendingFrames();
}

void VTLSystemAudioRecorder::finalizeRecord() {
    // The exchange lets just the first call finish the writer; a repeated call, or one without a
    // writer, reports done at once. The callback below uses this object, so it must live until
    // then.
    if (!writer_ || finalized_.exchange(true)) {
        coordinator_.recorderDone(*this);
        return;
    }
    // After the device recorder's last drain, which finishPendingFrames queued on the same thread.
    writer_->finish([this](Status finished) {
        if (!finished) logMessage("error " + finished.error());
        coordinator_.recorderDone(*this);
    });
}

std::uint64_t VTLSystemAudioRecorder::bytesInFile() const {
    return writer_ ? writer_->bytesWritten() : 0;
}

} // namespace vtl
