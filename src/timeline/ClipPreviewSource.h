#pragma once
// What the clip painter asks of the object a clip shows (its preview, where its media starts, its
// thumbnails or waveform), so that painting needs nothing but the answers; and the source for a
// model object. Made for one paint by the clip's view; main thread.

#include "platform/foundation/Geometry.h"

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
    // The preview is drawn in a strip that many pixels high: asks for it when it is missing, out of
    // date or made for another height and not on its way (nothing for kinds that make theirs
    // elsewhere); it is announced to the object's observers when done.
    virtual void requestPreview(int /*stripHeightPixels*/) const {}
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

} // namespace vtl
