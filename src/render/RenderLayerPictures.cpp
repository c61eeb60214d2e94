/*
 * Composes a frame on the target in three steps: the lower layer is copied in or drawn, the middle
 * draws go over it, and the upper layer is put on last from a picture of its own. What the plan
 * leaves unplanned is fetched by key; what it plans is drawn and stored for later passes. Replaced
 * pictures become spares, which new pictures are taken from first. The mutex covers the
 * bookkeeping and not the drawing, so another thread asking what is kept does not wait for a
 * frame.
 */
#include "render/RenderLayerPictures.h"

#include "platform/foundation/Log.h"
#include "platform/imaging/CIImage.h"
#include "render/RasterTargetDrawing.h"

#include <cstring>

namespace vtl {

namespace {

// Pictures let go of and kept for the next ones drawn.
constexpr std::size_t keptSpares = 2;
// The clear value of a picture about to be copied over whole.
constexpr int unfilled = -1;

// An empty picture never fits, so one test tells callers both that a picture was found and that
// copyRows can read the target's full width and height from it.
bool fitsTarget(const BitmapImage& pixels, const RasterTarget& target) {
    return !pixels.isEmpty() && pixels.width() == std::size_t(target.width) &&
           pixels.height() == std::size_t(target.height);
}

// Goes row by row because the two strides may differ. Only the pixels are copied: a row 100 wide
// moves 400 bytes, and any padding after them in the destination stays as it was.
void copyRows(const std::uint8_t* from, std::size_t fromBytesPerRow, std::uint8_t* into,
              std::size_t intoBytesPerRow, int width, int height) {
    for (int y = 0; y < height; ++y)
        std::memcpy(into + std::size_t(y) * intoBytesPerRow, from + std::size_t(y) * fromBytesPerRow,
                    std::size_t(width) * 4);
}

// The picture over the target's pixels (both of the target's size).
void drawOver(RasterTargetDrawing& drawing, const BitmapImage& picture) {
    // The same rectangle serves as source and destination, so the picture lands pixel for pixel,
    // without scaling.
    const Rect all(0, 0, double(picture.width()), double(picture.height()));
    if (Status drawn = drawing.drawImageInTargetPixels(CIImage::imageWithBitmapImage(picture), all, all);
        !drawn)
        logMessage("A kept layer of the composition could not be drawn: " + drawn.error());
}

} // namespace

// An unset key equals no number, so a layer that was never kept, or was kept without a key, is not
// held. An upper layer with nothing in it does count as held, although it has no pixels.
bool RenderLayerPictures::holds(Layer layer, std::uint64_t key) const {
    MutexLock lock(mutex_);
    return kept(layer).key == key;
}

bool RenderLayerPictures::holdsChunk(Layer layer, std::size_t index, std::uint64_t key) const {
    MutexLock lock(mutex_);
    const auto& kept = chunks(layer);
    auto found = kept.find(index);
    return found != kept.end() && found->second.key == key;
}

BitmapImage RenderLayerPictures::take(Layer layer, const std::optional<std::uint64_t>& key) {
    MutexLock lock(mutex_);
    Kept& place = kept(layer);
    // The test for no key comes first because two unset optionals compare equal: without it, a
    // layer kept under no key would match a plan that has none and be counted as reused.
    if (!key || place.key != key) return {};
    ++place.reused;
    return place.pixels;
}

BitmapImage RenderLayerPictures::takeChunk(Layer layer, std::size_t index, std::uint64_t key) {
    MutexLock lock(mutex_);
    auto& kept = chunks(layer);
    auto found = kept.find(index);
    if (found == kept.end() || found->second.key != key) return {};
    ++found->second.reused;
    return found->second.pixels;
}

// The entry is created on the first use of an index and updated in place afterwards, so its
// counters go on when the key changes. The picture it held goes to the spares before the new one
// replaces it.
void RenderLayerPictures::keepChunk(Layer layer, std::size_t index, std::uint64_t key,
                                    const BitmapImage& pixels) {
    MutexLock lock(mutex_);
    Kept& place = chunks(layer)[index];
    ++place.drawn;
    ++chunksDrawn_;
    place.key = key;
    recycle(std::move(place.pixels));
    place.pixels = pixels;
}

// Keeps the newest spares: with A and B already there, adding C drops A. The caller holds the
// mutex, as the keeping methods do when they hand over the picture they replace.
void RenderLayerPictures::recycle(BitmapImage pixels) {
    if (pixels.isEmpty()) return;
    spare_.push_back(std::move(pixels));
    if (spare_.size() > keptSpares) spare_.erase(spare_.begin());
}

// Without a key the new picture is dropped, since no later pass could ask for it, but the drawing
// is still counted and the earlier picture still goes to the spares.
void RenderLayerPictures::keep(Layer layer, const std::optional<std::uint64_t>& key, BitmapImage pixels) {
    MutexLock lock(mutex_);
    Kept& place = kept(layer);
    ++place.drawn;
    place.key = key;
    recycle(std::move(place.pixels));
    place.pixels = key ? std::move(pixels) : BitmapImage();
}

// The mutex is held only while the spares are searched; allocating and filling happen after it is
// released. The result is empty when there is no memory, which callers must check before drawing
// into it.
BitmapImage RenderLayerPictures::blankPicture(const RasterTarget& target, int clearValue) {
    BitmapImage picture;
    {
        MutexLock lock(mutex_);
        // A spare that is still shared is passed over, because the picture returned is about to be
        // written to.
        for (auto it = spare_.begin(); it != spare_.end(); ++it)
            if (fitsTarget(*it, target) && !it->isShared()) {
                picture = std::move(*it);
                spare_.erase(it);
                break;
            }
    }
    if (picture.isEmpty()) {
        // Cleared below, or copied over whole: never zero-filled on the way.
        picture = BitmapImage::unfilled(std::size_t(target.width), std::size_t(target.height));
        if (picture.isEmpty()) return picture;
    }
    // A spare still shows what was last drawn in it. Zero clears it to transparent, a positive
    // value sets each byte to 255, and the negative marker leaves the old contents for a caller
    // that overwrites them.
    if (clearValue != unfilled)
        std::memset(picture.mutableData(), clearValue <= 0 ? 0 : 255, picture.byteCount());
    return picture;
}

// The picture starts out transparent and receives only this chunk's own draws, so it can later be
// laid over whatever is beneath. An unplanned chunk that is no longer kept gives an empty picture.
BitmapImage RenderLayerPictures::aboveChunkPicture(LayeredRenderPlan::Chunk& chunk,
                                                   const RasterTarget& target) {
    if (!chunk.planned) return takeChunk(Layer::Above, chunk.index, chunk.key);
    BitmapImage picture = blankPicture(target, 0);
    if (picture.isEmpty()) return picture;
    {
        // The inner scope ends the drawing before keepChunk stores the picture, so it is not
        // written to through this drawing once it is kept.
        RasterTargetDrawing into(RasterTarget::over(picture));
        into.drawSideBySide(chunk.draws);
    }
    keepChunk(Layer::Above, chunk.index, chunk.key, picture);
    return picture;
}

// Works through the layers bottom up, as each is drawn over the one before. A missing picture does
// not end the pass: the rest is still drawn and LayerMissing is returned at the end. Stopping
// returns at once, before the layer in progress is kept, while chunks finished earlier remain
// available.
RenderLayerPictures::Outcome RenderLayerPictures::drawPlan(LayeredRenderPlan plan,
                                                           RasterTargetDrawing& drawing,
                                                           const std::function<bool()>& stop) {
    if (!plan.clearValue || !drawing.isValid()) return Outcome::Drawn;
    const RasterTarget& target = drawing.target();
    const int clearValue = *plan.clearValue;
    bool whole = true;
    // An empty function must not be called, so it is tested first and counts as never stopping.
    const auto stopped = [&] { return stop && stop(); };

    if (plan.below.planned) {
        // Each chunk holds everything from the bottom through its own objects: drawn straight
        // onto the picture so far, in the order of a whole pass.
        bool started = false;
        // The target gathers the chunks as they come. With chunk 0 unplanned and chunk 1 planned,
        // the kept picture of 0 is copied in, the draws of 1 go over it, and the target as it then
        // stands is kept as chunk 1.
        for (LayeredRenderPlan::Chunk& chunk : plan.below.chunks) {
            if (stopped()) return Outcome::Stopped;
            if (!chunk.planned) {
                const BitmapImage kept = takeChunk(Layer::Below, chunk.index, chunk.key);
                // The copy replaces each pixel of the target, so no clearing is needed before it.
                if (fitsTarget(kept, target)) {
                    copyRows(kept.data(), kept.bytesPerRow(), target.pixels, target.bytesPerRow, target.width,
                             target.height);
                } else {
                    drawing.clear(clearValue);
                    whole = false;
                }
                started = true;
                continue;
            }
            if (!started) drawing.clearBeforeFirstDraw(clearValue);
            started = true;
            drawing.drawSideBySide(chunk.draws);
            // A chunk without draws leaves the clearing pending; it has to reach the pixels before
            // they are copied out below.
            drawing.applyPendingClear();
            BitmapImage copy = blankPicture(target, unfilled);
            // Without memory for the copy the chunk is simply not kept; the target already shows
            // it and the frame goes on.
            if (!copy.isEmpty()) {
                copyRows(target.pixels, target.bytesPerRow, copy.mutableData(), copy.bytesPerRow(),
                         target.width, target.height);
                keepChunk(Layer::Below, chunk.index, chunk.key, copy);
            }
        }
        const bool bottomDrawn = started;
        if (stopped()) return Outcome::Stopped;
        // Reached with nothing started when the layer has no chunks; otherwise clearing here would
        // wipe out what the chunks put down.
        if (!bottomDrawn) drawing.clearBeforeFirstDraw(clearValue);
        drawing.drawSideBySide(plan.below.draws);
        drawing.applyPendingClear();
        BitmapImage copy;
        // Copying the whole target is worth its cost only when a key lets a later pass find the
        // picture again.
        if (plan.below.key) {
            copy = blankPicture(target, unfilled);
            if (!copy.isEmpty())
                copyRows(target.pixels, target.bytesPerRow, copy.mutableData(), copy.bytesPerRow(),
                         target.width, target.height);
        }
        keep(Layer::Below, plan.below.key, std::move(copy));
    } else {
        const BitmapImage below = take(Layer::Below, plan.below.key);
        if (fitsTarget(below, target)) {
            copyRows(below.data(), below.bytesPerRow(), target.pixels, target.bytesPerRow, target.width,
                     target.height);
        } else {
            drawing.clear(clearValue);
            whole = false;
        }
    }

    // These draws go straight onto the target and are not stored, so they are drawn anew in each
    // pass.
    drawing.drawSideBySide(plan.middle);

    BitmapImage above;
    if (plan.above.planned) {
        // A layer with nothing in it gets no picture, which saves a target's worth of memory; it
        // is still stored under its key, so that a later pass can tell it from a missing one.
        if (!plan.above.draws.empty() || !plan.above.chunks.empty()) {
            above = blankPicture(target, 0);
            if (!above.isEmpty()) {
                RasterTargetDrawing into(RasterTarget::over(above));
                into.drawSideBySide(plan.above.draws);
                for (LayeredRenderPlan::Chunk& chunk : plan.above.chunks) {
                    if (stopped()) return Outcome::Stopped;
                    const BitmapImage picture = aboveChunkPicture(chunk, target);
                    if (fitsTarget(picture, target))
                        drawOver(into, picture);
                    else
                        whole = false;
                }
            }
        }
        keep(Layer::Above, plan.above.key, above);
    } else {
        above = take(Layer::Above, plan.above.key);
        if (!fitsTarget(above, target)) {
            // An empty layer is kept as no picture under its key.
            MutexLock lock(mutex_);
            // With key 7 planned and 7 stored without pixels, the layer is known to be empty and
            // the frame stays whole; with 9 stored, its picture is gone and the frame is reported
            // as incomplete. The mutex can be locked here because take has already released it.
            whole = whole && plan.above.key && above_.key == plan.above.key && above_.pixels.isEmpty();
        }
    }
    if (fitsTarget(above, target)) drawOver(drawing, above);
    return whole ? Outcome::Drawn : Outcome::LayerMissing;
}

// The locals are declared before the lock and so destroyed after it: the pictures are freed once
// the mutex is released. The layers' counters and the total of chunks drawn carry on, while the
// counters of single chunks go with their entries.
void RenderLayerPictures::clear() {
    Kept below, above;
    std::map<std::size_t, Kept> belowChunks, aboveChunks;
    std::vector<BitmapImage> spare;
    MutexLock lock(mutex_);
    below = std::move(below_);
    above = std::move(above_);
    below_ = Kept{{}, {}, below.drawn, below.reused};
    above_ = Kept{{}, {}, above.drawn, above.reused};
    belowChunks.swap(belowChunks_);
    aboveChunks.swap(aboveChunks_);
    spare.swap(spare_);
}

std::uint64_t RenderLayerPictures::drawnCount(Layer layer) const {
    MutexLock lock(mutex_);
    return kept(layer).drawn;
}

std::uint64_t RenderLayerPictures::reusedCount(Layer layer) const {
    MutexLock lock(mutex_);
    return kept(layer).reused;
}

std::uint64_t RenderLayerPictures::chunksDrawnCount() const {
    MutexLock lock(mutex_);
    return chunksDrawn_;
}

// Spares count too, as they hold memory like the rest: two layers, three chunks and two spares add
// up seven pictures.
std::size_t RenderLayerPictures::keptBytes() const {
    MutexLock lock(mutex_);
    std::size_t bytes = below_.pixels.byteCount() + above_.pixels.byteCount();
    for (const auto* kept : {&belowChunks_, &aboveChunks_})
        for (const auto& [index, chunk] : *kept)
            bytes += chunk.pixels.byteCount();
    for (const BitmapImage& spare : spare_)
        bytes += spare.byteCount();
    return bytes;
}

} // namespace vtl
