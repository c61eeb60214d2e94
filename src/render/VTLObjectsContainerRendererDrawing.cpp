// The compositing half of the renderer: drawing order, skip rules, masks, placement of each
// object's pictures and the canvas background.
#include "drawing/GeometryFunctions.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/ImageStamp.h"
#include "platform/foundation/Log.h"
#include "platform/imaging/CIColor.h"
#include "platform/imaging/CIFilter.h"
#include "platform/imaging/CIImageTools.h"
#include "platform/imaging/FilterRegistry.h"
#include "platform/imaging/pixels/BitmapImage.h"
#include "platform/imaging/pixels/PictureMemory.h"
#include "render/LateObjectDraws.h"
#include "render/RasterTargetDrawing.h"
#include "render/RenderLayerPictures.h"
#include "render/VTLObjectsContainerRenderer.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace vtl {

namespace {

// True only when the origin and size are all finite, so one NaN or infinite value is enough to
// refuse a rectangle. The far edges are not tested on their own.
bool finiteRect(const Rect& r) {
    return std::isfinite(r.minX()) && std::isfinite(r.minY()) && std::isfinite(r.width()) &&
           std::isfinite(r.height());
}

Rect scaledRect(const Rect& r, double sx, double sy) {
    return Rect(r.minX() * sx, r.minY() * sy, r.width() * sx, r.height() * sy);
}

// An object without a track counts as enabled: only an existing track that is switched off gives
// true.
bool trackIsDisabled(const CompositionBaseObject& object) {
    const auto& track = object.containerTrack();
    return track && track->isDisabled();
}

// Compares addresses, so two objects with equal contents are still different entries. The search
// is linear.
bool listContains(const ObjectList& list, const CompositionBaseObject* object) {
    return std::any_of(list.begin(), list.end(), [&](const auto& o) { return o.get() == object; });
}

// Export wins over playback when both flags are set; with neither set the purpose is Preview.
ImagePurpose purposeOf(bool forPlayback, bool forExport) {
    if (forExport) return ImagePurpose::Export;
    return forPlayback ? ImagePurpose::Playback : ImagePurpose::Preview;
}

// A colour as premultiplied bytes B, G, R, A.
struct PremultipliedPixel {
    double b, g, r, a;
};

PremultipliedPixel premultiplied(const RGBAColor& color) {
    // A NaN or infinite component becomes 0 rather than the nearest bound, so a colour with an
    // infinite alpha comes out fully transparent. The results stay unrounded: red 1 at alpha 0.5
    // gives 127.5, and putBlend rounds once, after blending.
    auto unit = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    const double a = unit(color.alpha);
    return {unit(color.blue) * a * 255.0, unit(color.green) * a * 255.0, unit(color.red) * a * 255.0,
            a * 255.0};
}

void putBlend(std::uint8_t* pixel, const PremultipliedPixel& from, const PremultipliedPixel& to, double t) {
    t = std::clamp(t, 0.0, 1.0);
    pixel[0] = std::uint8_t(std::lround(from.b + (to.b - from.b) * t));
    pixel[1] = std::uint8_t(std::lround(from.g + (to.g - from.g) * t));
    pixel[2] = std::uint8_t(std::lround(from.r + (to.r - from.r) * t));
    pixel[3] = std::uint8_t(std::lround(from.a + (to.a - from.a) * t));
}

// A refused draw (a region larger than the imaging layer allows) loses that picture only.
void drawLogged(RasterTargetDrawing& drawing, const CIImage& image, const Rect& inRect,
                const Rect& fromRect) {
    if (Status drawn = drawing.drawImage(image, inRect, fromRect); !drawn)
        logMessage("A picture of the composition could not be drawn: " + drawn.error());
}

// Canvases are at most this many units a side for the background picture; larger ones are
// refused rather than allocated.
constexpr double maximumBackgroundSide = 16384;

} // namespace

// The pictures of one pass (or layer) in target pixels, in drawing order once all are known:
// whatever lies wholly under an opaque picture (a screen recording over the canvas's background,
// an opaque background) is never seen, so it is left out.
class VTLObjectsContainerRenderer::PassDraws {
public:
    // Keeps a reference to the caller's vector, which must outlive this object, but copies the
    // placement. Pictures are compared only with those already in that same vector, so separate
    // layers or chunks never leave out each other's draws.
    PassDraws(std::vector<RenderPlan::Draw>& draws, const AffineTransform& placement, int targetWidth,
              int targetHeight)
        : draws_(draws)
        , placement_(placement)
        , targetWidth_(targetWidth)
        , targetHeight_(targetHeight) {}
    void add(CIImage image, const Rect& inRect, const Rect& fromRect) {
        // From here on the picture's place is in target pixels, since both the cover test and the
        // stored draw need it after the placement. fromRect stays in the picture's own
        // coordinates.
        const Rect into = RasterTargetDrawing::placedRect(placement_, inRect);
        const Rect cover = RasterTargetDrawing::opaqueCover(image, into, fromRect);
        // Pictures made later lie where only their making tells: never left out.
        if (!cover.isEmpty())
            std::erase_if(draws_, [&](const RenderPlan::Draw& below) {
                return !below.later &&
                       RasterTargetDrawing::coversDraw(cover, below.intoPixels, targetWidth_, targetHeight_);
            });
        // Added after the erasing, so the new picture is not tested against its own cover. The
        // image is moved only now because opaqueCover still had to read it.
        draws_.push_back({std::move(image), into, fromRect, nullptr});
    }
    void addLater(std::shared_ptr<LateObjectDraws> later) {
        // The empty image and rectangles mark a draw whose pictures do not exist yet. It hides
        // nothing beneath it, because what it will cover is not known at this point.
        draws_.push_back({CIImage(), Rect(), Rect(), std::move(later)});
    }

private:
    std::vector<RenderPlan::Draw>& draws_;
    AffineTransform placement_;
    int targetWidth_, targetHeight_;
};

// --- Background

CIImage VTLObjectsContainerRenderer::backgroundImage(const CompositionObjectsContainer& container) {
    const Size canvas = container.canvasSize();
    // The key holds all that the picture is built from: the container's address, canvas size, both
    // colours and the kind. While it stays equal, the picture of the last build is returned as it
    // is.
    BackgroundKey key{&container, canvas, container.backgroundColor1(), container.backgroundColor2(),
                      container.backgroundKind()};
    // Held to the end of the method, so the key, the picture and the build count change together.
    // The pixel work is not done under it: that is left to the function given to
    // imageMadeOnFirstDraw.
    MutexLock lock(backgroundMutex_);
    // A canvas smaller than one unit keeps the previous picture.
    if (!(canvas.width >= 1.0 && canvas.height >= 1.0)) return background_;
    if (backgroundKey_ && *backgroundKey_ == key) return background_;
    // Stored before the refusals below, so a background of kind None or a canvas that is too large
    // is remembered as an empty picture, and later calls with the same key return at once.
    backgroundKey_ = key;
    background_ = CIImage();
    if (key.kind == BackgroundKind::None || !(canvas.width <= maximumBackgroundSide) ||
        !(canvas.height <= maximumBackgroundSide))
        return background_;
    // A fractional canvas size is cut down, so 1920.5 gives 1920 pixels. planBackground stretches
    // the picture's full extent over the whole canvas, so no strip stays bare. The bounds checked
    // above also keep these conversions in range.
    const std::size_t width = std::size_t(canvas.width), height = std::size_t(canvas.height);
    const PremultipliedPixel from = premultiplied(key.color1), to = premultiplied(key.color2);
    // Both ends must round to alpha 255. Blended alphas lie between the two ends, so then every
    // pixel rounds to 255 as well and the Opaque mark is true. An alpha of 0.999 gives 254.745,
    // which still counts.
    const bool opaque = std::lround(from.a) == 255 && std::lround(to.a) == 255;
    // Computed by the thread that draws, in the first frame that shows it: the planning (the
    // model's thread) only says what it shows.
    auto make = [width, height, from, to, radial = key.kind != BackgroundKind::LinearGradient, opaque] {
        // The memory starts without defined contents, so both branches below must write every
        // pixel. An empty bitmap ends in an empty picture.
        BitmapImage bitmap = BitmapImage::unfilled(width, height);
        if (bitmap.isEmpty()) return CIImage();
        std::uint8_t* pixels = bitmap.mutableData();
        if (!radial) {
            // From the first colour at the top to the second at the bottom.
            for (std::size_t y = 0; y < height; ++y) {
                std::uint8_t row[4];
                // Taken at the middle of the pixel row: a height of 4 gives t = 0.125, 0.375,
                // 0.625 and 0.875, so neither end colour is reached exactly. The row's colour is
                // worked out once and copied across.
                putBlend(row, from, to, (double(y) + 0.5) / double(height));
                std::uint8_t* line = pixels + y * bitmap.bytesPerRow();
                for (std::size_t x = 0; x < width; ++x)
                    std::copy(row, row + 4, line + x * 4);
            }
        } else {
            // From the first colour at the centre to the second at the corners.
            const double cx = double(width) / 2, cy = double(height) / 2;
            // Half the diagonal, and above zero because both sides are at least 1. For a 4 by 2
            // canvas it is about 2.236; the corner pixel's middle lies about 1.581 from the
            // centre, so its t is about 0.71. Any kind other than None and LinearGradient is
            // painted this way.
            const double radius = std::hypot(cx, cy);
            for (std::size_t y = 0; y < height; ++y) {
                std::uint8_t* line = pixels + y * bitmap.bytesPerRow();
                const double dy = double(y) + 0.5 - cy;
                for (std::size_t x = 0; x < width; ++x)
                    putBlend(line + x * 4, from, to, std::hypot(double(x) + 0.5 - cx, dy) / radius);
            }
        }
        return CIImage::imageWithBitmapImage(bitmap, ColorSpace::deviceRGB(),
                                             opaque ? ImageAlpha::Opaque : ImageAlpha::Any);
    };
    background_ =
        CIImage::imageMadeOnFirstDraw(PixelRegion{0, 0, int(width), int(height)}, std::move(make),
                                      ColorSpace::deviceRGB(), opaque ? ImageAlpha::Opaque : ImageAlpha::Any);
    // Counts pictures set up for a new key. Returning the held picture or refusing a canvas does
    // not count, and neither does the later computing of the pixels.
    ++backgroundBuilds_;
    return background_;
}

std::uint64_t VTLObjectsContainerRenderer::backgroundBuildCount() const {
    MutexLock lock(backgroundMutex_);
    return backgroundBuilds_;
}

// --- Entries

RenderPlan VTLObjectsContainerRenderer::planObjectsInTargetRect(int targetWidth, int targetHeight,
                                                                const Rect& targetRect,
                                                                const ObjectList& maskObjects,
                                                                const ContainerDrawingOptions& options) {
    // Holding the shared pointer keeps the container alive until the plan is made; if it is
    // already gone, the plan is empty. There is no drawing target here, so the placement starts as
    // the identity and targetRect alone places the canvas.
    const std::shared_ptr<CompositionObjectsContainer> container = container_.lock();
    if (!container || !options.colorSpace || targetWidth <= 0 || targetHeight <= 0) return {};
    return planObjectsCore(container->transitionsAndObjects(), maskObjects, targetWidth, targetHeight,
                           AffineTransform(), targetRect, container->canvasSize(), options, container.get(),
                           nullptr, 1.0, nullptr);
}

RenderPlan VTLObjectsContainerRenderer::planObjects(const ObjectList& objects, int targetWidth,
                                                    int targetHeight, const Rect& targetRect, Size canvasSize,
                                                    const ContainerDrawingOptions& options) {
    if (!options.colorSpace || targetWidth <= 0 || targetHeight <= 0) return {};
    // No container is passed, so no background is planned. The mask list is empty, so drawnObject
    // leaves out any mask found among the objects.
    return planObjectsCore(objects, {}, targetWidth, targetHeight, AffineTransform(), targetRect, canvasSize,
                           options, nullptr, nullptr, 1.0, nullptr);
}

void VTLObjectsContainerRenderer::drawObjectsInTargetRect(RasterTargetDrawing& drawing,
                                                          const Rect& targetRect,
                                                          const ObjectList& maskObjects,
                                                          const ContainerDrawingOptions& options) {
    const std::shared_ptr<CompositionObjectsContainer> container = container_.lock();
    if (!container) return;
    drawObjectsContainerObjects(*container, maskObjects, targetRect, drawing, options);
}

void VTLObjectsContainerRenderer::drawObjectsContainerObjects(const CompositionObjectsContainer& container,
                                                              const ObjectList& maskObjects,
                                                              const Rect& targetRect,
                                                              RasterTargetDrawing& drawing,
                                                              const ContainerDrawingOptions& options) {
    // Objects, canvas size and background all come from the container passed in, not from the one
    // this renderer refers to.
    drawObjectsCore(container.transitionsAndObjects(), maskObjects, drawing, targetRect,
                    container.canvasSize(), options, &container, nullptr, 1.0);
}

void VTLObjectsContainerRenderer::drawObjects(const ObjectList& objects, const ObjectList& maskObjects,
                                              RasterTargetDrawing& drawing, const Rect& targetRect,
                                              Size canvasSize, const ContainerDrawingOptions& options,
                                              IncludeBackground background, const std::vector<double>* times,
                                              double additionalScaling) {
    // The renderer's own container serves only as the source of the background. If it is gone, the
    // objects are still drawn, without a background.
    const std::shared_ptr<CompositionObjectsContainer> container =
        background == IncludeBackground::Yes ? container_.lock() : nullptr;
    drawObjectsCore(objects, maskObjects, drawing, targetRect, canvasSize, options, container.get(), times,
                    additionalScaling);
}

// --- The compositing core

void VTLObjectsContainerRenderer::drawObjectsCore(const ObjectList& objects, const ObjectList& maskObjects,
                                                  RasterTargetDrawing& drawing, const Rect& targetRect,
                                                  Size canvasSize, const ContainerDrawingOptions& options,
                                                  const CompositionObjectsContainer* backgroundSource,
                                                  const std::vector<double>* times,
                                                  double additionalScaling) {
    if (!options.colorSpace || !drawing.isValid()) return;
    // planObjectsCore fills this in only once the pass has a valid setup. It is therefore set even
    // when no object was drawn, and afterObjects still runs on an empty composition.
    PassScaling scaling;
    const RenderPlan plan = planObjectsCore(
        objects, maskObjects, drawing.target().width, drawing.target().height, drawing.transform(),
        targetRect, canvasSize, options, backgroundSource, times, additionalScaling, &scaling);
    // The first picture usually covers the whole target (a recording, the background): it replaces
    // the pixels rather than being drawn over a clear pass of its own.
    struct ClearApplied {
        RasterTargetDrawing& drawing;
        // Runs on each way out of the method, so a clear that no picture has replaced is still
        // carried out, for example when the plan has no draws.
        ~ClearApplied() { drawing.applyPendingClear(); }
    } clearApplied{drawing};
    drawing.drawPlan(plan);
    if (!scaling.reachedObjects || !options.afterObjects) return;
    // The clear has to come before the block draws. Left to clearApplied, it would be applied only
    // after the block's own drawing.
    drawing.applyPendingClear();
    // The block draws in canvas units whether or not the rectangles carried the scaling.
    drawing.pushTransform();
    // Maps canvas units onto the target rectangle: with a canvas 1920 wide and a target 960 wide,
    // sx is 0.5 and a point at x = 100 lands 50 to the right of the target's left edge. Push and
    // pop keep this from reaching later drawing.
    drawing.translate(targetRect.minX(), targetRect.minY());
    drawing.scale(scaling.sx, scaling.sy);
    if (scaling.additional != 1.0) drawing.scale(scaling.additional, scaling.additional);
    options.afterObjects(drawing);
    drawing.popTransform();
}

RenderPlan VTLObjectsContainerRenderer::planObjectsCore(
    const ObjectList& objects, const ObjectList& maskObjects, int targetWidth, int targetHeight,
    const AffineTransform& placement, const Rect& targetRect, Size canvasSize,
    const ContainerDrawingOptions& options, const CompositionObjectsContainer* backgroundSource,
    const std::vector<double>* times, double additionalScaling, PassScaling* scaling) {
    RenderPlan plan;
    if (!options.colorSpace) return plan;
    // Must live for the whole planning: its constructor opens a new pass number, and its
    // destructor drops the kept images that were not used under that number.
    PassInProgress pass(*this);

    const ObjectList list = drawingList(objects, maskObjects);
    // Set before the setup is checked, so a pass refused for its canvas or target rectangle still
    // tells the drawing side which value to clear with.
    plan.clearValue = clearColor_;
    std::optional<PassSetup> setup =
        passSetup(maskObjects, placement, targetRect, canvasSize, options, additionalScaling);
    if (!setup) return plan;
    if (scaling) *scaling = PassScaling{true, setup->sx, setup->sy, setup->a};

    PassDraws draws(plan.draws, setup->placement, targetWidth, targetHeight);
    // Planned before the objects, so it lies lowest and can be left out when an opaque picture
    // covers it.
    if (backgroundSource) planBackground(*backgroundSource, *setup, canvasSize, draws);
    for (std::size_t i = 0; i < list.size(); ++i) {
        double time = options.time;
        // times runs parallel to the drawing list. With times 1.0, NaN, 2.5 and an options time of
        // 2.0, the first three objects are drawn at 1.0, 2.0 and 2.5. An index past its end, such
        // as that of a mask appended after the objects, also falls back to the options time.
        if (times && i < times->size() && std::isfinite((*times)[i])) time = (*times)[i];
        if (CompositionRectangularObject* object = drawnObject(*list[i], time, *setup))
            planObject(*object, time, *setup, draws);
    }
    return plan;
}

// --- Layers

std::uint64_t VTLObjectsContainerRenderer::layeredSetupStamp(const CompositionObjectsContainer& container,
                                                             int targetWidth, int targetHeight,
                                                             const Rect& targetRect, const PassSetup& setup,
                                                             const ContainerDrawingOptions& options) const {
    // The reads hold while the setup, the canvas and the shared shadow do.
    const Size canvasSize = container.canvasSize();
    ImageStamp stamp(0x74696d656c657373ull);
    stamp.add(std::uint64_t(targetWidth)).add(std::uint64_t(targetHeight));
    stamp.add(targetRect.minX()).add(targetRect.minY()).add(targetRect.width()).add(targetRect.height());
    stamp.add(canvasSize.width).add(canvasSize.height).add(setup.playback).add(options.forExport);
    // This includes the container's address, so switching to another container changes the stamp
    // even if all its settings are equal, and the objects are then read anew.
    stamp.add(options.backingScalingFactor).add(backgroundStamp(container));
    // The shadow settings shared by the whole container are stamped here, so changing one of them
    // drops all the reads at once.
    stamp.add(container.globalShadowAngle()).add(container.globalShadowOpacity());
    stamp.add(container.globalShadowDistance()).add(container.globalShadowRadius());
    const RGBAColor shared = container.globalShadowColor();
    stamp.add(shared.red).add(shared.green).add(shared.blue).add(shared.alpha);
    return stamp.value();
}

// Gives the values and stamp of one object, from reads_ where they still apply. The result refers
// either to the entry in reads_ or to unkeptRead_, which the next rebuild overwrites, so callers
// must copy what they need before reading another object.
const VTLObjectsContainerRenderer::ObjectRead&
VTLObjectsContainerRenderer::readObject(CompositionRectangularObject& object, double time,
                                        const PassSetup& setup) {
    // A rebuild asked for is read anew, and not kept.
    const bool rebuild = object.invalidateCachedVersionNextRun();
    auto found = reads_.find(&object);
    // One read is kept per object, so going back and forth between two times reads a
    // time-dependent object again at each change. The times must be exactly equal.
    if (found != reads_.end() && !rebuild && (found->second.anyTime || found->second.time == time))
        return found->second;
    ObjectRead read;
    read.time = time;
    // A masked object's picture depends on its mask's: it is read at its time only.
    read.anyTime = object.drawsAlikeAtEveryTime() && !object.maskObject();
    // Masks and objects being cut by a mask get no values here. Masked objects also get no stamp,
    // while a mask's stamp is asked of the object itself.
    if (!object.isAMask() && !drawsMasked(object, time))
        read.values = object.pictureListMakerAt(imageRequest(object, time, setup));
    read.stamp = objectDrawStamp(object, time, setup, read.values.get());
    if (rebuild) {
        // The older read is removed as well; otherwise the next call without a rebuild request
        // could return the values from before it.
        if (found != reads_.end()) reads_.erase(found);
        unkeptRead_ = std::move(read);
        return unkeptRead_;
    }
    ObjectRead& kept = reads_[&object];
    kept = std::move(read);
    return kept;
}

VTLObjectsContainerRenderer::ReadAhead VTLObjectsContainerRenderer::readAheadForLayeredPass(
    int targetWidth, int targetHeight, const Rect& targetRect, const ObjectList& maskObjects,
    const ContainerDrawingOptions& options, std::chrono::steady_clock::time_point deadline) {
    const std::shared_ptr<CompositionObjectsContainer> container = container_.lock();
    if (!container || !options.colorSpace || targetWidth <= 0 || targetHeight <= 0) return {};
    std::optional<PassSetup> setup =
        passSetup(maskObjects, AffineTransform(), targetRect, container->canvasSize(), options, 1.0);
    if (!setup) return {};
    // Fills reads_ ahead of planLayeredObjectsInTargetRect and plans nothing. No PassInProgress is
    // opened, so the pass number does not move and no kept image is dropped.
    setup->latePictures = true;
    // Must be made by the same function and from the same inputs as in the layered planning. If
    // the two stamps differed, the planning would clear all that was read here.
    const std::uint64_t setupStamp =
        layeredSetupStamp(*container, targetWidth, targetHeight, targetRect, *setup, options);
    if (setupStamp != readSetup_) {
        reads_.clear();
        readSetup_ = setupStamp;
    }
    const ObjectList list = drawingList(container->transitionsAndObjects(), maskObjects);
    // The clock is asked every so many objects: each costs a few microseconds.
    constexpr std::size_t objectsBetweenLooks = 64;
    ReadAhead ahead;
    for (const auto& base : list) {
        CompositionRectangularObject* object = drawnObject(*base, options.time, *setup);
        if (!object) continue;
        // Objects already read cost nothing and do not count in readNow. The rebuild flag is not
        // looked at, so an object that asks for a rebuild but has a fitting read is left to the
        // planning.
        if (auto found = reads_.find(object);
            found != reads_.end() && (found->second.anyTime || found->second.time == options.time))
            continue;
        // The first look comes when 63 objects have been read and a 64th is due, the next at 127.
        // A call may thus read 63 objects even if the deadline had passed when it began. allRead
        // turns false only when this stops the loop.
        if ((ahead.readNow + 1) % objectsBetweenLooks == 0 && std::chrono::steady_clock::now() >= deadline) {
            ahead.allRead = false;
            return ahead;
        }
        readObject(*object, options.time, *setup);
        ++ahead.readNow;
    }
    return ahead;
}

LayeredRenderPlan VTLObjectsContainerRenderer::planLayeredObjectsInTargetRect(
    int targetWidth, int targetHeight, const Rect& targetRect, const ObjectList& maskObjects,
    const ObjectList& focus, const ContainerDrawingOptions& options, const RenderLayerPictures& kept) {
    // Splits the drawing order into three runs: below, middle and above. The middle holds what
    // changed or is being edited and is planned in each pass; the outer two are planned only where
    // the kept pictures do not match their stamps.
    LayeredRenderPlan plan;
    const std::shared_ptr<CompositionObjectsContainer> container = container_.lock();
    if (!container || !options.colorSpace || targetWidth <= 0 || targetHeight <= 0) return plan;
    PassInProgress pass(*this);

    // This list shares ownership of the objects, which keeps the bare pointers in shown valid for
    // the whole method.
    const ObjectList list = drawingList(container->transitionsAndObjects(), maskObjects);
    plan.clearValue = clearColor_;
    const Size canvasSize = container->canvasSize();
    std::optional<PassSetup> setup =
        passSetup(maskObjects, AffineTransform(), targetRect, canvasSize, options, 1.0);
    if (!setup) {
        // A refused setup forgets the split and the stamps. In the next valid pass no object then
        // counts as changed by comparison, as there is no earlier stamp to differ from.
        layerSplit_.stamps.clear();
        layerSplit_.first = layerSplit_.last = nullptr;
        return plan;
    }
    // The pictures that are not kept are made by the thread that draws the frame.
    setup->latePictures = true;

    // The objects drawn, each with the stamp of its pictures and their places (none: only drawing
    // them tells what they show).
    struct Shown {
        CompositionRectangularObject* object;
        std::optional<std::uint64_t> stamp;
        // The values its pictures are made of, read once for its stamp and its planning.
        std::shared_ptr<const PictureListMaker> values;
    };
    const std::uint64_t setupStamp =
        layeredSetupStamp(*container, targetWidth, targetHeight, targetRect, *setup, options);
    if (setupStamp != readSetup_) {
        reads_.clear();
        readSetup_ = setupStamp;
    }
    std::vector<Shown> shown;
    shown.reserve(list.size());
    for (const auto& base : list) {
        CompositionRectangularObject* object = drawnObject(*base, options.time, *setup);
        if (!object) continue;
        const ObjectRead& read = readObject(*object, options.time, *setup);
        // Copied at once, because the reference may be to unkeptRead_, which reading a later
        // object can replace.
        shown.push_back({object, read.stamp, read.values});
    }

    // What changed since the last layered pass, with the objects being edited, lies between the
    // layers.
    // Each object's stamp is put in the place of the one it had when last drawn.
    std::optional<std::size_t> first, last;
    // Where the ends of the previous middle run stand in this pass's order. They stay empty when
    // that object is no longer drawn.
    std::optional<std::size_t> lastFirst, lastLast;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const CompositionRectangularObject* object = shown[i].object;
        bool differs = false;
        if (shown[i].stamp) {
            // An object seen for the first time is stored but does not count as different, so
            // being new does not by itself put it in the middle. It still alters the stamp of the
            // layer it falls in, which makes that layer be planned again.
            const auto [before, inserted] = layerSplit_.stamps.try_emplace(object, *shown[i].stamp);
            differs = !inserted && before->second != *shown[i].stamp;
            before->second = *shown[i].stamp;
        } else {
            layerSplit_.stamps.erase(object);
        }
        // An object without a stamp always counts as changed and so lands in the middle. That is
        // why the objects in the layers below and above all have stamps. Objects in focus are
        // placed there even when nothing about them differs.
        const bool changed = !shown[i].stamp || differs || listContains(focus, object);
        if (changed) {
            if (!first) first = i;
            // The middle is one unbroken run, as drawing order must hold: changes at positions 3
            // and 9 also take in the unchanged objects 4 to 8.
            last = i;
        }
        if (object == layerSplit_.first) lastFirst = i;
        if (object == layerSplit_.last) lastLast = i;
    }
    // With nothing changed, a split that leaves a few objects between the layers holds rather than
    // drawing the layers anew around nothing.
    const bool lastSplitHolds = !first && lastFirst && lastLast && *lastFirst <= *lastLast &&
                                *lastLast - *lastFirst < keptSplitObjects;
    if (lastSplitHolds) {
        first = lastFirst;
        last = lastLast;
    }
    // With no change and no held split, both bounds equal the number of objects: everything is in
    // the lower layer, and the middle and upper runs are empty.
    const std::size_t middleBegin = first.value_or(shown.size());
    const std::size_t middleEnd = last ? *last + 1 : shown.size();
    // Remembered so that the next pass can find the split again; this method only compares the
    // addresses with those of the objects it is about to draw.
    layerSplit_.first = first ? shown[*first].object : nullptr;
    layerSplit_.last = last ? shown[*last].object : nullptr;

    // Stamps of what a layer or chunk shows: the pass's placement, the clearing and background for
    // the bottom, and the stamps of its objects in drawing order; none when one has none.
    ImageStamp common(0x6c61796572706173ull);
    common.add(std::uint64_t(targetWidth)).add(std::uint64_t(targetHeight));
    common.add(targetRect.minX()).add(targetRect.minY()).add(targetRect.width()).add(targetRect.height());
    common.add(canvasSize.width).add(canvasSize.height).add(setup->playback).add(options.forExport);
    common.add(options.backingScalingFactor);
    const std::uint64_t placed = common.value();
    // Kept apart from the common stamp because it enters only the lower layer's keys. A new clear
    // colour or background colour therefore leaves the keys above unchanged.
    const std::uint64_t bottom =
        ImageStamp(std::uint64_t(std::uint32_t(clearColor_))).add(backgroundStamp(*container)).value();
    const auto stampOf = [&](std::uint64_t tag, bool withBottom, std::size_t begin,
                             std::size_t end) -> std::optional<std::uint64_t> {
        ImageStamp key(tag);
        key.add(placed);
        if (withBottom) key.add(bottom);
        for (std::size_t i = begin; i < end; ++i) {
            if (!shown[i].stamp) return std::nullopt;
            key.add(*shown[i].stamp);
        }
        return key.value();
    };
    // Objects shown through a kept layer are not planned in this pass, so their images would look
    // unused when the pass ends and be dropped. Marking them keeps those images for the time the
    // objects have to be planned again.
    const auto drawnFromKept = [&](std::size_t begin, std::size_t end) {
        std::vector<const void*> drawn;
        drawn.reserve(end - begin);
        for (std::size_t i = begin; i < end; ++i)
            drawn.push_back(shown[i].object);
        markDrawnInPass(drawn);
    };
    const auto planRange = [&](std::vector<RenderPlan::Draw>& into, bool withBackground, std::size_t begin,
                               std::size_t end) {
        // A picture and a shadow an object, mostly.
        into.reserve(into.size() + 2 * (end - begin));
        // Each call has its own PassDraws, so an opaque picture removes only what lies under it
        // within the same run of draws. A chunk's draws thus never depend on what another chunk
        // contains.
        PassDraws draws(into, setup->placement, targetWidth, targetHeight);
        if (withBackground) planBackground(*container, *setup, canvasSize, draws);
        for (std::size_t i = begin; i < end; ++i)
            planObject(*shown[i].object, options.time, *setup, draws, shown[i].values);
        plan.objectsPlanned += end - begin;
    };

    // The stack in runs of objects (chunks), whose pictures the layers are made of: below, each
    // chunk's picture holds everything from the bottom through its objects; above, each holds its
    // own objects alone.
    const std::size_t count = shown.size();
    const std::size_t chunkCount = std::clamp<std::size_t>(count / RenderLayerPictures::chunkObjects, 1,
                                                           RenderLayerPictures::maximumChunks);
    // Rounded up, so the chunks take in all objects and the last may be shorter: 100 objects in 7
    // chunks gives 15 a chunk and 10 in the last. The lower bound of 1 keeps an empty list from
    // leading to a division by zero below.
    const std::size_t chunkSize = std::max<std::size_t>(1, (count + chunkCount - 1) / chunkCount);

    // Stamps of everything from the bottom up to each chunk's end, and up to the middle.
    std::vector<std::optional<std::uint64_t>> throughChunk;
    std::optional<std::uint64_t> belowKey;
    {
        // One walk gives the stamp of every prefix. From the first object without a stamp on,
        // stamped stays false and all later prefixes have no key.
        ImageStamp running(0x6c6179657262656cull);
        running.add(placed).add(bottom);
        bool stamped = true;
        for (std::size_t i = 0; i <= count; ++i) {
            if (i == middleBegin)
                belowKey = stamped ? std::optional<std::uint64_t>(running.value()) : std::nullopt;
            // Entry n covers all objects up to the end of chunk n. With 100 objects and a chunk
            // size of 15, entries are added at 15, 30, 45, 60, 75, 90 and 100. A count that is a
            // multiple of the size adds its last entry once.
            if (i > 0 && (i % chunkSize == 0 || i == count))
                throughChunk.push_back(stamped ? std::optional<std::uint64_t>(running.value())
                                               : std::nullopt);
            // The loop runs one step past the last object so that the final prefix, and a middle
            // that begins at the very end, are recorded. Leaving here keeps shown from being read
            // out of range.
            if (i == count) break;
            if (shown[i].stamp)
                running.add(*shown[i].stamp);
            else
                stamped = false;
        }
    }

    plan.below.key = belowKey;
    plan.below.planned = !plan.below.key || !kept.holds(RenderLayerPictures::Layer::Below, *plan.below.key);
    if (!plan.below.planned) {
        drawnFromKept(0, middleBegin);
    } else if (!plan.below.key) {
        planRange(plan.below.draws, true, 0, middleBegin);
    } else {
        // Only chunks lying fully below the middle count. With a chunk size of 15 and the middle
        // starting at 40, chunks 0 and 1 hold objects 0 to 29, and objects 30 to 39 are planned
        // straight into the layer.
        const std::size_t whole = middleBegin / chunkSize;
        // The highest chunk kept to start from, then those above it drawn.
        std::size_t from = 0;
        // Searched from the top down, since one kept chunk picture already contains all that lies
        // beneath it and the highest match saves the most drawing. The decrement in the condition
        // visits index 0 and then stops without using a wrapped value.
        for (std::size_t index = whole; index-- > 0;) {
            if (throughChunk[index] &&
                kept.holdsChunk(RenderLayerPictures::Layer::Below, index, *throughChunk[index])) {
                LayeredRenderPlan::Chunk start;
                start.index = index;
                start.key = *throughChunk[index];
                start.bottom = index == 0;
                start.planned = false;
                plan.below.chunks.push_back(std::move(start));
                drawnFromKept(0, (index + 1) * chunkSize);
                from = index + 1;
                break;
            }
        }
        for (std::size_t index = from; index < whole; ++index) {
            LayeredRenderPlan::Chunk chunk;
            chunk.index = index;
            // The 0 does not arise here: the layer has a key, so each prefix that ends at or
            // before the middle has one too.
            chunk.key = throughChunk[index].value_or(0);
            chunk.bottom = index == 0;
            chunk.planned = true;
            // The draws are the chunk's own objects only, with the background just in chunk 0. The
            // rest of what its picture must hold comes from the chunk before it, so the chunks
            // have to stay in ascending order.
            planRange(chunk.draws, chunk.bottom, index * chunkSize, (index + 1) * chunkSize);
            plan.below.chunks.push_back(std::move(chunk));
        }
        // Plans what lies between the last whole chunk and the middle. When there is no whole
        // chunk, the background has not been planned yet and goes in here, even if the middle
        // starts at object 0 and the range is empty.
        planRange(plan.below.draws, whole == 0, whole * chunkSize, middleBegin);
    }

    {
        // The middle has no key and is planned without looking at kept pictures. The background is
        // not added here, because the lower layer carries it in all cases.
        PassDraws middle(plan.middle, setup->placement, targetWidth, targetHeight);
        for (std::size_t i = middleBegin; i < middleEnd; ++i)
            planObject(*shown[i].object, options.time, *setup, middle, shown[i].values);
        plan.objectsPlanned += middleEnd - middleBegin;
    }

    plan.above.key = stampOf(0x6c61796572616276ull, false, middleEnd, count);
    plan.above.planned = !plan.above.key || !kept.holds(RenderLayerPictures::Layer::Above, *plan.above.key);
    if (!plan.above.planned) {
        drawnFromKept(middleEnd, count);
    } else if (!plan.above.key) {
        planRange(plan.above.draws, false, middleEnd, count);
    } else {
        // Rounded up to the first chunk that starts at or after the middle's end. With a size of
        // 15 and the middle ending at 41, this is chunk 3, and objects 41 to 44 go straight into
        // the layer. The min below matters when the middle ends inside the last, shorter chunk.
        const std::size_t firstWhole = (middleEnd + chunkSize - 1) / chunkSize;
        planRange(plan.above.draws, false, middleEnd, std::min(count, firstWhole * chunkSize));
        for (std::size_t index = firstWhole; index * chunkSize < count; ++index) {
            const std::size_t begin = index * chunkSize, end = std::min(count, begin + chunkSize);
            LayeredRenderPlan::Chunk chunk;
            chunk.index = index;
            chunk.key = stampOf(0x6c61796572636875ull, false, begin, end).value_or(0);
            // Unlike the lower chunks, these hold only their own objects, so each is looked up by
            // itself and a kept one may sit between two that are planned.
            chunk.planned = !kept.holdsChunk(RenderLayerPictures::Layer::Above, index, chunk.key);
            if (chunk.planned)
                planRange(chunk.draws, false, begin, end);
            else
                drawnFromKept(begin, end);
            plan.above.chunks.push_back(std::move(chunk));
        }
    }
    return plan;
}

// --- One object of a pass

VTLObjectsContainerRenderer::PassInProgress::PassInProgress(VTLObjectsContainerRenderer& renderer)
    : renderer_(renderer)
    , outermost_(renderer.passDepth_ == 0) {
    renderer_.releaseRetiredResources();
    // Only a whole outermost pass tells which objects are no longer drawn.
    if (outermost_) {
        MutexLock lock(renderer_.mutex_);
        // Images used from now on carry this number. A nested pass leaves it alone, so the images
        // of the surrounding pass are not taken for unused ones.
        ++renderer_.pass_;
    }
    ++renderer_.passDepth_;
}

VTLObjectsContainerRenderer::PassInProgress::~PassInProgress() {
    --renderer_.passDepth_;
    if (!outermost_) return;
    // Declared before the lock, so it is destroyed after the lock is released, and the images
    // handed over in it are let go without holding the mutex.
    std::vector<CIImage> dropped;
    MutexLock lock(renderer_.mutex_);
    renderer_.dropImagesNotUsedInPass(dropped);
}

ObjectList VTLObjectsContainerRenderer::drawingList(const ObjectList& objects,
                                                    const ObjectList& maskObjects) {
    // Masks come after the objects and are thus drawn above them. A mask already in the list keeps
    // its place, null entries are skipped, and one named twice is added once.
    ObjectList list = objects;
    for (const auto& mask : maskObjects)
        if (mask && !listContains(list, mask.get())) list.push_back(mask);
    return list;
}

std::optional<VTLObjectsContainerRenderer::PassSetup> VTLObjectsContainerRenderer::passSetup(
    const ObjectList& maskObjects, const AffineTransform& placement, const Rect& targetRect, Size canvasSize,
    const ContainerDrawingOptions& options, double additionalScaling) const {
    // Written as negated comparisons so that a NaN size is refused together with zero and negative
    // ones. Past this point the divisions by the canvas size are defined.
    if (!(canvasSize.width > 0) || !(canvasSize.height > 0) || !finiteRect(targetRect)) return std::nullopt;
    PassSetup setup{maskObjects};
    setup.a = std::isfinite(additionalScaling) && additionalScaling > 0 ? additionalScaling : 1.0;
    // Single precision, as every caller's factors are.
    setup.sx = float(targetRect.width() / canvasSize.width);
    setup.sy = float(targetRect.height() / canvasSize.height);
    setup.playback = options.forPlayback;
    setup.forExport = options.forExport;
    setup.backingScalingFactor = options.backingScalingFactor;
    setup.colorSpace = options.colorSpace;
    // Display scaling once: by the placement in playback, by the rectangles otherwise.
    setup.rectX = (setup.playback ? 1.0 : setup.sx) * setup.a;
    // With a canvas 1920 wide and a target 960 wide, playback keeps rectangles in canvas units and
    // puts the 0.5 in the placement; otherwise the rectangles carry the 0.5 and the placement only
    // moves. Changing one without the other would scale twice or not at all.
    setup.rectY = (setup.playback ? 1.0 : setup.sy) * setup.a;
    setup.placement = placement;
    // The target's origin is given in target units, so it is applied ahead of the scaling and must
    // not be scaled itself.
    setup.placement.translateBy(targetRect.minX(), targetRect.minY());
    if (setup.playback) setup.placement.scaleBy(setup.sx, setup.sy);
    return setup;
}

void VTLObjectsContainerRenderer::planBackground(const CompositionObjectsContainer& source,
                                                 const PassSetup& setup, Size canvasSize, PassDraws& draws) {
    const CIImage background = backgroundImage(source);
    if (!background.isNull())
        draws.add(background,
                  scaledRect(Rect(0, 0, canvasSize.width, canvasSize.height), setup.rectX, setup.rectY),
                  background.extent());
}

CompositionRectangularObject* VTLObjectsContainerRenderer::drawnObject(CompositionBaseObject& base,
                                                                       double time, const PassSetup& setup) {
    auto* object = dynamic_cast<CompositionRectangularObject*>(&base);
    // Objects that are not rectangular objects, and those that do not draw in the preview view,
    // are skipped here for playback and export too.
    if (!object || !object->drawsInPreviewView() || trackIsDisabled(*object)) return nullptr;
    // Masks themselves are drawn only in a preview pass, and only those the caller listed.
    // planObject then shows them as ghosts.
    if (object->isAMask() && (setup.playback || setup.forExport || !listContains(setup.maskObjects, object)))
        return nullptr;
    if (!object->needsToDrawAtTime(time)) return nullptr;
    // A masked object is not drawn at all while its mask is, on a track switched off.
    if (const std::shared_ptr<CompositionBaseObject> mask = object->maskObject()) {
        const VisualCapability* maskVisual = mask->asVisual();
        if (maskVisual && maskVisual->needsToDrawAtTime(time) && trackIsDisabled(*mask)) return nullptr;
    }
    return object;
}

ObjectImageRequest VTLObjectsContainerRenderer::imageRequest(const CompositionRectangularObject& object,
                                                             double time, const PassSetup& setup) {
    ObjectImageRequest request;
    request.compositionTime = time;
    request.renderer = this;
    request.xFactor = object.xScalingFactorForTime(time);
    // The vertical factor is narrowed to single precision while the horizontal one is not.
    // imageToDrawAtTime does the same, so both routes ask an object for pictures at the same
    // factors.
    request.yFactor = float(object.yScalingFactorForTime(time));
    request.backingScalingFactor = setup.backingScalingFactor;
    request.purpose = purposeOf(setup.playback, setup.forExport);
    return request;
}

bool VTLObjectsContainerRenderer::drawsMasked(const CompositionRectangularObject& object, double time) {
    // A mask counts only while it needs drawing at this time. Outside that span the object is
    // drawn whole, by the ordinary route.
    const std::shared_ptr<CompositionBaseObject> mask = object.maskObject();
    const VisualCapability* maskVisual = mask ? mask->asVisual() : nullptr;
    return maskVisual && maskVisual->needsToDrawAtTime(time);
}

void VTLObjectsContainerRenderer::planObject(CompositionRectangularObject& object, double time,
                                             const PassSetup& setup, PassDraws& draws,
                                             std::shared_ptr<const PictureListMaker> values) {
    if (drawsMasked(object, time)) {
        const std::shared_ptr<CompositionBaseObject> mask = object.maskObject();
        const CIImage maskImage =
            imageToDrawAtTime(time, *mask, setup.playback, setup.forExport, setup.backingScalingFactor,
                              setup.sx, setup.sy, setup.a, setup.colorSpace);
        const CIImage image =
            imageToDrawAtTime(time, object, setup.playback, setup.forExport, setup.backingScalingFactor,
                              setup.sx, setup.sy, setup.a, setup.colorSpace);
        const CIImage masked = vtltools::imageFromImageMaskImage(image, maskImage);
        // imageToDrawAtTime has already put both pictures in the pass's rectangle units, so the
        // cut picture is drawn at its own extent without further scaling. Nothing is added when
        // mask and object leave no picture.
        if (!masked.isNull() && !masked.isEmpty() && finiteRect(masked.extent()))
            draws.add(masked, masked.extent(), masked.extent());
        return;
    }

    const ObjectImageRequest request = imageRequest(object, time, setup);
    // Taken from the same values as the pictures and the stamp when they were read beforehand, so
    // that all three describe one state of the object.
    const Rect rect = values ? values->rect() : object.rectForTime(time);
    const bool ghost = object.isAMask();
    std::vector<CIImage> images;
    // Ghosts are excluded because ghostOf needs the finished pictures here, in the planning.
    if (setup.latePictures && !ghost) {
        CompositionRectangularObject::PlannedPictures planned =
            object.planPicturesAt(request, std::move(values));
        if (planned.later) {
            // Made by the thread that draws, from the values read now.
            const LateObjectDraws::Placement placement{
                rect.origin, setup.rectX, setup.rectY, setup.placement,
                objectTransform(object, time, rect, request.xFactor, request.yFactor)};
            // The place, factors and transform are fixed now, so drawing later does not have to
            // ask the object for them. Of the object itself only the address and a weak reference
            // are handed over in this call, which do not keep it alive.
            draws.addLater(std::allocate_shared<LateObjectDraws>(
                std::pmr::polymorphic_allocator<LateObjectDraws>(&PictureMemory::valuePools()),
                std::move(planned.later), shelf_, keeping_, placement, &object, object.weak_from_this()));
            return;
        }
        images = std::move(planned.ready);
    } else {
        images = object.createScaledImagesForTime(request, BackAndFrontImages::Include);
    }
    if (images.empty()) return;
    const std::optional<AffineTransform> transform =
        objectTransform(object, time, rect, request.xFactor, request.yFactor);
    for (const CIImage& picture : images) {
        if (picture.isNull() || picture.isEmpty()) continue;
        CIImage placed = transform ? picture.imageByApplyingTransform(*transform) : picture;
        if (ghost) placed = ghostOf(placed);
        const Rect extent = placed.extent();
        if (!finiteRect(extent)) continue;
        // Picture extents are relative to the corner of the object's rectangle. With that corner
        // at (100, 50), an extent of (-10, -5, 220, 120) goes to (90, 45, 220, 120), and factors
        // of 0.5 make it (45, 22.5, 110, 60). The size comes from the picture, not from the
        // rectangle.
        const Rect destination(extent.minX() + rect.minX(), extent.minY() + rect.minY(), extent.width(),
                               extent.height());
        draws.add(placed, scaledRect(destination, setup.rectX, setup.rectY), extent);
    }
}

std::optional<std::uint64_t>
VTLObjectsContainerRenderer::objectDrawStamp(CompositionRectangularObject& object, double time,
                                             const PassSetup& setup, const PictureListMaker* values) {
    // A masked object's picture is cut by another object's: only drawing it tells.
    if (drawsMasked(object, time)) return std::nullopt;
    const ObjectImageRequest request = imageRequest(object, time, setup);
    const std::optional<std::uint64_t> pictures =
        values ? values->stamp() : object.scaledImagesStampForTime(request);
    if (!pictures) return std::nullopt;
    const Rect rect = values ? values->rect() : object.rectForTime(time);
    ImageStamp stamp(0x706c61636564696dull);
    // The rectangle is part of the stamp, so moving an object changes it even when its pictures
    // stay the same.
    stamp.add(*pictures).add(rect.minX()).add(rect.minY()).add(rect.width()).add(rect.height());
    stamp.add(object.isAMask());
    const std::optional<AffineTransform> transform =
        objectTransform(object, time, rect, request.xFactor, request.yFactor);
    // Stamped separately, so an object without a transform is told apart from one that has a
    // transform.
    stamp.add(transform.has_value());
    if (transform)
        stamp.add(transform->a)
            .add(transform->b)
            .add(transform->c)
            .add(transform->d)
            .add(transform->tx)
            .add(transform->ty);
    return stamp.value();
}

void VTLObjectsContainerRenderer::markDrawnInPass(const std::vector<const void*>& objects) {
    // Objects without an entry in objects_ have no images to keep and are passed over; no entry is
    // created for them.
    MutexLock lock(mutex_);
    for (const void* object : objects)
        if (auto found = objects_.find(object); found != objects_.end()) found->second.lastUsedPass = pass_;
}

std::uint64_t
VTLObjectsContainerRenderer::backgroundStamp(const CompositionObjectsContainer& container) const {
    ImageStamp stamp(0x6261636b67726f75ull);
    const Size canvas = container.canvasSize();
    // Uses the same fields as the key in backgroundImage. If something new comes to affect the
    // background picture it has to be added in both places, or a kept layer would go on showing
    // the old background.
    stamp.add(std::uint64_t(reinterpret_cast<std::uintptr_t>(&container)));
    stamp.add(canvas.width).add(canvas.height).add(std::uint64_t(container.backgroundKind()));
    for (const RGBAColor& c : {container.backgroundColor1(), container.backgroundColor2()})
        stamp.add(c.red).add(c.green).add(c.blue).add(c.alpha);
    return stamp.value();
}

std::optional<AffineTransform>
VTLObjectsContainerRenderer::objectTransform(const CompositionRectangularObject& object, double time,
                                             const Rect& rect, double xFactor, double yFactor) const {
    Size size = object.originalSize();
    // The rectangle's size stands in only when both original sides are zero. With an original size
    // of 200 by 100 and factors of 0.5, the transform is then asked for with the rectangle (0, 0,
    // 100, 50), at the origin because callers add the object's position afterwards.
    if (size.width == 0 && size.height == 0) size = rect.size;
    size = Size{size.width * xFactor, size.height * yFactor};
    std::optional<AffineTransform> transform =
        object.compositingTransformWithRect(Rect(0, 0, size.width, size.height), time);
    // One non-finite number discards the whole transform, and the object is then drawn as if it
    // had none.
    if (transform &&
        !(std::isfinite(transform->a) && std::isfinite(transform->b) && std::isfinite(transform->c) &&
          std::isfinite(transform->d) && std::isfinite(transform->tx) && std::isfinite(transform->ty)))
        return std::nullopt;
    return transform;
}

CIImage VTLObjectsContainerRenderer::ghostOf(const CIImage& image) {
    if (!monochromeMaskFilter_) {
        // The built-in filters have to be registered before the lookup by name. The filter is made
        // at the first ghost and kept; if it is not found, the member stays null, the picture is
        // only faded, and the lookup is tried again next time.
        registerBuiltinFilters();
        monochromeMaskFilter_ = CIFilter::filterWithName("CIColorMonochrome");
        if (!monochromeMaskFilter_) return vtltools::imageWithAlpha(image, 0.25);
        monochromeMaskFilter_->setValue("inputColor", CIColor(0, 0, 0, 1));
        monochromeMaskFilter_->setValue("inputIntensity", 1.0);
    }
    monochromeMaskFilter_->setValue("inputImage", image);
    CIImage grey = monochromeMaskFilter_->outputImage();
    // The filter outlives this call, so its input is emptied to keep it from holding on to the
    // picture. The result has to be fetched before this.
    monochromeMaskFilter_->setValue("inputImage", CIImage());
    return vtltools::imageWithAlpha(grey.isNull() ? image : grey, 0.25);
}

CIImage VTLObjectsContainerRenderer::imageToDrawAtTime(double time, CompositionBaseObject& base,
                                                       bool forPlayback, bool forExport,
                                                       float backingScalingFactor, double displayScalingX,
                                                       double displayScalingY, double additionalScaling,
                                                       const ColorSpaceRef& colorSpace) {
    auto* object = dynamic_cast<CompositionRectangularObject*>(&base);
    if (!object || !colorSpace) return {};
    // Repeats the rules of passSetup for the scaling factors, because this method is given bare
    // numbers. Both must stay alike, or masked objects would be placed differently from the
    // others.
    const double a = std::isfinite(additionalScaling) && additionalScaling > 0 ? additionalScaling : 1.0;
    const double rectX = (forPlayback ? 1.0 : displayScalingX) * a;
    const double rectY = (forPlayback ? 1.0 : displayScalingY) * a;
    const double xFactor = object->xScalingFactorForTime(time);
    const float yFactor = float(object->yScalingFactorForTime(time));
    const Rect rect = object->rectForTime(time);
    ObjectImageRequest request;
    request.compositionTime = time;
    request.renderer = this;
    request.xFactor = xFactor;
    request.yFactor = yFactor;
    request.backingScalingFactor = backingScalingFactor;
    request.purpose = purposeOf(forPlayback, forExport);
    const std::vector<CIImage> images =
        object->createScaledImagesForTime(request, BackAndFrontImages::Include);
    const std::optional<AffineTransform> transform = objectTransform(*object, time, rect, xFactor, yFactor);
    std::vector<CIImage> mapped;
    for (const CIImage& picture : images) {
        if (picture.isNull() || picture.isEmpty()) continue;
        const CIImage placed = transform ? picture.imageByApplyingTransform(*transform) : picture;
        const Rect extent = placed.extent();
        // Empty extents are refused as well, since mapping one rectangle onto another needs a
        // source with a width and a height.
        if (!finiteRect(extent) || extent.isEmpty()) continue;
        const Rect destination = scaledRect(
            Rect(extent.minX() + rect.minX(), extent.minY() + rect.minY(), extent.width(), extent.height()),
            rectX, rectY);
        if (!finiteRect(destination) || destination.isEmpty()) continue;
        // Here the position and scaling go into the picture itself, whereas planObject leaves them
        // to the draw rectangle. This puts an object and its mask in one coordinate space before
        // the one cuts the other.
        mapped.push_back(placed.imageByCroppingToRect(extent).imageByApplyingTransform(
            CGAffineTransformFromRectToRect(extent, destination)));
    }
    return vtltools::imageFromImages(mapped);
}

void VTLObjectsContainerRenderer::drawCIImageInContext(const CIImage& image, RasterTargetDrawing& drawing,
                                                       const Rect& targetRect) {
    // Empty pictures and those without finite bounds are skipped silently; a draw that the target
    // refuses is only logged, so the caller is not told of either.
    if (image.isNull() || image.isEmpty() || !finiteRect(image.extent())) return;
    drawLogged(drawing, image, targetRect, image.extent());
}

} // namespace vtl
