/*
 * Draws plans and single images into a raster target through a context borrowed from the shared
 * wrapper. A plan first sets its clear, then has its late draws replaced by real pictures, and
 * these go to the target in list order, either one by one or in bands of rows spread over the
 * workers. A transparent clear may stay pending until a draw takes it over, so code that writes
 * pixels by another route must apply it first.
 */
#include "render/RasterTargetDrawing.h"

#include "platform/foundation/DispatchApply.h"
#include "platform/foundation/Log.h"
#include "platform/imaging/CIContextWrapper.h"
#include "platform/imaging/CIImage.h"
#include "render/LateObjectDraws.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>

namespace vtl {

namespace {

// Below this many pictures a draw of each, spread over the workers by itself, costs less.
constexpr std::size_t sideBySideDraws = 48;
// Pictures whose pixels are computed and let go of together.
constexpr std::size_t sideBySideChunk = 512;
// A target 1080 rows high gives 17 bands, the last starting at row 1024 with 56 rows.
constexpr int sideBySideBandRows = 64;

// Each object's pictures the drawing makes, made now (side by side on the workers) and put in the
// place of the draw that stood for them.
void makeLateDraws(std::vector<RenderPlan::Draw>& draws, int workers) {
    // Positions in the list, in ascending order; the merge below relies on that.
    std::vector<std::size_t> late;
    for (std::size_t i = 0; i < draws.size(); ++i)
        if (draws[i].later) late.push_back(i);
    if (late.empty()) return;
    std::vector<std::vector<RenderPlan::Draw>> made(late.size());
    // Each worker claims the next index from this counter, so every slot of made is written by one
    // thread and needs no lock.
    std::atomic<std::size_t> next{0};
    const auto work = [&](std::size_t) {
        for (std::size_t k = next.fetch_add(1); k < late.size(); k = next.fetch_add(1))
            made[k] = draws[late[k]].later->takeDraws();
    };
    const std::size_t threads = std::min<std::size_t>(std::max(1, workers), late.size());
    if (threads == 1)
        work(0);
    else
        dispatchApply(threads, work);
    // Runs on the calling thread once all the making is done, in list order.
    for (std::size_t index : late)
        draws[index].later->handOverKept();
    std::vector<RenderPlan::Draw> all;
    all.reserve(draws.size() + late.size());
    std::size_t k = 0;
    // Keeps the stacking order: for A, L, B, where L makes p and q, the result is A, p, q, B. A
    // late draw that made nothing simply disappears.
    for (std::size_t i = 0; i < draws.size(); ++i) {
        if (k < late.size() && late[k] == i) {
            for (RenderPlan::Draw& draw : made[k])
                all.push_back(std::move(draw));
            ++k;
        } else {
            all.push_back(std::move(draws[i]));
        }
    }
    draws = std::move(all);
}

} // namespace

RasterTargetDrawing::RasterTargetDrawing(const RasterTarget& target, int workerCount)
    : target_(target) {
    CIContextOptions options;
    options.workerCount = workerCount;
    CIContextWrapper& wrapper = CIContextWrapper::sharedCIContextWrapper();
    context_ = wrapper.newCIContextWithTarget(target, options);
}

RasterTargetDrawing::~RasterTargetDrawing() {
    // A clear no draw has taken over is still written here, so the target's pixels must outlive
    // this drawing.
    applyPendingClear();
    if (context_) CIContextWrapper::sharedCIContextWrapper().releaseCIContext(std::move(context_));
}

void RasterTargetDrawing::clear(int value) {
    // An explicit clear replaces a pending one, which would otherwise wipe later drawing.
    clearPending_ = false;
    if (!target_.isValid()) return;
    const std::uint8_t byte = value <= 0 ? 0 : 255;
    const std::size_t rowBytes = std::size_t(target_.width) * 4;
    // Goes row by row because bytesPerRow may be larger than the row's pixels; the padding stays
    // untouched.
    for (int y = 0; y < target_.height; ++y)
        std::memset(target_.pixels + std::size_t(y) * target_.bytesPerRow, byte, rowBytes);
}

void RasterTargetDrawing::clearBeforeFirstDraw(int value) {
    // Only the transparent clear can be left to a draw, since the draw mode that clears starts
    // from transparent pixels.
    if (value > 0) {
        clear(value);
        return;
    }
    clearPending_ = true;
}

void RasterTargetDrawing::applyPendingClear() {
    if (clearPending_) clear(0);
}

void RasterTargetDrawing::pushTransform() {
    saved_.push_back(transform_);
}

void RasterTargetDrawing::popTransform() {
    if (saved_.empty()) return;
    transform_ = saved_.back();
    saved_.pop_back();
}

void RasterTargetDrawing::translate(double dx, double dy) {
    transform_.translateBy(dx, dy);
}

void RasterTargetDrawing::scale(double sx, double sy) {
    transform_.scaleBy(sx, sy);
}

// Uses only the scale and move parts of the placement. A negative scale swaps the edges, so they
// are put in order again: with d = -1 and ty = 100, y from 0 to 20 maps to 100 and 80, giving a
// rectangle from 80, 20 high.
Rect RasterTargetDrawing::placedRect(const AffineTransform& placement, const Rect& rect) {
    const double x0 = placement.a * rect.minX() + placement.tx;
    const double x1 = placement.a * rect.maxX() + placement.tx;
    const double y0 = placement.d * rect.minY() + placement.ty;
    const double y1 = placement.d * rect.maxY() + placement.ty;
    return Rect(std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0));
}

Rect RasterTargetDrawing::opaqueCover(const CIImage& image, const Rect& into, const Rect& fromRect) {
    if (!image.isOpaque()) return {};
    // The finite test is needed because infinity equals its own rounding.
    auto whole = [](double v) { return std::isfinite(v) && v == std::round(v); };
    // Only a move by whole pixels keeps every pixel of the image whole.
    if (!whole(into.minX()) || !whole(into.minY()) || into.size != fromRect.size || !whole(fromRect.minX()) ||
        !whole(fromRect.minY()) || !whole(fromRect.width()) || !whole(fromRect.height()))
        return {};
    // A part reaching beyond the image's extent would leave pixels the image does not fill, so it
    // gives no cover.
    return image.extent().containsRect(fromRect) ? into : Rect();
}

bool RasterTargetDrawing::hidesTargetOfSize(const CIImage& image, const Rect& into, const Rect& fromRect,
                                            int targetWidth, int targetHeight) {
    const Rect cover = opaqueCover(image, into, fromRect);
    return !cover.isEmpty() && cover.containsRect(Rect(0, 0, targetWidth, targetHeight));
}

bool RasterTargetDrawing::coversDraw(const Rect& cover, const Rect& into, int targetWidth, int targetHeight) {
    // Without a cover the answer is no, even for a draw that lies outside the target.
    if (cover.isEmpty()) return false;
    // Every pixel the draw touches, within the target.
    const double left = std::floor(into.minX()), bottom = std::floor(into.minY());
    // Rounds outwards, because a partly touched pixel shows too: x from 10.2 to 19.5 touches
    // pixels 10 up to 20.
    const Rect touched(left, bottom, std::ceil(into.maxX()) - left, std::ceil(into.maxY()) - bottom);
    const Rect seen = touched.intersection(Rect(0, 0, targetWidth, targetHeight));
    // A draw wholly outside the target shows nothing, so it counts as covered.
    return seen.isEmpty() || cover.containsRect(seen);
}

Status RasterTargetDrawing::drawImage(const CIImage& image, const Rect& inRect, const Rect& fromRect) {
    return drawImageInTargetPixels(image, mapRect(inRect), fromRect);
}

Status RasterTargetDrawing::drawImageInTargetPixels(const CIImage& image, const Rect& intoPixels,
                                                    const Rect& fromRect) {
    if (!context_ || !target_.isValid()) return fail("The drawing has no pixels to draw into.");
    // The first draw carries out the pending clear as part of its own pass; later ones draw over
    // the result.
    const DrawMode mode = clearPending_ ? DrawMode::ClearAndSourceOver : DrawMode::SourceOver;
    clearPending_ = false;
    return CIContextWrapper::sharedCIContextWrapper().drawCIImage(image, *context_, intoPixels, fromRect,
                                                                  mode);
}

void RasterTargetDrawing::drawPlan(const RenderPlan& plan) {
    // A plan without a clear value draws nothing at all, whatever its list holds.
    if (!plan.clearValue) return;
    clearBeforeFirstDraw(*plan.clearValue);
    const auto drawEach = [this](const std::vector<RenderPlan::Draw>& draws) {
        for (const RenderPlan::Draw& draw : draws)
            if (Status drawn = drawImageInTargetPixels(draw.image, draw.intoPixels, draw.fromRect); !drawn)
                logMessage("A picture of the composition could not be drawn: " + drawn.error());
    };
    if (std::none_of(plan.draws.begin(), plan.draws.end(),
                     [](const auto& draw) { return bool(draw.later); })) {
        drawEach(plan.draws);
        return;
    }
    // Works on a copy, since the late draws are replaced in the list and this plan is const.
    std::vector<RenderPlan::Draw> draws = plan.draws;
    makeLateDraws(draws, context_ ? context_->evaluator().workerCount() : 1);
    drawEach(draws);
}

void RasterTargetDrawing::drawPlan(RenderPlan&& plan) {
    if (!plan.clearValue) return;
    clearBeforeFirstDraw(*plan.clearValue);
    // The plan is given up by the caller, so its own list can be changed and emptied.
    drawAndRelease(plan.draws);
}

void RasterTargetDrawing::drawSideBySide(std::vector<RenderPlan::Draw>& draws) {
    const int workers = context_ ? context_->evaluator().workerCount() : 1;
    // Done before the count is tested, since one late draw can stand for many pictures.
    makeLateDraws(draws, workers);
    if (!target_.isValid() || workers <= 1 || draws.size() < sideBySideDraws) {
        drawAndRelease(draws);
        return;
    }
    // The band drawing below does not go through drawImageInTargetPixels, so nothing else would
    // apply the clear before it.
    applyPendingClear();
    CIContextWrapper& wrapper = CIContextWrapper::sharedCIContextWrapper();
    CIContextOptions options;
    // The bands already occupy the workers, so each context draws with one.
    options.workerCount = 1;
    std::vector<std::unique_ptr<CIContext>> contexts;
    for (int i = 0; i < workers; ++i)
        contexts.push_back(wrapper.newCIContextWithTarget(target_, options));
    const Rect all(0, 0, target_.width, target_.height);
    const PixelRegion bounds{0, 0, target_.width, target_.height};
    const int bands = (target_.height + sideBySideBandRows - 1) / sideBySideBandRows;
    if (!phasePictures_) phasePictures_ = std::make_unique<PhasePictures>();
    PhasePictures& phased = *phasePictures_;
    std::vector<std::optional<PhasePictures::Draw>> fromPhase;
    std::atomic<bool> failed{false};
    // Chunks follow one another, which keeps the order across them: 1300 draws go as 0 to 511, 512
    // to 1023 and 1024 to 1299.
    for (std::size_t start = 0; start < draws.size(); start += sideBySideChunk) {
        const std::size_t end = std::min(draws.size(), start + sideBySideChunk);
        std::vector<CIImage> shown;
        // Pictures that miss the target are not computed.
        for (std::size_t i = start; i < end; ++i)
            if (!draws[i].intoPixels.intersection(all).isEmpty()) shown.push_back(draws[i].image);
        // Computed before the context mutex is taken, so the bands find the pixels ready.
        computeDeferredPictures(shown, workers);
        shown.clear();
        // Pictures many draws share at one phase are resampled once here, instead of once for
        // each draw in every band it crosses.
        fromPhase.assign(end - start, std::nullopt);
        for (std::size_t i = start; i < end; ++i)
            if (!draws[i].intoPixels.intersection(all).isEmpty())
                fromPhase[i - start] =
                    phased.prepare(draws[i].image, draws[i].intoPixels, draws[i].fromRect, bounds);
        // What prepare asked for must be made before the bands copy from it.
        phased.makePending(workers);
        {
            // Held for the whole band pass, because the contexts are used directly here and not
            // through drawCIImage.
            MutexLock lock(wrapper.contextMutex());
            std::atomic<int> next{0};
            // No more threads than contexts or bands; the worker index picks a context no other
            // thread uses.
            dispatchApply(std::size_t(std::min(workers, bands)), [&](std::size_t worker) {
                CIContext& context = *contexts[worker];
                for (int band = next.fetch_add(1); band < bands; band = next.fetch_add(1)) {
                    const int bottom = band * sideBySideBandRows;
                    const PixelRegion within{0, bottom, target_.width,
                                             std::min(sideBySideBandRows, target_.height - bottom)};
                    const Rect rows = within.rect();
                    // Every band goes through the chunk in list order, so overlapping pictures
                    // stack correctly, and bands share no rows, so threads never write the same
                    // pixel.
                    for (std::size_t i = start; i < end; ++i) {
                        const RenderPlan::Draw& draw = draws[i];
                        // A picture that only meets the band's edge has no rows in it: one ending
                        // at 64 is skipped by the band from 64 to 128.
                        if (draw.intoPixels.maxY() <= rows.minY() || draw.intoPixels.minY() >= rows.maxY())
                            continue;
                        // Falls through to the ordinary draw when there is no phase picture or it
                        // could not serve this band.
                        if (const auto& phase = fromPhase[i - start];
                            phase && PhasePictures::drawWithin(*phase, target_.span(), within))
                            continue;
                        if (!context.drawImageWithin(draw.image, draw.intoPixels, draw.fromRect, within))
                            failed = true;
                    }
                }
            });
        }
        // Lets go of the chunk's images before the next chunk's pixels are computed, which bounds
        // the memory in use.
        for (std::size_t i = start; i < end; ++i)
            draws[i].image = CIImage();
        fromPhase.clear();
        phased.trim();
    }
    draws.clear();
    for (auto& context : contexts)
        wrapper.releaseCIContext(std::move(context));
    // One message for the whole call, however many bands failed.
    if (failed) logMessage("A picture of the composition could not be drawn whole.");
}

std::uint64_t RasterTargetDrawing::phasePicturesMade() const {
    // Zero until a side by side draw has created the phase pictures.
    return phasePictures_ ? phasePictures_->madeCount() : 0;
}

std::uint64_t RasterTargetDrawing::phasePicturesReused() const {
    return phasePictures_ ? phasePictures_->reusedCount() : 0;
}

void RasterTargetDrawing::drawAndRelease(std::vector<RenderPlan::Draw>& draws) {
    // Returns at once when the list has no late draws, as when drawSideBySide has already replaced
    // them.
    makeLateDraws(draws, context_ ? context_->evaluator().workerCount() : 1);
    for (RenderPlan::Draw& draw : draws) {
        if (Status drawn = drawImageInTargetPixels(draw.image, draw.intoPixels, draw.fromRect); !drawn)
            logMessage("A picture of the composition could not be drawn: " + drawn.error());
        // What no cache keeps goes now, its pixels with it.
        draw.image = CIImage();
    }
    draws.clear();
}

} // namespace vtl
