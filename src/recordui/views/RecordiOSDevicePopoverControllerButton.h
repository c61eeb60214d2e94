#pragma once
// One iOS device in the device chooser: the device's live screen through a camera preview, with a
// spinner until its first picture arrives, "Record <name>" under it and, once there is a picture,
// its size; a press and release inside starts the action. The preview runs while the button is
// shown in an open chooser. Owned by the chooser's content view; main thread.

#include "platform/capture/MobileDevice.h"
#include "recordui/views/CameraPreviewView.h"
#include "recordui/views/RecordChooserButton.h"

#include <functional>

namespace vtl {

class SpinningProgressIndicator;

class RecordiOSDevicePopoverControllerButton : public RecordChooserButton {
    Q_OBJECT
public:
    // `opener` opens the device's screen as a camera by the device's unique id.
    RecordiOSDevicePopoverControllerButton(MobileDeviceDescription device, CameraPreviewView::Opener opener,
                                           QWidget* parent = nullptr);
    ~RecordiOSDevicePopoverControllerButton() override;

    const MobileDeviceDescription& captureDevice() const { return device_; }
    CameraPreviewView* previewView() const { return preview_; }
    SpinningProgressIndicator* progressIndicator() const { return spinner_; }
    bool isWaitingForFirstPicture() const;
    void setAction(std::function<void(RecordiOSDevicePopoverControllerButton&)> action) {
        action_ = std::move(action);
    }

    // The device's picture from now on: the preview hidden and the spinner turning until it comes.
    void startPreview();
    void stopPreview();
    void cameraViewProducedFirstImage();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void clicked() override;

private:
    MobileDeviceDescription device_;
    CameraPreviewView* preview_;
    SpinningProgressIndicator* spinner_;
    std::function<void(RecordiOSDevicePopoverControllerButton&)> action_;
};

} // namespace vtl
