/*
 * Shows a camera's live picture without making the main thread wait for the camera. setCamera
 * gives each request a new generation number and posts the stopping and opening to a serial queue.
 * The frame callback scales each picture to the view's pixels, stores it under a mutex and posts a
 * repaint, which paintEvent draws. Work that finds its generation outdated is dropped, so a
 * replaced camera cannot bring its picture back. All this state sits in Shared, which queued tasks
 * can keep alive after the view is gone.
 */
#include "recordui/views/CameraPreviewView.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ThreadAnnotations.h"
#include "recordui/RecordChooserLayout.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <atomic>

namespace vtl {

// Held by the view and by tasks on the queue. The opener and the running camera belong to the
// queue, the atomics are shared between threads, and the picture, its camera size and its serial
// need the mutex.
struct CameraPreviewView::Shared {
    std::shared_ptr<DispatchQueue> queue =
        DispatchQueue::createSerial("com.morlunesoftware.vistrel-camerapreview");
    Opener opener = [](const std::string& id) { return openCamera(id); };
    // Only on the queue.
    std::unique_ptr<Camera> running;
    // The view, looked at on the main thread only.
    QPointer<CameraPreviewView> view;
    // Frames of an older camera are dropped.
    std::atomic<std::uint64_t> generation{0};
    std::atomic<int> targetWidth{0};
    std::atomic<int> targetHeight{0};
    std::atomic<bool> repaintPending{false};
    std::atomic<std::uint64_t> delivered{0};

    Mutex mutex;
    QImage picture VTL_GUARDED_BY(mutex);
    QSize cameraSize VTL_GUARDED_BY(mutex);
    // Goes up with each stored picture and is not reset on a camera change, so paintEvent can tell
    // a new picture from a repaint of the old one.
    std::uint64_t serial VTL_GUARDED_BY(mutex) = 0;
};

namespace {

// On the queue: stops whatever runs there.
void stopRunningCamera(CameraPreviewView::Shared& shared) {
    if (!shared.running) return;
    shared.running->stop();
    shared.running.reset();
}

} // namespace

CameraPreviewView::CameraPreviewView(QWidget* parent)
    : QWidget(parent)
    , shared_(std::make_shared<Shared>()) {
    shared_->view = this;
    // paintEvent leaves the margins, and the whole view when there is no picture, undrawn; Qt has
    // to fill the background there.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

CameraPreviewView::~CameraPreviewView() {
    // Raised first, so a start still waiting on the queue gives up and late frames are dropped.
    shared_->generation.fetch_add(1);
    // The stop task holds the queue, so the main thread never waits for the camera to close.
    std::shared_ptr<Shared> shared = std::move(shared_);
    std::shared_ptr<DispatchQueue> queue = shared->queue;
    // The queue is serial, so this runs after any start under way, which by then has either stored
    // its camera in running or stopped it.
    queue->async([shared, queue]() mutable {
        stopRunningCamera(*shared);
        shared->queue.reset();
        queue.reset();
    });
}

void CameraPreviewView::setOpener(Opener opener) {
    std::shared_ptr<Shared> shared = shared_;
    // Set on the queue, where it is read: starts posted earlier still use the old opener, later
    // ones the new.
    shared_->queue->async([shared, opener = std::move(opener)] { shared->opener = opener; });
}

void CameraPreviewView::updateTargetSize() {
    const qreal ratio = devicePixelRatioF();
    // In device pixels: 320 wide at a ratio of 2 gives 640. At least 1, so an empty view still
    // gives a usable size.
    shared_->targetWidth = std::max(1, static_cast<int>(width() * ratio));
    shared_->targetHeight = std::max(1, static_cast<int>(height() * ratio));
}

// True means only that a start was queued; a failure comes later through startFailed.
bool CameraPreviewView::setCamera(const std::optional<std::string>& uniqueID) {
    camera_ = uniqueID;
    // fetch_add returns the old value, hence the + 1: after 4 this request is 5, and frames of 4
    // no longer match.
    const std::uint64_t generation = shared_->generation.fetch_add(1) + 1;
    {
        // Cleared after the generation was raised. A frame that gets the lock first is wiped here,
        // and one that gets it later sees the new number and gives up.
        const MutexLock lock(shared_->mutex);
        shared_->picture = QImage();
        shared_->cameraSize = QSize();
    }
    shared_->delivered = 0;
    drawn_ = 0;
    update();
    updateTargetSize();
    std::shared_ptr<Shared> shared = shared_;
    if (!uniqueID) {
        shared->queue->async([shared] { stopRunningCamera(*shared); });
        return false;
    }
    shared->queue->async([shared, generation, id = *uniqueID] {
        // Stops the old camera even if this request is itself outdated. Switching quickly from A
        // to B to C stops A in B's task, which then returns without opening B.
        stopRunningCamera(*shared);
        if (shared->generation != generation) return; // replaced before it started
        const auto report = [&](const std::string& message) {
            // Posted to the application object because the view may be gone, which can be checked
            // only on the main thread.
            QMetaObject::invokeMethod(qApp, [shared, generation, message] {
                if (shared->view) shared->view->startFailed(generation, message);
            });
        };
        Result<std::unique_ptr<Camera>> opened = shared->opener(id);
        if (!opened) return report(opened.error());
        std::unique_ptr<Camera> camera = std::move(opened.value());
        // Shared owns the running camera, and the camera may keep this callback; a strong pointer
        // in it would close a cycle.
        std::weak_ptr<Shared> weak = shared;
        const Status started = camera->start([weak, generation](const CameraFrame& frame) {
            std::shared_ptr<Shared> s = weak.lock();
            if (!s || s->generation != generation || !frame.pixels || frame.widthPixels <= 0 ||
                frame.heightPixels <= 0)
                return;
            s->delivered.fetch_add(1);
            const QImage wrapped(frame.pixels, frame.widthPixels, frame.heightPixels,
                                 static_cast<qsizetype>(frame.bytesPerRow), QImage::Format_RGB32);
            const Rect fit =
                cameraPreviewPictureRect(Size{double(frame.widthPixels), double(frame.heightPixels)},
                                         Size{double(s->targetWidth), double(s->targetHeight)});
            // Rounded to the nearest pixel, so 359.6 becomes 360, and never below 1.
            const QSize size(std::max(1, static_cast<int>(fit.width() + 0.5)),
                             std::max(1, static_cast<int>(fit.height() + 0.5)));
            // Scaled here, off the main thread; the copy owns its pixels.
            QImage scaled = wrapped.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            // At an unchanged size scaled() returns an image sharing the frame's memory, which
            // must not be kept past this callback, so that case needs a real copy.
            if (scaled.constBits() == wrapped.constBits()) scaled = wrapped.copy();
            {
                const MutexLock lock(s->mutex);
                // Checked again where the picture is kept: a camera switched off while this frame
                // was scaled has cleared the picture, and the frame must not come back after it.
                if (s->generation != generation) return;
                s->picture = std::move(scaled);
                s->cameraSize = QSize(frame.widthPixels, frame.heightPixels);
                ++s->serial;
            }
            // At most one notification waits at a time, however many frames arrive, since
            // paintEvent takes the newest picture whenever it runs.
            if (s->repaintPending.exchange(true)) return;
            QMetaObject::invokeMethod(qApp, [weak, generation] {
                if (std::shared_ptr<Shared> shared = weak.lock()) {
                    shared->repaintPending = false;
                    if (shared->view) shared->view->pictureArrived(generation);
                }
            });
        });
        if (!started) return report(started.error());
        // The request was replaced while the camera was starting. It is not in running yet, so no
        // later task would stop it.
        if (shared->generation != generation) {
            camera->stop();
            return;
        }
        shared->running = std::move(camera);
    });
    return true;
}

void CameraPreviewView::pictureArrived(std::uint64_t generation) {
    if (generation != shared_->generation) return;
    update();
    if (firstImage_) firstImage_();
}

void CameraPreviewView::startFailed(std::uint64_t generation, const std::string& message) {
    if (generation != shared_->generation) return;
    logMessage("The camera preview could not start: " + message);
    // Cleared before the callback, so a handler that asks sees no camera and may choose another.
    camera_.reset();
    update();
    if (failed_) failed_(message);
}

QImage CameraPreviewView::currentImage() const {
    const MutexLock lock(shared_->mutex);
    // The image shares its pixels with the stored one; a later frame replaces the stored image and
    // leaves this one as it was. Null before the first frame.
    return shared_->picture;
}

QSize CameraPreviewView::currentCameraSize() const {
    const MutexLock lock(shared_->mutex);
    return shared_->cameraSize;
}

std::uint64_t CameraPreviewView::deliveredFrameCount() const {
    return shared_->delivered;
}

void CameraPreviewView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Applies from the next frame; until then paintEvent stretches the picture it has.
    updateTargetSize();
}

void CameraPreviewView::paintEvent(QPaintEvent*) {
    QImage picture;
    std::uint64_t serial = 0;
    {
        // Only a reference is taken under the lock; the pixels are drawn outside it.
        const MutexLock lock(shared_->mutex);
        picture = shared_->picture;
        serial = shared_->serial;
    }
    if (picture.isNull()) return;
    // Counts pictures, not paints: three repaints of the same serial add one.
    if (serial != lastDrawnSerial_) {
        lastDrawnSerial_ = serial;
        ++drawn_;
    }
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    // Dividing by the ratio turns device pixels into widget units: 640 pixels at a ratio of 2 take
    // 320 units, matching the size the frame was scaled for.
    const Rect r = cameraPreviewPictureRect(Size{picture.width() / ratio, picture.height() / ratio},
                                            Size{double(width()), double(height())});
    painter.drawImage(QRectF(r.minX(), r.minY(), r.width(), r.height()), picture);
}

} // namespace vtl
