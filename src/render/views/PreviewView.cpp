#include "render/views/PreviewView.h"

#include "editing/EditingState.h"
#include "mainwindow/PreviewPaneHost.h"
#include "platform/imaging/ColorSpace.h"
#include "platform/imaging/RasterTarget.h"
#include "platform/ui/ActivationLook.h"
#include "platform/ui/BandedPaintStyle.h"
#include "render/RasterTargetDrawing.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>

namespace vtl {

namespace {

constexpr int overlayTimerIntervalMs = 50;

} // namespace

struct PreviewView::StillFrame {
    StillKey key;
    LayeredRenderPlan plan;
    // Drawn on the pipeline's thread, read-only once handed back.
    QImage image;
    RenderLayerPictures::Outcome outcome = RenderLayerPictures::Outcome::Drawn;
    // Set on the main thread once the view's pixels or the canvas's place changed: the rest of
    // the frame is not drawn.
    std::atomic<bool> overtaken{false};
};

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
    // The frames' images are made again once the view has kept a new size for a moment, not at
    // every step of a window being resized.
    prepareFramesTimer_ = new QTimer(this);
    prepareFramesTimer_->setSingleShot(true);
    prepareFramesTimer_->setInterval(100);
    connect(prepareFramesTimer_, &QTimer::timeout, this, [this] { prepareFrameImages(); });
    editor_.setHelperLinesChangedHandler([this] {
        host_.helperLinesChanged(editor_.horizontalHelperLinePositions(),
                                 editor_.verticalHelperLinePositions());
        update();
    });
    stillPipeline_.start();
}

PreviewView::~PreviewView() {
    // No frame is drawn or shown into what goes away next.
    pipeline_.stop();
    stillPipeline_.stop();
    pipeline_.waitUntilIdle();
    stillPipeline_.waitUntilIdle();
    stopEditingTextOfTextObject();
    // A drag cut off by the view going away still closes its undo group.
    editor_.cancelDrag();
}

void PreviewView::setObjectsContainer(const std::shared_ptr<CompositionObjectsContainer>& container) {
    if (container == container_) return;
    // Thousands of objects' pictures, freed in the turn that closes a window, would hold it.
    if (renderer_) leftPictures_.letGoAlone(renderer_->takeKeptPictures());
    renderer_.reset();
    container_ = container;
    if (container_) {
        renderer_ = std::make_unique<VTLObjectsContainerRenderer>(container_);
        renderer_->setClearColor(255);
        renderer_->setImageCacheBudgetBytes(imageCacheBudgetBytes);
    }
    editor_.setObjectsContainer(container_);
    hasPlaybackFrame_ = false;
    // Nothing of the last container shows over the new one, not even a frame on its way.
    stillFrame_.reset();
    if (!playing_) {
        stillPipeline_.stop();
        stillPipeline_.start();
    }
    // A frame of the last container still being drawn is not finished, and keeps its layers where
    // no new frame looks.
    if (frameInFlight_) frameInFlight_->overtaken = true;
    frameInFlight_.reset();
    stillLayers_ = std::make_shared<RenderLayerPictures>();
    stillFrameInFlight_ = false;
    requestedKey_.reset();
    setNeedsDisplay();
}

void PreviewView::setNeedsDisplay() {
    ++contentVersion_;
    update();
}

void PreviewView::contentRestored() {
    if (renderer_) renderer_->forgetDrawStamps();
    setNeedsDisplay();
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
    // Nothing of the editing frames is shown over playback, nor of the playback once stopped;
    // an editing frame asked for afterwards is of the time playback stopped at.
    requestedKey_.reset();
    if (frameInFlight_) frameInFlight_->overtaken = true;
    frameInFlight_.reset();
    stillFrameInFlight_ = false;
    if (playing_) {
        hasPlaybackFrame_ = false;
        playbackFrameUntilStill_ = false;
        stillPipeline_.stop();
        pipeline_.start();
        // Playback interrupts any edit on the canvas.
        editor_.cancelDrag();
        dragSelectionTimer_->stop();
        stopEditingTextOfTextObject();
        return;
    }
    pipeline_.stop();
    stillPipeline_.start();
    // The last playback frame (and the cover over the canvas) stays until the editing frame of
    // the time playback stopped at can be painted in its place.
    playbackFrameUntilStill_ = hasPlaybackFrame_;
    if (!playbackFrameUntilStill_) releasePlaybackFrame();
    update();
}

void PreviewView::releasePlaybackFrame() {
    hasPlaybackFrame_ = false;
    if (playbackFrame_.isNull()) return;
    // Kept for the next frames, as the ones the pipelines drew in are.
    MutexLock lock(spareImagesMutex_);
    spareImages_.push_back(std::move(playbackFrame_));
    playbackFrame_ = QImage();
}

struct PreviewView::PlaybackFrame {
    RenderPlan plan;
    VeilPlace veil;
    QSize pixelSize;
    double scale = 1;
    bool presented = false;
    OverlayFramePresenter::Placement placement;
    // The fallback path's picture, from the drawing to the main thread.
    QImage image;
};

void PreviewView::showPlaybackFrame(double seconds, double showInSeconds) {
    // Only the plan is made here; the pixels are drawn on the pipeline's thread, and where the
    // presenter serves they go to the screen from there too, so the main thread neither draws nor
    // waits for the X server to have read the last frame.
    const double scale = devicePixelRatioF();
    auto frame = std::make_shared<PlaybackFrame>();
    frame->scale = scale;
    frame->pixelSize = framePixelSize();
    if (frame->pixelSize.isEmpty()) return;
    frame->veil = veilPlace(scale);
    frame->presented = presenter_.isAvailable() && isVisible();
    if (frame->presented) frame->placement = presenter_.placement();
    if (renderer_ && container_) {
        const float s = float(scale);
        const Rect targetRect = canvasTargetRect(s);
        ContainerDrawingOptions options;
        options.time = std::isfinite(seconds) ? seconds : 0.0;
        options.forPlayback = true;
        options.colorSpace = ColorSpace::deviceRGB();
        options.backingScalingFactor = s;
        frame->plan =
            renderer_->planObjectsInTargetRect(frame->pixelSize.width(), frame->pixelSize.height(),
                                               targetRect, host_.editingState().selectedObjects(), options);
    }
    auto draw = [this, frame](const PlaybackFramePipeline::Frame&) {
        QImage* target = nullptr;
        if (frame->presented) {
            target = presenter_.nextFrame(frame->pixelSize);
            // The presenter gave up (it says why): this frame and the next go to the main thread.
            if (!target && !presenter_.isAvailable()) frame->presented = false;
        }
        if (!frame->presented) {
            frame->image = takeSpareImage(frame->pixelSize);
            target = frame->image.isNull() ? nullptr : &frame->image;
        }
        if (!target) return false;
        target->setDevicePixelRatio(frame->scale);
        if (frame->plan.clearValue) {
            RasterTargetDrawing drawing(RasterTarget{target->bits(), target->width(), target->height(),
                                                     std::size_t(target->bytesPerLine())});
            drawing.drawPlan(std::move(frame->plan));
        } else {
            target->fill(Qt::white);
        }
        drawVeil(*target, frame->veil, true);
        return true;
    };
    auto show = [this, frame](const PlaybackFramePipeline::Frame& shown) {
        if (frame->presented) {
            presenter_.present(frame->placement);
            QMetaObject::invokeMethod(
                this, [this] { playbackFrameShown(); }, Qt::QueuedConnection);
            return;
        }
        QMetaObject::invokeMethod(
            this, [this, shown, image = std::move(frame->image)] { playbackFrameArrived(shown, image); },
            Qt::QueuedConnection);
    };
    pipeline_.submit(seconds, std::move(draw), std::move(show), showInSeconds);
}

void PreviewView::playbackFrameArrived(const PlaybackFramePipeline::Frame& frame, QImage image) {
    // A frame of a playback stopped meanwhile is not painted over the editing frame.
    if (!playing_ || !pipeline_.isCurrent(frame)) return;
    std::swap(playbackFrame_, image);
    {
        MutexLock lock(spareImagesMutex_);
        if (!image.isNull()) spareImages_.push_back(std::move(image));
    }
    hasPlaybackFrame_ = true;
    update();
    playbackFrameShown();
}

void PreviewView::playbackFrameShown() {
    hasPlaybackFrame_ = true;
    ++framesDrawn_;
    if (frameDrawn_) frameDrawn_();
}

// --- Editing frames

PreviewView::StillKey PreviewView::stillKey() const {
    const double scale = devicePixelRatioF();
    StillKey key;
    key.content = contentVersion_;
    key.pixelSize = framePixelSize();
    key.scale = scale;
    if (container_) key.target = canvasTargetRect(float(scale));
    const double t = host_.editingState().currentTime();
    key.time = std::isfinite(t) ? t : 0.0;
    return key;
}

bool PreviewView::showsCurrentFrame() const {
    if (playing_ || playbackFrameUntilStill_ || stillFrameInFlight_ || stillRequestPosted_ || !stillFrame_)
        return false;
    const StillKey key = stillKey();
    return requestedKey_ && *requestedKey_ == key && stillFrame_->key == key;
}

void PreviewView::askForStillFrame() {
    const StillKey key = stillKey();
    // A frame being drawn for other pixels (the window being resized, say) is not finished.
    if (stillFrameInFlight_ && frameInFlight_ &&
        (frameInFlight_->key.pixelSize != key.pixelSize || frameInFlight_->key.target != key.target))
        frameInFlight_->overtaken = true;
    if (stillRequestPosted_ || (requestedKey_ && *requestedKey_ == key)) return;
    // Planned in a turn of the loop of its own: a paint (one inside a window's resize, say) shows
    // what there is and returns.
    stillRequestPosted_ = true;
    QMetaObject::invokeMethod(
        this, [this] { requestStillFrame(); }, Qt::QueuedConnection);
}

void PreviewView::requestStillFrame() {
    stillRequestPosted_ = false;
    if (playing_ || stillFrameInFlight_) return;
    const StillKey key = stillKey();
    if ((requestedKey_ && *requestedKey_ == key) || key.pixelSize.isEmpty()) return;
    ContainerDrawingOptions options;
    options.time = key.time;
    options.forPlayback = false;
    options.colorSpace = ColorSpace::deviceRGB();
    options.backingScalingFactor = float(key.scale);
    // The selection is what gets edited: the objects under it and over it are kept as pictures, so
    // a drag or a scrub draws only what changes.
    const ObjectList& selected = host_.editingState().selectedObjects();
    // Thousands of objects not read yet are read in turns of the loop of their own, each short,
    // and the frame planned once all are: in a turn of its own too after a read of hundreds.
    if (renderer_ && container_) {
        const VTLObjectsContainerRenderer::ReadAhead ahead = renderer_->readAheadForLayeredPass(
            key.pixelSize.width(), key.pixelSize.height(), key.target, selected, options,
            std::chrono::steady_clock::now() + readAheadTurn);
        if (!ahead.allRead || ahead.readNow >= readBeforePlanningInTurn) {
            stillRequestPosted_ = true;
            QMetaObject::invokeMethod(
                this, [this] { requestStillFrame(); }, Qt::QueuedConnection);
            return;
        }
    }
    requestedKey_ = key;
    auto frame = std::make_shared<StillFrame>();
    frame->key = key;
    if (renderer_ && container_)
        frame->plan =
            renderer_->planLayeredObjectsInTargetRect(key.pixelSize.width(), key.pixelSize.height(),
                                                      key.target, selected, selected, options, *stillLayers_);
    auto draw = [this, frame, layers = stillLayers_](const PlaybackFramePipeline::Frame&) {
        QImage image = takeSpareImage(frame->key.pixelSize);
        if (!image.isNull()) {
            image.setDevicePixelRatio(frame->key.scale);
            if (frame->plan.clearValue) {
                RasterTargetDrawing drawing(RasterTarget{image.bits(), image.width(), image.height(),
                                                         std::size_t(image.bytesPerLine())});
                frame->outcome = layers->drawPlan(std::move(frame->plan), drawing,
                                                  [&frame = *frame] { return frame.overtaken.load(); });
            } else {
                image.fill(Qt::white);
            }
        }
        if (frame->outcome == RenderLayerPictures::Outcome::Stopped && !image.isNull()) {
            MutexLock lock(spareImagesMutex_);
            spareImages_.push_back(std::move(image));
            image = QImage();
        }
        frame->image = std::move(image);
        // The pictures go here, off the main thread.
        frame->plan = LayeredRenderPlan();
        // Handed back even without an image, so that the next frame can be asked for.
        return true;
    };
    auto show = [this, frame](const PlaybackFramePipeline::Frame& shown) {
        QMetaObject::invokeMethod(
            this, [this, shown, frame] { stillFrameArrived(shown, frame); }, Qt::QueuedConnection);
    };
    stillFrameInFlight_ = true;
    frameInFlight_ = frame;
    stillPipeline_.submit(key.time, std::move(draw), std::move(show));
}

void PreviewView::stillFrameArrived(const PlaybackFramePipeline::Frame& shown,
                                    const std::shared_ptr<StillFrame>& frame) {
    // Asked for before playback started, or before it stopped.
    if (!stillPipeline_.isCurrent(shown)) return;
    stillFrameInFlight_ = false;
    frameInFlight_.reset();
    if (frame->outcome == RenderLayerPictures::Outcome::LayerMissing) {
        // Planned against a layer that was gone by the time it was drawn: planned whole again.
        stillLayers_->clear();
        requestedKey_.reset();
    }
    // Left unfinished for a newer one, which is asked for now.
    if (frame->outcome == RenderLayerPictures::Outcome::Stopped) requestedKey_.reset();
    if (!frame->image.isNull()) {
        if (stillFrame_ && !stillFrame_->image.isNull()) {
            MutexLock lock(spareImagesMutex_);
            spareImages_.push_back(std::move(stillFrame_->image));
        }
        stillFrame_ = frame;
        if (playbackFrameUntilStill_) {
            playbackFrameUntilStill_ = false;
            releasePlaybackFrame();
        }
        ++framesDrawn_;
        if (frameDrawn_) frameDrawn_();
    }
    // Shows it, and asks for the next one when something changed meanwhile.
    update();
}

void PreviewView::paintStillFrame(QPainter& painter, bool forPlayback) {
    const double s = devicePixelRatioF();
    const QSize pixels = framePixelSize();
    painter.save();
    // Device pixels, y down.
    painter.scale(1.0 / s, 1.0 / s);
    const QRectF whole(0, 0, pixels.width(), pixels.height());
    const QImage* image = stillFrame_ && !stillFrame_->image.isNull() ? &stillFrame_->image : nullptr;
    // An editing frame is drawn over an opaque clear: read as having no alpha, it is copied into the
    // window's pixels instead of blended over them.
    const QImage opaque = image ? QImage(image->constBits(), image->width(), image->height(),
                                         image->bytesPerLine(), QImage::Format_RGB32)
                                : QImage();
    const Rect now = container_ ? canvasTargetRect(float(s)) : Rect();
    // Where the frame was drawn for other pixels, all that lies outside the canvas is painted white,
    // which the veil leaves as it is unless overlays were drawn there.
    bool needsVeil = false;
    // The pixels the veil may change: those not painted white here (all, once the frame is drawn
    // whole).
    QRegion notWhite(whole.toAlignedRect());
    if (image && stillFrame_->key.pixelSize == pixels && stillFrame_->key.target == now) {
        painter.drawImage(whole, opaque, QRectF(0, 0, image->width(), image->height()));
        needsVeil = true;
    } else {
        // The frame's canvas onto where the canvas is now (the view resized or zoomed since), white
        // around it: each step of a window being resized paints this, so only the canvas's pixels
        // are scaled and every other pixel is written once.
        const Rect then = image ? stillFrame_->key.target : Rect();
        // Both canvases in pixels, y down; the part of the old one that the image holds.
        const QRectF canvasThen(then.minX(), double(image ? image->height() : 0) - then.maxY(), then.width(),
                                then.height());
        const QRectF canvasNow(now.minX(), double(pixels.height()) - now.maxY(), now.width(), now.height());
        const QRectF from = image ? canvasThen.intersected(QRectF(image->rect())) : QRectF();
        const bool placed = from.isValid() && canvasThen.isValid() && canvasNow.isValid();
        const double kx = placed ? canvasNow.width() / canvasThen.width() : 1.0;
        const double ky = placed ? canvasNow.height() / canvasThen.height() : 1.0;
        const QRectF to(canvasNow.x() + (from.x() - canvasThen.x()) * kx,
                        canvasNow.y() + (from.y() - canvasThen.y()) * ky, from.width() * kx,
                        from.height() * ky);
        if (placed) {
            for (const QRect& around : QRegion(whole.toAlignedRect()).subtracted(QRegion(to.toAlignedRect())))
                painter.fillRect(around, Qt::white);
            painter.drawImage(to, opaque, from);
            notWhite = QRegion(to.toAlignedRect());
        } else {
            painter.fillRect(whole, Qt::white);
            notWhite = QRegion();
        }
    }
    if (!forPlayback && container_) {
        const QRect overlays = drawOverlays(painter, s, pixels.height());
        if (!overlays.isNull()) {
            needsVeil = true;
            notWhite += overlays;
        }
    }
    if (needsVeil) {
        // White veiled stays white: each step of a window being resized veils only what the
        // frame's scaled canvas and the overlays may have touched.
        const bool clipped = !QRegion(whole.toAlignedRect()).subtracted(notWhite).isEmpty();
        if (clipped) {
            painter.save();
            painter.setClipRegion(notWhite, Qt::IntersectClip);
        }
        drawVeil(painter, veilPlace(s), forPlayback, pixels.height());
        if (clipped) painter.restore();
    }
    painter.restore();
}

Rect PreviewView::canvasTargetRect(float scale) const {
    const Size canvas = container_->canvasSize();
    return Rect(double(offsetX_ * scale), double(offsetY_ * scale),
                double(float(canvas.width) * scale * displayScalingX_),
                double(float(canvas.height) * scale * displayScalingY_));
}

QSize PreviewView::framePixelSize() const {
    const double scale = devicePixelRatioF();
    return QSize(int(width() * scale), int(height() * scale));
}

void PreviewView::prepareFrameImages() {
    const QSize size = framePixelSize();
    if (playing_ || !isVisible() || size.isEmpty() || size == preparedSize_) return;
    // The first editing frame comes first: what playback needs is made once it shows, not beside
    // it (its arrival paints, and the paint asks again).
    if (!stillFrame_) return;
    preparedSize_ = size;
    if (presenter_.isAvailable()) {
        pipeline_.prepare([this, size] { presenter_.prepare(size); });
        return;
    }
    pipeline_.prepare([this, size] {
        std::size_t kept = 0;
        {
            MutexLock lock(spareImagesMutex_);
            std::erase_if(spareImages_, [&](const QImage& image) { return image.size() != size; });
            kept = spareImages_.size();
        }
        // One on screen, one being drawn and one on its way to the screen.
        constexpr std::size_t imagesInUse = 3;
        std::vector<QImage> made;
        while (kept + made.size() < imagesInUse) {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            if (image.isNull()) break;
            image.fill(Qt::white);
            made.push_back(std::move(image));
        }
        MutexLock lock(spareImagesMutex_);
        for (QImage& image : made)
            spareImages_.push_back(std::move(image));
    });
}

QImage PreviewView::takeSpareImage(QSize size) {
    QImage spare;
    {
        MutexLock lock(spareImagesMutex_);
        while (!spareImages_.empty() && spare.isNull()) {
            spare = std::move(spareImages_.back());
            spareImages_.pop_back();
            if (spare.size() != size || !spare.isDetached()) spare = QImage();
        }
    }
    if (spare.isNull()) spare = QImage(size, QImage::Format_ARGB32_Premultiplied);
    return spare;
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
        const float s = float(scale);
        const Rect targetRect = canvasTargetRect(s);
        ContainerDrawingOptions options;
        options.time = std::isfinite(seconds) ? seconds : 0.0;
        options.forExport = false;
        options.forPlayback = forPlayback;
        options.colorSpace = ColorSpace::deviceRGB();
        options.backingScalingFactor = s;
        renderer_->drawObjectsInTargetRect(drawing, targetRect, host_.editingState().selectedObjects(),
                                           options);
    } else {
        image.fill(Qt::white);
    }
    {
        QPainter painter(&image);
        // The image carries its device-pixel ratio; draw in its pixels.
        painter.scale(1.0 / scale, 1.0 / scale);
        if (!forPlayback && container_) drawOverlays(painter, scale, pixelHeight);
        drawVeil(painter, veilPlace(scale), forPlayback, pixelHeight);
    }
    if (frameDrawn_) frameDrawn_();
}

PreviewView::VeilPlace PreviewView::veilPlace(double scale) const {
    return {offsetX_,
            offsetY_,
            representedBoundsSize_.width,
            representedBoundsSize_.height,
            double(height()),
            double(float(scale))};
}

void PreviewView::drawVeil(QImage& image, const VeilPlace& place, bool forPlayback) {
    QPainter painter(&image);
    // The image carries its device-pixel ratio; draw in its pixels.
    painter.scale(1.0 / image.devicePixelRatio(), 1.0 / image.devicePixelRatio());
    drawVeil(painter, place, forPlayback, image.height());
}

void PreviewView::drawVeil(QPainter& painter, const VeilPlace& place, bool forPlayback, double pixelHeight) {
    const double s = place.scale;
    const double ox = place.offsetX, oy = place.offsetY;
    const double rw = place.shownWidth, rh = place.shownHeight;
    const double h = place.viewHeight;
    // Device pixels with y up; a strip of no area draws nothing.
    const Rect strips[] = {
        Rect(0, 0, ox * s, h * s),
        Rect((rw + ox) * s, 0, std::fabs(ox) * s, h * s),
        Rect(ox * s, 0, rw * s, oy * s),
        Rect(ox * s, (rh + oy) * s, rw * s, std::fabs(oy) * s),
    };
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QColor veil = QColor::fromRgbF(1, 1, 1, forPlayback ? 1.0f : 0.75f);
    for (const Rect& strip : strips) {
        if (!(strip.size.width > 0 && strip.size.height > 0)) continue;
        const double top = pixelHeight - (strip.origin.y + strip.size.height);
        // In bands of rows: a blend over more rows goes to the raster engine's thread pool, which
        // costs the painting thread more in waking it than the blend does.
        for (double band = 0; band < strip.size.height; band += BandedPaintStyle::bandRows)
            painter.fillRect(QRectF(strip.origin.x, top + band, strip.size.width,
                                    std::min<double>(BandedPaintStyle::bandRows, strip.size.height - band)),
                             veil);
    }
}

void PreviewView::paintEvent(QPaintEvent*) {
    // At once on the first paint after showing, then once a new size has held for a moment.
    if (!playing_ && framePixelSize() != preparedSize_) {
        if (!preparedSize_.isValid())
            prepareFrameImages();
        else if (!prepareFramesTimer_->isActive())
            prepareFramesTimer_->start();
    }
    // No paint composites: it shows the newest frame drawn, and asks for the next one when that
    // is not of the composition as it is now.
    if (!playing_) askForStillFrame();
    QPainter painter(this);
    if ((playing_ && hasPlaybackFrame_) || playbackFrameUntilStill_) {
        auto paint = [&](const QImage* shown) {
            if (!shown || shown->isNull())
                painter.fillRect(rect(), Qt::white);
            else
                painter.drawImage(QPointF(0, 0), *shown);
        };
        if (presenter_.isShown())
            presenter_.useLastPresented(paint);
        else
            paint(playbackFrame_.isNull() ? nullptr : &playbackFrame_);
        return;
    }
    // Playing, before its first frame: the editing frame as playback shows it.
    paintStillFrame(painter, playing_);
    // After this paint has reached the screen, so that uncovering shows the new frame at once.
    if (!playing_ && presenter_.isShown())
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!playing_ && !playbackFrameUntilStill_) presenter_.hide();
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
    editor_.collectSelectionRecords();
    // The selected masks show on the canvas.
    setNeedsDisplay();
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
