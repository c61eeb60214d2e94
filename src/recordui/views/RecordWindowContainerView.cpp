#include "recordui/views/RecordWindowContainerView.h"

#include <QPainter>

namespace vtl {

RecordWindowContainerView::RecordWindowContainerView(int style)
    : View(Rect(0, 0, 100, 100))
    , style_(style) {}

void RecordWindowContainerView::setHasLineAtTop(bool line) {
    hasLineAtTop_ = line;
    update();
}

void RecordWindowContainerView::setHasLineAtBottom(bool line) {
    hasLineAtBottom_ = line;
    update();
}

void RecordWindowContainerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF b(0, 0, width(), height());
    painter.fillRect(b, QColor::fromRgbF(0.95f, 0.95f, 0.95f, 1.0f));
    if (style_ == 0) painter.fillRect(b, QColor::fromRgbF(1, 1, 1, 0.3f));
    if (style_ == 1) painter.fillRect(b, QColor::fromRgbF(1, 1, 1, 0.15f));
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.125f), 1.0));
    if (hasLineAtTop_) painter.drawLine(QPointF(b.left(), b.top() + 0.5), QPointF(b.right(), b.top() + 0.5));
    if (hasLineAtBottom_)
        painter.drawLine(QPointF(b.left(), b.bottom() - 0.5), QPointF(b.right(), b.bottom() - 0.5));
}

} // namespace vtl
