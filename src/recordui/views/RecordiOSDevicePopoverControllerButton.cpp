/*
 * Shows one device's live picture as a button that is stopped, waiting with a spinner, or showing.
 * startPreview hands the device's id to the preview and turns the spinner; the preview's image
 * callback swaps the spinner for the picture; stopPreview takes the camera away and hides both.
 * Whether the preview is visible is what tells waiting from showing. The title and the picture's
 * size are painted by the button itself, below the picture.
 */
#include "recordui/views/RecordiOSDevicePopoverControllerButton.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/SpinningProgressIndicator.h"
#include "recordui/RecordChooserLayout.h"
#include "recordui/views/ChooserButtonText.h"

#include <QPainter>
#include <cmath>

namespace vtl {

namespace {
constexpr double spinnerSide = 24;
} // namespace

RecordiOSDevicePopoverControllerButton::RecordiOSDevicePopoverControllerButton(
    MobileDeviceDescription device, CameraPreviewView::Opener opener, QWidget* parent)
    : RecordChooserButton(parent)
    , device_(std::move(device))
    , preview_(new CameraPreviewView(this))
    , spinner_(new SpinningProgressIndicator(Rect{0, 0, spinnerSide, spinnerSide})) {
    preview_->setObjectName("devicePreview");
    // Clicks land on the button, through its picture.
    preview_->setAttribute(Qt::WA_TransparentForMouseEvents);
    preview_->setOpener(std::move(opener));
    preview_->setFirstImageCallback([this] { cameraViewProducedFirstImage(); });
    preview_->hide();
    spinner_->setParent(this);
    spinner_->setObjectName("waitingForFirstPicture");
    spinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
    spinner_->hide();
}

RecordiOSDevicePopoverControllerButton::~RecordiOSDevicePopoverControllerButton() {
    // The preview is a child widget, so it is destroyed only by the QWidget base, after this
    // class's members are gone; a picture reported in between would call into a half-destroyed
    // button.
    preview_->setFirstImageCallback(nullptr);
}

bool RecordiOSDevicePopoverControllerButton::isWaitingForFirstPicture() const {
    return spinner_->isAnimating();
}

void RecordiOSDevicePopoverControllerButton::startPreview() {
    // Must be hidden before the camera is set: cameraViewProducedFirstImage returns early while
    // the preview is visible, so on a restart the spinner would go on turning.
    preview_->hide();
    spinner_->show();
    spinner_->startAnimation();
    preview_->setCamera(device_.uniqueID);
    update();
}

void RecordiOSDevicePopoverControllerButton::stopPreview() {
    preview_->setCamera(std::nullopt);
    preview_->hide();
    spinner_->stopAnimation();
    spinner_->hide();
    update();
}

void RecordiOSDevicePopoverControllerButton::cameraViewProducedFirstImage() {
    // Told with every picture; the first one is what changes anything.
    if (preview_->isVisible()) return;
    spinner_->stopAnimation();
    spinner_->hide();
    preview_->show();
    update();
}

void RecordiOSDevicePopoverControllerButton::resizeEvent(QResizeEvent* event) {
    RecordChooserButton::resizeEvent(event);
    const Rect area = deviceButtonPreviewRect(Size{double(width()), double(height())});
    // Qt geometry counts from the top, so the area is used as it stands, while the spinner's has
    // to be turned over: in a button 200 high with the area's middle at 80, the spinner's frame
    // starts 200 - 80 - 12 = 108 from the bottom, which puts its top edge at 68.
    preview_->setGeometry(static_cast<int>(area.minX()), static_cast<int>(area.minY()),
                          static_cast<int>(area.width()), static_cast<int>(area.height()));
    // Centred in the picture's area at its own size; a view's frame counts from the bottom here.
    spinner_->setFrame(Rect{std::round(area.midX() - spinnerSide / 2),
                            std::round(height() - area.midY() - spinnerSide / 2), spinnerSide, spinnerSide});
}

void RecordiOSDevicePopoverControllerButton::clicked() {
    // Called on a copy: the action closes the chooser, which may let go of this button.
    if (const auto action = action_) action(*this);
}

void RecordiOSDevicePopoverControllerButton::paintEvent(QPaintEvent*) {
    // No background and no press effect: the picture is the button.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Rect area = deviceButtonPreviewRect(Size{double(width()), double(height())});
    QFont bold = font();
    bold.setBold(true);
    bold.setPointSizeF(12);
    // The translation decides where the name goes, by its %@.
    const QString title =
        QString::fromStdString(localizedString("_RecordWindow_iOSDevicePopover_RecordDeviceTitle"))
            .replace("%@", QString::fromStdString(device_.localizedName));
    drawChooserButtonLine(p, Rect{area.minX(), area.maxY(), area.width(), 16}, title, bold,
                          mouseIsInside() ? 0.8 : 0.4);
    const QSize picture = preview_->currentCameraSize();
    // Without a picture size the title stands alone; the update after the first picture repaints
    // the button with this second line, 16 lower.
    if (picture.isEmpty()) return;
    QFont small = font();
    small.setPointSizeF(10);
    drawChooserButtonLine(p, Rect{area.minX(), area.maxY() + 16, area.width(), 16},
                          QString("%1 x %2").arg(picture.width()).arg(picture.height()), small,
                          mouseIsInside() ? 0.7 : 0.4);
}

} // namespace vtl
