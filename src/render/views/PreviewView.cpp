#include "render/views/PreviewView.h"

#include "editing/EditingState.h"
#include "mainwindow/PreviewPaneHost.h"
#include "platform/imaging/ColorSpace.h"
#include "platform/imaging/RasterTarget.h"
#include "platform/ui/ActivationLook.h"
#include "render/RasterTargetDrawing.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <cmath>

namespace vtl {

namespace {

constexpr int overlayTimerIntervalMs = 50;

} // namespace

PreviewView::PreviewView(PreviewPaneHost& host, QWidget* parent)
    : QWidget(parent)
    , host_(host)
    , presenter_(*this)
    , editor_(host.editingState()) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    keepLookOnActivation(*this);
    setFocusPolicy(Qt::ClickFocus);
    setAcceptDrops(true);
    dragSelectionTimer_ = new QTimer(this);
    dragSelectionTimer_->setInterval(overlayTimerIntervalMs);
    connect(dragSelectionTimer_, &QTimer::timeout, this, [this] {
        dragSelectionProgress_ += 0.1;
        if (dragSelectionProgress_ >= 1.0) dragSelectionProgress_ -= 1.0;
        update();
    });
    highlightTimer_ = new QTimer(this);
    highlightTimer_->setInterval(overlayTimerIntervalMs);
    connect(highlightTimer_, &QTimer::timeout, this, [this] {
        highlightPhase_ = std::fmod(highlightPhase_ + 0.05, 1.0);
        update();
    });
    editor_.setHelperLinesChangedHandler([this] {
        host_.helperLinesChanged(editor_.horizontalHelperLinePositions(),
                                 editor_.verticalHelperLinePositions());
        update();
    });
}

PreviewView::~PreviewView() {
    stopEditingTextOfTextObject();
    // A drag cut off by the view going away still closes its undo group.
    editor_.cancelDrag();
}

void PreviewView::setObjectsContainer(const std::shared_ptr<CompositionObjectsContainer>& container) {
    if (container == container_) return;
    renderer_.reset();
    container_ = container;
    if (container_) {
        renderer_ = std::make_unique<VTLObjectsContainerRenderer>(container_);
        renderer_->setClearColor(255);
    }
    editor_.setObjectsContainer(container_);
    hasPlaybackFrame_ = false;
    update();
}

void PreviewView::setRepresentedBoundsSize(Size size) {
    representedBoundsSize_ = size;
    syncPlacement();
}

void PreviewView::setDisplayScaling(float x, float y) {
    displayScalingX_ = x;
    displayScalingY_ = y;
    syncPlacement();
}

void PreviewView::setOffsetX(float x) {
    offsetX_ = x;
    syncPlacement();
}

void PreviewView::setOffsetY(float y) {
    offsetY_ = y;
    syncPlacement();
}

void PreviewView::syncPlacement() {
    CanvasPlacement placement;
    placement.offsetX = offsetX_;
    placement.offsetY = offsetY_;
    placement.displayScalingX = displayScalingX_;
    placement.displayScalingY = displayScalingY_;
    placement.representedBoundsSize = representedBoundsSize_;
    editor_.setPlacement(placement);
}

Point PreviewView::viewPointFromWidget(QPointF position) const {
    return {position.x(), double(height()) - position.y()};
}

Size PreviewView::requiredSize() const {
    return container_ ? container_->canvasSize() : Size{};
}

void PreviewView::setPlaying(bool playing) {
    if (playing == playing_) return;
    playing_ = playing;
    hasPlaybackFrame_ = false;
    if (playing_) {
        // Playback interrupts any edit on the canvas.
        editor_.cancelDrag();
        dragSelectionTimer_->stop();
        stopEditingTextOfTextObject();
    }
    // Stopping shows the editing frame again.
    // The cover over the canvas goes once the editing frame is painted beneath it.
    if (!playing_) update();
}

void PreviewView::showPlaybackFrame(double seconds) {
    // Painting through the window would wait, at every frame, for the X server to have read the
    // last one; the presenter never waits, and drops a frame when the server is that far behind.
    if (presenter_.isAvailable() && isVisible()) {
        if (QImage* image = presenter_.nextFrame()) {
            drawFrameInto(*image, seconds, true);
            presenter_.present();
            hasPlaybackFrame_ = true;
        }
        if (presenter_.isAvailable()) return;
    }
    drawFrame(seconds, true);
    hasPlaybackFrame_ = true;
    update();
}

const QImage& PreviewView::drawFrame(double seconds, bool forPlayback) {
    const double scale = devicePixelRatioF();
    const int pixelWidth = int(width() * scale);
    const int pixelHeight = int(height() * scale);
    if (pixelWidth <= 0 || pixelHeight <= 0) return frame_;
    if (frame_.width() != pixelWidth || frame_.height() != pixelHeight) {
        frame_ = QImage(pixelWidth, pixelHeight, QImage::Format_ARGB32_Premultiplied);
        if (frame_.isNull()) return frame_;
    }
    drawFrameInto(frame_, seconds, forPlayback);
    return frame_;
}

void PreviewView::drawFrameInto(QImage& image, double seconds, bool forPlayback) {
    const double scale = devicePixelRatioF();
    const int pixelWidth = image.width();
    const int pixelHeight = image.height();
    image.setDevicePixelRatio(scale);

    ++framesDrawn_;
    if (renderer_ && container_) {
        const RasterTarget target{image.bits(), pixelWidth, pixelHeight, std::size_t(image.bytesPerLine())};
        RasterTargetDrawing drawing(target);
        const Size canvas = container_->canvasSize();
        const float s = float(scale);
        const Rect targetRect(double(offsetX_ * s), double(offsetY_ * s),
                              double(float(canvas.width) * s * displayScalingX_),
                              double(float(canvas.height) * s * displayScalingY_));
        ContainerDrawingOptions options;
        options.time = std::isfinite(seconds) ? seconds : 0.0;
        options.forExport = false;
        options.forPlayback = forPlayback;
        options.colorSpace = ColorSpace::deviceRGB();
        options.backingScalingFactor = s;
        if (!forPlayback && editingOverlay_) options.afterObjects = editingOverlay_;
        renderer_->drawObjectsInTargetRect(drawing, targetRect, host_.editingState().selectedObjects(),
                                           options);
    } else {
        image.fill(Qt::white);
    }
    if (!forPlayback && container_) drawOverlays(image, scale);
    drawVeil(image, scale, forPlayback);
    if (frameDrawn_) frameDrawn_();
}

void PreviewView::drawVeil(QImage& image, double scale, bool forPlayback) const {
    const double s = float(scale);
    const double ox = offsetX_, oy = offsetY_;
    const double rw = representedBoundsSize_.width, rh = representedBoundsSize_.height;
    const double h = height();
    // Device pixels with y up; a strip of no area draws nothing.
    const Rect strips[] = {
        Rect(0, 0, ox * s, h * s),
        Rect((rw + ox) * s, 0, std::fabs(ox) * s, h * s),
        Rect(ox * s, 0, rw * s, oy * s),
        Rect(ox * s, (rh + oy) * s, rw * s, std::fabs(oy) * s),
    };
    QPainter painter(&image);
    // The image carries its device-pixel ratio; draw in its pixels.
    painter.scale(1.0 / image.devicePixelRatio(), 1.0 / image.devicePixelRatio());
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QColor veil = QColor::fromRgbF(1, 1, 1, forPlayback ? 1.0f : 0.75f);
    for (const Rect& strip : strips) {
        if (!(strip.size.width > 0 && strip.size.height > 0)) continue;
        const double top = double(image.height()) - (strip.origin.y + strip.size.height);
        painter.fillRect(QRectF(strip.origin.x, top, strip.size.width, strip.size.height), veil);
    }
}

void PreviewView::paintEvent(QPaintEvent*) {
    // While playing only the clock composites; a paint in between shows its last frame.
    if (!(playing_ && hasPlaybackFrame_)) drawFrame(host_.editingState().currentTime(), false);
    QPainter painter(this);
    const QImage* shown = playing_ && presenter_.isShown() ? presenter_.lastPresented() : &frame_;
    if (!shown || shown->isNull())
        painter.fillRect(rect(), Qt::white);
    else
        painter.drawImage(QPointF(0, 0), *shown);
    // After this paint has reached the screen, so that uncovering shows the new frame at once.
    if (!playing_ && presenter_.isShown())
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!playing_) presenter_.hide();
            },
            Qt::QueuedConnection);
}

void PreviewView::setDisplayAndDragMode(int mode) {
    editor_.setDisplayAndDragMode(mode == 1   ? CanvasDragMode::EffectCenter
                                  : mode == 2 ? CanvasDragMode::EffectMask
                                              : CanvasDragMode::Objects);
    update();
}

void PreviewView::resetEffectEditing() {
    editor_.setCurrentlyEditingEffectName({});
    editor_.setDisplayAndDragMode(CanvasDragMode::Objects);
}

void PreviewView::selectedObjectsChanged() {
    editor_.collectMouseDownObjectAttributes();
    update();
}

void PreviewView::setHorizontalHelperLines(const std::vector<double>& lines) {
    editor_.setHelperLines(lines, editor_.verticalHelperLinePositions());
    update();
}

void PreviewView::setVerticalHelperLines(const std::vector<double>& lines) {
    editor_.setHelperLines(editor_.horizontalHelperLinePositions(), lines);
    update();
}

void PreviewView::setHelperLinesShowing(bool showing) {
    helperLinesShowing_ = showing;
    update();
}

} // namespace vtl
