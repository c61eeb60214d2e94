#pragma once
// The timeline thumbnail of a still object (text, shape): the object alone at the middle of its
// time, cut to the part visible on the canvas and scaled to the height its clip shows it at (132
// pixels until a clip says). Made only for clips that are drawn: a clip asks when it draws the
// object and finds its thumbnail missing, out of date or of another height, and the request joins
// one build queue that the main loop works through in short slices. A slice only takes from the
// model what the picture needs (the painter's drawing, which reads no model); the drawing is made
// on a thread of its own, a few at a time, and handed back to the main thread when it is done,
// which then announces the thumbnail with objectRegeneratedThumbnailsNotification. The main thread
// never waits for a picture. A change of the object makes the thumbnail out of date 0.1 s after
// the last change (one coalescing timer); one that a clip has asked for is then rebuilt, the
// others wait until asked. The thumbnails kept, all objects together, stay within a budget: beyond
// it those drawn longest ago are let go of (made again when drawn again). The picture itself
// comes from the painter the renderer library installs; without one there is no thumbnail. Owned
// by its object; main thread. Its tile layout and drawing serve every still object's strip (the
// image object's too).

#include "platform/foundation/Geometry.h"
#include "platform/graphics/Bitmap.h"
#include "platform/imaging/pixels/BitmapImage.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <vector>

namespace vtl {

class CompositionRectangularObject;
class GraphicsContext;
class DispatchTimer;

// Object: the object whose thumbnail was rebuilt (or dropped).
inline constexpr const char* objectRegeneratedThumbnailsNotification =
    "VistrelObjectRegeneratedThumbnailsNotification";

class ObjectThumbnail {
public:
    // The height until a clip asks for another.
    static constexpr int heightPixels = 132;
    static constexpr double delaySeconds = 0.1;
    // How long one slice of the build queue may run before the main loop takes its turn again
    // (at least one thumbnail is begun per slice).
    static constexpr double sliceSeconds = 0.008;
    // Pictures being drawn beside the main thread at once; the queue waits for one of them to be
    // handed back before it begins more.
    static constexpr std::size_t drawingsAtOnce = 4;
    // What the thumbnails kept may hold in pixels, all objects together.
    static constexpr std::size_t defaultKeptBytesBudget = std::size_t(32) << 20;

    // Draws the picture a painter took from the model: runs on any thread and reads nothing of
    // the model. Premultiplied B, G, R, A rows top first; empty when it cannot.
    using Drawing = std::function<BitmapImage()>;
    // On the main thread: what drawing only the object at the time takes, the visible part
    // (canvas units) scaled to the size; none when nothing can be drawn.
    using Painter = std::function<Drawing(CompositionRectangularObject& object, double time,
                                          const Rect& visible, int widthPixels, int heightPixels)>;
    static void setPainter(Painter painter);

    // Where a thumbnail of that pixel size is tiled along a strip of the size, from the origin
    // on: tiles as tall as the strip's whole points, side by side, until the strip is covered.
    // None for a thumbnail or strip of no size. A strip that is the part of a clip starting
    // `skipped` points after the clip's own start (a clip drawn in parts) gets the tiles where the
    // whole clip has them.
    static std::vector<Rect> tileRects(Size thumbnailPixels, Size strip, Point origin, double skipped = 0);
    // Draws the tiles, each framed with 1-point lines: dark at its bottom and left, light at its
    // top and right.
    static void drawTiles(GraphicsContext& context, const Bitmap& thumbnail, Size strip, Point origin,
                          double skipped = 0);

    explicit ObjectThumbnail(CompositionRectangularObject& owner);
    ~ObjectThumbnail();
    ObjectThumbnail(const ObjectThumbnail&) = delete;
    ObjectThumbnail& operator=(const ObjectThumbnail&) = delete;

    // The object changed: after the delay the thumbnail is out of date, and rebuilt when a clip has
    // asked for it. Nothing for an object off the tracks or in a container that is offscreen or
    // registers no undo.
    void regenerateThumb();
    // A clip draws the thumbnail `heightPixels` high: a missing one, one out of date or one made at
    // another height is queued for building; the one there is stays drawn meanwhile.
    void request(int heightPixels);
    // The rebuild at the height last asked for: its picture is taken from the model now and
    // handed over once drawn.
    void delayedRegenerateThumbs();
    // Drops a pending rebuild, delayed, queued or being drawn.
    void cancel();
    // A rebuild is waiting (delayed or queued) or being drawn.
    bool isPending() const;
    bool isQueued() const { return queued_; }
    // Whether a rebuild has been handed over since the thumbnail was last dropped.
    bool hasBeenBuilt() const { return built_; }
    // A change came after the last rebuild began.
    bool isOutOfDate() const { return outOfDate_; }
    // The height the next rebuild makes.
    int wantedHeightPixels() const { return wantedHeight_; }
    // None when the object shows nothing on the canvas or the thumbnail was let go of.
    const BitmapRef& previewThumb() const { return thumbnail_; }
    void dropThumbnail();

    // Thumbnails waiting in the build queue or being drawn (all objects).
    static std::size_t queuedBuilds();
    // The pixel bytes of every thumbnail kept, and the budget they stay within.
    static std::size_t keptBytes();
    static void setKeptBytesBudget(std::size_t bytes);

private:
    friend class ThumbnailBuildQueue;
    void enqueue();
    // Takes the picture from the model and hands its drawing to the drawing thread.
    void beginBuild();
    void drawingDone(std::uint64_t build, BitmapRef picture);
    void finishBuild(BitmapRef picture);

    CompositionRectangularObject& owner_;
    std::shared_ptr<DispatchTimer> timer_;
    BitmapRef thumbnail_;
    bool built_ = false;
    bool outOfDate_ = false;
    // A clip has drawn this object: changes are rebuilt without waiting to be asked.
    bool shown_ = false;
    bool queued_ = false;
    // The build whose picture is being drawn; a newer build or a cancel leaves its picture unused.
    std::optional<std::uint64_t> drawing_;
    int drawingHeight_ = 0;
    std::uint64_t builds_ = 0;
    int wantedHeight_ = heightPixels;
    // Its place among the thumbnails kept, the one drawn longest ago first.
    std::optional<std::list<ObjectThumbnail*>::iterator> kept_;
};

} // namespace vtl
