#pragma once
// The timeline thumbnail of a still object (text, shape): the object alone at the middle of its
// time, cut to the part visible on the canvas and scaled to the height its clip shows it at (132
// pixels until a clip says). Made only for clips that are drawn: a clip asks when it draws the
// object and finds its thumbnail missing, out of date or of another height, and the request joins
// one build queue that the main loop works through in short slices, announcing each thumbnail
// with objectRegeneratedThumbnailsNotification. A change of the object makes the thumbnail out of
// date 0.1 s after the last change (one coalescing timer); one that a clip has asked for is then
// rebuilt, the others wait until asked. The picture itself comes from the painter the renderer
// library installs; without one there is no thumbnail. Owned by its object; main thread. Its
// tile layout and drawing serve every still object's strip (the image object's too).

#include "platform/foundation/Geometry.h"
#include "platform/imaging/pixels/BitmapImage.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vtl {

class Bitmap;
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
    // (at least one thumbnail is built per slice).
    static constexpr double sliceSeconds = 0.008;

    // Draws only the object at the time and gives the visible part (canvas units) scaled to the
    // size, premultiplied B, G, R, A rows top first; empty when it cannot.
    using Painter = std::function<BitmapImage(CompositionRectangularObject& object, double time,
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
    // The rebuild, now, at the height last asked for.
    void delayedRegenerateThumbs();
    // Drops a pending rebuild, delayed or queued.
    void cancel();
    // A delayed rebuild or a queued one is waiting.
    bool isPending() const;
    bool isQueued() const { return queued_; }
    // Whether a rebuild has run since the thumbnail was last dropped.
    bool hasBeenBuilt() const { return built_; }
    // A change came after the last rebuild.
    bool isOutOfDate() const { return outOfDate_; }
    // The height the next rebuild makes.
    int wantedHeightPixels() const { return wantedHeight_; }
    // Counts the rebuilds and drops; a drawer keeps its copy of the pixels until it changes (a
    // new picture of the same size may land at the old one's address).
    std::uint64_t generation() const { return generation_; }
    // None when the object shows nothing on the canvas.
    const BitmapImage& previewThumb() const { return thumbnail_; }
    void dropThumbnail() {
        thumbnail_ = BitmapImage();
        built_ = false;
        ++generation_;
    }

    // Thumbnails waiting in the build queue (all objects).
    static std::size_t queuedBuilds();

private:
    friend class ThumbnailBuildQueue;
    void enqueue();

    CompositionRectangularObject& owner_;
    std::shared_ptr<DispatchTimer> timer_;
    BitmapImage thumbnail_;
    bool built_ = false;
    bool outOfDate_ = false;
    // A clip has drawn this object: changes are rebuilt without waiting to be asked.
    bool shown_ = false;
    bool queued_ = false;
    int wantedHeight_ = heightPixels;
    std::uint64_t generation_ = 0;
};

} // namespace vtl
