#include "platform/imaging/PhasePictures.h"

#include "platform/foundation/DispatchApply.h"
#include "platform/imaging/CIContext.h"
#include "platform/imaging/DeferredNode.h"
#include "platform/imaging/PixelKernels.h"
#include "platform/imaging/RasterNode.h"
#include "platform/imaging/Resample.h"
#include "platform/imaging/TransformNode.h"
#include "platform/imaging/pixels/PictureMemory.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>

namespace vtl {

using namespace detail;

namespace {

// A picture larger than this is left to the context, which resamples only what a draw shows.
constexpr std::int64_t largestPhasePicturePixels = std::int64_t(1) << 20;
// Steps a pixel of the grid phases and scales are compared on: finer than the painter resolves a
// position, coarse enough that two draws at one place, reached by different sums, meet.
constexpr double phaseSteps = double(1 << 24);
// Moves beyond this are left to the context.
constexpr double farthestPhaseMove = double(1 << 29);

bool isFinitePhaseRect(const Rect& r) {
    for (double v : {r.origin.x, r.origin.y, r.size.width, r.size.height})
        if (!std::isfinite(v)) return false;
    return !isInfiniteRect(r);
}

// The whole pixels below v, and the rest in steps of the grid (a rest that rounds up to a whole
// pixel moves one pixel further).
void splitPhase(double v, std::int64_t& whole, std::int64_t& phase) {
    const double below = std::floor(v);
    phase = std::llround((v - below) * phaseSteps);
    whole = std::int64_t(below);
    if (phase == std::int64_t(phaseSteps)) {
        phase = 0;
        ++whole;
    }
}

} // namespace

// A source's pixels in memory: a bitmap's, or a picture computed on first draw (expanded here
// when it keeps its alpha alone).
struct PhasePictures::Source {
    std::weak_ptr<const ImageNode> node;
    ConstPixelSpan pixels;
    PixelRegion region;
    std::shared_ptr<std::uint8_t[]> expanded;
};

class PhasePictures::Picture {
public:
    Key key;
    std::weak_ptr<const ImageNode> sourceAlive;
    // The scale and the phase it is made for (image space to image space).
    AffineTransform transform;
    // Its pixels: image space (y up), rows stored top first.
    PixelRegion region;
    std::shared_ptr<std::uint8_t[]> memory;
    bool made = false;
    // While it waits to be made: what it is made from.
    ImageNodeRef source;
    std::shared_ptr<Source> sourcePixels;

    ConstPixelSpan pixels() const {
        return spanOverTopFirstRows<const std::uint8_t>(memory.get(), region.width, region.height,
                                                        std::size_t(region.width) * 4);
    }
    std::size_t bytes() const { return std::size_t(region.pixelCount()) * 4; }

    void make() {
        memory = PictureMemory::take(bytes());
        if (memory) {
            drawTransformed(sourcePixels->pixels, sourcePixels->region, transform,
                            spanOverTopFirstRows(memory.get(), region.width, region.height,
                                                 std::size_t(region.width) * 4),
                            region, false);
            made = true;
        }
        letGoOfSource();
    }
    void letGoOfSource() {
        source.reset();
        sourcePixels.reset();
    }
};

std::size_t PhasePictures::KeyHash::operator()(const Key& key) const {
    std::size_t seed = std::hash<const void*>()(key.source);
    for (std::int64_t part : {key.scaleX, key.scaleY, key.phaseX, key.phaseY})
        seed ^= std::hash<std::int64_t>()(part) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
    return seed;
}

PhasePictures::PhasePictures(std::size_t keptBytes)
    : limitBytes_(keptBytes) {}

PhasePictures::~PhasePictures() = default;

std::shared_ptr<PhasePictures::Source> PhasePictures::sourceOf(const ImageNodeRef& node) {
    if (auto found = sources_.find(node.get()); found != sources_.end()) {
        if (found->second->node.lock() == node) return found->second;
        sources_.erase(found);
    }
    auto source = std::make_shared<Source>();
    source->node = node;
    source->region = node->pixelRegion();
    if (source->region.isEmpty()) return nullptr;
    if (node->kind() == ImageNodeKind::Raster) {
        source->pixels = static_cast<const RasterNode*>(node.get())->pixels();
    } else if (node->kind() == ImageNodeKind::Deferred) {
        auto deferred = static_cast<const DeferredNode*>(node.get());
        if (!deferred->isComputed()) return nullptr;
        // A draw that shows the picture: one kept as its alpha alone is expanded by the second.
        deferred->noteDrawn();
        source->pixels = deferred->pixelsForDrawing();
        if (!source->pixels.origin) {
            const PixelRegion& region = source->region;
            source->expanded = PictureMemory::take(std::size_t(region.pixelCount()) * 4);
            if (!source->expanded) return nullptr;
            const PixelSpan expanded{source->expanded.get(), std::ptrdiff_t(region.width) * 4, region.width,
                                     region.height};
            deferred->copyInto(region, expanded);
            source->pixels = expanded;
        }
    } else {
        return nullptr;
    }
    if (!source->pixels.origin) return nullptr;
    sources_[node.get()] = source;
    return source;
}

std::optional<PhasePictures::Draw> PhasePictures::prepare(const CIImage& image, const Rect& inRect,
                                                          const Rect& fromRect, const PixelRegion& target) {
    if (image.isEmpty() || !isFinitePhaseRect(inRect) || !isFinitePhaseRect(fromRect) || inRect.isEmpty() ||
        fromRect.isEmpty())
        return std::nullopt;
    const CIImage placed = imagePlacedInRect(image, inRect, fromRect);
    const ImageNode* node = placed.node().get();
    if (!node || node->kind() != ImageNodeKind::Transform) return std::nullopt;
    auto move = static_cast<const TransformNode*>(node);
    const AffineTransform& t = move->transform();
    if (move->isWholePixelMove() || t.b != 0 || t.c != 0 || !(t.a > 0) || !(t.d > 0) ||
        !(std::fabs(t.tx) < farthestPhaseMove) || !(std::fabs(t.ty) < farthestPhaseMove) ||
        !(t.a < farthestPhaseMove) || !(t.d < farthestPhaseMove))
        return std::nullopt;
    const PixelRegion covered = pixelRegionCovering(inRect).intersection(target);
    if (covered.isEmpty()) return std::nullopt;
    const ImageNodeRef& input = move->inputs()[0];
    if (input->kind() != ImageNodeKind::Raster && input->kind() != ImageNodeKind::Deferred)
        return std::nullopt;

    Key key{input.get(), std::llround(t.a * phaseSteps), std::llround(t.d * phaseSteps), 0, 0};
    std::int64_t wholeX = 0, wholeY = 0;
    splitPhase(t.tx, wholeX, key.phaseX);
    splitPhase(t.ty, wholeY, key.phaseY);
    Draw draw{nullptr, int(wholeX), int(wholeY), covered};

    if (auto found = byKey_.find(key); found != byKey_.end()) {
        const std::shared_ptr<Picture> picture = *found->second;
        if (picture->sourceAlive.lock() == input) {
            kept_.splice(kept_.begin(), kept_, found->second);
            draw.picture = picture;
            ++reused_;
            return draw;
        }
        // Another source now lives where the old one did: the old one is gone.
        forget(found->second);
    }
    // The first draws that ask are left to the context; the next has the picture made.
    if (int& asked = asked_[key]; ++asked < asksBeforeMaking) {
        if (asked_.size() > rememberedAsks) {
            asked_.clear();
            asked_[key] = 1;
        }
        return std::nullopt;
    }

    const std::shared_ptr<Source> source = sourceOf(input);
    if (!source) return std::nullopt;
    auto picture = std::make_shared<Picture>();
    picture->key = key;
    picture->sourceAlive = input;
    picture->transform =
        AffineTransform{t.a, 0, 0, t.d, double(key.phaseX) / phaseSteps, double(key.phaseY) / phaseSteps};
    picture->region = pixelRegionCovering(picture->transform.applyToRect(source->region.rect()));
    // A large picture of which the draw shows little costs more to make whole than to resample
    // where it shows.
    if (picture->region.isEmpty() || picture->region.pixelCount() > largestPhasePicturePixels ||
        picture->region.pixelCount() > 4 * covered.pixelCount())
        return std::nullopt;
    asked_.erase(key);
    picture->source = input;
    picture->sourcePixels = source;
    kept_.push_front(picture);
    byKey_[key] = kept_.begin();
    pending_.push_back(picture);
    draw.picture = picture;
    return draw;
}

void PhasePictures::makePending(int workers) {
    if (pending_.empty()) return;
    std::atomic<std::size_t> next{0};
    const auto work = [&](std::size_t) {
        for (std::size_t i = next.fetch_add(1); i < pending_.size(); i = next.fetch_add(1))
            pending_[i]->make();
    };
    const std::size_t threads = std::min<std::size_t>(std::size_t(std::max(1, workers)), pending_.size());
    if (threads == 1)
        work(0);
    else
        dispatchApply(threads, work);
    for (const std::shared_ptr<Picture>& picture : pending_) {
        if (picture->made) {
            keptBytes_ += picture->bytes();
            ++made_;
        } else if (auto found = byKey_.find(picture->key);
                   found != byKey_.end() && *found->second == picture) {
            // Memory ran out: its draws are left to the context, and a later one may ask again.
            forget(found->second);
        }
    }
    pending_.clear();
}

bool PhasePictures::drawWithin(const Draw& draw, PixelSpan target, const PixelRegion& within) {
    if (!draw.picture || !draw.picture->made) return false;
    const Picture& picture = *draw.picture;
    const PixelRegion into =
        picture.region.offsetBy(draw.moveX, draw.moveY).intersection(draw.covered).intersection(within);
    if (into.isEmpty()) return true;
    sourceOverSpan(picture.pixels().sub(into.x - draw.moveX - picture.region.x,
                                        into.y - draw.moveY - picture.region.y, into.width, into.height),
                   target.sub(into.x, into.y, into.width, into.height));
    return true;
}

void PhasePictures::forget(std::list<std::shared_ptr<Picture>>::iterator kept) {
    const std::shared_ptr<Picture>& picture = *kept;
    if (picture->made) keptBytes_ -= picture->bytes();
    byKey_.erase(picture->key);
    kept_.erase(kept);
}

void PhasePictures::trim() {
    for (auto it = sources_.begin(); it != sources_.end();)
        it = it->second->node.expired() ? sources_.erase(it) : std::next(it);
    // The pictures of sources gone can never be asked for again.
    for (auto it = kept_.begin(); it != kept_.end();) {
        const auto next = std::next(it);
        if ((*it)->sourceAlive.expired()) forget(it);
        it = next;
    }
    while (keptBytes_ > limitBytes_ && !kept_.empty())
        forget(std::prev(kept_.end()));
}

} // namespace vtl
