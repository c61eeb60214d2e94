/*
 * Shortens the text once to the box's width and paints that same string twice, white first, so the
 * black copy lands on top.
 */
#include "recordui/views/ChooserButtonText.h"

#include <QFontMetricsF>
#include <QPainter>

namespace vtl {

void drawChooserButtonLine(QPainter& painter, const Rect& box, const QString& text, const QFont& font,
                           double opacity) {
    const QRectF area(box.minX(), box.minY(), box.width(), box.height());
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideMiddle, area.width());
    painter.setFont(font);
    // Half the black's alpha, so both fade together: opacity 1 gives 127 here and 255 below.
    painter.setPen(QColor(255, 255, 255, static_cast<int>(255 * opacity * 0.5)));
    painter.drawText(area.translated(0, 1), Qt::AlignHCenter | Qt::AlignVCenter, shown);
    painter.setPen(QColor(0, 0, 0, static_cast<int>(255 * opacity)));
    painter.drawText(area, Qt::AlignHCenter | Qt::AlignVCenter, shown);
}

} // namespace vtl
