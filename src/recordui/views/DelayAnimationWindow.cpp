/*
 * Hands its key events to the focus proxy, which DelayAnimation sets to the countdown's view, and
 * cuts its outline anew at each resize.
 */
#include "recordui/views/DelayAnimationWindow.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainterPath>
#include <QRegion>

namespace vtl {

DelayAnimationWindow::DelayAnimationWindow()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QStringLiteral("Countdown"));
    setObjectName(QStringLiteral("countdownWindow"));
}

void DelayAnimationWindow::keyPressEvent(QKeyEvent* event) {
    // The view's handler accepts each key it gets, so the event does not climb back to this parent
    // and loop.
    if (QWidget* view = focusProxy()) {
        QCoreApplication::sendEvent(view, event);
        return;
    }
    QWidget::keyPressEvent(event);
}

void DelayAnimationWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    // A mask keeps its old shape when the widget grows.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

} // namespace vtl
