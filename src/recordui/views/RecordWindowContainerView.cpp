#include "recordui/views/RecordWindowContainerView.h"

#include <QPainter>

namespace vtl {

RecordWindowContainerView::RecordWindowContainerView(int style)
    : View(Rect(0, 0, 100, 100))
    , style_(style) {
    // It paints every pixel: what lies under it need not be painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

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
    // White 0.95 with the style's white tint over it, in one fill.
    const float tint = style_ == 0 ? 0.3f : style_ == 1 ? 0.15f : 0.0f;
    const float grey = 0.95f * (1 - tint) + tint;
    painter.fillRect(b, QColor::fromRgbF(grey, grey, grey, 1.0f));
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.125f), 1.0));
    if (hasLineAtTop_) painter.drawLine(QPointF(b.left(), b.top() + 0.5), QPointF(b.right(), b.top() + 0.5));
    if (hasLineAtBottom_)
        painter.drawLine(QPointF(b.left(), b.bottom() - 0.5), QPointF(b.right(), b.bottom() - 0.5));
}

} // namespace vtl
