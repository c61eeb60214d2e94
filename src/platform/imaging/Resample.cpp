#include "platform/imaging/Resample.h"

#include <QImage>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace vtl::detail {

namespace {

// A QImage over a view, and the map from image space to the QImage's coordinates (y down).
QTransform imageSpaceToQImage(std::ptrdiff_t stride, const PixelRegion& region) {
    if (stride >= 0) return QTransform(1, 0, 0, 1, -region.x, -region.y);
    return QTransform(1, 0, 0, -1, -region.x, region.y + region.height);
}

template <class Byte> Byte* topOfMemory(BasicPixelSpan<Byte> span) {
    return span.stride >= 0 ? span.origin : span.row(span.height - 1);
}

qsizetype bytesPerLine(std::ptrdiff_t stride) {
    return qsizetype(stride >= 0 ? stride : -stride);
}

} // namespace

void drawTransformed(ConstPixelSpan source, const PixelRegion& sourceRegion, const AffineTransform& t,
                     PixelSpan destination, const PixelRegion& destinationRegion, bool over) {
    if (sourceRegion.isEmpty() || destinationRegion.isEmpty()) return;
    const QImage from(topOfMemory(source), source.width, source.height, bytesPerLine(source.stride),
                      QImage::Format_ARGB32_Premultiplied);
    uchar* const top = topOfMemory(destination);
    const qsizetype line = bytesPerLine(destination.stride);
    const QTransform world = imageSpaceToQImage(source.stride, sourceRegion).inverted() *
                             QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty) *
                             imageSpaceToQImage(destination.stride, destinationRegion);
    if (!over)
        for (int row = 0; row < destination.height; ++row)
            std::memset(top + qsizetype(row) * line, 0, std::size_t(destination.width) * 4);
    QImage into(top, destination.width, destination.height, line, QImage::Format_ARGB32_Premultiplied);
    const auto drawWhole = [&] {
        QPainter painter(&into);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setTransform(world);
        painter.drawImage(QPointF(0, 0), from);
    };
    // The raster engine hands a blend of more than about 96 spans to its thread pool, and the
    // wake-ups cost more than a small picture's blend (a tile is drawn on a worker already). An
    // unrotated picture makes at most three spans a row (its two soft edges and its inside), so
    // bands this high blend at once, with the same pixels: each row's coverage and samples do not
    // depend on the rows drawn with it. A rotated one makes more spans a row and is left whole.
    constexpr int rowsPerBand = 24;
    const QRectF reached = world.mapRect(QRectF(0, 0, from.width(), from.height()));
    if (world.type() > QTransform::TxScale || !std::isfinite(reached.top()) ||
        !std::isfinite(reached.bottom())) {
        drawWhole();
        return;
    }
    const auto row = [&](double y) { return int(std::clamp(y, 0.0, double(destination.height))); };
    const int firstRow = row(std::floor(reached.top()) - 1);
    const int endRow = row(std::ceil(reached.bottom()) + 1);
    if (endRow - firstRow <= rowsPerBand) {
        drawWhole();
        return;
    }
    // One painter for the bands, each cut to its rows (whole pixels, so the cut is exact): setting
    // a painter up costs more than a band's blend.
    QPainter painter(&into);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int band = firstRow; band < endRow; band += rowsPerBand) {
        // The cut in the target's pixels, the picture through its transform.
        painter.resetTransform();
        painter.setClipRect(QRect(0, band, destination.width, std::min(rowsPerBand, endRow - band)),
                            Qt::ReplaceClip);
        painter.setTransform(world);
        painter.drawImage(QPointF(0, 0), from);
    }
}

} // namespace vtl::detail
