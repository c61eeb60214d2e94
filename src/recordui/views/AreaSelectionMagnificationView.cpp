#include "recordui/views/AreaSelectionMagnificationView.h"

#include <QPainter>

namespace vtl {

namespace am = area_magnifier;

AreaSelectionMagnificationView::AreaSelectionMagnificationView(QWidget* parent, Size screenSize,
                                                               PictureSource source)
    : QWidget(parent)
    , screenSize_(screenSize)
    , source_(std::move(source)) {
    setFixedSize(int(am::viewSide), int(am::viewSide));
}

void AreaSelectionMagnificationView::setMagnificationCenter(Point p) {
    magnifyRect_ = false;
    magnificationCenter_ = p;
    update();
}

void AreaSelectionMagnificationView::setMagnificationRect(const Rect& rect) {
    magnifyRect_ = true;
    magnificationRect_ = rect;
    update();
}

void AreaSelectionMagnificationView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    lastPictureCount_ = 0;
    const Rect bounds(0, 0, width(), height());
    if (magnifyRect_) {
        for (const MagnifierSpot& spot : am::spotsForArea(bounds, magnificationRect_))
            drawSpot(painter, spot);
    } else {
        drawSpot(painter, am::spotForPoint(bounds, magnificationCenter_));
    }
}

void AreaSelectionMagnificationView::drawSpot(QPainter& painter, const MagnifierSpot& spot) {
    const double h = height();
    // The view's y runs up like the screen's; Qt's runs down.
    const QRectF spotRect(spot.rect.minX(), h - spot.rect.maxY(), spot.rect.width(), spot.rect.height());
    painter.save();
    painter.setClipRect(spotRect);
    painter.fillRect(spotRect, Qt::black);
    const Rect source = am::spotSourceRect(spot, screenSize_);
    if (!source.isEmpty() && source_) {
        const QImage picture = source_(source);
        ++lastPictureCount_;
        if (!picture.isNull()) {
            const MagnifierSpotTransform t = am::spotTransform(spot);
            const Rect target((source.minX() + t.translation.x) * t.factor,
                              (source.minY() + t.translation.y) * t.factor, source.width() * t.factor,
                              source.height() * t.factor);
            // Hard pixels: the point is to see each one.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.drawImage(QRectF(target.minX(), h - target.maxY(), target.width(), target.height()),
                              picture);
        }
    }
    painter.restore();
}

} // namespace vtl
