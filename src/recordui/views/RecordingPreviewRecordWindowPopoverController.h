#pragma once
// The preview of a recording package, played by the installed package player (its preview images
// when none is installed); it starts playing as it opens. Shared like every record window popover;
// main thread.

#include "recordui/views/BaseRecordingPreviewRecordWindowPopoverController.h"

namespace vtl {

class RecordingPreviewRecordWindowPopoverController
    : public BaseRecordingPreviewRecordWindowPopoverController {
protected:
    RecordingPreviewRecordWindowPopoverController(RecordingActionsTarget* target,
                                                  RecordingActionsTarget::Recording recording)
        : BaseRecordingPreviewRecordWindowPopoverController(target, std::move(recording), false) {}
    std::unique_ptr<RecordingPlaybackView> makePlayback() override;
    void popoverDidOpen() override { playbackReady(true); }

private:
    friend class BaseRecordWindowPopoverController;
};

} // namespace vtl
