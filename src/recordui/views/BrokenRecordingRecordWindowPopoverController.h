#pragma once
// The popover of a recording that cannot be shown: a message, and the two things left to do with
// it, delete and reveal. Shared like every record window popover; main thread.

#include "recordui/views/BaseRecordWindowPopoverController.h"
#include "recordui/views/RecordingActionsTarget.h"

class QLabel;
class QPushButton;

namespace vtl {

class BrokenRecordingRecordWindowPopoverController : public BaseRecordWindowPopoverController {
public:
    QLabel* messageLabel() const { return messageLabel_; }
    QPushButton* deleteButton() const { return deleteButton_; }

protected:
    BrokenRecordingRecordWindowPopoverController(RecordingActionsTarget* target,
                                                 RecordingActionsTarget::Recording recording)
        : target_(target)
        , recording_(std::move(recording)) {}
    void createContentView() override;

private:
    friend class BaseRecordWindowPopoverController;
    RecordingActionsTarget* target_;
    RecordingActionsTarget::Recording recording_;
    QLabel* messageLabel_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
};

} // namespace vtl
