/*
 * Paints clip bodies into a bitmap and checks both the pixels and what the painter asked its
 * preview source for. wholeBody() supplies a standard request, a test narrows or alters it, and
 * paintBody() runs the painter and hands back the image. The source is a recording double: its
 * settings choose between thumbnails, waveform and nothing, and its draw calls store their
 * arguments. Pixel rows in the image count from the top, while the source draws from the bottom
 * left, so the two need converting when a position changes.
 */
#include "timeline/ClipContentPainter.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "timeline/ClipPreviewSource.h"

#include <gtest/gtest.h>
#include <vector>

namespace vtl {
namespace {

// A source that records what it was asked and marks where it drew: a 10 x 10 green square at the
// origin of its strip, which is the body's bottom left.
class RecordingPreviewSource : public ClipPreviewSource {
public:
    // The arguments of one draw call. Waveform calls carry no scrub time and store 0 there.
    struct Request {
        Size size;
        double fromSecond = 0;
        double duration = 0;
        Point origin;
        double scrubTime = 0;
    };

    Preview preview() const override { return ready; }
    bool isAudioTrack() const override { return audio; }
    double movieStartTime() const override { return movieStart; }
    void drawThumbs(GraphicsContext& context, Size size, double fromSecond, double duration, double,
                    Point origin, double scrubTime) const override {
        thumbs.push_back({size, fromSecond, duration, origin, scrubTime});
        context.setFillColor(Color::deviceRGB(0, 1, 0));
        // Uses the origin's x but a fixed y of 0, so the mark shows where the painter placed the
        // strip's bottom edge. In a body 56 px high it covers image rows 46 to 55.
        context.fillRect(Rect(origin.x, 0, 10, 10));
    }
    void drawPoints(GraphicsContext&, Size size, double fromSecond, double duration, double,
                    Point origin) const override {
        points.push_back({size, fromSecond, duration, origin, 0});
    }

    Preview ready = Preview::Thumbnails;
    bool audio = false;
    double movieStart = 0;
    // Mutable because the draw methods are const in the interface but have to record their calls.
    mutable std::vector<Request> thumbs;
    mutable std::vector<Request> points;
};

struct Painted {
    BitmapRef bitmap;
    // Reads the red channel alone, which is enough for a neutral grey, where the channels are
    // equal.
    int grey(int x, int y) const { return bitmap->pixelAt(x, y).r; }
};

// The bitmap has the size of the bounds, not of the part to paint, so a test can look at pixels
// outside that part and expect them to be untouched.
Painted paintBody(const ClipPaintRequest& request, const ClipPreviewSource& source) {
    auto context =
        GraphicsContext::createBitmapContext(int(request.bounds.width()), int(request.bounds.height()));
    ClipContentPainter::paint(*context, request, source);
    return {context->makeImage()};
}

// The selection colour is pure blue, which lets a test tell it from the greys by channel. A width
// of 200 px at 60 px per second is about 3.3 s.
ClipPaintRequest wholeBody(double width = 200) {
    ClipPaintRequest request;
    request.bounds = Rect(0, 0, width, 56);
    request.rect = request.bounds;
    request.pixelsPerSecond = 60;
    request.selectedControlColor = Color::deviceRGB(0, 0, 1);
    return request;
}

TEST(ClipContentPainter, PaintsTheTopBarBodyAndEdgesInTheirGreys) {
    struct Case {
        const char* name;
        bool audio;
        int body;
    };
    for (const Case& c : {Case{"video", false, 179}, Case{"audio", true, 128}}) {
        RecordingPreviewSource source;
        // Without a preview the body's own colour stays visible at the sampled points.
        source.ready = ClipPreviewSource::Preview::None;
        source.audio = c.audio;
        const Painted painted = paintBody(wholeBody(), source);
        // Image rows count from the top: the bar is the top 16 rows of the unflipped body.
        EXPECT_EQ(painted.grey(100, 4), 128) << c.name;
        EXPECT_NEAR(painted.grey(100, 40), c.body, 1) << c.name;
        // The first and last columns of the 200 px body are its edges, darker than the inside.
        EXPECT_EQ(painted.grey(0, 40), 85) << c.name;
        EXPECT_EQ(painted.grey(199, 40), 85) << c.name;
        EXPECT_EQ(painted.bitmap->pixelAt(100, 40).a, 255) << c.name;
    }
}

TEST(ClipContentPainter, ASelectedClipHasTheHighlightBarAndAFortyPercentTint) {
    RecordingPreviewSource source;
    source.ready = ClipPreviewSource::Preview::None;
    ClipPaintRequest request = wholeBody();
    request.selected = true;
    const Painted painted = paintBody(request, source);
    const Bitmap::Pixel bar = painted.bitmap->pixelAt(100, 4);
    EXPECT_EQ(bar.b, 255);
    EXPECT_EQ(bar.r, 0);
    const Bitmap::Pixel body = painted.bitmap->pixelAt(100, 40);
    // The tint mixes 60 percent of the grey 179 with 40 percent of the blue: red becomes about 107
    // and blue about 107 + 102 = 209.
    EXPECT_NEAR(body.r, 0.6 * 179, 2);
    EXPECT_NEAR(body.b, 0.6 * 179 + 0.4 * 255, 2);
}

TEST(ClipContentPainter, AsksOnlyForTheSecondsOfThePaintedPartAndOnlyWhenReady) {
    RecordingPreviewSource source;
    source.movieStart = 1.5;
    ClipPaintRequest request = wholeBody();
    request.rect = Rect(120, 0, 60, 56); // 2 s to 3 s at 60 px/s
    request.thumbScrubTime = 0.75;
    const Painted painted = paintBody(request, source);
    ASSERT_EQ(source.thumbs.size(), 1u);
    const RecordingPreviewSource::Request& asked = source.thumbs[0];
    // The strip is as wide as the painted part, and its height is the body's 56 px less the 16 px
    // bar.
    EXPECT_EQ(asked.size, (Size{60, 40}));
    // The movie's own start is added to the offset in the clip: 1.5 + 120 / 60 = 3.5 s. The
    // duration is 60 px / 60 = 1 s.
    EXPECT_DOUBLE_EQ(asked.fromSecond, 3.5);
    EXPECT_DOUBLE_EQ(asked.duration, 1);
    EXPECT_EQ(asked.origin, (Point{120, 0}));
    EXPECT_EQ(asked.scrubTime, 0.75);
    // The strip's origin is the body's bottom (image rows count from the top).
    EXPECT_EQ(painted.bitmap->pixelAt(125, 50).g, 255);
    // Row 40 lies above the green mark, so the body's grey shows here.
    EXPECT_EQ(painted.bitmap->pixelAt(125, 40).g, 179);
    // Nothing outside the painted part.
    EXPECT_EQ(painted.bitmap->pixelAt(60, 40).a, 0);

    RecordingPreviewSource waiting;
    waiting.ready = ClipPreviewSource::Preview::None;
    paintBody(request, waiting);
    EXPECT_TRUE(waiting.thumbs.empty());
    EXPECT_TRUE(waiting.points.empty());

    // For audio the same part of the clip goes to the waveform call, again offset by the movie
    // start: 1 + 2 = 3 s.
    RecordingPreviewSource audio;
    audio.ready = ClipPreviewSource::Preview::Waveform;
    audio.audio = true;
    audio.movieStart = 1;
    paintBody(request, audio);
    EXPECT_TRUE(audio.thumbs.empty());
    ASSERT_EQ(audio.points.size(), 1u);
    EXPECT_DOUBLE_EQ(audio.points[0].fromSecond, 3);
    EXPECT_EQ(audio.points[0].origin, (Point{120, 0}));
}

TEST(ClipContentPainter, AnEmptyPartOrScaleDrawsNothing) {
    // Covers zero width, negative width and zero height. The column sampled below is where each of
    // these rectangles starts, so a stray pixel there would be caught.
    for (const Rect& rect : {Rect(10, 0, 0, 56), Rect(10, 0, -5, 56), Rect(10, 0, 30, 0)}) {
        RecordingPreviewSource source;
        ClipPaintRequest request = wholeBody();
        request.rect = rect;
        const Painted painted = paintBody(request, source);
        EXPECT_TRUE(source.thumbs.empty());
        EXPECT_EQ(painted.bitmap->pixelAt(10, 40).a, 0);
    }
}

} // namespace
} // namespace vtl
