/*
 * Stands between an audio-engine recorder and the recording coordinator. Commands pass down to the
 * recorder, and its callbacks come back up with this object as the sender, since the coordinator
 * deals in Recorder objects.
 */
#include "recorder/CoordinatedAudioDeviceRecorder.h"

#include "platform/foundation/Log.h"

namespace vtl {

CoordinatedAudioDeviceRecorder::CoordinatedAudioDeviceRecorder(
    std::unique_ptr<VTLAudioDeviceRecorder> recorder, RecorderDelegate& coordinator,
    std::function<void(const std::string&)> reportError)
    : recorder_(std::move(recorder))
    , coordinator_(coordinator)
    , reportError_(std::move(reportError)) {
    // Registered before startProcessQueue() can run, so that the first callback already has a
    // receiver.
    recorder_->setCoordinator(this);
}

void CoordinatedAudioDeviceRecorder::startProcessQueue() {
    // A device that cannot be opened never delivers: the coordinator leaves it out in time and says so.
    logIfFailed(recorder_->startProcessQueue(), "The audio device was not opened");
}

bool CoordinatedAudioDeviceRecorder::recorderStartedProducingData(VTLAudioDeviceRecorder&) {
    return coordinator_.recorderStartedProducingData(*this);
}

void CoordinatedAudioDeviceRecorder::recorderDone(VTLAudioDeviceRecorder&) {
    coordinator_.recorderDone(*this);
}

void CoordinatedAudioDeviceRecorder::recorderFailed(VTLAudioDeviceRecorder&, const std::string& message) {
    // Only the user is told; the coordinator hears of an end through recorderDone().
    if (reportError_) reportError_(message);
}

} // namespace vtl
