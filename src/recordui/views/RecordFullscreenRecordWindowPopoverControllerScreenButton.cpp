/*
 * Draws one display's button in the screen chooser and hands a click on to the installed action.
 * The setters store what they get and ask for a repaint; paintEvent then builds the picture from
 * those fields. A button without a miniature still shows its two lines of text, so it can stand in
 * the chooser before the first image arrives. Hover and press state come from the base class and
 * set the strength of shadow, image and text.
 */
#include "recordui/views/RecordFullscreenRecordWindowPopoverControllerScreenButton.h"

#include "drawing/MRDrawing_GeometryHelper.h"
#include "platform/foundation/Localization.h"
#include "recordui/RecordChooserLayout.h"
#include "recordui/views/ChooserButtonText.h"

#include <QPainter>

namespace vtl {

RecordFullscreenRecordWindowPopoverControllerScreenButton::
    RecordFullscreenRecordWindowPopoverControllerScreenButton(std::uint32_t displayID, int screenNumber,
                                                              Size screenSize, QWidget* parent)
    : RecordChooserButton(parent)
    , displayID_(displayID)
    , screenNumber_(screenNumber)
    , screenSize_(screenSize) {}

void RecordFullscreenRecordWindowPopoverControllerScreenButton::setScreenImage(QImage image) {
    image_ = std::move(image);
    update();
}

void RecordFullscreenRecordWindowPopoverControllerScreenButton::setScreenName(std::string name) {
    // An unchanged name asks for no repaint, so handing the same name in repeatedly costs nothing.
    if (name == name_) return;
    name_ = std::move(name);
    update();
}

void RecordFullscreenRecordWindowPopoverControllerScreenButton::clicked() {
    // Called on a copy: the action closes the chooser, which may let go of this button.
    if (const auto action = action_) action(*this);
}

void RecordFullscreenRecordWindowPopoverControllerScreenButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const Size size{double(width()), double(height())};
    if (!image_.isNull()) {
        const Rect area = screenButtonImageArea(size);
        const Rect fitted = MRDrawing_GeometryHelper::fittedRectInBounds(
            area, Size{double(image_.width()), double(image_.height())});
        const QRectF target(fitted.minX(), fitted.minY(), fitted.width(), fitted.height());
        // A soft shadow under the miniature, stronger while the mouse is over it.
        const double shadowAlpha = mouseIsInside() ? 0.75 : 0.5;
        const QPointF shadowOffset = mouseIsInside() ? QPointF(1, 2) : QPointF(0, 1);
        for (int spread = 3; spread >= 1; --spread) {
            // The widest layer goes first and the narrower ones darken it towards the image. Under
            // the mouse the alphas are 47, 63 and 95 for spreads 3, 2 and 1: 255 × 0.75 divided by
            // 4, 3 and 2, cut to whole numbers.
            QColor shadow(0, 0, 0, static_cast<int>(255 * shadowAlpha / (spread + 1)));
            p.fillRect(target.translated(shadowOffset).adjusted(-spread, -spread, spread, spread), shadow);
        }
        p.setOpacity(mouseIsDown() ? 0.75 : 1.0);
        p.drawImage(target, image_);
        // Without this reset a pressed button would dim its text too.
        p.setOpacity(1.0);
    }
    QFont bold = font();
    bold.setBold(true);
    bold.setPointSizeF(12);
    QString title =
        QString::fromStdString(localizedString("_RecordWindow_FullscreenPopover_RecordScreenTitle"))
            .replace("%d", QString::number(screenNumber_));
    if (!name_.empty()) title += QString::fromUtf8(": ") + QString::fromStdString(name_);
    drawChooserButtonLine(p, screenButtonTitleRect(size), title, bold, mouseIsInside() ? 0.8 : 0.4);
    QFont small = font();
    small.setPointSizeF(10);
    drawChooserButtonLine(
        p, screenButtonSizeRect(size),
        QString("%1 x %2").arg(static_cast<int>(screenSize_.width)).arg(static_cast<int>(screenSize_.height)),
        small, mouseIsInside() ? 0.7 : 0.4);
}

} // namespace vtl
