#pragma once
// The pictures layered passes keep between passes: the layer under the objects being edited and
// the one over them, and the chunks (runs of objects) they are made of, each the size of the
// target it was drawn for and kept under the stamp of what it shows. Drawing a layered plan puts a
// kept picture where the plan left a layer or chunk unplanned, and keeps what it draws anew, so
// memory stays at a few targets' worth whatever the number of objects. Owned by whoever draws
// layered plans (the preview); one thread draws at a time, any thread may ask what is kept.

#include "platform/foundation/ThreadAnnotations.h"
#include "platform/imaging/pixels/BitmapImage.h"
#include "render/RenderPlan.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace vtl {

class RasterTargetDrawing;
struct RasterTarget;

class RenderLayerPictures {
public:
    enum class Layer { Below, Above };

    // Whether a picture of the layer, or of the layer's chunk at that place, is kept under the key.
    bool holds(Layer layer, std::uint64_t key) const VTL_EXCLUDES(mutex_);
    bool holdsChunk(Layer layer, std::size_t index, std::uint64_t key) const VTL_EXCLUDES(mutex_);

    enum class Outcome {
        Drawn,
        // A layer or chunk left unplanned was no longer kept: its place stays clear, and the
        // frame is to be planned again.
        LayerMissing,
        // `stop` said so before the frame was whole (what was drawn of it is kept all the same).
        Stopped
    };
    // The plan over the drawing's whole target (the placement is not used: the plan is in target
    // pixels). Pictures are let go of once drawn, so the plan's pixels are not all in memory at
    // once. Layers and chunks planned are kept. `stop` is asked before each layer or chunk: a
    // frame overtaken while it is drawn (a window resized meanwhile) need not be finished.
    Outcome drawPlan(LayeredRenderPlan plan, RasterTargetDrawing& drawing,
                     const std::function<bool()>& stop = {}) VTL_EXCLUDES(mutex_);

    // Lets every picture go.
    void clear() VTL_EXCLUDES(mutex_);

    // How often the layer was drawn anew, and how often its kept picture stood for it; how many
    // chunks were drawn.
    std::uint64_t drawnCount(Layer layer) const VTL_EXCLUDES(mutex_);
    std::uint64_t reusedCount(Layer layer) const VTL_EXCLUDES(mutex_);
    std::uint64_t chunksDrawnCount() const VTL_EXCLUDES(mutex_);
    // Pixel bytes the kept pictures take.
    std::size_t keptBytes() const VTL_EXCLUDES(mutex_);

    // Chunks a stack is cut into at most, and the fewest objects that make one.
    static constexpr std::size_t maximumChunks = 8;
    static constexpr std::size_t chunkObjects = 64;

private:
    struct Kept {
        std::optional<std::uint64_t> key;
        BitmapImage pixels;
        std::uint64_t drawn = 0, reused = 0;
    };
    Kept& kept(Layer layer) VTL_REQUIRES(mutex_) { return layer == Layer::Below ? below_ : above_; }
    const Kept& kept(Layer layer) const VTL_REQUIRES(mutex_) {
        return layer == Layer::Below ? below_ : above_;
    }
    // The kept picture of the key, counted as used; empty when none is kept.
    BitmapImage take(Layer layer, const std::optional<std::uint64_t>& key) VTL_EXCLUDES(mutex_);
    BitmapImage takeChunk(Layer layer, std::size_t index, std::uint64_t key) VTL_EXCLUDES(mutex_);
    void keepChunk(Layer layer, std::size_t index, std::uint64_t key, const BitmapImage& pixels)
        VTL_EXCLUDES(mutex_);
    void keep(Layer layer, const std::optional<std::uint64_t>& key, BitmapImage pixels) VTL_EXCLUDES(mutex_);
    // A picture of the target's size to draw into, from those let go of where one fits: fresh
    // memory costs a fault per page on its first write. `clearValue` as RasterTargetDrawing's, or
    // negative for one about to be copied over whole.
    BitmapImage blankPicture(const RasterTarget& target, int clearValue) VTL_EXCLUDES(mutex_);
    void recycle(BitmapImage pixels) VTL_REQUIRES(mutex_);
    // An above chunk's picture, drawn when planned (and kept) or the kept one; empty when neither.
    BitmapImage aboveChunkPicture(LayeredRenderPlan::Chunk& chunk, const RasterTarget& target);
    std::map<std::size_t, Kept>& chunks(Layer layer) VTL_REQUIRES(mutex_) {
        return layer == Layer::Below ? belowChunks_ : aboveChunks_;
    }
    const std::map<std::size_t, Kept>& chunks(Layer layer) const VTL_REQUIRES(mutex_) {
        return layer == Layer::Below ? belowChunks_ : aboveChunks_;
    }

    mutable Mutex mutex_;
    Kept below_ VTL_GUARDED_BY(mutex_);
    Kept above_ VTL_GUARDED_BY(mutex_);
    std::map<std::size_t, Kept> belowChunks_ VTL_GUARDED_BY(mutex_);
    std::map<std::size_t, Kept> aboveChunks_ VTL_GUARDED_BY(mutex_);
    std::uint64_t chunksDrawn_ VTL_GUARDED_BY(mutex_) = 0;
    std::vector<BitmapImage> spare_ VTL_GUARDED_BY(mutex_);
};

} // namespace vtl
