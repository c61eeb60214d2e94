/*
 * On showing, gives the initial widget the focus, then shifts the popup window back inside its
 * screen's available area.
 */
#include "library/views/LibraryPopoverView.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace vtl {

void LibraryPopoverView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (initialFocus_) initialFocus_->setFocus(Qt::PopupFocusReason);
    QWidget* popup = window();
    if (popup == this || !popup) return;
    const QRect frame = popup->frameGeometry();
    QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen) screen = popup->screen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    // The inner max keeps the bounds in order for a window wider than the area, which then sits at
    // the left edge. On an area from 0 to 1919 with a width of 420, x 1700 becomes 1500.
    const int x = std::clamp(frame.x(), available.left(),
                             std::max(available.left(), available.right() + 1 - frame.width()));
    const int y = std::clamp(frame.y(), available.top(),
                             std::max(available.top(), available.bottom() + 1 - frame.height()));
    if (x != frame.x() || y != frame.y()) popup->move(x, y);
}

} // namespace vtl
