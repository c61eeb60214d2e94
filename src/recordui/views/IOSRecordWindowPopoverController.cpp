/*
 * Builds the iOS-device chooser and turns a click on a device's button into a recording. The
 * device list and the content view may arrive in either order: setDevices and createContentView
 * both end in layoutButtons, which does nothing until the content exists and otherwise rebuilds
 * the buttons from the stored list. Previews start as the popover is about to open, or as a button
 * is made while it is already open, and stop before it closes.
 */
#include "recordui/views/IOSRecordWindowPopoverController.h"

#include "platform/foundation/Localization.h"
#include "recordui/MobileDeviceCamera.h"
#include "recordui/RecordChooserLayout.h"
#include "recordui/RecordWindowController.h"

namespace vtl {

Result<std::unique_ptr<Camera>> openMobileDeviceScreen(const std::string& uniqueID) {
    // A device that does not open passes its own failure on to the caller; an opened one is moved
    // into the camera.
    Result<std::unique_ptr<MobileDevice>> device = openMobileDevice(uniqueID);
    if (!device) return device.asFailure();
    return makeMobileDeviceCamera(std::move(device).value());
}

IOSRecordWindowPopoverController::IOSRecordWindowPopoverController(RecordWindowController* controller)
    : BaseRecordWindowPopoverController(controller)
    , opener_(openMobileDeviceScreen) {}

void IOSRecordWindowPopoverController::setDevices(std::vector<MobileDeviceDescription> devices) {
    devices_ = std::move(devices);
    layoutButtons();
}

void IOSRecordWindowPopoverController::setOpener(CameraPreviewView::Opener opener) {
    // Buttons are handed the opener when layoutButtons makes them, so a change here counts for the
    // next layout.
    opener_ = opener ? std::move(opener) : openMobileDeviceScreen;
}

std::vector<RecordiOSDevicePopoverControllerButton*> IOSRecordWindowPopoverController::buttons() const {
    std::vector<RecordiOSDevicePopoverControllerButton*> out;
    for (const auto& b : buttons_)
        if (b) out.push_back(b);
    return out;
}

void IOSRecordWindowPopoverController::createContentView() {
    auto* content = new QWidget;
    content->setObjectName("IOSDeviceChooser");
    title_ = new QLabel(
        QString::fromStdString(localizedString("_RecordWindow_iOSDevicePopover_SelectDevice")), content);
    title_->setAlignment(Qt::AlignCenter);
    title_->setStyleSheet("color: #404040");
    hint_ = new QLabel(QString::fromStdString(localizedString("_recordWindow_iOSDeviceSizeLimitationHint")),
                       content);
    hint_->setObjectName("sizeHint");
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setWordWrap(true);
    hint_->setStyleSheet("color: #404040");
    QFont small = hint_->font();
    small.setPointSizeF(10);
    hint_->setFont(small);
    // Must be set before layoutButtons, which returns at once without a content view.
    contentView_ = content;
    layoutButtons();
}

void IOSRecordWindowPopoverController::layoutButtons() {
    if (!contentView_) return;
    // The old buttons are hidden at once because deleteLater leaves them alive until the event
    // loop runs; deferring the deletion keeps a button from being destroyed while its own handler
    // is still on the stack.
    for (const auto& b : buttons_)
        if (b) {
            b->hide();
            b->deleteLater();
        }
    buttons_.clear();
    const DeviceChooserLayout layout = layoutDeviceChooser(devices_.size());
    const int height = static_cast<int>(layout.contentSize.height);
    // Laid out with y up; widgets count from the top.
    const auto flip = [height](const Rect& r) {
        // The top edge in widget coordinates is the height less the upper edge: with a height of
        // 300, a rectangle from y 200 to 260 lands at y 40 and stays 60 high.
        return QRect(static_cast<int>(r.minX()), static_cast<int>(height - r.maxY()),
                     static_cast<int>(r.width()), static_cast<int>(r.height()));
    };
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        auto* button = new RecordiOSDevicePopoverControllerButton(devices_[i], opener_, contentView_);
        button->setObjectName(QString("DeviceButton%1").arg(i + 1));
        button->setGeometry(flip(layout.buttons[i]));
        button->setAction([this](RecordiOSDevicePopoverControllerButton& b) { recordingButtonPressed(b); });
        button->show();
        // When the list changes while the chooser is open, popoverWillOpen has already run, so new
        // buttons start their previews here.
        if (isOpen()) button->startPreview();
        buttons_.push_back(button);
    }
    title_->setGeometry(flip(layout.titleFrame));
    hint_->setGeometry(flip(layout.hintFrame));
    contentView_->setFixedSize(static_cast<int>(layout.contentSize.width), height);
}

void IOSRecordWindowPopoverController::popoverWillOpen() {
    for (const auto& b : buttons_)
        if (b) b->startPreview();
}

void IOSRecordWindowPopoverController::popoverDidOpen() {
    // Named so the window manager's lists (and people reading them) can tell it apart.
    if (QWidget* window = popover().window()) window->setWindowTitle("iOS Device Selection");
}

void IOSRecordWindowPopoverController::popoverWillCloseHook() {
    // A device runs its capture only while someone looks at it.
    for (const auto& b : buttons_)
        if (b) b->stopPreview();
}

void IOSRecordWindowPopoverController::recordingButtonPressed(
    RecordiOSDevicePopoverControllerButton& button) {
    // Copied first, since the button belongs to the content view and may not outlive the close;
    // the identifier is needed afterwards to start the recording.
    const std::string uniqueID = button.captureDevice().uniqueID;
    // Held across the close, which lets go of the controller.
    std::shared_ptr<BaseRecordWindowPopoverController> hold = shared_from_this();
    close();
    if (countStatistic_) countStatistic_(deviceChooserStatisticKey);
    if (RecordWindowController* controller = recordWindowController())
        controller->startRecordingIOSDevice(uniqueID);
}

} // namespace vtl
