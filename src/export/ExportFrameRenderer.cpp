/*
 * Turns a time into one finished picture, drawing as little as it can. Each call plans the draws
 * first, then checks whether the bottom one is a recording's untouched cached frame, and compares
 * what it finds with the note kept in previous_ about the last frame. If the two can be compared,
 * the changed parts are copied from the recording and the other pictures drawn on top; otherwise
 * the whole plan is drawn. Because each frame is described relative to the one before, calls must
 * follow the order in which the frames are written, with no result dropped in between.
 */
#include "export/ExportFrameRenderer.h"

#include "model/CanvasLimits.h"
#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/Log.h"
#include "platform/imaging/RasterNode.h"
#include "platform/imaging/RasterTarget.h"
#include "platform/imaging/pixels/FrameMemory.h"
#include "render/RasterTargetDrawing.h"
#include "render/VTLObjectsContainerImageGenerator.h"
#include "render/VTLObjectsContainerRenderer.h"
#include "tracks/CompositionVistrelTrack.h"
#include "tracks/reader/VistrelDecoderCachedBuffer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>

namespace vtl {

namespace {

// The whole pixels a rectangle in target pixels (y up) touches, as rows top first, clipped to the
// target; none when it is not a usable rectangle.
std::optional<TileRect> touchedPixels(const Rect& into, int width, int height) {
    // Empty means the place cannot be told, which makes the caller give up on comparing; a
    // rectangle that merely lies outside the target gives a zero-sized result instead and is
    // skipped.
    if (!std::isfinite(into.minX()) || !std::isfinite(into.minY()) || !std::isfinite(into.maxX()) ||
        !std::isfinite(into.maxY()))
        return std::nullopt;
    // Rounding outward counts pixels that are covered in part. Clamping happens while the values
    // are still doubles, so a huge coordinate cannot overflow the later conversion to int.
    const double left = std::max(0.0, std::floor(into.minX()));
    const double right = std::min(double(width), std::ceil(into.maxX()));
    const double bottom = std::max(0.0, std::floor(into.minY()));
    const double top = std::min(double(height), std::ceil(into.maxY()));
    if (right <= left || top <= bottom) return TileRect{};
    // Flips y up into rows from the top: in a target 100 high, a rectangle from y 10.5 to 20.2
    // gives bottom 10 and top 21, hence 11 rows starting at row 79.
    return TileRect{int(left), height - int(top), int(right - left), int(top - bottom)};
}

} // namespace

ExportFrameRenderer::ExportFrameRenderer(VTLObjectsContainerImageGenerator& generator,
                                         std::shared_ptr<CompositionObjectsContainer> container,
                                         ColorSpaceRef colorSpace, std::size_t framesInFlight,
                                         ExportFrameReuse reuse)
    : generator_(generator)
    , container_(std::move(container))
    , colorSpace_(colorSpace ? std::move(colorSpace) : ColorSpace::deviceRGB())
    , reuse_(reuse)
    , framesInFlight_(std::max<std::size_t>(1, framesInFlight))
    , width_(generator.outputWidth())
    , height_(generator.outputHeight()) {
    // Collected once, which holds as long as the model does not change during the export. With no
    // container or no recordings the list stays empty and every frame is drawn whole.
    if (container_)
        for (const auto& object : container_->allObjects())
            if (auto track = std::dynamic_pointer_cast<CompositionVistrelTrack>(object))
                if (auto recording = track->underlyingRecording())
                    recordings_.push_back(std::move(recording));
}

ExportFrameRenderer::~ExportFrameRenderer() = default;

std::shared_ptr<std::uint8_t[]> ExportFrameRenderer::addSlot() {
    FrameMemory memory = allocateFrameMemory(std::size_t(width_) * std::size_t(height_) * 4);
    if (!memory) return nullptr;
    // The deleter is copied before release() gives up the memory, so the shared pointer frees it
    // the same way the unique one would have. A slot is 4 bytes per pixel without row padding.
    const FrameMemoryRelease release = memory.get_deleter();
    slots_.emplace_back(memory.release(), release);
    return slots_.back();
}

std::shared_ptr<std::uint8_t[]> ExportFrameRenderer::freeSlot() {
    // All at once, so that none is made later, when the writer first falls behind; what is never
    // written of them (most of a frame drawn in part) takes no memory.
    while (slots_.size() < framesInFlight_)
        if (!addSlot()) return nullptr;
    // A count of 1 means that slots_ holds the sole reference. Returning a copy raises it, so the
    // slot stays taken until the frame and whoever received its pixels have let go.
    for (const std::shared_ptr<std::uint8_t[]>& slot : slots_)
        if (slot.use_count() == 1) {
            // The count is read relaxed: this orders the writing thread's last reads of the pixels,
            // which its release of them ended, before they are drawn into again.
            std::atomic_thread_fence(std::memory_order_acquire);
            return slot;
        }
    VTL_ASSERT(false, "more export frames in flight than made");
    return addSlot();
}

bool ExportFrameRenderer::markDifference(const Content& from, const Content& to, ChangedTiles& into) const {
    // Versions are counted per recording cache, so they can be compared only when both frames show
    // the same one.
    if (!from.known || !to.known || from.recording != to.recording) return false;
    if (!to.recording->markChanges(from.version, to.version, into)) return false;
    // Both lists are needed: a pointer that moved must be drawn at its new place, and the
    // recording must be restored where it was before.
    for (const Content* content : {&from, &to})
        for (const TileRect& part : content->over)
            into.markRect(part.x, part.y, part.width, part.height);
    return true;
}

Result<ExportFrameRenderer::Frame> ExportFrameRenderer::render(double time) {
    if (width_ == 0 || height_ == 0) return fail("The picture to render has no pixels.");
    if (!canvasSizeDrawable(Size{double(width_), double(height_)}))
        return fail("The picture to render, " + std::to_string(width_) + " × " + std::to_string(height_) +
                    " pixels, is larger than the renderer draws.");
    if (!std::isfinite(time)) return fail("The time to render is not a number.");
    ContainerDrawingOptions options;
    options.time = time;
    options.forExport = true;
    options.colorSpace = colorSpace_;
    options.backingScalingFactor = 1.0f;
    VTLObjectsContainerRenderer& renderer = generator_.renderer();
    const RenderPlan plan =
        renderer.planObjectsInTargetRect(width_, height_, Rect(0, 0, width_, height_), {}, options);

    // A recording's frame over the whole picture at its own size, as its cache decoded it.
    Content content;
    // Points into the first draw's image, so it is valid only while the plan lives.
    const detail::RasterNode* base = nullptr;
    if (plan.clearValue && !plan.draws.empty()) {
        const RenderPlan::Draw& first = plan.draws.front();
        const Rect whole(0, 0, width_, height_);
        // The first draw has to be opaque, unscaled and exactly as large as the picture; only then
        // can its bytes stand in for the drawn result.
        const detail::ImageNodeRef& node = first.image.node();
        if (node && node->kind() == detail::ImageNodeKind::Raster && node->isOpaque() &&
            first.intoPixels == whole && first.fromRect == whole && node->extent() == whole)
            base = static_cast<const detail::RasterNode*>(node.get());
    }
    if (base) {
        const ConstPixelSpan span = base->pixels();
        const std::ptrdiff_t rowBytes = std::ptrdiff_t(width_) * 4;
        // Rows are numbered upward, so a stride of exactly minus one row means the top row comes
        // first in memory with no gaps. That is the layout of the target, which lets parts be
        // copied at equal offsets.
        if (span.width == width_ && span.height == height_ && span.stride == -rowBytes) {
            const std::uint8_t* topRow = span.row(height_ - 1);
            for (const auto& recording : recordings_) {
                VistrelDecoderCachedBuffer* cache = renderer.decoderCachedBufferForRecording(recording);
                if (!cache) continue;
                // The cache is recognised by the address of the pixels. If none claims it, the
                // picture's version is unknown and the frame is drawn whole.
                if (const std::optional<std::uint64_t> version = cache->contentVersionOf(topRow)) {
                    content.recording = cache;
                    content.version = *version;
                    break;
                }
            }
        }
        content.known = content.recording != nullptr;
        for (std::size_t i = 1; i < plan.draws.size() && content.known; ++i) {
            const std::optional<TileRect> part = touchedPixels(plan.draws[i].intoPixels, width_, height_);
            if (!part)
                content.known = false;
            else if (part->width > 0)
                content.over.push_back(*part);
        }
    }

    // Taken before previous_ is touched, so running out of memory here leaves the note about the
    // last frame intact.
    const std::shared_ptr<std::uint8_t[]> slot = freeSlot();
    if (!slot) return fail("There is not enough memory for a frame.");
    const std::size_t bytesPerRow = std::size_t(width_) * 4;
    const RasterTarget target{slot.get(), width_, height_, bytesPerRow};
    ChangedTiles changed(width_, height_);
    const bool partial = reuse_ == ExportFrameReuse::ChangedParts && content.known &&
                         markDifference(previous_, content, changed);
    // Forgotten until drawing is over: if drawing throws, the next frame finds nothing to compare
    // with and is drawn whole.
    previous_ = Content{};
    // When nothing changed, neither branch runs. The slot is returned unwritten with an empty set
    // of changed parts.
    if (partial && !changed.isEmpty()) {
        // The recording's pixels where anything changed, then the rest over them as the whole plan
        // draws it; elsewhere the frame keeps whatever it held, which nobody reads.
        const std::uint8_t* topRow = base->pixels().row(height_ - 1);
        for (const TileRect& part : changed.rects())
            for (int y = part.y; y < part.y + part.height; ++y)
                std::memcpy(slot.get() + std::size_t(y) * bytesPerRow + std::size_t(part.x) * 4,
                            topRow + std::size_t(y) * bytesPerRow + std::size_t(part.x) * 4,
                            std::size_t(part.width) * 4);
        // The remaining pictures need no clipping, since the place of each was marked as changed
        // and so has just received the recording's pixels.
        RasterTargetDrawing drawing(target);
        for (std::size_t i = 1; i < plan.draws.size(); ++i) {
            const RenderPlan::Draw& draw = plan.draws[i];
            if (Status drawn = drawing.drawImageInTargetPixels(draw.image, draw.intoPixels, draw.fromRect);
                !drawn)
                logMessage("A picture of the composition could not be drawn: " + drawn.error());
        }
    } else if (!partial) {
        RasterTargetDrawing drawing(target);
        drawing.drawPlan(plan);
        drawing.applyPendingClear();
    }
    previous_ = content;
    redrawnInPart_ += partial;

    Frame frame;
    frame.pixels = RenderedFrame{FramePixelFormat::BGRX8, width_, height_, bytesPerRow, slot};
    if (partial) frame.changedSincePrevious = std::move(changed);
    return frame;
}

} // namespace vtl
