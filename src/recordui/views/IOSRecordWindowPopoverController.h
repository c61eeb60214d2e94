#pragma once
// The iOS-device chooser: one button per connected device showing its live screen, centred in a
// popover at least 550 points wide, with a title above and a hint on the picture size below; a
// click records that device. The devices' pictures run only while the chooser is open. Main thread.

#include "platform/capture/MobileDevice.h"
#include "recordui/views/BaseRecordWindowPopoverController.h"
#include "recordui/views/CameraPreviewView.h"
#include "recordui/views/RecordiOSDevicePopoverControllerButton.h"

#include <QLabel>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

namespace vtl {

class IOSRecordWindowPopoverController : public BaseRecordWindowPopoverController {
public:
    // Lays the buttons out for these devices (before opening; again when it changes).
    void setDevices(std::vector<MobileDeviceDescription> devices);
    const std::vector<MobileDeviceDescription>& devices() const { return devices_; }
    // Where a device's screen comes from, as a camera (tests give the test device); before the
    // first opening. Empty: the connected devices.
    void setOpener(CameraPreviewView::Opener opener);
    void setCountStatistic(std::function<void(const std::string&)> count) {
        countStatistic_ = std::move(count);
    }

    std::vector<RecordiOSDevicePopoverControllerButton*> buttons() const;
    void recordingButtonPressed(RecordiOSDevicePopoverControllerButton& button);

protected:
    explicit IOSRecordWindowPopoverController(RecordWindowController* controller);
    void createContentView() override;
    void popoverWillOpen() override;
    void popoverDidOpen() override;
    void popoverWillCloseHook() override;

private:
    friend class BaseRecordWindowPopoverController;
    void layoutButtons();

    std::vector<MobileDeviceDescription> devices_;
    CameraPreviewView::Opener opener_;
    std::function<void(const std::string&)> countStatistic_;
    std::vector<QPointer<RecordiOSDevicePopoverControllerButton>> buttons_;
    QPointer<QLabel> title_;
    QPointer<QLabel> hint_;
};

// The connected device's screen as a camera for the chooser's previews.
Result<std::unique_ptr<Camera>> openMobileDeviceScreen(const std::string& uniqueID);

} // namespace vtl
