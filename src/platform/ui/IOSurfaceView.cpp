/*
 * Polls a shared surface on a timer and paints the last picture read from it. Setting an id opens
 * the surface, fits the widget to its pixel size, tries a first read and starts the timer.
 * Painting uses only the kept picture, so a repaint never waits for a read. The original frame has
 * to be set before an id, because the fit is worked out from it.
 */
#include "platform/ui/IOSurfaceView.h"

#include "platform/foundation/Log.h"
#include "platform/graphics/QtBridge.h"

#include <QPainter>
#include <cmath>

namespace vtl {

namespace {

// About the screen's refresh: the device's picture changes at most that often.
constexpr int frameIntervalMs = 16;

} // namespace

IOSurfaceView::IOSurfaceView(QWidget* parent)
    : QWidget(parent) {
    // Qt then leaves the background unfilled, so paintEvent must cover the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    frameTimer_.setInterval(frameIntervalMs);
    QObject::connect(&frameTimer_, &QTimer::timeout, this, [this] { refreshFromSurface(); });
}

IOSurfaceView::~IOSurfaceView() = default;

// The smaller ratio wins, so neither side overflows: 1920x1080 in a 400x300 frame at 0,0 gives
// 400x225 at 0,37.5.
Rect IOSurfaceView::fittedFrame(const Rect& original, Size surface) {
    // Written as negated comparisons so that NaN is turned away too.
    if (!(surface.width > 0) || !(surface.height > 0) || !std::isfinite(surface.width) ||
        !std::isfinite(surface.height))
        return original;
    const double scale = std::min(original.size.width / surface.width, original.size.height / surface.height);
    const Size fitted{surface.width * scale, surface.height * scale};
    return Rect(original.origin.x + (original.size.width - fitted.width) / 2,
                original.origin.y + (original.size.height - fitted.height) / 2, fitted.width, fitted.height);
}

void IOSurfaceView::awakeFromNib() {
    const QRect g = geometry();
    setOriginalViewFrame(Rect(g.x(), g.y(), g.width(), g.height()));
}

void IOSurfaceView::setOriginalViewFrame(const Rect& frame) {
    originalViewFrame_ = frame;
    setFrame(frame);
}

void IOSurfaceView::setFrame(const Rect& frame) {
    frame_ = frame;
    setGeometry(static_cast<int>(std::lround(frame.origin.x)), static_cast<int>(std::lround(frame.origin.y)),
                static_cast<int>(std::lround(frame.size.width)),
                static_cast<int>(std::lround(frame.size.height)));
}

void IOSurfaceView::setSurfaceID(std::uint32_t surfaceID) {
    surfaceID_ = surfaceID;
    if (surfaceID == 0) {
        surface_.reset();
        picture_.reset();
        frameTimer_.stop();
        update();
        return;
    }
    surface_.reset();
    picture_.reset();
    Result<std::unique_ptr<SharedSurface>> opened = SharedSurface::open(surfaceID);
    if (!opened) {
        logMessage("The live picture cannot be shown: " + opened.error());
        frameTimer_.stop();
        update();
        return;
    }
    surface_ = std::move(opened).value();
    textureWidth_ = surface_->layout().widthPixels;
    textureHeight_ = surface_->layout().heightPixels;
    const Size size{double(textureWidth_), double(textureHeight_)};
    if (size != previousDisplaySize_) {
        // Fitted from the original frame, not the current one, so successive sizes do not shrink
        // the view.
        setFrame(fittedFrame(originalViewFrame_, size));
        previousDisplaySize_ = size;
    }
    shownSequence_ = surface_->sequence() + 1; // read at once
    refreshFromSurface();
    frameTimer_.start();
}

void IOSurfaceView::refreshFromSurface() {
    if (!surface_) return;
    // Taken before the read: a change during it leaves a different number for the next tick to
    // notice.
    const std::uint64_t sequence = surface_->sequence();
    if (sequence == shownSequence_ || sequence % 2 != 0) return;
    Result<BitmapRef> frame = surface_->readFrame();
    // The old picture and number stay, so the next tick tries again.
    if (!frame) return;
    picture_ = std::move(frame).value();
    shownSequence_ = sequence;
    update();
}

void IOSurfaceView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (surface_ && picture_) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(rect()), qt::wrap(*picture_));
        return;
    }
    // Over the white this gives a light grey, about 194 of 255; it also shows until a first frame
    // is read.
    painter.fillRect(rect(), QColor::fromRgbF(0.4f, 0.4f, 0.4f, 0.4f));
}

} // namespace vtl
