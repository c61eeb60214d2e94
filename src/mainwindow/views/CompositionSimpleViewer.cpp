/*
 * Composites the chosen objects of a container into an offscreen image in device pixels and paints
 * that image onto the widget. The setters store state and mostly just ask for a repaint;
 * paintEvent then calls drawFrame, which does all the rendering. Each frame is built in layers:
 * grey, the fitted canvas, then the on-top image. The fit depends on both canvas and view size, so
 * redoTransform runs when either is set anew. Only the on-top image is shared between threads,
 * under its mutex.
 */
#include "mainwindow/views/CompositionSimpleViewer.h"

#include "model/CompositionBaseObject.h"
#include "platform/imaging/ColorSpace.h"
#include "render/RasterTargetDrawing.h"
#include "render/VTLObjectsContainerRenderer.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

const QColor simpleViewerGrey = QColor::fromRgbF(0.75f, 0.75f, 0.75f, 1.0f);

} // namespace

CompositionSimpleViewer::CompositionSimpleViewer(QWidget* parent)
    : QWidget(parent) {
    // drawFrame fills the whole frame with grey, so Qt need not erase the background before a
    // paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Defined here because the header only forward-declares the renderer, and unique_ptr needs the
// complete type to delete it.
CompositionSimpleViewer::~CompositionSimpleViewer() = default;

void CompositionSimpleViewer::setContainer(const std::shared_ptr<CompositionObjectsContainer>& container) {
    container_ = container;
    renderer_.reset();
    if (container_) {
        renderer_ = std::make_unique<VTLObjectsContainerRenderer>(container_);
        renderer_->setClearColor(0);
    }
    redoTransform();
}

void CompositionSimpleViewer::setObjects(const ObjectList& objects) {
    objects_ = objects;
    update();
}

void CompositionSimpleViewer::addObject(const std::shared_ptr<CompositionBaseObject>& object) {
    if (!object) return;
    // Duplicates are not checked: an object added twice is listed twice, and removeObject takes
    // out both entries.
    objects_.push_back(object);
    update();
}

void CompositionSimpleViewer::removeObject(const std::shared_ptr<CompositionBaseObject>& object) {
    std::erase(objects_, object);
    update();
}

void CompositionSimpleViewer::setTime(double seconds) {
    // NaN or infinity becomes 0, so the renderer is never handed a time that is not finite.
    time_ = std::isfinite(seconds) ? seconds : 0.0;
    update();
}

void CompositionSimpleViewer::setOnTopImage(const QImage& image) {
    {
        // The lock covers just the assignment and is released before the repaint is queued.
        MutexLock lock(onTopMutex_);
        onTopImage_ = image;
    }
    // From another thread the repaint is asked for through the event loop.
    QMetaObject::invokeMethod(
        this, [this] { update(); }, Qt::QueuedConnection);
}

Size CompositionSimpleViewer::compositionSize() const {
    return container_ ? container_->canvasSize() : Size{};
}

void CompositionSimpleViewer::redoTransform() {
    fit_ = SimpleViewerGeometry(compositionSize(), Size{double(width()), double(height())});
    update();
}

void CompositionSimpleViewer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    redoTransform();
}

const QImage& CompositionSimpleViewer::drawFrame() {
    const double scale = devicePixelRatioF();
    const int pixelWidth = int(width() * scale);
    const int pixelHeight = int(height() * scale);
    // An empty view draws nothing and gets back whatever frame was there before, possibly a null
    // image.
    if (pixelWidth <= 0 || pixelHeight <= 0) return frame_;
    if (frame_.width() != pixelWidth || frame_.height() != pixelHeight) {
        frame_ = QImage(pixelWidth, pixelHeight, QImage::Format_ARGB32_Premultiplied);
        if (frame_.isNull()) return frame_;
    }
    // At ratio 1 the painter's coordinates are the frame's own pixels, which is what
    // canvasRectInPixels is used with below.
    frame_.setDevicePixelRatio(1.0);
    frame_.fill(simpleViewerGrey);
    ++framesDrawn_;

    // Done here rather than in the setter, so the objects are prepared at the time that is current
    // when the frame is drawn, whichever setter was called first.
    if (timeJumped_) {
        for (const auto& object : objects_)
            if (object) object->prepareForPlayBackAtTime(time_);
        timeJumped_ = false;
    }
    const Rect target = fit_.canvasRectInPixels(scale);
    const int targetWidth = int(target.size.width);
    const int targetHeight = int(target.size.height);
    QPainter painter(&frame_);
    if (renderer_ && container_ && targetWidth > 0 && targetHeight > 0) {
        // The canvas image is kept between frames and made anew only when its pixel size changes.
        if (canvasImage_.width() != targetWidth || canvasImage_.height() != targetHeight)
            canvasImage_ = QImage(targetWidth, targetHeight, QImage::Format_ARGB32_Premultiplied);
        if (!canvasImage_.isNull()) {
            ObjectList toDraw;
            toDraw.reserve(objects_.size());
            for (const auto& object : objects_)
                if (object && std::find(notToDraw_.begin(), notToDraw_.end(), object) == notToDraw_.end())
                    toDraw.push_back(object);
            {
                // The renderer writes straight into canvasImage_'s memory. This block ends the
                // drawing before the painter reads the image.
                const RasterTarget raster{canvasImage_.bits(), targetWidth, targetHeight,
                                          std::size_t(canvasImage_.bytesPerLine())};
                RasterTargetDrawing drawing(raster);
                ContainerDrawingOptions options;
                options.time = time_;
                options.forPlayback = true;
                options.colorSpace = ColorSpace::deviceRGB();
                // The target size already includes the device pixel ratio, so no further scaling
                // is asked for.
                options.backingScalingFactor = 1.0f;
                renderer_->drawObjects(toDraw, {}, drawing, Rect(0, 0, targetWidth, targetHeight),
                                       container_->canvasSize(), options, IncludeBackground::Yes);
            }
            painter.drawImage(QPointF(target.origin.x, target.origin.y), canvasImage_);
        }
    }
    {
        // Held while drawing, so another thread cannot replace the image halfway through.
        MutexLock lock(onTopMutex_);
        if (!onTopImage_.isNull()) painter.drawImage(QRectF(0, 0, pixelWidth, pixelHeight), onTopImage_);
    }
    return frame_;
}

void CompositionSimpleViewer::paintEvent(QPaintEvent*) {
    const QImage& frame = drawFrame();
    QPainter painter(this);
    if (frame.isNull()) {
        painter.fillRect(rect(), simpleViewerGrey);
        return;
    }
    // The frame is scaled back to logical units: at ratio 1.5 a view 100 wide has a frame of 150
    // pixels, which lands on 150 device pixels.
    painter.drawImage(QRectF(0, 0, width(), height()), frame);
}

} // namespace vtl
