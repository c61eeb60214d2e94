#pragma once
// Paints the body of a clip: the top bar, the body background, the media preview (thumbnails or a
// waveform, drawn by the object itself for the seconds in the painted rectangle only), the edge
// lines and the selection tint. It draws on any graphics context (over an item's painter, or a
// bitmap) in the body's unflipped coordinates, whose x counts from the clip's start. Painting never
// decodes or waits: objects whose previews are not ready show none. Plain values; main thread.

#include "platform/foundation/Geometry.h"
#include "platform/graphics/Color.h"

#include <memory>

namespace vtl {

class CompositionBaseObject;
class GraphicsContext;

// What the painter asks of the object shown, so that painting needs nothing but its answers.
class ClipPreviewSource {
public:
    enum class Preview { None, Thumbnails, Waveform };

    virtual ~ClipPreviewSource() = default;
    // What can be drawn now: None while thumbnails or a waveform are still being made, and for
    // objects that show no preview.
    virtual Preview preview() const = 0;
    // Asks for the preview when it is neither made nor on its way (nothing for kinds that make
    // theirs elsewhere); it is announced to the object's observers when done.
    virtual void requestPreview() const {}
    virtual bool isAudioTrack() const = 0;
    // Where the object's media starts, added to the seconds asked for.
    virtual double movieStartTime() const = 0;
    // The strip of `size` from `fromSecond` for `duration` seconds, starting at `origin`, drawn
    // upright in unflipped coordinates.
    virtual void drawThumbs(GraphicsContext& context, Size size, double fromSecond, double duration,
                            double pixelsPerSecond, Point origin, double scrubTime) const = 0;
    virtual void drawPoints(GraphicsContext& context, Size size, double fromSecond, double duration,
                            double pixelsPerSecond, Point origin) const = 0;
};

// The source for a model object (recordings, movies, images, shapes, texts, audio tracks).
std::unique_ptr<ClipPreviewSource> clipPreviewSourceFor(const CompositionBaseObject& object);

struct ClipPaintRequest {
    Rect bounds; // the body's bounds
    Rect rect;   // the part to paint, full height, x from the clip's start
    bool selected = false;
    double pixelsPerSecond = 60;
    double thumbScrubTime = 0; // 0: not scrubbing
    Color selectedControlColor = Color::deviceRGB(0, 0.36, 0.85);
};

class ClipContentPainter {
public:
    static constexpr double topBarHeight = 16;
    static constexpr double selectionTintAlpha = 0.4;

    static void paint(GraphicsContext& context, const ClipPaintRequest& request,
                      const ClipPreviewSource& source);
};

} // namespace vtl
