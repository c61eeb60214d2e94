/*
 * Makes the players for two kinds of preview popover: a package goes to the installed factory, a
 * movie to a MoviePlaybackView. A movie's playback waits for both the popover's opening and the
 * end of loading, which may come in either order.
 */
#include "recordui/RecordingsLibraryFormat.h"
#include "recordui/VTLRecordingsLibraryControllerRecording.h"
#include "recordui/views/MoviePlaybackView.h"
#include "recordui/views/QTMoviePreviewRecordWindowPopoverController.h"
#include "recordui/views/RecordingPreviewRecordWindowPopoverController.h"

namespace vtl {

std::unique_ptr<RecordingPlaybackView> RecordingPreviewRecordWindowPopoverController::makePlayback() {
    const RecordingPlaybackFactory& factory = recordingPackagePlaybackFactory();
    return factory ? factory(recording()->path().string()) : nullptr;
}

QTMoviePreviewRecordWindowPopoverController::QTMoviePreviewRecordWindowPopoverController(
    RecordingActionsTarget* target, RecordingActionsTarget::Recording recording, bool iOSOnly)
    : BaseRecordingPreviewRecordWindowPopoverController(target, std::move(recording), iOSOnly) {
    // With iOSOnly the recording's path is a folder holding the device's movie; otherwise it is
    // the movie itself. It is read through the accessor because the parameter of the same name has
    // been moved from.
    moviePath_ = iOSOnly ? this->recording()->path() / deviceMovieName : this->recording()->path();
}

std::unique_ptr<RecordingPlaybackView> QTMoviePreviewRecordWindowPopoverController::makePlayback() {
    // The movie may finish loading after the popover closed (or went): then no player starts.
    std::weak_ptr<BaseRecordWindowPopoverController> weak = shared_from_this();
    return std::make_unique<MoviePlaybackView>(moviePath_.string(), [weak](bool playable) {
        std::shared_ptr<BaseRecordWindowPopoverController> hold = weak.lock();
        if (!hold) return;
        auto& self = static_cast<QTMoviePreviewRecordWindowPopoverController&>(*hold);
        // Kept even when the popover is not open yet, so that popoverDidOpen can report a movie
        // that loaded early.
        self.loaded_ = true;
        self.playable_ = playable;
        if (self.isOpen()) self.playbackReady(playable);
    });
}

void QTMoviePreviewRecordWindowPopoverController::popoverDidOpen() {
    if (loaded_) playbackReady(playable_);
}

} // namespace vtl
