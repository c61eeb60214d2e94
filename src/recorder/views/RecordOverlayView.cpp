/*
 * Dims the screen around the recorded area with a click-through window on top of the others.
 * create() makes a RecordAreaFrame, which lays the view over the screen, passes it the area and
 * masks the area out of the window. The grey and its hole are drawn into a cached image; painting
 * only copies it, after renewing it if its size differs from the view's.
 */
#include "recorder/views/RecordOverlayView.h"

#include "platform/foundation/Log.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace vtl {

namespace {

QRect overlayQRect(const Rect& r) {
    return QRect(static_cast<int>(r.minX()), static_cast<int>(r.minY()), static_cast<int>(r.width()),
                 static_cast<int>(r.height()));
}

class RecordAreaFrame final : public RecorderWindow {
public:
    explicit RecordAreaFrame(const RecordAreaFrameOptions& options) {
        QRect screen = overlayQRect(options.screenX11);
        // Both rectangles start in the same coordinates, and the view needs the area relative to
        // its own corner: x 2000 on a screen starting at 1920 becomes 80.
        QRect area = overlayQRect(options.areaX11).translated(-screen.topLeft());
        view_.setGeometry(screen);
        view_.setRecordRect(area);
        // Whatever a grab of the area reads lies beneath: the area is not part of the window.
        view_.setMask(QRegion(0, 0, screen.width(), screen.height()).subtracted(QRegion(area)));
        view_.show();
    }

private:
    RecordOverlayView view_;
};

} // namespace

RecordOverlayView::RecordOverlayView()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus |
                           Qt::NoDropShadowWindowHint | Qt::X11BypassWindowManagerHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RecordOverlayView::setRecordRect(const QRect& rect) {
    recordRect_ = rect;
    redoImage();
}

void RecordOverlayView::setFrameSize(const QSize& size) {
    resize(size);
    redoImage();
}

void RecordOverlayView::redoImage() {
    QSize size = this->size();
    // A painter cannot draw on an image without pixels, so an empty view just drops the cache.
    if (size.isEmpty()) {
        cachedImage_ = QImage();
        return;
    }
    cachedImage_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    cachedImage_.fill(Qt::transparent);
    QPainterPath path;
    // With the odd-even rule the area, covered by both rectangles, counts as outside the path and
    // stays transparent.
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(QRectF(QPointF(0, 0), QSizeF(size)));
    path.addRect(QRectF(recordRect_));
    QPainter painter(&cachedImage_);
    painter.fillPath(path, QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.5f));
}

void RecordOverlayView::paintEvent(QPaintEvent*) {
    if (cachedImage_.size() != size()) redoImage();
    QPainter painter(this);
    // Source replaces the window's pixels together with their alpha, where the default mode would
    // blend the grey over them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, cachedImage_);
}

std::unique_ptr<RecorderWindow> RecordOverlayView::create(const RecordAreaFrameOptions& options) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        logMessage("The recorded area cannot be framed without a widgets application.");
        return nullptr;
    }
    return std::make_unique<RecordAreaFrame>(options);
}

} // namespace vtl
