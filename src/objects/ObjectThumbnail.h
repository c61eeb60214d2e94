#pragma once
// The timeline thumbnail of a still object (text, shape): the object alone at the middle of its
// time, cut to the part visible on the canvas and scaled to 132 pixels high. Rebuilt 0.1 s after
// the last change (one coalescing timer on the main queue), then announced with
// objectRegeneratedThumbnailsNotification. The picture itself comes from the painter the renderer
// library installs; without one there is no thumbnail. Owned by its object; main thread.
// Its tile layout and drawing serve every still object's strip (the image object's too).

#include "platform/foundation/Geometry.h"
#include "platform/imaging/pixels/BitmapImage.h"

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
    static constexpr int heightPixels = 132;
    static constexpr double delaySeconds = 0.1;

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

    // Schedules the rebuild after the delay, replacing one pending; nothing for an object off the
    // tracks or in a container that is offscreen or registers no undo.
    void regenerateThumb();
    // The rebuild, now.
    void delayedRegenerateThumbs();
    // Drops a pending rebuild.
    void cancel();
    bool isPending() const;
    // Whether a rebuild has run since the thumbnail was last dropped: a shown clip asks for one
    // when neither that nor a pending rebuild holds (objects made by a split, brought back by an
    // undo, or loaded before anything could draw them).
    bool hasBeenBuilt() const { return built_; }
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

private:
    CompositionRectangularObject& owner_;
    std::shared_ptr<DispatchTimer> timer_;
    BitmapImage thumbnail_;
    bool built_ = false;
    std::uint64_t generation_ = 0;
};

} // namespace vtl
