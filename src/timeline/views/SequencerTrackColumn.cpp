#include "timeline/views/SequencerTrackColumn.h"

#include <QPainter>

namespace vtl {

SequencerTrackColumn::SequencerTrackColumn(QWidget* parent)
    : QWidget(parent) {
    setObjectName("trackColumn");
    setFixedWidth(kTrackColumnWidth);
}

void SequencerTrackColumn::setRows(std::vector<Rect> rows) {
    rows_ = std::move(rows);
    update();
}

void SequencerTrackColumn::setVisibleY(double visibleY) {
    if (visibleY == visibleY_) return;
    visibleY_ = visibleY;
    update();
}

int32_t SequencerTrackColumn::trackIndexAtY(double y) const {
    return mapping_ ? mapping_(y + visibleY_) : 0;
}

void SequencerTrackColumn::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(230, 230, 230));
    for (const Rect& row : rows_) {
        const double bottom = row.maxY() - visibleY_;
        if (bottom < 0 || row.minY() - visibleY_ > height()) continue;
        painter.fillRect(QRectF(0, bottom, width(), 1), QColor(128, 128, 128, 128));
    }
    painter.fillRect(QRectF(width() - 1, 0, 1, height()), QColor(180, 180, 180));
}

} // namespace vtl
