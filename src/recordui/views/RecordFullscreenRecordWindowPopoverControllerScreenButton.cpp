#include "recordui/views/RecordFullscreenRecordWindowPopoverControllerScreenButton.h"

#include "drawing/MRDrawing_GeometryHelper.h"
#include "platform/foundation/Localization.h"
#include "recordui/RecordChooserLayout.h"

#include <QMouseEvent>
#include <QPainter>

namespace vtl {

RecordFullscreenRecordWindowPopoverControllerScreenButton::
    RecordFullscreenRecordWindowPopoverControllerScreenButton(std::uint32_t displayID, int screenNumber,
                                                              Size screenSize, QWidget* parent)
    : QWidget(parent)
    , displayID_(displayID)
    , screenNumber_(screenNumber)
    , screenSize_(screenSize) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
}

void RecordFullscreenRecordWindowPopoverControllerScreenButton::setScreenImage(QImage image) {
    image_ = std::move(image);
    update();
}

void RecordFullscreenRecordWindowPopoverControllerScreenButton::setScreenName(std::string name) {
    if (name == name_) return;
    name_ = std::move(name);
    update();
}

void RecordFullscreenRecordWindowPopoverControllerScreenButton::enterEvent(QEnterEvent*) {
    mouseIsInside_ = true;
    update();
}

void RecordFullscreenRecordWindowPopoverControllerScreenButton::leaveEvent(QEvent*) {
    mouseIsInside_ = false;
    update();
}

void RecordFullscreenRecordWindowPopoverControllerScreenButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    mouseIsDown_ = true;
    update();
}

void RecordFullscreenRecordWindowPopoverControllerScreenButton::mouseReleaseEvent(QMouseEvent* event) {
    if (!mouseIsDown_) return;
    const bool inside = rect().contains(event->position().toPoint());
    mouseIsDown_ = false;
    update();
    // A release outside the button cancels the press.
    if (inside && action_) action_(*this);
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
        const double shadowAlpha = mouseIsInside_ ? 0.75 : 0.5;
        const QPointF shadowOffset = mouseIsInside_ ? QPointF(1, 2) : QPointF(0, 1);
        for (int spread = 3; spread >= 1; --spread) {
            QColor shadow(0, 0, 0, static_cast<int>(255 * shadowAlpha / (spread + 1)));
            p.fillRect(target.translated(shadowOffset).adjusted(-spread, -spread, spread, spread), shadow);
        }
        p.setOpacity(mouseIsDown_ ? 0.75 : 1.0);
        p.drawImage(target, image_);
        p.setOpacity(1.0);
    }
    const auto line = [&](const Rect& r, const QString& text, QFont font, double opacity) {
        const QRectF box(r.minX(), r.minY(), r.width(), r.height());
        const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideMiddle, box.width());
        p.setFont(font);
        p.setPen(QColor(255, 255, 255, static_cast<int>(255 * opacity * 0.5)));
        p.drawText(box.translated(0, 1), Qt::AlignHCenter | Qt::AlignVCenter, shown);
        p.setPen(QColor(0, 0, 0, static_cast<int>(255 * opacity)));
        p.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter, shown);
    };
    QFont bold = font();
    bold.setBold(true);
    bold.setPointSizeF(12);
    QString title =
        QString::fromStdString(localizedString("_RecordWindow_FullscreenPopover_RecordScreenTitle"))
            .replace("%d", QString::number(screenNumber_));
    if (!name_.empty()) title += QString::fromUtf8(": ") + QString::fromStdString(name_);
    line(screenButtonTitleRect(size), title, bold, mouseIsInside_ ? 0.8 : 0.4);
    QFont small = font();
    small.setPointSizeF(10);
    line(
        screenButtonSizeRect(size),
        QString("%1 x %2").arg(static_cast<int>(screenSize_.width)).arg(static_cast<int>(screenSize_.height)),
        small, mouseIsInside_ ? 0.7 : 0.4);
}

} // namespace vtl
