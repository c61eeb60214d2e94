// A recording drawn through the object image pipeline with its recorded pointer: the event zoom
// about a click, the focus zoom kept inside the picture, the darkened focus highlight, the cursor
// at its hot spot, click marks by age, the spotlight and its fade, one cursor decode per cursor
// change, and untrusted style and state values that must not break a frame.

#include "imaging/ImagingTestSupport.h"
#include "model/CompositionEventTriggeredState.h"
#include "model/SharedMediaManager.h"
#include "model/support/ModelFixture.h"
#include "objects/MouseVisualization.h"
#include "objects/ObjectImageRequest.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/tiff/TiffCodec.h"
#include "recorder/synthetic/SyntheticRecording.h"
#include "render/VTLObjectsContainerRenderer.h"
#include "tracks/CompositionTrackObjectEventZoom.h"
#include "tracks/CompositionTrackObjectMouseImages.h"
#include "tracks/CompositionVistrelTrack.h"

#include <cmath>
#include <filesystem>
#include <unistd.h>

namespace vtl::test {
namespace {

namespace fs = std::filesystem;

// The synthetic screen, the rendered region and the expected numbers below share this size. The
// clamped origin 320 - 320 / 6, the probe points and the hole radius of 24 (0.1 × 240) hold for
// 320 × 240 and must be worked out again if it changes.
constexpr int recWidth = 320;
constexpr int recHeight = 240;

PropertyList recTimed(double time, PlistDictionary values) {
    values.set("time", PropertyList(time));
    return PropertyList(std::move(values));
}

// A cursor picture of one colour (R, G, B) with a one-pixel transparent column on its left.
PlistBytes recCursorTiff(int side, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // The buffer starts as zeros and the inner loop begins at x = 1, so column 0 keeps alpha 0.
    // That column lets a test tell a correctly placed cursor from one shifted by a pixel.
    TiffImage image{side, side, std::vector<std::uint8_t>(std::size_t(side * side) * 4, 0)};
    for (int y = 0; y < side; ++y)
        for (int x = 1; x < side; ++x) {
            std::uint8_t* p = image.rgba.data() + (std::size_t(y) * side + x) * 4;
            p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
        }
    // A failed encoding is reported here, but empty bytes are returned so that the caller can
    // still finish building its property list.
    auto bytes = encodeTiff(image);
    EXPECT_TRUE(bytes) << bytes.error();
    return bytes ? PlistBytes(bytes->begin(), bytes->end()) : PlistBytes();
}

// Tests fill this by position, as in RecScript{true, false, false}, so a member added or moved in
// the middle would silently change what those scripts mean.
struct RecScript {
    // The pointer rests at (100, 80) throughout.
    bool cursors = true;
    // Wins over `cursors`: with both set, the file holds a single cursor entry whose three bytes
    // are no TIFF. With both clear, the cursor list is empty.
    bool undecodableCursor = false;
    bool focus = true;
};

// Left clicks at 1.0 s (200, 100) and 4.0 s (60, 60); a wheel turn up at 1.0 s; a red 8-pixel
// cursor with hot spot (2, 3) from 0 s and a green one from 2 s.
PropertyList recMouseFile(const RecScript& script) {
    // One click is two entries 0.05 s apart, event type 1 and then 2. The event zoom test counts
    // two relevant events for the two clicks, so the second entry of a pair and the wheel turn
    // must not count as clicks.
    auto click = [](double time, const char* point, int type) {
        return recTimed(
            time,
            {{"point", PropertyList(point)}, {"eventType", PropertyList(type)}, {"button", PropertyList(1)}});
    };
    // The wheel entry stands last although its time is 1.0 s, so this list is not in time order.
    PlistArray events = {click(1.0, "{200, 100}", 1), click(1.05, "{200, 100}", 2), click(4.0, "{60, 60}", 1),
                         click(4.05, "{60, 60}", 2),
                         recTimed(1.0, {{"point", PropertyList("{100, 80}")},
                                        {"button", PropertyList(-1)},
                                        {"eventType", PropertyList(22)},
                                        {"wheelY", PropertyList(1.0)}})};
    PlistArray positions;
    // 61 samples from 0 to 6.0 s span the whole recording. They share one point, so a lookup
    // between two samples gives exactly (100, 80) too and the tests can compare the pointer
    // without a tolerance.
    for (int i = 0; i <= 60; ++i)
        positions.push_back(recTimed(i * 0.1, {{"point", PropertyList("{100, 80}")}}));
    PlistArray cursors;
    if (script.undecodableCursor) {
        cursors.push_back(recTimed(0.0, {{"mouseTIFFData", PropertyList(PlistBytes{1, 2, 3})},
                                         {"hotspot", PropertyList("{2, 3}")}}));
    } else if (script.cursors) {
        cursors.push_back(recTimed(0.0, {{"mouseTIFFData", PropertyList(recCursorTiff(8, 255, 0, 0))},
                                         {"hotspot", PropertyList("{2, 3}")}}));
        cursors.push_back(recTimed(2.0, {{"mouseTIFFData", PropertyList(recCursorTiff(8, 0, 255, 0))},
                                         {"hotspot", PropertyList("{2, 3}")}}));
    }
    PlistArray focus;
    if (script.focus) {
        focus.push_back(recTimed(0.5, {{"focusRect", PropertyList("{{20, 20}, {100, 80}}")}}));
    }
    return PropertyList(PlistDictionary{{"mouseVisible", PropertyList(true)},
                                        {"eventsVisible", PropertyList(true)},
                                        {"mousePositions", PropertyList(positions)},
                                        {"mouseEvents", PropertyList(events)},
                                        {"mouseCursorImages", PropertyList(cursors)},
                                        {"focusWindowRects", PropertyList(focus)}});
}

// Made once per test process and removed when the process ends.
struct RecSourcePackage {
    fs::path path;
    // The error_code overload is needed because this runs while the process exits: an exception
    // leaving a destructor there would end the process abnormally.
    ~RecSourcePackage() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// The initialiser of the static runs on the first call alone, so the cost of writing 30 frames (5
// a second for 6 s) is paid once. Tests copy the package and must not change it, since later tests
// start from the same files. The process id in the name keeps test processes running side by side
// apart.
const fs::path& recSyntheticPackage() {
    static const RecSourcePackage package{[] {
        fs::path made = fs::path(::testing::TempDir()) /
                        ("rectrack-source-" + std::to_string(::getpid()) + ".vistrelRecord");
        fs::remove_all(made);
        SyntheticRecordingSettings settings;
        settings.screen.width = recWidth;
        settings.screen.height = recHeight;
        settings.screen.movingRectSize = 24;
        settings.framesPerSecond = 5;
        settings.seconds = 6;
        auto written = writeSyntheticRecording(made.string(), settings);
        EXPECT_TRUE(written) << written.error();
        return made;
    }()};
    return package.path;
}

// Gives each test a track over its own copy of the synthetic package with a scripted mouse file,
// and two ways to look at it: `frameAt` for the track's picture and `overlayAt` for the cursor and
// event layer. Both draw through the one renderer, so its caches carry over from call to call
// within a test, which the store count checks rely on.
class RecordingTrackRendering : public ModelFixture {
protected:
    RecordingTrackRendering()
        : media_(fs::path(::testing::TempDir()) / ("rectrack-media-" + std::to_string(::getpid())))
        , renderer(document.objectsContainer()) {
        CompositionVistrelTrack::registerClasses();
    }
    ~RecordingTrackRendering() override {
        // Cached pictures are dropped before the packages they were made from are deleted from
        // disk.
        renderer.removeAllCachedImages();
        for (const auto& path : packages_)
            fs::remove_all(path);
    }

    // Builds a track ready to draw: package copied, mouse file replaced, media entry set, track
    // put in the container, then the style. The number of packages so far goes into the name, so
    // two tracks of one test have separate files and can carry different scripts.
    std::shared_ptr<CompositionVistrelTrack> addTrack(const RecScript& script = {}) {
        const fs::path target =
            fs::path(::testing::TempDir()) / ("rectrack-" + std::to_string(::getpid()) + "-" +
                                              std::to_string(packages_.size()) + ".vistrelRecord");
        // A plain recursive copy fails on files that already exist, so a package left under the
        // same name has to go first.
        fs::remove_all(target);
        fs::copy(recSyntheticPackage(), target, fs::copy_options::recursive);
        // Written before the media entry is asked for, so nothing opened through the entry can see
        // the package without the scripted mouse data.
        EXPECT_TRUE(recMouseFile(script).writeToFile(target / "mouse", PropertyListFormat::Xml));
        packages_.push_back(target);
        auto entry = media_.entryForResourceWithFileSystemPath(target.string(), &document,
                                                               SharedMediaManager::ResourceCopy::None);
        auto track = makeModelObject<CompositionVistrelTrack>(container());
        track->setMediaEntry(entry);
        container()->addObject(track);
        auto style = makeModelObject<MouseVisualization>();
        // The click ring numbers below follow from this style. With size 20 and duration 1.0 s, a
        // click 0.25 s old has radius 20 × 0.25 = 5 and alpha 255 × 0.75 = 191.
        style->strength = 1;
        style->filled = true;
        style->size = 20;
        style->duration = 1.0;
        track->setMouseVisualization(style);
        return track;
    }

    // The kinds as the tests use them: 0 zooms about a click, 1 leaves the picture in place under
    // a sheet with a hole, 2 zooms onto the focus rectangle, 3 darkens around it and 5 is a
    // spotlight on the pointer. The track keeps the state, so the reference holds until the state
    // is removed from it.
    CompositionEventTriggeredState& addState(CompositionVistrelTrack& track, double start, double end,
                                             int kind, double zoomTime = 1.0) {
        auto state = track.addNewTriggeredStateAtGlobalTimes(start, end);
        auto* event = dynamic_cast<CompositionEventTriggeredState*>(state.get());
        EXPECT_TRUE(event);
        event->setKind(kind);
        event->setZoomTime(zoomTime);
        return *event;
    }

    // The result carries no cursor or click marks: the zoom test matches it against the movie's
    // own frame within two levels. Use `overlayAt` to see the pointer. A null image is reported
    // together with the time asked for.
    Rendered frameAt(CompositionVistrelTrack& track, double t) {
        ObjectImageRequest request;
        request.compositionTime = t;
        request.renderer = &renderer;
        const CIImage image = track.createImageAtTime(request);
        EXPECT_FALSE(image.isNull()) << t;
        return render(image, PixelRegion{0, 0, recWidth, recHeight});
    }

    Rendered overlayAt(CompositionVistrelTrack& track, double t, float backing = 1.0f) {
        const CIImage image = mouseCursorAndEventImageAtTime(track, t, &renderer, backing);
        // A null image means there is nothing to draw at this time. It is turned into a fully
        // transparent picture of the usual size, so callers can expect alpha 0 at a point without
        // a special case.
        if (image.isNull())
            return Rendered{PixelRegion{0, 0, recWidth, recHeight},
                            std::vector<std::uint8_t>(std::size_t(recWidth * recHeight) * 4, 0)};
        return render(image, PixelRegion{0, 0, recWidth, recHeight});
    }

    // These are destroyed in reverse order: the renderer, built on the document's container, goes
    // first and `media_` last.
    SharedMediaManager media_;
    std::vector<fs::path> packages_;
    VTLObjectsContainerRenderer renderer;
};

// The largest difference over the four channels, alpha included, from 0 to 255. Bytes beyond the
// shorter picture are not compared, so both must be rendered over the same region.
int recMaxDifference(const Rendered& a, const Rendered& b) {
    int worst = 0;
    for (std::size_t i = 0; i < a.bytes.size() && i < b.bytes.size(); ++i)
        worst = std::max(worst, std::abs(int(a.bytes[i]) - int(b.bytes[i])));
    return worst;
}

TEST_F(RecordingTrackRendering, EventZoomFollowsTheClickAndFadesAfterTwoSeconds) {
    auto track = addTrack();
    auto& state = addState(*track, 0.5, 5.5, 0);
    // The state from 0.5 to 5.5 s encloses both clicks, at 1.0 and 4.0 s.
    ASSERT_EQ(state.relevantMouseEvents().size(), 2u);
    struct Case {
        double t;
        std::optional<float> factor; // none: no zoom
        Point centre;
    };
    // A click holds full weight for 2 s and then fades over half a second: 2.25 s after it the
    // weight is (2.5 - 2.25) / 0.5 = 0.5. The third time, 3.5 s, is where the first click's fade
    // ends and also half a second before the click at 4.0 s, where the next rise begins, so
    // neither gives a zoom.
    const Case cases[] = {
        {1.0 + 1.9, 1.0f, {200, 100}},
        {1.0 + 2.25, 0.5f, {200, 100}},
        {1.0 + 2.5, std::nullopt, {}},
        // The next click is 0.25 s away: weight 0.5 at the pointer.
        {4.0 - 0.25, 0.5f, {100, 80}},
    };
    for (const Case& c : cases) {
        EventZoomCentre centre;
        const auto transform =
            eventTransformForTime(*track, c.t, state, Rect(0, 0, recWidth, recHeight), &centre);
        // Presence is checked before the transform is used. The case without a zoom then stops
        // here, as it has neither a centre nor a factor to compare.
        ASSERT_EQ(transform.has_value(), c.factor.has_value()) << c.t;
        if (!c.factor) continue;
        EXPECT_FLOAT_EQ(centre.factor, *c.factor) << c.t;
        EXPECT_EQ(centre.point, c.centre) << c.t;
        // The scale is 1 + factor, so a factor of 0.5 takes a point 10 to the right of the centre
        // to 15. The centre itself must stay put exactly.
        const Point moved = transform->apply(Point{c.centre.x + 10, c.centre.y});
        EXPECT_NEAR(moved.x, c.centre.x + 10 * (1 + *c.factor), 1e-3) << c.t;
        EXPECT_EQ(transform->apply(c.centre), c.centre) << c.t;
    }

    // Held on the first click's point until the end, then fading over half a second.
    state.setSuspensionBehaviour(1);
    EventZoomCentre held;
    // Without holding, 3.9 s would already belong to the rise before the click at 4.0 s, centred
    // on the pointer. Held, it still has the first click's point at full weight. At 5.75 s, half
    // of the half-second fade after the state's end at 5.5 s is over, hence 0.5.
    ASSERT_TRUE(eventTransformForTime(*track, 3.9, state, Rect(), &held));
    EXPECT_FLOAT_EQ(held.factor, 1.0f);
    EXPECT_EQ(held.point, (Point{200, 100}));
    ASSERT_TRUE(eventTransformForTime(*track, 5.75, state, Rect(), &held));
    EXPECT_FLOAT_EQ(held.factor, 0.5f);
}

TEST_F(RecordingTrackRendering, TheZoomedFrameIsThePlainFrameScaledAboutTheClick) {
    auto track = addTrack();
    const double t = 1.0 + 2.25;
    // Taken before the state is added, since the same call would return the zoomed picture
    // afterwards.
    const Rendered plain = frameAt(*track, t);
    addState(*track, 0.5, 3.6, 0);
    ObjectImageRequest request;
    request.compositionTime = t;
    request.renderer = &renderer;
    const CIImage zoomed = track->createImageAtTime(request);
    ASSERT_FALSE(zoomed.isNull());
    EXPECT_EQ(zoomed.extent(), Rect(0, 0, recWidth, recHeight)) << "the zoom covers the same extent";

    // The expected picture made here from the frame: 1.5 × about the click point (200, 100).
    const CIImage frame =
        renderer.cachedAndUploadPixelBuffer(track->movie()->createImageAtTime(t, &renderer), *track);
    // The order matters: the click goes to the origin, the scale is applied, then it is moved
    // back. The point (300, 100) becomes (100, 0), then (150, 0), then (350, 100), while (200,
    // 100) stays. Scaling first would zoom about the picture's corner.
    AffineTransform expected = AffineTransform::translation(-200, -100);
    expected.append(AffineTransform::scale(1.5, 1.5));
    expected.append(AffineTransform::translation(200, 100));
    const Rendered want =
        render(frame.imageByApplyingTransform(expected), PixelRegion{0, 0, recWidth, recHeight});
    const Rendered got = render(zoomed, PixelRegion{0, 0, recWidth, recHeight});
    EXPECT_LE(recMaxDifference(got, want), 2);
    // Guards the check above: were the zoom missing and the frame nearly uniform, a small
    // difference alone would prove nothing.
    EXPECT_GT(recMaxDifference(got, plain), 16) << "the picture did change";
}

TEST_F(RecordingTrackRendering, FocusZoomStaysInsideThePicture) {
    const Rect c(0, 0, recWidth, recHeight);
    struct Case {
        Rect focus;
        Point origin;
        float zoom;
    };
    // The zoom is the smaller of the two side ratios, so the whole rectangle fits. For 40 × 40
    // these are 320 / 40 = 8 and 240 / 40 = 6, so 6 is taken and the region shown is 53.3 × 40.
    // Centred on x = 300 it would begin at 273.3 and run past the right edge, so it is pushed back
    // to 320 - 53.3 = 266.7.
    const Case cases[] = {
        {Rect(0, 0, 80, 60), {0, 0}, 4.0f},                     // lower-left corner
        {Rect(280, 200, 40, 40), {320 - 320 / 6.0, 200}, 6.0f}, // upper-right corner, clamped
        {Rect(120, 90, 80, 60), {120, 90}, 4.0f},               // centred
        {Rect(10, 10, 0, 0), {0, 0}, 1.0f},                     // no area: the whole picture
        {Rect(NAN, 10, 20, 20), {0, 0}, 1.0f},
    };
    for (const Case& k : cases) {
        Point origin;
        // Starts at a value no case expects, so a call that returns without setting the zoom for
        // an empty or NaN rectangle fails.
        float zoom = 0;
        pointZoomFactorInFocusRect(&origin, &zoom, k.focus, c);
        EXPECT_FLOAT_EQ(zoom, k.zoom) << k.focus.origin.x;
        EXPECT_NEAR(origin.x, k.origin.x, 1e-2) << k.focus.origin.x;
        EXPECT_NEAR(origin.y, k.origin.y, 1e-3) << k.focus.origin.x;
    }

    // A focus state on the recorded rectangle (20, 20, 100, 80): the region shown lies inside.
    auto track = addTrack();
    auto& state = addState(*track, 1.0, 4.0, 2);
    state.setSuspensionBehaviour(1);
    // Half a second before the state, just inside it, well inside it, and half a second after it:
    // the region must stay within the picture while the zoom moves as well as when it rests.
    for (double t : {0.5, 1.5, 3.0, 4.5}) {
        const auto transform = focusTransformForTime(*track, t, state, c);
        ASSERT_TRUE(transform) << t;
        const auto inverse = transform->inverted();
        ASSERT_TRUE(inverse);
        // The inverse takes the full output back to the part of the source it shows. Had that part
        // reached past the picture, the frame would have an empty border. The 1e-6 below allows
        // for rounding.
        const Rect shown = inverse->applyToRect(c);
        EXPECT_GE(shown.minX(), -1e-6) << t;
        EXPECT_GE(shown.minY(), -1e-6) << t;
        EXPECT_LE(shown.maxX(), recWidth + 1e-6) << t;
        EXPECT_LE(shown.maxY(), recHeight + 1e-6) << t;
    }
    const auto full = focusTransformForTime(*track, 3.0, state, c);
    ASSERT_TRUE(full);
    // The 100 × 80 window allows at most min(320 / 100, 240 / 80) = 3, so a scale above 2 shows
    // that the zoom is well under way and not merely inside the bounds.
    EXPECT_GT(full->a, 2.0) << "zoomed onto the window inside the state";
}

TEST_F(RecordingTrackRendering, UntrustedZoomTimesAndFocusRectsNeverCarryNaN) {
    auto track = addTrack(RecScript{true, false, true});
    for (double zoomTime : {0.0, -1.0, double(NAN), double(INFINITY)}) {
        for (int kind : {2, 3, 4}) {
            auto& state = addState(*track, 1.0, 3.0, kind, zoomTime);
            // The times include the state's exact start and end. With a zoom time of 0, elapsed
            // time over zoom time is 0 / 0 there, which is how a NaN would arise.
            for (double t : {0.4, 0.9, 1.0, 2.0, 3.0, 3.2}) {
                const auto transform =
                    eventTransformForTime(*track, t, state, Rect(0, 0, recWidth, recHeight));
                // No transform is a valid answer and is passed over; one that is returned must be
                // finite. The frame is then drawn in both cases and has to keep its full extent.
                if (transform) {
                    EXPECT_TRUE(isFiniteTransform(*transform)) << zoomTime << " " << kind << " " << t;
                }
                ObjectImageRequest request;
                request.compositionTime = t;
                request.renderer = &renderer;
                const CIImage frame = track->createImageAtTime(request);
                ASSERT_FALSE(frame.isNull());
                EXPECT_EQ(frame.extent(), Rect(0, 0, recWidth, recHeight))
                    << zoomTime << " " << kind << " " << t;
            }
            // Leaves the next combination alone on the track, so its result is not mixed with this
            // one's. The reference must not be used after this line.
            track->removeTriggeredState(&state);
        }
    }
    // A zoom time of zero switches at once: before the start the whole picture, inside it zoomed.
    auto& sharp = addState(*track, 1.0, 3.0, 2, 0.0);
    sharp.setSuspensionBehaviour(1);
    const auto before = focusTransformForTime(*track, 0.9, sharp, Rect(0, 0, recWidth, recHeight));
    ASSERT_TRUE(before);
    // Before the start the answer is a transform of scale 1, while after the end there is none at
    // all. Callers have to cope with both forms of "no zoom".
    EXPECT_FLOAT_EQ(float(before->a), 1.0f);
    EXPECT_FALSE(focusTransformForTime(*track, 3.01, sharp, Rect(0, 0, recWidth, recHeight)));
}

TEST_F(RecordingTrackRendering, FocusHighlightDarkensByHalfItsStrength) {
    auto track = addTrack();
    const double t = 1.5; // half a zoom time before the state: strength 0.5
    const Rendered plain = frameAt(*track, t);
    addState(*track, 2.0, 4.0, 3, 1.0);
    const Rendered dark = frameAt(*track, t);
    // Far from the focused window: darkened by black at 0.25.
    for (Point p : {Point{300, 220}, Point{250, 200}, Point{10, 230}}) {
        // Black at 0.5 × 0.5 = 0.25 leaves three quarters of a channel: 200 becomes 150. The three
        // points lie outside the grown window, which reaches to (170, 136), so the lifted piece
        // does not cover them.
        const auto before = plain.at(int(p.x), int(p.y));
        const auto after = dark.at(int(p.x), int(p.y));
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(after[ch], before[ch] * 0.75, 2.0) << p.x << "," << p.y << " channel " << ch;
        EXPECT_EQ(after[3], 255);
    }
    // The state ends at 4.0 s and its closing animation stops between 4.4 and 4.6 s, sooner than
    // the full zoom time of 1 s after the end.
    EXPECT_TRUE(track->isInsideTriggeredStateAnimationAtTime(4.4));
    EXPECT_FALSE(track->isInsideTriggeredStateAnimationAtTime(4.6));

    // Fully lifted, the window (20, 20, 100, 80) grows to (0, 0, 170, 136), 1.7 times its width:
    // the pointer at (100, 80) moves with it to the used rectangle's centre + 1.7 × (30, 20).
    const Point moved = track->additionalMouseTransformAtTime(3.0).apply(Point{100, 80});
    // 85 + 1.7 × 30 = 136 and 68 + 1.7 × 20 = 102. Grown about its own centre (70, 60), the window
    // would begin at (-15, -8); it is moved into the picture instead, which puts the centre used
    // at (85, 68).
    EXPECT_NEAR(moved.x, 136, 1e-3);
    EXPECT_NEAR(moved.y, 102, 1e-3);
    EXPECT_TRUE(track->additionalMouseTransformAtTime(1.5).isIdentity()) << "not fully lifted yet";
}

TEST_F(RecordingTrackRendering, CursorSitsAtItsHotSpotAndClickRingsFadeByAge) {
    auto track = addTrack();
    // At 1.5 s: the red cursor with hot spot (2, 3) at the pointer (100, 80); the click at
    // (200, 100) half a second old, a disc of radius 10 at alpha 0.5.
    const Rendered overlay = overlayAt(*track, 1.5);
    // The cursor's 8 × 8 picture spans x 98 … 106 (its first column transparent) and y 75 … 83.
    EXPECT_EQ(overlay.at(100, 78), (std::array<int, 4>{0, 0, 255, 255}));
    // The hot spot counts from the picture's top-left corner while y runs upwards here: the left
    // edge is 100 - 2 = 98 and the top edge 80 + 3 = 83. The probes sit on both sides of these
    // edges, so an error of one pixel shows. Channels come as blue, green, red, alpha.
    EXPECT_EQ(overlay.alpha(98, 78), 0) << "the transparent column";
    EXPECT_EQ(overlay.alpha(106, 78), 0);
    EXPECT_EQ(overlay.alpha(100, 74), 0);
    EXPECT_EQ(overlay.alpha(100, 83), 0);
    EXPECT_EQ(overlay.alpha(100, 82), 255);

    struct Ring {
        double t;
        int radius;
        int alpha;
    };
    for (const Ring& ring : {Ring{1.25, 5, 191}, Ring{1.5, 10, 128}, Ring{1.75, 15, 64}}) {
        const Rendered o = overlayAt(*track, ring.t);
        EXPECT_NEAR(o.alpha(200, 100), ring.alpha, 2) << ring.t;
        EXPECT_NEAR(o.at(200, 100)[0], ring.alpha, 2) << "blue for the left button";
        for (Point d : {Point{1, 0}, Point{-1, 0}, Point{0, 1}, Point{0, -1}}) {
            // Probes two pixels inside and outside the rim avoid its softened edge: for radius 10
            // they are at 208 and 212 to the right of the click at 200.
            const int inX = int(200 + d.x * (ring.radius - 2)), inY = int(100 + d.y * (ring.radius - 2));
            const int outX = int(200 + d.x * (ring.radius + 2)), outY = int(100 + d.y * (ring.radius + 2));
            EXPECT_NEAR(o.alpha(inX, inY), ring.alpha, 2)
                << ring.t << " inside towards " << d.x << "," << d.y;
            EXPECT_EQ(o.alpha(outX, outY), 0) << ring.t << " outside towards " << d.x << "," << d.y;
        }
    }
    // A click exactly one duration old is drawn at alpha 0; a moment later nothing is left.
    EXPECT_EQ(overlayAt(*track, 2.0).alpha(200, 100), 0);
    EXPECT_EQ(overlayAt(*track, 2.01).alpha(200, 100), 0);
}

TEST_F(RecordingTrackRendering, AFadedRecordingFadesItsCursorOnce) {
    auto track = addTrack(RecScript{true, false, false});
    track->setOpacity(0.5f, track->startTime());
    ObjectImageRequest request;
    request.compositionTime = 1.5;
    request.renderer = &renderer;
    const std::vector<CIImage> list = track->createScaledImagesForTime(request, BackAndFrontImages::Include);
    // Fading the frame and the cursor separately and then laying one over the other would give
    // alpha 1 - 0.5 × 0.5 = 0.75, about 191, with the frame showing through the cursor. One
    // picture faded as a whole gives 128.
    ASSERT_EQ(list.size(), 1u) << "faded as one picture";
    const Rendered faded = render(list.front(), PixelRegion{0, 0, recWidth, recHeight});
    // The opaque red cursor over the frame, at half opacity: premultiplied (0, 0, 128, 128).
    const std::array<int, 4> cursor = faded.at(100, 78);
    EXPECT_NEAR(cursor[0], 0, 2);
    EXPECT_NEAR(cursor[1], 0, 2);
    EXPECT_NEAR(cursor[2], 128, 2);
    EXPECT_NEAR(cursor[3], 128, 2);
}

TEST_F(RecordingTrackRendering, CursorPicturesAreDecodedOncePerChange) {
    auto track = addTrack();
    // The counter is not tied to this fixture and may already have counted other tests' decodes,
    // so the difference is compared. The renderer is new for each test, so its store count can be
    // compared directly.
    const std::uint64_t decodes = mouseCursorDecodeCount();
    // Red from 0 s, green from 2 s: three changes in this walk.
    for (double t : {0.1, 0.5, 1.0, 1.9, 2.1, 2.5, 3.0, 0.3, 0.4})
        overlayAt(*track, t);
    EXPECT_EQ(mouseCursorDecodeCount() - decodes, 3u);
    EXPECT_EQ(renderer.storeCount(cachePathMouseCursorImage), 3u);
    EXPECT_EQ(overlayAt(*track, 0.4).at(100, 78)[2], 255) << "red again";
    EXPECT_EQ(overlayAt(*track, 2.4).at(100, 78)[1], 255) << "green";
}

TEST_F(RecordingTrackRendering, WithoutRecordedCursorsTheArrowShowsOnEveryFrame) {
    int unreadable = 0;
    // The sink holds a reference to a local variable, so the previous one must be put back before
    // the function returns. The checks in between are EXPECTs because a failing ASSERT would
    // return early and leave the sink installed.
    const LogSink previous = setLogSink([&unreadable](std::string_view line) {
        if (line.find("cursor picture cannot be read") != std::string_view::npos) ++unreadable;
    });
    for (const RecScript script : {RecScript{false, false, false}, RecScript{true, true, false}}) {
        auto track = addTrack(script);
        renderer.removeAllCachedImages();
        for (int pass = 0; pass < 3; ++pass) {
            const Rendered o = overlayAt(*track, 1.0 + pass * 0.1);
            // The tip at the pointer, the body below and to the right of it.
            EXPECT_GT(o.alpha(103, 74), 0) << script.undecodableCursor << " pass " << pass;
            EXPECT_EQ(o.alpha(98, 80), 0) << script.undecodableCursor << " pass " << pass;
        }
        // The store count runs on across both scripts, and clearing the cache does not reset it: 1
        // after the first track, 2 after the second. Three frames of a track add a single store.
        EXPECT_EQ(renderer.storeCount(cachePathMouseCursorImage), script.undecodableCursor ? 2u : 1u)
            << "one build per track, kept while the stamp holds";
        container()->removeObject(track.get());
    }
    setLogSink(previous);
    EXPECT_LE(unreadable, 1) << "an unreadable cursor is reported once, not on every frame";
}

// The opaque pixel of the topmost row that has any, leftmost in that row; and the leftmost
// column's topmost. For an arrow pointing up-left both are its tip.
std::pair<std::array<int, 2>, std::array<int, 2>> recArrowCorners(const Rendered& o) {
    // -1 marks "not found yet" and also ends the outer loops once the inner one has stored a
    // pixel. A fully transparent picture returns -1 throughout, which fails the callers'
    // comparisons with the pointer. Rows are scanned from the highest y, as y runs upwards.
    std::array<int, 2> topRow{-1, -1}, leftColumn{-1, -1};
    for (int y = recHeight - 1; y >= 0 && topRow[0] < 0; --y)
        for (int x = 0; x < recWidth; ++x)
            if (o.alpha(x, y) > 0) {
                topRow = {x, y};
                break;
            }
    for (int x = 0; x < recWidth && leftColumn[0] < 0; ++x)
        for (int y = recHeight - 1; y >= 0; --y)
            if (o.alpha(x, y) > 0) {
                leftColumn = {x, y};
                break;
            }
    return {topRow, leftColumn};
}

TEST_F(RecordingTrackRendering, TheDrawnArrowPointsUpLeftWithItsTipAtThePointer) {
    struct Case {
        const char* what;
        RecScript script;
        MouseCursorKind kind;
    };
    // The last case has readable recorded cursors, so it shows that the arrow kind takes
    // precedence over them. The first two reach the arrow because there is no usable recorded
    // picture.
    const Case cases[] = {
        {"no recorded cursors", RecScript{false, false, false}, MouseCursorKind::Recorded},
        {"an undecodable cursor", RecScript{true, true, false}, MouseCursorKind::Recorded},
        {"the arrow kind", RecScript{true, false, false}, MouseCursorKind::Arrow},
    };
    // The undecodable cursor is logged as part of the case, so the output is swallowed for the
    // length of the loop.
    const LogSink previous = setLogSink([](std::string_view) {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto track = addTrack(c.script);
        track->setMouseCursorKind(c.kind, track->startTime());
        renderer.removeAllCachedImages();
        // The pointer (100, 80) is the top-left corner of the pixel (100, 79).
        const Rendered o = overlayAt(*track, 0.5);
        const auto [topRow, leftColumn] = recArrowCorners(o);
        EXPECT_NEAR(topRow[0], 100, 1);
        EXPECT_NEAR(topRow[1], 79, 1);
        EXPECT_NEAR(leftColumn[0], 100, 1);
        EXPECT_NEAR(leftColumn[1], 79, 1);
        // The body widens downwards: the tail lies well below and right of the tip.
        EXPECT_GT(o.alpha(109, 60), 0);
        // An arrow drawn upside down would have its body above the pointer, where this point lies.
        EXPECT_EQ(o.alpha(109, 95), 0);
        container()->removeObject(track.get());
    }
    setLogSink(previous);
}

// Needs no recording or track: the overlay function works on a picture and three parallel lists,
// of source rectangles, target rectangles and alphas.
TEST(RecordingFocusOverlay, LiftsEachRectangleOutOfTheDarkenedPicture) {
    // White, with a red square at (10, 10, 20, 20).
    auto bitmap = std::make_shared<Bitmap>(100, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            bitmap->setPixel(x, y, {255, 255, 255, 255});
    for (int y = 70; y < 90; ++y)
        for (int x = 10; x < 30; ++x)
            bitmap->setPixel(x, y, {0, 0, 255, 255}); // rows top first: image y 10 … 30
    const CIImage picture = CIImage::imageWithBitmap(bitmap);
    const PixelRegion whole{0, 0, 100, 100};
    struct Case {
        float alpha;
        Point liftedProbe; // inside the lifted piece
    };
    // The probe (40, 40) for alpha 0.5 lies outside both the source and the target rectangle, so
    // it turns red only if the piece is drawn on its way between them. Halfway is (30, 30, 30,
    // 30).
    for (const Case& c : {Case{1.0f, {70, 70}}, Case{0.5f, {40, 40}}}) {
        const int before = assertionFailureCount();
        const Rendered out =
            render(imageByGeneratingOverlayOfRects({Rect(10, 10, 20, 20)}, {Rect(50, 50, 40, 40)}, {c.alpha},
                                                   Color::deviceRGB(0, 0, 0, 1), 0.5, picture),
                   whole);
        EXPECT_EQ(assertionFailureCount(), before);
        EXPECT_NEAR(out.at(5, 95)[0], 128, 2) << "darkened by black at 0.5";
        const auto lifted = out.at(int(c.liftedProbe.x), int(c.liftedProbe.y));
        // The piece at its alpha over the darkened picture.
        EXPECT_NEAR(lifted[2], 128 + (255 - 128) * c.alpha, 3) << c.alpha;
        // The red piece has no blue, so blue shows how much of the darkened white remains: at
        // alpha 0.5, red is 128 + 127 × 0.5 = 191.5 and blue 64.
        EXPECT_NEAR(lifted[0], 128 * (1 - c.alpha), 3) << c.alpha;
    }
    // Unequal lists are reported, and the pairs present still drawn.
    const int before = assertionFailureCount();
    const CIImage uneven =
        imageByGeneratingOverlayOfRects({Rect(10, 10, 20, 20), Rect(0, 0, 5, 5)}, {Rect(50, 50, 40, 40)},
                                        {1.0f}, Color::deviceRGB(0, 0, 0, 1), 0.5, picture);
    // Two source rectangles meet one target and one alpha, and the count rises by two. The second
    // rectangle has no partner and is left out.
    EXPECT_EQ(assertionFailureCount(), before + 2);
    EXPECT_NEAR(render(uneven, whole).at(70, 70)[2], 255, 3);
}

TEST_F(RecordingTrackRendering, SpotlightFadesAroundItsStateAndFollowsPictureAndBacking) {
    auto track = addTrack(RecScript{true, false, false});
    addState(*track, 2.5, 3.5, 5);
    struct Case {
        double t;
        int sheetAlpha; // black at 0.5 × the fade
    };
    // The fade takes half a second on either side of the state: at 2.25 s it is 0.5, and 0.5 × 0.5
    // × 255 is about 64. The first and last times are 0.6 s away from the state, past the fade.
    for (const Case& c : {Case{1.9, 0}, Case{2.25, 64}, Case{3.0, 128}, Case{3.75, 64}, Case{4.1, 0}}) {
        const Rendered o = overlayAt(*track, c.t);
        EXPECT_NEAR(o.alpha(300, 200), c.sheetAlpha, 2) << c.t;
        // The hole, of radius 0.1 × the picture height, lies on the pointer.
        EXPECT_EQ(o.alpha(100 - 15, 80), 0) << c.t;
    }
    // The sheet is kept while the picture size and backing factor stay.
    const std::uint64_t built = renderer.storeCount(cachePathMouseFocusImage);
    EXPECT_EQ(built, 1u);
    overlayAt(*track, 3.0, 2.0f);
    EXPECT_EQ(renderer.storeCount(cachePathMouseFocusImage), 2u) << "a new backing factor";
    overlayAt(*track, 3.1, 2.0f);
    EXPECT_EQ(renderer.storeCount(cachePathMouseFocusImage), 2u);
}

TEST_F(RecordingTrackRendering, DamagedStylesStillDrawAFrame) {
    auto track = addTrack();
    auto style = makeModelObject<MouseVisualization>();
    style->strength = 1 << 30;
    style->size = 1.0e9f;
    style->duration = 0.0;
    track->setMouseVisualization(style);
    // A click duration of zero shows no marks; the cursor still draws.
    const Rendered o = overlayAt(*track, 1.0);
    EXPECT_EQ(o.alpha(200, 100), 0);
    EXPECT_EQ(o.alpha(100, 78), 255);
    // The track goes on using this same style object, so the change takes effect without setting
    // it again. With marks back on, a click half a second old asks for a radius of 0.5 × 1e9, and
    // the picture made for it must stay within 2048 pixels wide.
    style->duration = 1.0;
    const CIImage huge = mouseEventsImageAtTime(*track, 1.5, Point{});
    ASSERT_FALSE(huge.isNull());
    EXPECT_LE(huge.extent().size.width, 2048);
}

TEST_F(RecordingTrackRendering, OverlayFollowsTheEventZoomButASpotlightKeepsItInPlace) {
    auto track = addTrack(RecScript{true, false, false});
    // Ends at 3.6 s, so the click at 4.0 s lies outside and the zoom at 3.25 s depends on the
    // first click alone: 2.25 s old, factor 0.5.
    auto& state = addState(*track, 0.5, 3.6, 0);
    // 1.5 × about the click (200, 100): the (green) cursor's pixel at (100, 78) moves to (50, 67).
    Rendered o = overlayAt(*track, 3.25);
    EXPECT_EQ(o.at(52, 67), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(o.alpha(100, 78), 0);

    // Kind 1: the picture stays, a sheet at the zoom's strength (0.5 × 0.5) with its hole on the
    // zoom's centre, which for this kind is the pointer.
    state.setKind(1);
    o = overlayAt(*track, 3.25);
    EXPECT_EQ(o.at(100, 78), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_NEAR(o.alpha(300, 200), 64, 2);
    EXPECT_EQ(o.alpha(85, 80), 0);
    // This point is 15 from the click, within the hole's radius of 24 if the hole were there. It
    // is covered, so the hole is at the pointer and not at the click.
    EXPECT_NEAR(o.alpha(215, 100), 64, 2);
}

TEST_F(RecordingTrackRendering, WheelArrowsShowAboveThePointerAndFadeInTheLastQuarter) {
    auto track = addTrack(RecScript{true, false, false});
    track->mouseVisualizationStyle()->showMouseWheel = true;
    // The up arrow's picture spans (84, 92) to (116, 128) for the pointer at (100, 80).
    const int full = overlayAt(*track, 1.5).alpha(100, 110);
    EXPECT_GT(full, 128);
    EXPECT_EQ(overlayAt(*track, 1.7).alpha(100, 110), full) << "no fade before three quarters";
    // At 0.9 of the duration, (1 - 0.9) / 0.25 = 0.4 of the full alpha is left.
    EXPECT_NEAR(overlayAt(*track, 1.9).alpha(100, 110), full * 0.4, 3);
    EXPECT_EQ(overlayAt(*track, 2.1).alpha(100, 110), 0);
    EXPECT_EQ(overlayAt(*track, 1.5).alpha(100, 70), 0) << "no arrow below";
    // An up arrow: its tip row is narrow at the top of the picture, its shaft narrow at the bottom,
    // its head wide in the middle.
    const Rendered o = overlayAt(*track, 1.5);
    // Counts the pixels with some alpha in a row, faint edge pixels included. Columns 80 to 119
    // enclose the arrow's 84 to 116 with a margin.
    auto rowWidth = [&o](int y) {
        int width = 0;
        for (int x = 80; x < 120; ++x)
            width += o.alpha(x, y) > 0 ? 1 : 0;
        return width;
    };
    EXPECT_LT(rowWidth(125), 8) << "the tip";
    EXPECT_GT(rowWidth(109), 24) << "the head near its base";
    EXPECT_LT(rowWidth(96), 18) << "the shaft";
    EXPECT_GT(rowWidth(96), 8) << "the shaft";
}

TEST_F(RecordingTrackRendering, ThumbnailTilesCoverTheStripFromTheTileUnderItsOrigin) {
    auto track = addTrack();
    const Size thumb = track->underlyingRecording()->thumbSize();
    ASSERT_GT(thumb.width, 0);
    // Thumbnails are scaled to the strip's height and the width is rounded to whole points, so
    // neighbouring tiles meet without gaps. A 4:3 thumbnail would give 53.
    const double w = std::round(thumb.width * (40.0 / thumb.height));
    const auto tiles = track->thumbTiles(Size{500, 40}, 100, Point{130, 5}, 2.0);
    ASSERT_FALSE(tiles.empty());
    // Tiles lie on multiples of w counted from time 0, not from the strip's origin: with w = 53
    // the first would begin at 106 for an origin of 130. Scrolling therefore leaves a tile's time
    // and picture unchanged. The last tile covers the strip's end at 630, and none begins beyond
    // it.
    EXPECT_EQ(tiles.front().rect.minX(), std::floor(130 / w) * w);
    EXPECT_GE(tiles.back().rect.maxX(), 630);
    EXPECT_LT(tiles.back().rect.minX(), 630);
    bool scrubbed = false;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const auto& tile = tiles[i];
        EXPECT_EQ(tile.rect.size.height, 40);
        EXPECT_EQ(tile.rect.origin.y, 5);
        if (i > 0) {
            EXPECT_EQ(tile.rect.minX(), tiles[i - 1].rect.maxX());
        }
        // At 100 points a second, a tile shows the time of its left edge, except the one that
        // holds the given time of 2.0 s, which shows exactly that. With w = 53 this is the tile
        // from 159 to 212.
        const bool spans = tile.rect.minX() / 100 < 2.0 && 2.0 < tile.rect.maxX() / 100;
        EXPECT_DOUBLE_EQ(tile.time, spans ? 2.0 : tile.rect.minX() / 100);
        scrubbed = scrubbed || spans;
    }
    // If w divides 200, the time 2.0 s falls on a tile's edge and the strict comparisons find no
    // tile around it. The tile beginning there has the time 2.0 s anyway.
    EXPECT_TRUE(scrubbed || std::fmod(200.0, w) == 0);
    EXPECT_TRUE(track->thumbTiles(Size{500, 40}, 0, Point{}, 0).empty()) << "no scale, no tiles";

    // Drawn into a strip: the tiles' pictures land where the layout says.
    auto context = GraphicsContext::createBitmapContext(640, 50);
    ASSERT_TRUE(context);
    track->drawThumbs(*context, Size{500, 40}, 100, Point{130, 5}, 0);
    const BitmapRef picture = context->makeImage();
    // The strip runs from y 5 to 45, so its middle is 25 in a context 50 high, the same row
    // whether counted from the top or the bottom.
    const int midX = int(tiles.front().rect.minX() + w / 2), midY = 50 - 25;
    EXPECT_EQ(picture->pixelAt(midX, midY).a, 255) << "inside the first tile";
    EXPECT_EQ(picture->pixelAt(5, 2).a, 0) << "below the strip";
}

} // namespace
} // namespace vtl::test
