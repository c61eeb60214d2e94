/*
 * Paints the enlarged spots of the screen that help place an area exactly. The two setters choose
 * between one spot around a point and the spots of a rectangle, and the last one called decides
 * what paintEvent shows. drawSpots works out the screen part behind each spot, fetches the
 * pictures in one request and draws each enlarged and clipped to its spot.
 */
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
    const Rect bounds(0, 0, width(), height());
    if (magnifyRect_)
        drawSpots(painter, am::spotsForArea(bounds, magnificationRect_));
    else
        drawSpots(painter, {am::spotForPoint(bounds, magnificationCenter_)});
}

// Parts that come out empty are left out of the request, so pictures has fewer entries than spots.
// sources stays parallel to spots, and next counts the parts that were asked for: if the first of
// four is empty, the second spot takes picture 0.
void AreaSelectionMagnificationView::drawSpots(QPainter& painter, const std::vector<MagnifierSpot>& spots) {
    std::vector<Rect> sources;
    for (const MagnifierSpot& spot : spots)
        sources.push_back(am::spotSourceRect(spot, screenSize_));
    std::vector<Rect> wanted;
    for (const Rect& source : sources)
        if (!source.isEmpty()) wanted.push_back(source);
    const std::vector<QImage> pictures = source_ && !wanted.empty() ? source_(wanted) : std::vector<QImage>();
    lastPictureCount_ = int(wanted.size());
    const double h = height();
    std::size_t next = 0;
    for (std::size_t i = 0; i < spots.size(); ++i) {
        const MagnifierSpot& spot = spots[i];
        // The view's y runs up like the screen's; Qt's runs down.
        const QRectF spotRect(spot.rect.minX(), h - spot.rect.maxY(), spot.rect.width(), spot.rect.height());
        // Saved for each spot so that its clip does not carry over to the next. The black fill is
        // what remains where no picture can be had.
        painter.save();
        painter.setClipRect(spotRect);
        painter.fillRect(spotRect, Qt::black);
        const Rect& source = sources[i];
        if (!source.isEmpty()) {
            const std::size_t index = next++;
            if (index < pictures.size() && !pictures[index].isNull()) {
                const MagnifierSpotTransform t = am::spotTransform(spot);
                // Translation comes before scaling: a source x of 100 with a translation of -90
                // and a factor of 2 lands at 20. The result still has y running up and is flipped
                // when drawn.
                const Rect target((source.minX() + t.translation.x) * t.factor,
                                  (source.minY() + t.translation.y) * t.factor, source.width() * t.factor,
                                  source.height() * t.factor);
                // Hard pixels: the point is to see each one.
                painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
                painter.drawImage(QRectF(target.minX(), h - target.maxY(), target.width(), target.height()),
                                  pictures[index]);
            }
        }
        painter.restore();
    }
}

} // namespace vtl
