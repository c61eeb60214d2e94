/*
 * Paints one clip of the timeline: top bar, body, preview, edge lines and selection tint, in that
 * order, each over the last. clipPreviewSourceFor wraps an object in an adapter that hides which
 * kind it is, and paint() talks to that adapter alone. For each paint the source is first asked to
 * prepare its preview, then which kind it has ready, and then to draw it. The adapters keep
 * references, so the object must outlive its source.
 */
#include "timeline/ClipContentPainter.h"

#include "model/AudioCapability.h"
#include "model/CompositionBaseObject.h"
#include "model/MediaTrackCapability.h"
#include "objects/CompositionImageObject.h"
#include "objects/CompositionShapeObject.h"
#include "objects/CompositionTextObject.h"
#include "objects/ObjectThumbnail.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "tracks/CompositionAudioTrackObject.h"
#include "tracks/CompositionMovieTrackObject.h"
#include "tracks/CompositionVistrelTrack.h"

#include <cmath>
#include <cstdint>

namespace vtl {

namespace {

// Objects without a preview, and the fallback for every other kind.
class NoClipPreview : public ClipPreviewSource {
public:
    explicit NoClipPreview(bool audio)
        : audio_(audio) {}
    Preview preview() const override { return Preview::None; }
    bool isAudioTrack() const override { return audio_; }
    double movieStartTime() const override { return 0; }
    void drawThumbs(GraphicsContext&, Size, double, double, double, Point, double) const override {}
    void drawPoints(GraphicsContext&, Size, double, double, double, Point) const override {}

private:
    bool audio_;
};

// Reports None until the movie's thumbnails have been generated, so the plain body shows in the
// meantime. The duration is not passed on to the movie.
class MovieClipPreview final : public ClipPreviewSource {
public:
    explicit MovieClipPreview(const CompositionMovieTrackObject& movie)
        : movie_(movie) {}
    Preview preview() const override {
        return movie_.previewThumbnailsGenerated() ? Preview::Thumbnails : Preview::None;
    }
    bool isAudioTrack() const override { return false; }
    double movieStartTime() const override { return movie_.movieStartTime(); }
    void drawThumbs(GraphicsContext& context, Size size, double fromSecond, double, double pixelsPerSecond,
                    Point origin, double scrubTime) const override {
        movie_.drawThumbs(context, size, fromSecond, pixelsPerSecond, origin, scrubTime);
    }
    void drawPoints(GraphicsContext&, Size, double, double, double, Point) const override {}

private:
    const CompositionMovieTrackObject& movie_;
};

// Reports thumbnails at all times, with no check that they are ready, unlike the movie source.
class RecordingClipPreview final : public ClipPreviewSource {
public:
    explicit RecordingClipPreview(const CompositionVistrelTrack& recording)
        : recording_(recording) {}
    Preview preview() const override { return Preview::Thumbnails; }
    bool isAudioTrack() const override { return false; }
    double movieStartTime() const override { return recording_.movieStartTime(); }
    // The recording finds its tiles from the origin itself.
    void drawThumbs(GraphicsContext& context, Size size, double, double, double pixelsPerSecond, Point origin,
                    double scrubTime) const override {
        recording_.drawThumbs(context, size, pixelsPerSecond, origin, scrubTime);
    }
    void drawPoints(GraphicsContext&, Size, double, double, double, Point) const override {}

private:
    const CompositionVistrelTrack& recording_;
};

// An image has no media start of its own, so the start is 0 and fromSecond is simply the time
// within the clip.
class ImageClipPreview final : public ClipPreviewSource {
public:
    explicit ImageClipPreview(const CompositionImageObject& image)
        : image_(image) {}
    Preview preview() const override { return Preview::Thumbnails; }
    bool isAudioTrack() const override { return false; }
    double movieStartTime() const override { return 0; }
    void drawThumbs(GraphicsContext& context, Size size, double fromSecond, double, double pixelsPerSecond,
                    Point origin, double scrubTime) const override {
        image_.drawThumbs(context, size, fromSecond, pixelsPerSecond, origin, scrubTime);
    }
    void drawPoints(GraphicsContext&, Size, double, double, double, Point) const override {}

private:
    const CompositionImageObject& image_;
};

// Shapes and texts: their one still thumbnail tiled along the strip, drawn from the object's own
// picture.
class StillClipPreview final : public ClipPreviewSource {
public:
    explicit StillClipPreview(ObjectThumbnail& thumbnail)
        : thumbnail_(thumbnail) {}
    Preview preview() const override {
        return thumbnail_.previewThumb() ? Preview::Thumbnails : Preview::None;
    }
    // Can be called from a const method because the class holds a reference, and constness does
    // not extend to the object behind it.
    void requestPreview(int stripHeightPixels) const override { thumbnail_.request(stripHeightPixels); }
    bool isAudioTrack() const override { return false; }
    double movieStartTime() const override { return 0; }
    // Since movieStartTime() is 0, fromSecond times pixelsPerSecond gives back the painted part's
    // distance from the clip's start. A repaint beginning at x = 120 with 60 pixels per second
    // arrives as 2 seconds and becomes an offset of 120 again, which keeps the tiles in line with
    // those already drawn.
    void drawThumbs(GraphicsContext& context, Size size, double fromSecond, double, double pixelsPerSecond,
                    Point origin, double) const override {
        const BitmapRef& still = thumbnail_.previewThumb();
        if (!still) return;
        // A part of the clip (a repaint of what the playhead passed) keeps the whole clip's tiles.
        ObjectThumbnail::drawTiles(context, *still, size, origin, fromSecond * pixelsPerSecond);
    }
    void drawPoints(GraphicsContext&, Size, double, double, double, Point) const override {}

private:
    ObjectThumbnail& thumbnail_;
};

// The one source that draws points instead of thumbnails, and only once the waveform extraction is
// done; before that it reports None.
class AudioClipPreview final : public ClipPreviewSource {
public:
    explicit AudioClipPreview(const CompositionAudioTrackObject& audio)
        : audio_(audio) {}
    Preview preview() const override {
        return audio_.waveformExtractionDone() ? Preview::Waveform : Preview::None;
    }
    bool isAudioTrack() const override { return true; }
    double movieStartTime() const override { return audio_.movieStartTime(); }
    void drawThumbs(GraphicsContext&, Size, double, double, double, Point, double) const override {}
    void drawPoints(GraphicsContext& context, Size size, double fromSecond, double duration,
                    double pixelsPerSecond, Point origin) const override {
        audio_.drawPoints(context, size, fromSecond, duration, pixelsPerSecond, origin);
    }

private:
    const CompositionAudioTrackObject& audio_;
};

} // namespace

// The first matching cast wins, so a class derived from another one in this list has to be tested
// before its base. Shapes and texts need the const_cast because StillClipPreview takes a
// modifiable ObjectThumbnail, on which it calls request(). An object of any other kind gets the
// empty source, so the result is never null.
std::unique_ptr<ClipPreviewSource> clipPreviewSourceFor(const CompositionBaseObject& object) {
    if (const auto* audio = dynamic_cast<const CompositionAudioTrackObject*>(&object))
        return std::make_unique<AudioClipPreview>(*audio);
    if (const auto* movie = dynamic_cast<const CompositionMovieTrackObject*>(&object))
        return std::make_unique<MovieClipPreview>(*movie);
    if (const auto* recording = dynamic_cast<const CompositionVistrelTrack*>(&object))
        return std::make_unique<RecordingClipPreview>(*recording);
    if (const auto* image = dynamic_cast<const CompositionImageObject*>(&object))
        return std::make_unique<ImageClipPreview>(*image);
    if (const auto* shape = dynamic_cast<const CompositionShapeObject*>(&object))
        return std::make_unique<StillClipPreview>(const_cast<CompositionShapeObject*>(shape)->thumbnail());
    if (const auto* text = dynamic_cast<const CompositionTextObject*>(&object))
        return std::make_unique<StillClipPreview>(const_cast<CompositionTextObject*>(text)->thumbnail());
    return std::make_unique<NoClipPreview>(false);
}

// request.rect is the part to repaint and request.bounds the whole clip. Times are worked out from
// the rect, while edges and tint use the bounds.
void ClipContentPainter::paint(GraphicsContext& context, const ClipPaintRequest& request,
                               const ClipPreviewSource& source) {
    const Rect& r = request.rect;
    // Written as negated comparisons so that NaN is turned away along with zero and negative
    // values. This also protects the divisions by pixelsPerSecond below, and it returns before any
    // graphics state is saved.
    if (!(r.width() > 0) || !(r.height() > 0) || !(request.pixelsPerSecond > 0)) return;
    const double x = r.minX(), y = r.minY(), w = r.width(), h = r.height();
    // A rect lower than the top bar gets a body height of 0 instead of a negative one.
    const Size bodySize{w, std::max(0.0, h - topBarHeight)};

    // The clip to the rect holds for everything up to the last restoreGState, so fills that cover
    // the whole bounds still change only the part being repainted.
    context.saveGState();
    context.beginPath();
    context.addRect(r);
    context.clip();
    context.setFillColor(request.selected ? request.selectedControlColor
                                          : Color::deviceRGB(128 / 255.0, 128 / 255.0, 128 / 255.0));
    // The y axis points up here, so the bar at the clip's top lies at the high end of y and the
    // body starts at y itself.
    context.fillRect(Rect(x, y + h - topBarHeight, w, topBarHeight));
    context.setFillColor(Color::white(source.isAudioTrack() ? 0.5 : 0.7));
    context.fillRect(Rect(x, y, bodySize.width, bodySize.height));

    // Only what is drawn is asked for, at the height it is drawn at.
    source.requestPreview(int(std::floor(bodySize.height)));
    // Turns the rect into media time. With x = 120, 60 pixels per second and a media start of 5,
    // drawing begins at 2 + 5 = 7 seconds; a width of 300 covers 5 seconds.
    const double fromSecond = x / request.pixelsPerSecond + source.movieStartTime();
    const double duration = w / request.pixelsPerSecond;
    // Asked after requestPreview, so a preview that the request makes ready at once can be drawn
    // in this same paint.
    switch (source.preview()) {
    case ClipPreviewSource::Preview::Thumbnails:
        // The objects draw their tiles upright in these unflipped coordinates (top rows at maxY),
        // kept to the body under the top bar.
        context.saveGState();
        context.beginPath();
        context.addRect(Rect(x, y, bodySize.width, bodySize.height));
        context.clip();
        source.drawThumbs(context, bodySize, fromSecond, duration, request.pixelsPerSecond, Point{x, y},
                          request.thumbScrubTime);
        // Lifts the clip to the body again, since the edge lines and the tint below also cover the
        // top bar.
        context.restoreGState();
        break;
    case ClipPreviewSource::Preview::Waveform:
        // Drawn under the outer clip alone, so unlike the thumbnails nothing here keeps the points
        // out of the top bar; the source gets the body's size to stay within.
        source.drawPoints(context, bodySize, fromSecond, duration, request.pixelsPerSecond, Point{x, y});
        break;
    case ClipPreviewSource::Preview::None:
        break;
    }

    // Taken from the bounds so that the lines mark the clip's real ends. With the rect, each
    // partial repaint would leave lines in the middle of the clip.
    const Rect& b = request.bounds;
    context.setFillColor(Color::white(1.0 / 3));
    context.fillRect(Rect(b.minX(), b.minY(), 1, b.height()));
    context.fillRect(Rect(b.minX() + b.width() - 1, b.minY(), 1, b.height()));
    // Filled last so that it lies over the preview and the edge lines too. The alpha is set on a
    // copy, which leaves the request's colour as it was.
    if (request.selected) {
        Color tint = request.selectedControlColor;
        tint.alpha = selectionTintAlpha;
        context.setFillColor(tint);
        context.fillRect(b);
    }
    context.restoreGState();
}

} // namespace vtl
