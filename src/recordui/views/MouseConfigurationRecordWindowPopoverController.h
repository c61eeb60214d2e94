#pragma once
// The mouse popover: how recorded clicks are made visible (rings, colours, size, strength,
// duration, labels, count, wheel arrows, label font), with a preview to click into. Every control
// is bound to its default and replays a click in the preview. Main thread.

#include "recordui/ArchivedStyleCodec.h"
#include "recordui/views/BaseRecordWindowPopoverController.h"
#include "recordui/views/MouseClickPreviewView.h"

#include <QPointer>

namespace vtl {

class UserDefaults;

class MouseConfigurationRecordWindowPopoverController : public BaseRecordWindowPopoverController {
public:
    MouseClickPreviewView* previewView() const { return previewView_; }

protected:
    MouseConfigurationRecordWindowPopoverController(UserDefaults& defaults, ArchivedStyleCodec codec,
                                                    RecordWindowController* controller);
    void createContentView() override;
    void popoverDidOpen() override;

private:
    friend class BaseRecordWindowPopoverController;
    void chooseColor(const char* key, ArchivedColor fallback);
    void chooseFont();

    UserDefaults& defaults_;
    ArchivedStyleCodec codec_;
    QPointer<MouseClickPreviewView> previewView_;
};

} // namespace vtl
