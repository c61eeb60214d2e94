/*
 * Captures an audio input into a QuickTime movie and reports the take's progress to its listener
 * on the main queue. start() builds the writer and then the recorder on top of it; the writer
 * itself starts when the recorder calls back with its first data, and that moment becomes the
 * file's time 0. stop() ends capture and lets the writer finish the file, while abort() drops the
 * take. Both share one atomic flag with the queued tasks, which decides whether a report still
 * reaches the listener.
 */
#include "audio/VoiceOverDeviceTake.h"

#include "platform/audio/AudioHardware.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/MonotonicClock.h"
#include "platform/media/MovieWriterQueue.h"

namespace vtl {

VoiceOverDeviceTake::VoiceOverDeviceTake(CompositionAudioRecordDevice device, std::string path,
                                         VoiceOverTakeListener& listener, VoiceOverDeviceTakeOptions options)
    : device_(std::move(device))
    , path_(std::move(path))
    , listener_(listener)
    , options_(std::move(options)) {
    if (!options_.hardware) options_.hardware = AudioHardware::shared();
    // Filled in before start() copies it into the recorder's options, so that take and recorder
    // read the same clock.
    if (!options_.clockSeconds) options_.clockSeconds = [] { return monotonicSeconds(); };
}

VoiceOverDeviceTake::~VoiceOverDeviceTake() {
    abort();
}

VoiceOverTakeFactory VoiceOverDeviceTake::factory(VoiceOverDeviceTakeOptions options) {
    return [options](const CompositionAudioRecordDevice& device, const std::string& path,
                     VoiceOverTakeListener& listener) -> std::unique_ptr<VoiceOverTake> {
        return std::make_unique<VoiceOverDeviceTake>(device, path, listener, options);
    };
}

Status VoiceOverDeviceTake::start() {
    // A set recorder_ marks a started take. A failed start leaves it null, so start() may then be
    // tried again.
    if (recorder_) return fail("The take has started already.");
    MovieWriterOptions writerOptions;
    writerOptions.container = MovieContainer::QuickTime;
    Result<std::shared_ptr<MovieWriterQueue>> writer =
        MovieWriterQueue::create(path_, "voice-over writer", writerOptions);
    if (!writer) return fail(writer.error());
    writer_ = std::move(writer).value();
    VTLAudioDeviceRecorderOptions recorderOptions;
    recorderOptions.clockSeconds = options_.clockSeconds;
    recorderOptions.drainIntervalSeconds = options_.drainIntervalSeconds;
    recorder_ =
        std::make_unique<VTLAudioDeviceRecorder>(device_, writer_, options_.hardware, recorderOptions);
    // Set before the process queue starts, so that no callback can come before its receiver is
    // known.
    recorder_->setCoordinator(this);
    recorder_->setPeakDelegate(options_.peakDelegate);
    if (Status started = recorder_->startProcessQueue(); !started) {
        // The recorder shares the writer, so it goes before the writer is cancelled. With both
        // null, a later stop() returns at once and abort() has nothing to tear down.
        recorder_.reset();
        writer_->cancel();
        writer_.reset();
        return started;
    }
    return {};
}

bool VoiceOverDeviceTake::recorderStartedProducingData(VTLAudioDeviceRecorder& recorder) {
    // On the writer's thread: starting here runs at once rather than waiting for itself.
    if (Status started = writer_->start(); !started) {
        const std::string message = started.error();
        onMainThread([message](VoiceOverTakeListener& listener) { listener.takeFinished(fail(message)); },
                     TakeReport::Final);
        return false;
    }
    // One reading serves both the recorder and the listener, so the session's elapsed time counts
    // from the file's time 0.
    const double startSeconds = options_.clockSeconds();
    recorder.setWriteToMovie(startSeconds);
    onMainThread(
        [startSeconds](VoiceOverTakeListener& listener) { listener.takeStartedProducingData(startSeconds); },
        TakeReport::Progress);
    return true;
}

void VoiceOverDeviceTake::recorderFailed(VTLAudioDeviceRecorder&, const std::string& message) {
    onMainThread([message](VoiceOverTakeListener& listener) { listener.takeFinished(fail(message)); },
                 TakeReport::Final);
}

void VoiceOverDeviceTake::onMainThread(std::function<void(VoiceOverTakeListener&)> task, TakeReport report) {
    // The queued task holds the flag and a plain listener pointer instead of `this`, since the
    // take may be destroyed before the main queue reaches it.
    std::shared_ptr<std::atomic<bool>> alive = alive_;
    VoiceOverTakeListener* listener = &listener_;
    DispatchQueue::mainQueue()->async([alive, listener, report, task = std::move(task)] {
        // One final report ends the take: a failure and a finish never both arrive.
        const bool live = report == TakeReport::Final ? alive->exchange(false) : alive->load();
        if (live) task(*listener);
    });
}

void VoiceOverDeviceTake::stop() {
    if (!recorder_ || stopping_) return;
    stopping_ = true;
    recorder_->stopRecord();
    recorder_->finishPendingFrames();
    // The completion may run after this take has gone: it holds only what outlives it.
    std::shared_ptr<std::atomic<bool>> alive = alive_;
    VoiceOverTakeListener* listener = &listener_;
    writer_->finish([alive, listener](Status outcome) {
        DispatchQueue::mainQueue()->async([alive, listener, outcome] {
            if (alive->exchange(false)) listener->takeFinished(outcome);
        });
    });
}

void VoiceOverDeviceTake::abort() {
    // Cleared first, so that reports already waiting on the main queue are dropped.
    alive_->store(false);
    if (recorder_) {
        recorder_->stopRecord();
        // Waits for a drain on the writer's thread, which never waits for us.
        recorder_.reset();
    }
    if (writer_) {
        // After stop() the writer is already finishing the file, so it is not cancelled; its
        // completion finds the flag cleared and reports nothing.
        if (!stopping_) writer_->cancel();
        writer_.reset();
    }
}

} // namespace vtl
