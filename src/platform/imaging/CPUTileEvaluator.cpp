/*
 * Computes the pixels of an image recipe on the processor, tile by tile, into memory the caller
 * provides. A draw first plans: it walks the graph, finds the region needed of each node, computes
 * the deferred pictures it reaches and stores the intermediates that would otherwise be computed
 * repeatedly or that resampling needs whole. Then the destination's tiles are evaluated
 * recursively, reading from stored buffers, from sources in place or from per-thread scratch.
 * Planning must finish first, because the tiles may run on several threads and only read what it
 * stored. The buffers come from a pool that the evaluator keeps from draw to draw.
 */
#include "platform/imaging/CPUTileEvaluator.h"

#include "platform/foundation/DispatchApply.h"
#include "platform/foundation/Log.h"
#include "platform/imaging/ConstantNode.h"
#include "platform/imaging/DeferredNode.h"
#include "platform/imaging/KernelNode.h"
#include "platform/imaging/PixelKernels.h"
#include "platform/imaging/RasterNode.h"
#include "platform/imaging/Resample.h"
#include "platform/imaging/TransformNode.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vtl {

using namespace detail;

// Fresh memory for every intermediate costs a page fault per page on each draw: a video frame's
// blur passes spend as long faulting in their pictures as computing them. Blocks are handed out
// to one draw at a time; what is kept is bounded.
class CPUTileEvaluator::IntermediatePool {
public:
    // 96 MiB for all kept blocks together; a single larger block is freed when it is given back.
    static constexpr std::size_t maximumKeptBytes = std::size_t(96) << 20;

    // `bytes` is the real capacity, which may exceed what was asked for, so a reused block is
    // judged later by its true size.
    struct Block {
        std::unique_ptr<std::uint8_t[]> memory;
        std::size_t bytes = 0;
    };

    // A block of at least `bytes`; empty when memory runs out.
    Block take(std::size_t bytes) {
        {
            // The lock covers the search only. A fresh allocation happens after it is released, so
            // a large one does not hold up other draws.
            std::lock_guard lock(mutex_);
            // The smallest kept block that is large enough.
            auto best = blocks_.end();
            // With blocks of 4, 16 and 8 MB kept, a request for 6 takes the 8 and leaves the 16
            // for a larger picture.
            for (auto it = blocks_.begin(); it != blocks_.end(); ++it)
                if (it->bytes >= bytes && (best == blocks_.end() || it->bytes < best->bytes)) best = it;
            if (best != blocks_.end()) {
                Block found = std::move(*best);
                blocks_.erase(best);
                keptBytes_ -= found.bytes;
                return found;
            }
        }
        // Neither fresh nor reused memory is cleared, so the taker has to write each pixel before
        // reading it. Failure is reported by an empty block rather than an exception, which
        // `prepare` turns into a failed status.
        Block fresh{std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[bytes]), bytes};
        if (!fresh.memory) fresh.bytes = 0;
        return fresh;
    }

    void giveBack(Block block) {
        // Refusing blocks over the limit also guarantees that the eviction below ends with enough
        // room: once the pool is empty, whatever is left fits.
        if (!block.memory || block.bytes > maximumKeptBytes) return;
        std::lock_guard lock(mutex_);
        // The oldest blocks go first when the new one would not fit.
        while (!blocks_.empty() && keptBytes_ + block.bytes > maximumKeptBytes) {
            keptBytes_ -= blocks_.front().bytes;
            blocks_.erase(blocks_.begin());
        }
        keptBytes_ += block.bytes;
        blocks_.push_back(std::move(block));
    }

private:
    std::mutex mutex_;
    std::vector<Block> blocks_;
    // The sum over `blocks_` alone; blocks out with a draw are not counted. Changed together with
    // the vector, under the mutex.
    std::size_t keptBytes_ = 0;
};

namespace {

// Per-thread scratch memory taken and given back in stack order, so a tile's intermediates reuse
// the same blocks from tile to tile.
class Scratch {
public:
    // One instance per thread, so no lock is needed. It keeps its blocks until the thread ends.
    static Scratch& forThisThread() {
        thread_local Scratch scratch;
        return scratch;
    }
    std::uint8_t* take(std::size_t bytes) {
        if (used_ == blocks_.size()) {
            blocks_.emplace_back();
            sizes_.push_back(0);
        }
        if (sizes_[used_] < bytes) {
            // Only a slot above the current mark is replaced, so no live span loses its pixels.
            // Growing `blocks_` moves the pointers but not the memory behind them, so spans handed
            // out earlier stay valid.
            blocks_[used_].reset(new std::uint8_t[bytes]);
            sizes_[used_] = bytes;
        }
        return blocks_[used_++].get();
    }
    std::size_t mark() const { return used_; }
    // Nothing is freed: the count goes back and the next `take` reuses the same slots.
    void release(std::size_t mark) { used_ = mark; }

private:
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
    std::vector<std::size_t> sizes_;
    std::size_t used_ = 0;
};

// Gives back on destruction whatever was taken from this thread's scratch since construction.
// Scopes must therefore nest, and a span must not be used after its scope has ended.
class ScratchScope {
public:
    ScratchScope()
        : scratch_(Scratch::forThisThread())
        , mark_(scratch_.mark()) {}
    ~ScratchScope() { scratch_.release(mark_); }
    ScratchScope(const ScratchScope&) = delete;
    ScratchScope& operator=(const ScratchScope&) = delete;
    PixelSpan take(int width, int height) {
        // Four bytes a pixel with no padding between rows. The first factor is widened so that the
        // product is computed in std::size_t.
        std::uint8_t* p = scratch_.take(std::size_t(width) * height * 4);
        return {p, std::ptrdiff_t(width) * 4, width, height};
    }

private:
    Scratch& scratch_;
    std::size_t mark_;
};

// A stored intermediate: `span` points into `memory` and shows `region` of image space. Moving the
// buffer leaves the memory where it is, so the span stays right.
struct Buffer {
    CPUTileEvaluator::IntermediatePool::Block memory;
    PixelSpan span;
    PixelRegion region;
};

// Pixels of a node already in memory, as a whole (for resampling).
struct InMemory {
    ConstPixelSpan span;
    PixelRegion region;
};

struct TileSize {
    int width, height;
};
constexpr TileSize workTile{CPUTileEvaluator::tileWidthPixels, CPUTileEvaluator::tileHeightPixels};
// As wide as the widest region allowed, so a region always forms a single column of bands, each
// spanning whole rows.
constexpr TileSize overBand{maximumRegionSidePixels, 256};

// Regions up to this many pixels are computed on the drawing thread alone.
constexpr std::int64_t inlineRegionPixels = 256 * 256;

// Intermediates may take at most this many pixels in all during one draw.
constexpr std::int64_t maximumIntermediatePixels = maximumRegionPixels * 2;

// The working state of one draw. `prepare` runs first and is the method that fills `buffers_`; the
// const methods only read it, which lets tiles run in parallel without a lock.
class RenderPass {
public:
    // The evaluator computes the deferred pictures the draw reaches.
    RenderPass(Evaluator& evaluator, int workers, CPUTileEvaluator::IntermediatePool& pool)
        : evaluator_(evaluator)
        , workers_(workers)
        , pool_(pool) {}
    // Runs on failure and exceptions too, so stored intermediates return to the pool however the
    // draw ends.
    ~RenderPass() {
        for (auto& [node, buffer] : buffers_)
            pool_.giveBack(std::move(buffer.memory));
    }
    RenderPass(const RenderPass&) = delete;
    RenderPass& operator=(const RenderPass&) = delete;

    Status prepare(const ImageNode* root, const PixelRegion& region);
    void evaluate(const ImageNode* node, const PixelRegion& region, PixelSpan out) const;
    // A view of the node's pixels over the region: in place when they are in memory, else
    // computed into the calling thread's scratch (the caller holds a ScratchScope).
    ConstPixelSpan provide(const ImageNode* node, const PixelRegion& region, ScratchScope& scratch) const;
    std::optional<InMemory> inMemory(const ImageNode* node) const;
    void forEachTile(const PixelRegion& region, const std::function<void(const PixelRegion&)>& body) const {
        forEachTile(region, workTile, body);
    }
    void forEachTile(const PixelRegion& region, TileSize size,
                     const std::function<void(const PixelRegion&)>& body) const;

private:
    bool providesInPlace(const ImageNode* node, const PixelRegion& region) const;
    PixelRegion regionOfInput(const ImageNode* node, std::size_t i, const PixelRegion& region) const;

    Evaluator& evaluator_;
    int workers_;
    CPUTileEvaluator::IntermediatePool& pool_;
    std::unordered_map<const ImageNode*, Buffer> buffers_;
};

const ImageNode* inputOf(const ImageNode* node, std::size_t i = 0) {
    return node->inputs()[i].get();
}

// A deferred picture's pixels once computed; none before, when they could not be, and while they
// are kept as alpha alone and were not drawn before (they are then computed like any other node's).
std::optional<ConstPixelSpan> deferredPixels(const ImageNode* node) {
    auto deferred = static_cast<const DeferredNode*>(node);
    if (!deferred->isComputed() || deferred->pixelRegion().isEmpty()) return std::nullopt;
    const ConstPixelSpan pixels = deferred->pixelsForDrawing();
    if (!pixels.origin) return std::nullopt;
    return pixels;
}

// A move by whole pixels only shifts coordinates and can be answered from any part of its input.
// Other transforms mix neighbouring pixels, so planning treats them apart.
bool isResampled(const ImageNode* node) {
    return node->kind() == ImageNodeKind::Transform &&
           !static_cast<const TransformNode*>(node)->isWholePixelMove();
}

PixelRegion RenderPass::regionOfInput(const ImageNode* node, std::size_t i, const PixelRegion& region) const {
    PixelRegion r;
    switch (node->kind()) {
    case ImageNodeKind::Crop:
        r = region.intersection(node->pixelRegion());
        break;
    case ImageNodeKind::Transform: {
        auto t = static_cast<const TransformNode*>(node);
        // Moved right by 5, output columns 10 to 20 read input columns 5 to 15. Any other
        // transform maps the region back through its inverse and adds a margin of 2 pixels for the
        // neighbours that resampling reads.
        if (t->isWholePixelMove())
            r = region.offsetBy(-t->moveX(), -t->moveY());
        else
            r = pixelRegionCovering(t->inverse().applyToRect(region.rect())).grownBy(2);
        break;
    }
    case ImageNodeKind::Kernel:
        r = static_cast<const KernelNode*>(node)->regionOfInput(i, region);
        break;
    default:
        break;
    }
    // Nothing needs storing beyond the input's own pixels; `evaluate` supplies transparency there.
    return r.intersection(inputOf(node, i)->pixelRegion());
}

// Tells in advance whether `provide` can answer without real work. The two follow the same cases
// and must change together, or `prepare` would leave a costly picture unstored and each reader
// would compute it again.
bool RenderPass::providesInPlace(const ImageNode* node, const PixelRegion& region) const {
    if (auto it = buffers_.find(node); it != buffers_.end()) return it->second.region.contains(region);
    switch (node->kind()) {
    case ImageNodeKind::Raster:
        return node->pixelRegion().contains(region);
    case ImageNodeKind::Deferred:
        return deferredPixels(node) && node->pixelRegion().contains(region);
    case ImageNodeKind::Constant:
        return true; // a fill, as cheap as a view
    case ImageNodeKind::Crop:
        return node->pixelRegion().contains(region) && providesInPlace(inputOf(node), region);
    case ImageNodeKind::Transform: {
        auto t = static_cast<const TransformNode*>(node);
        return t->isWholePixelMove() &&
               providesInPlace(inputOf(node), region.offsetBy(-t->moveX(), -t->moveY()));
    }
    default:
        return false;
    }
}

// Takes no region, because resampling wants the source as one piece. It looks through a single
// crop of a raster or deferred picture; a crop of a crop that is not stored answers nothing, and
// `prepare` then stores it.
std::optional<InMemory> RenderPass::inMemory(const ImageNode* node) const {
    if (auto it = buffers_.find(node); it != buffers_.end())
        return InMemory{it->second.span, it->second.region};
    if (node->kind() == ImageNodeKind::Raster && !node->pixelRegion().isEmpty()) {
        auto raster = static_cast<const RasterNode*>(node);
        return InMemory{raster->pixels(), raster->pixelRegion()};
    }
    if (node->kind() == ImageNodeKind::Deferred) {
        if (std::optional<ConstPixelSpan> pixels = deferredPixels(node))
            return InMemory{*pixels, node->pixelRegion()};
        return std::nullopt;
    }
    // A crop of pixels in memory is a smaller view of them.
    if (node->kind() == ImageNodeKind::Crop && inputOf(node)->kind() == ImageNodeKind::Raster) {
        auto raster = static_cast<const RasterNode*>(inputOf(node));
        PixelRegion r = node->pixelRegion().intersection(raster->pixelRegion());
        if (r.isEmpty()) return std::nullopt;
        return InMemory{raster->pixelsIn(r), r};
    }
    if (node->kind() == ImageNodeKind::Crop && inputOf(node)->kind() == ImageNodeKind::Deferred &&
        deferredPixels(inputOf(node))) {
        auto deferred = static_cast<const DeferredNode*>(inputOf(node));
        PixelRegion r = node->pixelRegion().intersection(deferred->pixelRegion());
        if (r.isEmpty()) return std::nullopt;
        return InMemory{deferred->pixelsIn(r), r};
    }
    return std::nullopt;
}

// Works in four steps: list the nodes, pass the needed regions down from the root, compute
// deferred pictures, then store intermediates from the leaves up. Each step relies on the one
// before.
Status RenderPass::prepare(const ImageNode* root, const PixelRegion& region) {
    // Nodes children first, with how many times and how each is read.
    std::vector<const ImageNode*> order;
    std::unordered_set<const ImageNode*> seen;
    std::unordered_map<const ImageNode*, int> readers;
    std::unordered_set<const ImageNode*> readAround, resampled;
    std::function<void(const ImageNode*)> visit = [&](const ImageNode* node) {
        if (!seen.insert(node).second) return;
        for (std::size_t i = 0; i < node->inputs().size(); ++i) {
            const ImageNode* input = inputOf(node, i);
            // Counted per edge and before the visit, which returns early for known nodes: an image
            // blended with itself has two readers though it is listed once.
            ++readers[input];
            if (isResampled(node)) resampled.insert(input);
            // A kernel that reads around each pixel makes neighbouring tiles ask for overlapping
            // input, which would be computed again for each of them if it were not stored.
            if (node->kind() == ImageNodeKind::Kernel && !static_cast<const KernelNode*>(node)->isPixelwise())
                readAround.insert(input);
            visit(input);
        }
        order.push_back(node);
    };
    visit(root);

    std::unordered_map<const ImageNode*, PixelRegion> needed;
    needed[root] = region.intersection(root->pixelRegion());
    // Backwards, readers come before their inputs, so a node's region is complete before it is
    // passed on.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const ImageNode* node = *it;
        PixelRegion r = needed[node];
        if (r.isEmpty()) continue;
        for (std::size_t i = 0; i < node->inputs().size(); ++i) {
            // The union is one rectangle, so it may include pixels that no reader asked for.
            PixelRegion& in = needed[inputOf(node, i)];
            in = in.unionWith(regionOfInput(node, i, r));
        }
    }
    // The deferred pictures this draw shows any of are computed now, whole and once for all draws.
    for (const ImageNode* node : order)
        if (node->kind() == ImageNodeKind::Deferred && !needed[node].isEmpty()) {
            // Has to precede the storing step: `inMemory` and `providesInPlace` ask whether a
            // picture is computed, and `evaluate` paints one that is not as transparent.
            static_cast<const DeferredNode*>(node)->compute(evaluator_);
            static_cast<const DeferredNode*>(node)->noteDrawn();
        }

    std::int64_t intermediatePixels = 0;
    for (const ImageNode* node : order) {
        // The root goes straight to the destination and is not stored.
        if (node == root) continue;
        const PixelRegion r = needed[node];
        if (r.isEmpty()) continue;
        bool keep = false;
        // A resampler's source must be in memory as a whole, so even a constant is stored for it.
        // Other nodes are stored only if they are shared or read around and cannot be viewed in
        // place.
        if (resampled.count(node) && !inMemory(node)) keep = true;
        if ((readAround.count(node) || readers[node] > 1) && !providesInPlace(node, r)) keep = true;
        if (!keep) continue;
        // A running total, so many moderate intermediates can reach the limit just as one huge one
        // does. It is checked before memory is taken.
        intermediatePixels += r.pixelCount();
        if (r.width > maximumRegionSidePixels || r.height > maximumRegionSidePixels ||
            intermediatePixels > maximumIntermediatePixels)
            return fail("The image needs an intermediate picture larger than the imaging layer allows.");
        Buffer buffer;
        buffer.memory = pool_.take(std::size_t(r.pixelCount()) * 4);
        if (!buffer.memory.memory) return fail("There is not enough memory for an intermediate picture.");
        buffer.span = {buffer.memory.memory.get(), std::ptrdiff_t(r.width) * 4, r.width, r.height};
        buffer.region = r;
        // Inputs were handled earlier in the order, so these tiles find the stored ones ready in
        // `buffers_`.
        forEachTile(r, [&](const PixelRegion& tile) {
            evaluate(node, tile, buffer.span.sub(tile.x - r.x, tile.y - r.y, tile.width, tile.height));
        });
        // Entered only once filled: `evaluate` looks in `buffers_` first and would copy the
        // unfinished buffer onto itself instead of computing the node.
        buffers_.emplace(node, std::move(buffer));
    }
    return {};
}

ConstPixelSpan RenderPass::provide(const ImageNode* node, const PixelRegion& region,
                                   ScratchScope& scratch) const {
    if (auto it = buffers_.find(node); it != buffers_.end() && it->second.region.contains(region)) {
        const Buffer& b = it->second;
        // Offsets are relative to the buffer's corner: for a buffer starting at x = -20, a region
        // at x = 0 begins in column 20.
        return b.span.sub(region.x - b.region.x, region.y - b.region.y, region.width, region.height);
    }
    switch (node->kind()) {
    case ImageNodeKind::Raster:
        // A region reaching past the picture cannot be a plain view, since the pixels outside must
        // read as transparent. It falls through to scratch, where `evaluate` fills them in.
        if (node->pixelRegion().contains(region))
            return static_cast<const RasterNode*>(node)->pixelsIn(region);
        break;
    case ImageNodeKind::Deferred:
        if (deferredPixels(node) && node->pixelRegion().contains(region))
            return static_cast<const DeferredNode*>(node)->pixelsIn(region);
        break;
    case ImageNodeKind::Crop:
        if (node->pixelRegion().contains(region)) return provide(inputOf(node), region, scratch);
        break;
    case ImageNodeKind::Transform: {
        auto t = static_cast<const TransformNode*>(node);
        if (t->isWholePixelMove())
            return provide(inputOf(node), region.offsetBy(-t->moveX(), -t->moveY()), scratch);
        break;
    }
    default:
        break;
    }
    // The view stays valid until the caller's scope ends, which is why the scope is passed in
    // rather than opened here.
    PixelSpan out = scratch.take(region.width, region.height);
    evaluate(node, region, out);
    return out;
}

void RenderPass::evaluate(const ImageNode* node, const PixelRegion& region, PixelSpan out) const {
    const PixelRegion inside = region.intersection(node->pixelRegion());
    // Scratch and pool memory still hold old pixels, so anything outside the node has to be
    // cleared. A node that covers the region skips this pass.
    if (inside != region) fillSpan(out, 0);
    if (inside.isEmpty()) return;
    PixelSpan o = out.sub(inside.x - region.x, inside.y - region.y, inside.width, inside.height);
    if (auto it = buffers_.find(node); it != buffers_.end() && it->second.region.contains(inside)) {
        const Buffer& b = it->second;
        copySpan(b.span.sub(inside.x - b.region.x, inside.y - b.region.y, inside.width, inside.height), o);
        return;
    }
    // Inputs taken for this node are given back on return. `out` belongs to the caller and lies
    // outside this scope.
    ScratchScope scratch;
    switch (node->kind()) {
    case ImageNodeKind::Raster:
        copySpan(static_cast<const RasterNode*>(node)->pixelsIn(inside), o);
        return;
    case ImageNodeKind::Deferred:
        // Evaluation does not compute deferred pictures, as it may be running on many threads;
        // `prepare` has done so for those the draw shows.
        if (static_cast<const DeferredNode*>(node)->isComputed())
            static_cast<const DeferredNode*>(node)->copyInto(inside, o);
        else
            fillSpan(o, 0);
        return;
    case ImageNodeKind::Constant:
        fillSpan(o, static_cast<const ConstantNode*>(node)->pixel());
        return;
    case ImageNodeKind::Crop:
        evaluate(inputOf(node), inside, o);
        return;
    case ImageNodeKind::Transform: {
        auto t = static_cast<const TransformNode*>(node);
        if (t->isWholePixelMove()) {
            evaluate(inputOf(node), inside.offsetBy(-t->moveX(), -t->moveY()), o);
            return;
        }
        if (auto source = inMemory(inputOf(node))) {
            // The last argument is false because the pixels are the result here. `draw` passes
            // true where they are laid over the destination.
            drawTransformed(source->span, source->region, t->transform(), o, inside, false);
            return;
        }
        // Not planned ahead (a draw always plans): compute what the tile needs.
        PixelRegion need = regionOfInput(node, 0, inside);
        // Empty when the tile maps wholly outside the source.
        if (need.isEmpty() || need.pixelCount() > maximumRegionPixels) {
            fillSpan(o, 0);
            return;
        }
        ConstPixelSpan source = provide(inputOf(node), need, scratch);
        drawTransformed(source, need, t->transform(), o, inside, false);
        return;
    }
    case ImageNodeKind::Kernel: {
        auto k = static_cast<const KernelNode*>(node);
        std::vector<ConstPixelSpan> inputs;
        inputs.reserve(node->inputs().size());
        for (std::size_t i = 0; i < node->inputs().size(); ++i) {
            // Not cut to the input's extent, unlike the region used for planning: the kernel
            // receives spans of exactly the size it asked for, transparent where the input has no
            // pixels.
            PixelRegion need = k->regionOfInput(i, inside);
            inputs.push_back(provide(inputOf(node, i), need, scratch));
        }
        k->compute(inside, inputs, o);
        return;
    }
    }
}

void RenderPass::forEachTile(const PixelRegion& region, TileSize size,
                             const std::function<void(const PixelRegion&)>& body) const {
    if (region.isEmpty()) return;
    // Rounded up, with the last tile cut to fit: 1000 rows in bands of 256 make 4 rows of tiles,
    // the last one 232 high.
    const int columns = (region.width + size.width - 1) / size.width;
    const int rows = (region.height + size.height - 1) / size.height;
    const std::size_t count = std::size_t(columns) * std::size_t(rows);
    auto tile = [&](std::size_t i) {
        int cx = int(i % std::size_t(columns)), cy = int(i / std::size_t(columns));
        int x = region.x + cx * size.width;
        int y = region.y + cy * size.height;
        return PixelRegion{x, y, std::min(size.width, region.maxX() - x),
                           std::min(size.height, region.maxY() - y)};
    };
    // A small region costs less drawn here than handed to the pool and waited for.
    if (workers_ <= 1 || count == 1 || region.pixelCount() <= inlineRegionPixels) {
        for (std::size_t i = 0; i < count; ++i)
            body(tile(i));
        return;
    }
    // Workers draw tile numbers from one counter, so a slow tile does not hold back the rest and
    // no tile is done twice. `body` must tolerate running on several threads at once, on separate
    // tiles.
    std::atomic<std::size_t> next{0};
    dispatchApply(std::min<std::size_t>(std::size_t(workers_), count), [&](std::size_t) {
        for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            body(tile(i));
    });
}

// Pixels that reach the final over straight from memory, with no tiled work of their own.
bool comesFromMemory(const ImageNode* node) {
    // Looks through crops and transforms down to the source, so a resampled raster counts as well.
    switch (node->kind()) {
    case ImageNodeKind::Raster:
        return true;
    case ImageNodeKind::Deferred:
        return deferredPixels(node).has_value();
    case ImageNodeKind::Crop:
    case ImageNodeKind::Transform:
        return comesFromMemory(inputOf(node));
    default:
        return false;
    }
}

// Such pixels, and resampled ones, are drawn over in tall whole-row bands: a resampling pass costs
// a painter set-up per band, and whole rows stream through memory.
TileSize overTiles(const ImageNode* root) {
    return isResampled(root) || comesFromMemory(root) ? overBand : workTile;
}

int poolWorkers() {
    // hardware_concurrency may answer 0 when the number is unknown; the floor of 2 covers that.
    return int(std::max(2u, std::thread::hardware_concurrency()));
}

} // namespace

CPUTileEvaluator::CPUTileEvaluator(int workers)
    : pool_(std::make_shared<IntermediatePool>()) {
    setWorkerCount(workers);
}

void CPUTileEvaluator::setWorkerCount(int workers) {
    // Zero or less asks for the machine's own count, and other values are capped at 256.
    workers_ = workers <= 0 ? poolWorkers() : std::min(workers, 256);
}

Status CPUTileEvaluator::draw(const CIImage& image, const PixelRegion& region, PixelSpan destination,
                              DrawMode mode) {
    if (region.isEmpty()) return {};
    if (region.width > maximumRegionSidePixels || region.height > maximumRegionSidePixels ||
        region.pixelCount() > maximumRegionPixels)
        return fail("The region to draw is larger than the imaging layer allows.");
    if (!destination.origin || destination.width < region.width || destination.height < region.height)
        return fail("The destination is smaller than the region to draw.");
    // Also true for none, so the node used below is not null. Laying nothing over the destination
    // leaves it alone, while the other modes call for transparency.
    if (image.isEmpty()) {
        if (mode != DrawMode::SourceOver) fillSpan(destination, 0);
        return {};
    }
    // Over transparency, the pixels of the image are the result: computed straight into the
    // destination, with the over's tiles so that resampled pictures come out the same.
    const bool overCleared = mode == DrawMode::ClearAndSourceOver;
    const ImageNode* root = image.node().get();
    RenderPass pass(*this, workers_, *pool_);
    try {
        if (Status prepared = pass.prepare(root, region); !prepared) return prepared;
        // A resampled picture, cropped or not, is drawn over straight from memory: resampling it
        // into scratch first and compositing that would pass over every pixel twice.
        const ImageNode* resampled = root;
        PixelRegion resampledArea = root->pixelRegion();
        // Crops are peeled off until something else appears, and their regions are intersected, so
        // the crops still limit what is drawn once the transform is used directly.
        while (resampled->kind() == ImageNodeKind::Crop) {
            resampled = inputOf(resampled);
            resampledArea = resampledArea.intersection(resampled->pixelRegion());
        }
        std::optional<InMemory> resampledSource;
        // `prepare` has already stored the transform's input unless it was in memory. The source
        // stays unset in Copy mode, or when the node under the crops is not resampled.
        if (mode != DrawMode::Copy && isResampled(resampled))
            resampledSource = pass.inMemory(inputOf(resampled));
        pass.forEachTile(
            region, mode == DrawMode::Copy ? workTile : overTiles(root), [&](const PixelRegion& tile) {
                PixelSpan d = destination.sub(tile.x - region.x, tile.y - region.y, tile.width, tile.height);
                if (mode == DrawMode::Copy || (overCleared && !resampledSource)) {
                    pass.evaluate(root, tile, d);
                    return;
                }
                // Reached with `overCleared` only for a resampled source. That is laid over the
                // destination, so old pixels would show through without the clear.
                if (overCleared) fillSpan(d, 0);
                if (resampledSource) {
                    if (resampled == root) {
                        if (!tile.intersection(root->pixelRegion()).isEmpty())
                            drawTransformed(resampledSource->span, resampledSource->region,
                                            static_cast<const TransformNode*>(root)->transform(), d, tile,
                                            true);
                        return;
                    }
                    // The crops bound the pixels drawn, as the painter clips to the view it is given.
                    const PixelRegion inside = tile.intersection(resampledArea);
                    if (inside.isEmpty()) return;
                    PixelSpan into = d.sub(inside.x - tile.x, inside.y - tile.y, inside.width, inside.height);
                    drawTransformed(resampledSource->span, resampledSource->region,
                                    static_cast<const TransformNode*>(resampled)->transform(), into, inside,
                                    true);
                    return;
                }
                PixelRegion inside = tile.intersection(root->pixelRegion());
                if (inside.isEmpty()) return;
                // Opened inside the tile's body so that it uses the scratch of the thread running
                // that tile.
                ScratchScope scratch;
                // A picture in memory comes back as a view and is composited without an
                // intermediate copy.
                ConstPixelSpan s = pass.provide(root, inside, scratch);
                sourceOverSpan(s, d.sub(inside.x - tile.x, inside.y - tile.y, inside.width, inside.height));
            });
    } catch (const std::bad_alloc&) {
        return fail("There is not enough memory to draw the image.");
    }
    return {};
}

std::unique_ptr<Evaluator> makeDefaultEvaluator() {
    return std::make_unique<CPUTileEvaluator>(0);
}

// Computes the deferred pictures reachable from the images ahead of any draw, several at a time.
// The list holds plain pointers, so the images must stay alive until this returns.
void computeDeferredPictures(const std::vector<CIImage>& images, int workers) {
    std::vector<const DeferredNode*> pending;
    std::unordered_set<const ImageNode*> seen;
    std::function<void(const ImageNode*)> visit = [&](const ImageNode* node) {
        // The null test covers none images; the set keeps a picture shared by several images from
        // being listed twice.
        if (!node || !seen.insert(node).second) return;
        for (const ImageNodeRef& input : node->inputs())
            visit(input.get());
        if (node->kind() != ImageNodeKind::Deferred) return;
        auto deferred = static_cast<const DeferredNode*>(node);
        if (!deferred->isComputed()) pending.push_back(deferred);
    };
    for (const CIImage& image : images)
        visit(image.node().get());
    if (pending.empty()) return;
    // At least one thread and no more than there are pictures: 8 workers with 3 pictures pending
    // use 3.
    const std::size_t threads = std::min<std::size_t>(std::max(1, workers), pending.size());
    std::atomic<std::size_t> next{0};
    auto work = [&](std::size_t) {
        // One picture per thread at a time: small pictures are computed faster alone than split.
        CPUTileEvaluator evaluator(1);
        for (std::size_t i = next.fetch_add(1); i < pending.size(); i = next.fetch_add(1))
            pending[i]->compute(evaluator);
    };
    if (threads == 1)
        work(0);
    else
        dispatchApply(threads, work);
}

Result<CIImage> materialize(const CIImage& image, Evaluator& evaluator, std::optional<Rect> rect) {
    if (image.isNull()) return fail("There is no image to compute.");
    if (image.isEmpty()) return CIImage::emptyImage();
    if (image.isInfinite() && !rect)
        return fail("An infinite image can only be computed within a rectangle.");
    // The rectangle is cut to the extent, so the result may be smaller than asked for, and is the
    // empty image when the two do not meet.
    Rect area = rect ? rect->intersection(image.extent()) : image.extent();
    PixelRegion region = pixelRegionCovering(area);
    if (region.isEmpty()) return CIImage::emptyImage();
    if (region.width > maximumRegionSidePixels || region.height > maximumRegionSidePixels ||
        region.pixelCount() > maximumRegionPixels)
        return fail("The image is larger than the imaging layer allows.");
    std::shared_ptr<std::uint8_t[]> pixels(new (std::nothrow)
                                               std::uint8_t[std::size_t(region.pixelCount()) * 4]);
    if (!pixels) return fail("There is not enough memory for the image.");
    PixelSpan span{pixels.get(), std::ptrdiff_t(region.width) * 4, region.width, region.height};
    // The memory is not initialised, so Copy is needed: blending over it would mix in whatever it
    // held.
    if (Status drawn = evaluator.draw(image, region, span, DrawMode::Copy); !drawn) return drawn.asFailure();
    // `pixels` goes along as the owner, so the memory lives as long as the image needs it, and
    // `region` keeps the picture at its place in image space.
    return CIImage::imageWithPixels(span, region, pixels, image.colorSpace());
}

} // namespace vtl
