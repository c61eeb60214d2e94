#pragma once
// The small popover that renames a recording: the name field has the focus with its text selected;
// Return renames, Escape cancels. A refused name beeps and says why, keeping the popover open.
// Shared like every record window popover; main thread.

#include "recordui/views/BaseRecordWindowPopoverController.h"
#include "recordui/views/RecordingActionsTarget.h"

#include <functional>

class QLabel;
class QLineEdit;

namespace vtl {

class VTLRecordingsLibraryController;

class RenameRecordingRecordWindowPopoverController : public BaseRecordWindowPopoverController {
public:
    QLabel* descriptionLabel() const { return descriptionLabel_; }
    QLineEdit* newNameTextField() const { return newNameTextField_; }
    QLabel* problemLabel() const { return problemLabel_; }
    // Beeps go here (tests count them); the application's beep by default.
    void setBeep(std::function<void()> beep) { beep_ = std::move(beep); }

    void rename();
    void cancel() { close(); }

protected:
    RenameRecordingRecordWindowPopoverController(VTLRecordingsLibraryController& library,
                                                 RecordingActionsTarget::Recording recording);
    void createContentView() override;
    void popoverDidOpen() override;

private:
    friend class BaseRecordWindowPopoverController;
    void refuse(const std::string& why);

    VTLRecordingsLibraryController& library_;
    RecordingActionsTarget::Recording recording_;
    QLabel* descriptionLabel_ = nullptr;
    QLineEdit* newNameTextField_ = nullptr;
    QLabel* problemLabel_ = nullptr;
    std::function<void()> beep_;
};

} // namespace vtl
