#pragma once
// The preview of a movie file, or of the device movie of a recording that holds only that: the
// movie loads in the background and plays once it can; one that cannot be played shows no
// picture and no times. Shared like every record window popover; main thread.

#include "recordui/views/BaseRecordingPreviewRecordWindowPopoverController.h"

#include <filesystem>

namespace vtl {

class QTMoviePreviewRecordWindowPopoverController : public BaseRecordingPreviewRecordWindowPopoverController {
public:
    const std::filesystem::path& moviePath() const { return moviePath_; }

protected:
    QTMoviePreviewRecordWindowPopoverController(RecordingActionsTarget* target,
                                                RecordingActionsTarget::Recording recording, bool iOSOnly);
    std::unique_ptr<RecordingPlaybackView> makePlayback() override;
    void popoverDidOpen() override;

private:
    friend class BaseRecordWindowPopoverController;
    std::filesystem::path moviePath_;
    bool loaded_ = false;
    bool playable_ = false;
};

} // namespace vtl
