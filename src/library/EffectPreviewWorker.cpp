/*
 * Runs preview drawing as a single loop on a serial queue, fed through a mutex-guarded state.
 * start() and requestHoverFrame() store their input and call wake(), which queues pump() unless
 * one is already pending. pump() takes one job at a time under the lock and draws without it, so
 * the main thread does not wait for a draw. Preparation comes first, then a waiting hover frame,
 * then the next still. Each finished frame is posted to the main queue.
 */
#include "library/EffectPreviewWorker.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

#include <atomic>

namespace vtl {

// Held by shared pointer in the worker, the pump and each posted delivery, so a delivery still in
// the main queue can read cancelled after the worker object is gone. The renderer list, size and
// handler are set in the constructor and read without the lock.
struct EffectPreviewWorker::State {
    std::vector<std::shared_ptr<MatrixRenderingDelegate>> renderers;
    PreviewPictureSize pictureSize;
    Delivery deliver;
    // Read on the worker between draws; set on the main thread.
    std::atomic<bool> cancelled{false};

    Mutex mutex;
    std::optional<BitmapImage> picture VTL_GUARDED_BY(mutex);
    Size finalSize VTL_GUARDED_BY(mutex);
    // Set when the prepare job is taken, not when it ends; pump() copies the picture just that
    // once.
    bool prepared VTL_GUARDED_BY(mutex) = false;
    std::size_t nextStill VTL_GUARDED_BY(mutex) = 0;
    std::optional<std::pair<std::size_t, float>> hover VTL_GUARDED_BY(mutex);
    // True from the moment a pump is queued until it finds nothing to do. Both changes happen
    // under the mutex together with the check for work, so a request is either seen by the running
    // pump or queues a new one.
    bool pumping VTL_GUARDED_BY(mutex) = false;
};

namespace {

struct PreviewJob {
    enum class Kind { None, Prepare, Still, Hover } kind = Kind::None;
    std::size_t index = 0;
    float progress = 0;
};

} // namespace

EffectPreviewWorker::EffectPreviewWorker(std::vector<std::shared_ptr<MatrixRenderingDelegate>> renderers,
                                         PreviewPictureSize pictureSize, Delivery deliver)
    : state_(std::make_shared<State>())
    , queue_(DispatchQueue::createSerial("effect previews"))
    , rendererCount_(renderers.size()) {
    state_->renderers = std::move(renderers);
    state_->pictureSize = pictureSize;
    state_->deliver = std::move(deliver);
}

EffectPreviewWorker::~EffectPreviewWorker() {
    cancel();
    // Joins the worker: a draw under way finishes, nothing else starts.
    queue_.reset();
}

void EffectPreviewWorker::start(BitmapImage selectionPicture, Size finalSize) {
    {
        MutexLock lock(state_->mutex);
        state_->picture = std::move(selectionPicture);
        state_->finalSize = finalSize;
    }
    wake();
}

void EffectPreviewWorker::requestHoverFrame(std::size_t index, float progress) {
    // pump() uses the index on the renderer list unchecked, so this keeps it in range.
    if (index >= rendererCount_) return;
    {
        MutexLock lock(state_->mutex);
        state_->hover = std::make_pair(index, progress);
    }
    wake();
}

void EffectPreviewWorker::cancel() {
    state_->cancelled = true;
}

void EffectPreviewWorker::wake() {
    if (state_->cancelled || !queue_) return;
    {
        MutexLock lock(state_->mutex);
        // Without a picture nothing can be prepared; a hover frame asked for before start() stays
        // stored until start() wakes the worker.
        if (state_->pumping || !state_->picture) return;
        state_->pumping = true;
    }
    queue_->async([state = state_] { pump(state); });
}

void EffectPreviewWorker::pump(const std::shared_ptr<State>& state) {
    for (;;) {
        PreviewJob job;
        BitmapImage picture;
        Size finalSize;
        {
            MutexLock lock(state->mutex);
            if (state->cancelled) {
                state->pumping = false;
                return;
            }
            if (!state->prepared) {
                job.kind = PreviewJob::Kind::Prepare;
                picture = *state->picture;
                finalSize = state->finalSize;
                // Later passes of the loop go on to hover frames and stills.
                state->prepared = true;
            } else if (state->hover) {
                job = {PreviewJob::Kind::Hover, state->hover->first, state->hover->second};
                state->hover.reset();
            } else if (state->nextStill < state->renderers.size()) {
                // With three renderers and a hover request arriving during still 0, the order is
                // still 0, hover, still 1, still 2.
                job = {PreviewJob::Kind::Still, state->nextStill++, 0};
            } else {
                state->pumping = false;
                return;
            }
        }
        if (job.kind == PreviewJob::Kind::Prepare) {
            Result<BitmapRef> shrunk = shrinkPreviewPicture(picture);
            if (!shrunk) {
                logMessage("The effect previews were not drawn: " + shrunk.error());
                MutexLock lock(state->mutex);
                // With no picture to draw from, the stills count as done, so the next pass ends
                // the loop.
                state->nextStill = state->renderers.size();
                state->hover.reset();
                continue;
            }
            for (const auto& renderer : state->renderers)
                renderer->prepareRenderingForImage(*shrunk, finalSize);
            continue;
        }
        EffectPreviewFrame frame;
        frame.index = job.index;
        frame.image =
            BitmapImage(std::size_t(state->pictureSize.width), std::size_t(state->pictureSize.height));
        // nextStill has already moved on, so skipping an empty bitmap cannot repeat the same job
        // forever.
        if (frame.image.isEmpty()) continue;
        RasterTarget target = RasterTarget::over(frame.image);
        const Rect rect(0, 0, target.width, target.height);
        MatrixRenderingDelegate& renderer = *state->renderers[job.index];
        Status drawn;
        if (job.kind == PreviewJob::Kind::Hover) {
            frame.progress = job.progress;
            drawn = renderer.drawImageForProgress(job.progress, target, rect);
        } else {
            // A hover frame may have left the animated input set.
            renderer.reset();
            drawn = renderer.drawPreviewInRect(target, rect);
        }
        if (!drawn) logMessage("An effect preview was not drawn: " + drawn.error());
        DispatchQueue::mainQueue()->async([state, frame = std::move(frame)]() mutable {
            // Checked again on the main thread, where cancel() is called too: a frame posted
            // before cancel() is dropped here.
            if (!state->cancelled && state->deliver) state->deliver(std::move(frame));
        });
    }
}

} // namespace vtl
