#pragma once
// The camera popover: camera recording on or off, which camera, and its live picture. The camera
// list (which cameras exist and which another program holds) comes from the record window
// controller's device search, also while the popover is open. The choice lands in
// "captureDeviceUniqueID" and "iSightCapture". Main thread.

#include "recordui/CameraConfiguration.h"
#include "recordui/views/BaseRecordWindowPopoverController.h"
#include "recordui/views/CameraPreviewView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <functional>
#include <memory>

namespace vtl {

class iSightConfigurationRecordWindowPopoverController : public BaseRecordWindowPopoverController {
public:
    // The machine's cameras with their in-use state.
    using CameraLister = std::function<std::vector<CameraListEntry>()>;

    ~iSightConfigurationRecordWindowPopoverController() override;

    // Replaces the camera list and the preview's opener (tests).
    void setCameraLister(CameraLister lister) { lister_ = std::move(lister); }
    void setPreviewOpener(CameraPreviewView::Opener opener) { opener_ = std::move(opener); }
    // The camera list changed (a camera came, went or became busy).
    void camerasChanged();

    CameraPreviewView* preview() const { return preview_; }
    QComboBox* cameraList() const { return cameraList_; }
    QCheckBox* enableCamera() const { return enableCamera_; }
    QLabel* noCameraSelectedTextField() const { return hint_; }
    const CameraConfiguration* configuration() const { return configuration_.get(); }

protected:
    iSightConfigurationRecordWindowPopoverController(UserDefaults& defaults,
                                                     RecordWindowController* controller);
    void createContentView() override;
    void popoverWillCloseHook() override;

private:
    friend class BaseRecordWindowPopoverController;
    void refreshControls();

    UserDefaults& defaults_;
    CameraLister lister_;
    CameraPreviewView::Opener opener_;
    std::unique_ptr<CameraConfiguration> configuration_;
    std::vector<std::string> knownIDs_;
    QPointer<CameraPreviewView> preview_;
    QPointer<QComboBox> cameraList_;
    QPointer<QCheckBox> enableCamera_;
    QPointer<QLabel> hint_;
};

// The cameras of the machine, busy ones marked from the ids the device search found free.
std::vector<CameraListEntry> cameraListEntries(const std::vector<std::string>& availableIDs);

} // namespace vtl
