#pragma once
// Draws a container's objects for one canvas, viewer or image generator: stacked in drawing order,
// masked, placed by their transforms and scaled from canvas units onto a target rectangle. It is
// also the home of the
// resources the objects keep while drawing for it: an image cache by object and cache path, one
// uploaded frame per object, one decode-ahead buffer per recording, one opaque context per object
// and, for movie tracks, one playback context and a frame cache per track. Owned by whoever draws
// with it; the container is not owned.
//
// Threads: one thread draws with a renderer, or plans with it, at a time (the thread that reads the
// model); a plan it made is drawn on any thread and reads nothing of the renderer. The container's
// notifications arrive on the main thread meanwhile. One mutex guards the maps, held only for map operations,
// never while an object builds an image, a movie decodes or a decode buffer or player stops. Entries do not
// keep their objects alive: those of vanished objects are dropped, never read.

#include "model/CompositionObjectsContainer.h"
#include "objects/ObjectImageRequest.h"
#include "objects/ObjectRendererResources.h"
#include "objects/PictureListMaker.h"
#include "objects/SharedPictureShelf.h"
#include "platform/foundation/AffineTransform.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ThreadAnnotations.h"
#include "platform/imaging/CIImage.h"
#include "platform/imaging/ColorSpace.h"
#include "platform/imaging/pixels/PictureMemory.h"
#include "render/RenderPlan.h"
#include "tracks/MovieFrameRenderer.h"
#include "tracks/RecordingFrameCacheProvider.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vtl {

class CIFilter;
class CompositionRectangularObject;
class LatePictureKeeping;
class CompositionUndoObject;
class RasterTargetDrawing;
class RenderLayerPictures;

// Called once after the last object of a pass, with the drawing placed in canvas units.
using AfterDrawingBlock = std::function<void(RasterTargetDrawing&)>;

enum class IncludeBackground { No, Yes };

// What one pass draws for. Without a colour space a pass draws nothing, not even the clearing.
struct ContainerDrawingOptions {
    double time = 0;
    bool forExport = false;
    // In playback the display scaling is carried by the placement rather than by the rectangles.
    bool forPlayback = false;
    ColorSpaceRef colorSpace;
    float backingScalingFactor = 1.0f;
    AfterDrawingBlock afterObjects;
};

class VTLObjectsContainerRenderer : public ObjectRendererResources,
                                    public RecordingFrameCacheProvider,
                                    public MovieFrameRenderer {
public:
    // Frames a new decode-ahead buffer decodes ahead.
    static constexpr std::uint64_t decodeWindowFrames = 15;
    // What the image cache may keep in pixels, all objects together: beyond it the images used
    // longest ago go first.
    static constexpr std::size_t defaultImageCacheBudgetBytes = std::size_t(256) << 20;

    // Observes the container's removals from now on (null: no container, nothing observed).
    explicit VTLObjectsContainerRenderer(const std::shared_ptr<CompositionObjectsContainer>& container);
    // Stops every decode buffer, then drops every resource.
    ~VTLObjectsContainerRenderer() override;
    VTLObjectsContainerRenderer(const VTLObjectsContainerRenderer&) = delete;
    VTLObjectsContainerRenderer& operator=(const VTLObjectsContainerRenderer&) = delete;

    // Follows this container's removals from now on (the old one's no more).
    void setObjectsContainer(const std::shared_ptr<CompositionObjectsContainer>& container);
    // Layered passes keep what they read of each object (its stamp, the values its pictures are
    // made of) until the object reports a change, for the time read (any time for an object that
    // draws alike at every time); an undo or redo may put back values no object reports: forget
    // them all.
    void forgetDrawStamps() { reads_.clear(); }

    // --- Drawing. The target rectangle is in target pixels; canvas units map onto it. Masks drawn
    // are those of the mask list (as grey ghosts, outside playback and export only).
    // The renderer's own container, its background included.
    void drawObjectsInTargetRect(RasterTargetDrawing& drawing, const Rect& targetRect,
                                 const ObjectList& maskObjects, const ContainerDrawingOptions& options);
    // The same pass as a plan for a target of that many pixels, to be drawn later on any thread
    // (RasterTargetDrawing::drawPlan) with the target's own placement; `afterObjects` is left out.
    // Nothing (not even the clearing) without a container, a colour space or pixels.
    RenderPlan planObjectsInTargetRect(int targetWidth, int targetHeight, const Rect& targetRect,
                                       const ObjectList& maskObjects, const ContainerDrawingOptions& options);
    // A given list's pass as a plan for a target of that many pixels, without the background (see
    // drawObjects); nothing without a colour space or pixels.
    RenderPlan planObjects(const ObjectList& objects, int targetWidth, int targetHeight,
                           const Rect& targetRect, Size canvasSize, const ContainerDrawingOptions& options);
    // Reads what a layered pass of these arguments reads of each object (see forgetDrawStamps),
    // for the objects not read yet, until the deadline: a pass over very many objects read
    // beforehand, in turns of the loop of their own, plans in a short turn. Whether all are read,
    // and how many this call read.
    struct ReadAhead {
        bool allRead = true;
        std::size_t readNow = 0;
    };
    ReadAhead readAheadForLayeredPass(int targetWidth, int targetHeight, const Rect& targetRect,
                                      const ObjectList& maskObjects, const ContainerDrawingOptions& options,
                                      std::chrono::steady_clock::time_point deadline);
    // The same pass in layers (drawn by RenderLayerPictures::drawPlan, every object at the time):
    // the objects of `focus` (those being edited) and the ones whose pictures changed since the
    // last layered pass, with whatever lies between them, are planned; what lies under them and
    // what lies over them are each one layer, planned only when `kept` holds no picture of it. The
    // split holds from pass to pass while nothing outside it changes. Same thread as the others.
    LayeredRenderPlan planLayeredObjectsInTargetRect(int targetWidth, int targetHeight,
                                                     const Rect& targetRect, const ObjectList& maskObjects,
                                                     const ObjectList& focus,
                                                     const ContainerDrawingOptions& options,
                                                     const RenderLayerPictures& kept);
    // A given container's objects and transitions at its canvas size, its background included.
    void drawObjectsContainerObjects(const CompositionObjectsContainer& container,
                                     const ObjectList& maskObjects, const Rect& targetRect,
                                     RasterTargetDrawing& drawing, const ContainerDrawingOptions& options);
    // The compositing core: a given list; the background is the renderer's own container's.
    // `times` (parallel to the list followed by the added masks) gives each object its own time.
    // `additionalScaling` scales canvas units once more (every caller so far passes 1).
    void drawObjects(const ObjectList& objects, const ObjectList& maskObjects, RasterTargetDrawing& drawing,
                     const Rect& targetRect, Size canvasSize, const ContainerDrawingOptions& options,
                     IncludeBackground background, const std::vector<double>* times = nullptr,
                     double additionalScaling = 1.0);
    // One object's pictures at the time, placed in target units (display scaling applied here
    // only outside playback) and composited into one image; none when it draws nothing.
    CIImage imageToDrawAtTime(double time, CompositionBaseObject& object, bool forPlayback, bool forExport,
                              float backingScalingFactor, double displayScalingX, double displayScalingY,
                              double additionalScaling, const ColorSpaceRef& colorSpace);
    // A ready image from its extent into the rectangle; no clearing, no placement change.
    void drawCIImageInContext(const CIImage& image, RasterTargetDrawing& drawing, const Rect& targetRect);
    // 0 clears to transparent (generator, viewer, thumbnails), 1 and above to opaque white
    // (preview canvas, the default).
    void setClearColor(int value) { clearColor_ = value; }
    int clearColor() const { return clearColor_; }
    // The container's canvas background: its gradient over the canvas, rebuilt when a value it
    // shows changes; a canvas smaller than one unit keeps the last one. None for kind None.
    CIImage backgroundImage(const CompositionObjectsContainer& container);
    // How often a background picture was built.
    std::uint64_t backgroundBuildCount() const;

    // --- Image cache
    // Hands over every picture and read kept for the objects, leaving the cache as a new
    // renderer's: for the caller to free where it costs nobody a wait.
    std::shared_ptr<void> takeKeptPictures();
    void setCachedImage(const CIImage& image, const CompositionBaseObject& object,
                        const std::string& cachePath, std::uint64_t stamp) override;
    void setCachedImage(const CIImage& image, const CompositionBaseObject& object,
                        const std::string& cachePath) {
        setCachedImage(image, object, cachePath, 0);
    }
    void setSharedCachedImage(const CIImage& image, const CompositionBaseObject& object,
                              const std::string& cachePath, std::uint64_t stamp,
                              std::uint64_t sharedStamp) override;
    CIImage sharedCachedImage(const std::string& cachePath, std::uint64_t sharedStamp) const override;
    CIImage cachedImageForObject(const CompositionBaseObject& object,
                                 const std::string& cachePath) const override;
    std::uint64_t timeForObject(const CompositionBaseObject& object, const std::string& cachePath,
                                bool* isValid) const override;
    void removeCachedImagesForObject(const CompositionBaseObject& object) override;
    void removeAllCachedImages() override;
    CIImage materializedImage(const CIImage& image) override;
    CIImage materializedAlphaImage(const CIImage& image) override;
    std::shared_ptr<const ColorSpace> workingColorSpace() const override;
    MovieFrameRenderer* movieFrameRenderer() override { return this; }
    RecordingFrameCacheProvider* recordingFrameCaches() override { return this; }

    // --- Contexts and frames
    std::shared_ptr<RendererContext>
    rendererContextForObject(const CompositionBaseObject& object) const override;
    void setRendererContext(std::shared_ptr<RendererContext> context,
                            const CompositionBaseObject& object) override;
    CIImage cachedAndUploadPixelBuffer(const BitmapImage& frame,
                                       const CompositionBaseObject& object) override;
    // Whether each object's last frame stays held until its next one, as its texture would (yes
    // unless set; one kept before goes at the next): an export draws every frame once and lets it
    // go, so a recording's decoder writes the next frame into the picture it handed on rather than
    // into a copy.
    void setKeepsUploadedFrames(bool keeps);

    // --- Recordings
    VistrelDecoderCachedBuffer*
    decoderCachedBufferForRecording(const std::shared_ptr<VistrelRecording>& recording) override;
    std::string colorSpace() const override { return "sRGB"; }
    // Readies each decoded frame for drawing on the decode thread, so the draw finds it prepared.
    VistrelDecoderCachedBuffer::UploadHook uploadHook() override;

    // --- Movie tracks
    CompositionMovieTrackObjectPlaybackContext*
    movieContextForObject(const CompositionBaseObject& object) override;
    void setMovieContext(std::unique_ptr<CompositionMovieTrackObjectPlaybackContext> context,
                         const CompositionBaseObject& object) override;
    std::optional<CachedMovieImage> cachedMovieImage(const CompositionBaseObject& object,
                                                     const std::string& cachePath) const override;
    void setCachedMovieImage(const BitmapImage& image, const CompositionBaseObject& object,
                             const std::string& cachePath, std::int64_t key) override;

    // Frees what removals left behind (decode buffers stopped meanwhile, movie players and entries
    // of vanished objects). The drawing thread calls it at the start of a frame; a decode buffer
    // or movie context handed out stays valid until then.
    void releaseRetiredResources();

    // --- Limits. Kept images (pictures, shadows, masks, frames) stay within the budget, which does
    // not grow with the objects: a new one takes the place of those of the objects whose images
    // were asked for longest ago, sparing those the pass in progress and the one before asked for
    // (passes over more than the budget holds then keep what they hold instead of trading each
    // picture for the next), or is not kept. A whole pass drops them, with movie pictures and
    // uploaded frames, for the objects it did not draw (those of a kept layer are drawn).
    void setImageCacheBudgetBytes(std::size_t bytes);
    std::size_t imageCacheBudgetBytes() const;
    // Pixel bytes the image cache keeps now.
    std::size_t cachedImageBytes() const;
    // Images shared between objects that the cache keeps now.
    std::size_t sharedImageCount() const;

    // --- Counters
    // Images stored under the path with an image since creation (how often they were built).
    std::uint64_t storeCount(const std::string& cachePath) const;
    // Of those, the ones not kept: the cache was full of what this pass and the one before used.
    std::uint64_t refusedCount(const std::string& cachePath) const;
    // Objects with any resource, decode buffers, uploaded frames.
    std::size_t objectEntryCount() const;
    std::size_t decodeBufferCount() const;
    std::size_t uploadedFrameCount() const;
    // Movie playback contexts not yet destroyed, those retired by removals included.
    std::size_t movieContextCount() const;

private:
    struct CachedImage {
        CIImage image;
        std::uint64_t stamp = 0;
        std::size_t bytes = 0;
        // Where the image is shared, its stamp there (its bytes are counted there, once).
        std::optional<std::uint64_t> shared;
    };
    // A shared image, with how many object entries keep it.
    struct SharedImage {
        CIImage image;
        std::size_t holders = 0;
        std::size_t bytes = 0;
    };
    using SharedKey = std::pair<std::string, std::uint64_t>;
    struct ObjectEntry {
        std::weak_ptr<const CompositionUndoObject> owner;
        // The pass that last drew the object: asked for or stored anything of it, or used a kept
        // layer showing it.
        std::uint64_t lastUsedPass = 0;
        // The pass that last asked for or stored anything of it, and its place in the order of that.
        std::uint64_t lastAskedPass = 0;
        std::list<const void*>::iterator recency;
        std::map<std::string, CachedImage, std::less<>> images;
        std::shared_ptr<RendererContext> context;
        CIImage uploadedFrame;
        std::unique_ptr<CompositionMovieTrackObjectPlaybackContext> movieContext;
        std::map<std::string, CachedMovieImage, std::less<>> movieImages;
        bool isEmpty() const {
            return images.empty() && !context && uploadedFrame.isNull() && !movieContext &&
                   movieImages.empty();
        }
    };
    struct DecodeEntry {
        std::shared_ptr<VistrelRecording> recording;
        std::unique_ptr<VistrelDecoderCachedBuffer> buffer;
        int removalObservation = 0;
    };
    struct BackgroundKey {
        const CompositionObjectsContainer* container = nullptr;
        Size canvasSize;
        RGBAColor color1, color2;
        BackgroundKind kind = BackgroundKind::None;
        bool operator==(const BackgroundKey& o) const {
            return container == o.container && canvasSize.width == o.canvasSize.width &&
                   canvasSize.height == o.canvasSize.height && color1 == o.color1 && color2 == o.color2 &&
                   kind == o.kind;
        }
    };
    struct PreparedFrame {
        const std::uint8_t* pixels = nullptr;
        CIImage image;
    };

    // Where a pass's canvas units went: whether it reached the objects, and its factors.
    struct PassScaling {
        bool reachedObjects = false;
        double sx = 1, sy = 1, additional = 1;
    };
    // What every object of a pass is drawn with.
    struct PassSetup {
        const ObjectList& maskObjects;
        bool playback = false, forExport = false;
        float backingScalingFactor = 1;
        ColorSpaceRef colorSpace;
        // Display scaling, additional scaling, and the factors the rectangles are scaled by.
        double sx = 1, sy = 1, a = 1, rectX = 1, rectY = 1;
        // Units of the rectangles → target pixels.
        AffineTransform placement;
        // Pictures not kept are made by the thread that draws the plan (the editing frames).
        bool latePictures = false;
    };
    class PassDraws;
    // The bookkeeping of one pass for as long as it lasts: its number, and at the end of an
    // outermost one the images of the objects it did not draw dropped.
    class PassInProgress {
    public:
        explicit PassInProgress(VTLObjectsContainerRenderer& renderer);
        ~PassInProgress();
        PassInProgress(const PassInProgress&) = delete;
        PassInProgress& operator=(const PassInProgress&) = delete;

    private:
        VTLObjectsContainerRenderer& renderer_;
        bool outermost_;
    };
    // Where the last layered pass split the objects: the first and last object between the layers
    // (compared by address only), and the stamp each object drawn had.
    struct LayerSplit {
        const void* first = nullptr;
        const void* last = nullptr;
        // From pools: a first pass over thousands of objects makes an entry for each.
        std::pmr::unordered_map<const void*, std::uint64_t> stamps{&PictureMemory::valuePools()};
    };
    // With nothing changed, a split leaving fewer objects than this between the layers holds.
    static constexpr std::size_t keptSplitObjects = 32;
    void drawObjectsCore(const ObjectList& objects, const ObjectList& maskObjects,
                         RasterTargetDrawing& drawing, const Rect& targetRect, Size canvasSize,
                         const ContainerDrawingOptions& options,
                         const CompositionObjectsContainer* backgroundSource,
                         const std::vector<double>* times, double additionalScaling);
    // The pass's pictures for a target of that size seen through `placement`, and the pass's
    // bookkeeping (the objects it used, the resources it retired).
    RenderPlan planObjectsCore(const ObjectList& objects, const ObjectList& maskObjects, int targetWidth,
                               int targetHeight, const AffineTransform& placement, const Rect& targetRect,
                               Size canvasSize, const ContainerDrawingOptions& options,
                               const CompositionObjectsContainer* backgroundSource,
                               const std::vector<double>* times, double additionalScaling,
                               PassScaling* scaling);
    // The objects followed by the masks shown that are not among them.
    static ObjectList drawingList(const ObjectList& objects, const ObjectList& maskObjects);
    // None for a canvas without size or a target rectangle that is not finite.
    std::optional<PassSetup> passSetup(const ObjectList& maskObjects, const AffineTransform& placement,
                                       const Rect& targetRect, Size canvasSize,
                                       const ContainerDrawingOptions& options,
                                       double additionalScaling) const;
    void planBackground(const CompositionObjectsContainer& source, const PassSetup& setup, Size canvasSize,
                        PassDraws& draws);
    std::uint64_t backgroundStamp(const CompositionObjectsContainer& container) const;
    // The object when the pass draws it at the time (the skip rules); null otherwise.
    static CompositionRectangularObject* drawnObject(CompositionBaseObject& base, double time,
                                                     const PassSetup& setup);
    ObjectImageRequest imageRequest(const CompositionRectangularObject& object, double time,
                                    const PassSetup& setup);
    // Whether its mask cuts the object's picture at the time.
    static bool drawsMasked(const CompositionRectangularObject& object, double time);
    // The object's pictures placed in target pixels, added to the draws; `values`, where given,
    // are those the object's pictureListMakerAt gave for the pass.
    void planObject(CompositionRectangularObject& object, double time, const PassSetup& setup,
                    PassDraws& draws, std::shared_ptr<const PictureListMaker> values = nullptr);
    // A stamp of what planObject would add (pictures and places); none when only drawing tells.
    std::optional<std::uint64_t> objectDrawStamp(CompositionRectangularObject& object, double time,
                                                 const PassSetup& setup,
                                                 const PictureListMaker* values = nullptr);
    // The objects count as drawn by the pass in progress (their kept images stay).
    void markDrawnInPass(const std::vector<const void*>& objects);

    // The object's compositing transform for its pictures at the factors; none for the identity
    // and for a transform that is not finite.
    std::optional<AffineTransform> objectTransform(const CompositionRectangularObject& object, double time,
                                                   const Rect& rect, double xFactor, double yFactor) const;
    // A mask shown in the editor: its picture in black at a quarter opacity.
    CIImage ghostOf(const CIImage& image);

    // The live entry of the object, made when asked; null when none (and not made). A stale
    // entry (its object gone, its address reused) is dropped on the way.
    ObjectEntry* entryFor(const CompositionBaseObject& object, bool create) const VTL_REQUIRES(mutex_);
    // The same by the object's address and owner (the object itself), which a thread that draws
    // took from it when the pass was planned.
    ObjectEntry* entryFor(const void* object, const std::weak_ptr<const CompositionUndoObject>& owner,
                          bool create) const VTL_REQUIRES(mutex_);
    void forgetObject(const CompositionBaseObject* object);
    void objectsAddedOrRemoved(const Notification& notification);
    void objectChanged(const Notification& notification);
    void objectWillBeDeleted(const Notification& notification);
    void recordingIsBeingRemoved(const VistrelRecording* recording);
    // Moves the recording's buffer out of use; the caller stops it without the lock.
    std::unique_ptr<VistrelDecoderCachedBuffer> retireDecodeBuffer(const VistrelRecording* recording)
        VTL_REQUIRES(mutex_);
    void removeRendererContext(const CompositionBaseObject* object);
    // Counts a kept image in, or out (a shared one's bytes with its first holder, and out with its last).
    void countImage(const std::string& cachePath, const CachedImage& cached) const VTL_REQUIRES(mutex_);
    void uncountImage(const std::string& cachePath, const CachedImage& cached) const VTL_REQUIRES(mutex_);
    void storeImage(const CIImage& image, const void* object,
                    const std::weak_ptr<const CompositionUndoObject>& owner, const std::string& cachePath,
                    std::uint64_t stamp, std::optional<std::uint64_t> shared);
    // What a thread that drew made for the object (see LatePictureKeeping).
    friend class LatePictureKeeping;
    void keepMade(const void* object, const std::weak_ptr<const CompositionUndoObject>& owner,
                  const std::vector<KeptPicture>& kept);
    // Forgets what the entry's kept images count.
    void uncountImages(const ObjectEntry& entry) const VTL_REQUIRES(mutex_);
    // Moves the entry's kept images out, into `dropped` (freed by the caller after unlocking).
    void evictImages(ObjectEntry& entry, std::vector<CIImage>& dropped) VTL_REQUIRES(mutex_);
    // Erases the entry, and its place in the order of use.
    void eraseEntry(std::map<const void*, ObjectEntry>::iterator entry) const VTL_REQUIRES(mutex_);
    void eraseEntry(const void* key) const VTL_REQUIRES(mutex_);
    // Moves kept images out, those of the objects asked for longest ago first, until the cache is
    // within its budget, sparing `keep` and those asked for by the pass in progress and the one
    // before (unless `evenRecent`); whether it is within it.
    bool trimImageCache(std::vector<CIImage>& dropped, const void* keep = nullptr, bool evenRecent = false)
        VTL_REQUIRES(mutex_);
    // After a whole pass: the kept images of every object the pass did not use.
    void dropImagesNotUsedInPass(std::vector<CIImage>& dropped) VTL_REQUIRES(mutex_);

    std::weak_ptr<CompositionObjectsContainer> container_;
    std::vector<ScopedNotificationObserver> observations_;

    mutable Mutex mutex_;
    mutable std::map<const void*, ObjectEntry> objects_ VTL_GUARDED_BY(mutex_);
    std::map<const VistrelRecording*, DecodeEntry> decodeBuffers_ VTL_GUARDED_BY(mutex_);
    // Stopped buffers that a drawing thread may still hold.
    std::vector<std::unique_ptr<VistrelDecoderCachedBuffer>> retiredBuffers_ VTL_GUARDED_BY(mutex_);
    // Movie contexts of removed objects, or replaced, which a drawing thread may still hold.
    std::vector<std::unique_ptr<CompositionMovieTrackObjectPlaybackContext>>
        retiredMovieContexts_ VTL_GUARDED_BY(mutex_);
    // Entries of vanished objects found on a lookup, dropped later so that no player stops under
    // the lock.
    mutable std::vector<ObjectEntry> staleEntries_ VTL_GUARDED_BY(mutex_);
    std::deque<PreparedFrame> preparedFrames_ VTL_GUARDED_BY(mutex_);
    std::map<std::string, std::uint64_t, std::less<>> storeCounts_ VTL_GUARDED_BY(mutex_);
    std::map<std::string, std::uint64_t, std::less<>> refusedCounts_ VTL_GUARDED_BY(mutex_);
    // The objects with entries, the one asked for longest ago first.
    mutable std::list<const void*> recency_ VTL_GUARDED_BY(mutex_);
    // Lookups (const) drop stale entries and their count with them.
    mutable std::size_t cachedImageBytes_ VTL_GUARDED_BY(mutex_) = 0;
    mutable std::map<SharedKey, SharedImage> sharedImages_ VTL_GUARDED_BY(mutex_);
    std::size_t imageCacheBudgetBytes_ VTL_GUARDED_BY(mutex_) = defaultImageCacheBudgetBytes;
    bool keepsUploadedFrames_ VTL_GUARDED_BY(mutex_) = true;
    // Passes begun, and how deep the drawing thread is inside one (a pass may draw another).
    std::uint64_t pass_ VTL_GUARDED_BY(mutex_) = 0;
    int passDepth_ = 0;
    // Used by the planning thread only, which also hears the container's change notices.
    LayerSplit layerSplit_;
    // What layered passes read of each object, while nothing about it or the passes' setup
    // (`readSetup_`) changed: a scrub need not read anew at each time what draws alike at every
    // time, and a pass read ahead reads nothing.
    struct ObjectRead {
        // The stamp of its pictures and places; none where only drawing them tells.
        std::optional<std::uint64_t> stamp;
        // The values its pictures are made of; none for a kind that makes them itself.
        std::shared_ptr<const PictureListMaker> values;
        double time = 0;
        bool anyTime = false;
    };
    std::pmr::unordered_map<const void*, ObjectRead> reads_{&PictureMemory::valuePools()};
    std::uint64_t readSetup_ = 0;
    // The last read that is not kept (a rebuild asked for), for as long as its caller looks at it.
    ObjectRead unkeptRead_;
    // The stamp of what every object of a layered pass is read with (the reads above hold while
    // it does), given its setup.
    std::uint64_t layeredSetupStamp(const CompositionObjectsContainer& container, int targetWidth,
                                    int targetHeight, const Rect& targetRect, const PassSetup& setup,
                                    const ContainerDrawingOptions& options) const;
    // What the pass reads of the object at the time (kept, or read now and kept).
    const ObjectRead& readObject(CompositionRectangularObject& object, double time, const PassSetup& setup);
    // Images objects share, found by the threads that draw as well; and where those threads hand
    // over what they made for the objects. Any thread.
    std::shared_ptr<SharedPictureShelf> shelf_ = std::make_shared<SharedPictureShelf>();
    std::shared_ptr<LatePictureKeeping> keeping_;

    int clearColor_ = 255;
    // Used by the drawing thread only.
    std::unique_ptr<CIFilter> monochromeMaskFilter_;
    mutable Mutex backgroundMutex_;
    std::optional<BackgroundKey> backgroundKey_ VTL_GUARDED_BY(backgroundMutex_);
    CIImage background_ VTL_GUARDED_BY(backgroundMutex_);
    std::uint64_t backgroundBuilds_ VTL_GUARDED_BY(backgroundMutex_) = 0;
};

} // namespace vtl
