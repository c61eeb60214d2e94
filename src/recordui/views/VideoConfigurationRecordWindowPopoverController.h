#pragma once
// The video popover: frame rate, quality, compression and idle suppression, each bound to the
// default the recording settings read; no behaviour of its own. Main thread.

#include "recordui/views/BaseRecordWindowPopoverController.h"

namespace vtl {

class UserDefaults;

class VideoConfigurationRecordWindowPopoverController : public BaseRecordWindowPopoverController {
protected:
    VideoConfigurationRecordWindowPopoverController(UserDefaults& defaults,
                                                    RecordWindowController* controller);
    void createContentView() override;

private:
    friend class BaseRecordWindowPopoverController;
    UserDefaults& defaults_;
};

} // namespace vtl
