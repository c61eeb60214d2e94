#pragma once
// Draws the effect grid's pictures off the main thread, on one serial worker: it shrinks the
// selection's picture, prepares every renderer with it, then draws their still previews in order;
// a hover frame asked for meanwhile goes first. Only the newest hover frame waits: one asked for
// before the last began replaces it, so a frame late for its tick is skipped, never queued.
// Finished pictures reach the main thread through the main queue, never after cancel(). Made and
// used on the main thread; owned by the grid view (or a bench).

#include "library/MatrixRenderingDelegate.h"
#include "library/VideoEffectCatalog.h"
#include "platform/foundation/ThreadAnnotations.h"
#include "platform/imaging/pixels/BitmapImage.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vtl {

class DispatchQueue;

struct EffectPreviewFrame {
    std::size_t index = 0;
    // None for a still preview.
    std::optional<float> progress;
    // The cell's picture rectangle in pixels, rows top first.
    BitmapImage image;
};

class EffectPreviewWorker {
public:
    using Delivery = std::function<void(EffectPreviewFrame frame)>;

    // pictureSize: the cells' picture rectangle in pixels. deliver runs on the main thread.
    EffectPreviewWorker(std::vector<std::shared_ptr<MatrixRenderingDelegate>> renderers,
                        PreviewPictureSize pictureSize, Delivery deliver);
    // Cancels, and waits for a draw under way.
    ~EffectPreviewWorker();
    EffectPreviewWorker(const EffectPreviewWorker&) = delete;
    EffectPreviewWorker& operator=(const EffectPreviewWorker&) = delete;

    // Hands the worker a copy of the selection's picture; the stills follow.
    void start(BitmapImage selectionPicture, Size finalSize);
    void requestHoverFrame(std::size_t index, float progress);
    // Nothing is delivered from now on; the worker stops after the draw under way.
    void cancel();

    std::size_t rendererCount() const { return rendererCount_; }

private:
    struct State;
    static void pump(const std::shared_ptr<State>& state);
    void wake();

    std::shared_ptr<State> state_;
    std::shared_ptr<DispatchQueue> queue_;
    std::size_t rendererCount_ = 0;
};

} // namespace vtl
