// The per-object image pipeline: what the list holds, the shadow's place, the frame and corner
// mask at scale factors, and which changes rebuild the cached images.

#include "objects/PictureObjectFixture.h"

#include <functional>

namespace vtl::test {
namespace {

class ImagePipeline : public PictureObjectFixture {};

// Takes the rectangle by value, so the caller's extent stays as it was.
Rect extentMovedBy(Rect r, double dx, double dy) {
    r.origin.x += dx;
    r.origin.y += dy;
    return r;
}

TEST_F(ImagePipeline, TheListHoldsShadowPictureAndFrameOrOneCombinedImage) {
    struct Case {
        const char* what;
        std::function<void()> setUp;
        BackAndFrontImages backAndFront;
        std::size_t count;
    };
    // The lambdas reach object through the fixture, so each acts on the object the loop has just
    // created. Opacity and effects apply to shadow, picture and frame as a whole: at 0.5 a
    // separately drawn picture would let its own shadow show through, so the three are merged into
    // one image. Without a picture there is nothing to cast a shadow or to frame, and the list is
    // empty.
    const std::vector<Case> cases{
        {"shadow and frame at opacity 1", [] {}, BackAndFrontImages::Include, 3},
        {"without back and front images", [] {}, BackAndFrontImages::Exclude, 1},
        {"opacity 0.5", [&] { object->setOpacity(0.5f, 1); }, BackAndFrontImages::Include, 1},
        {"an effect",
         [&] {
             object->addEffectAtTime({{"name", PropertyList("CIColorInvert")}}, 1);
         },
         BackAndFrontImages::Include, 1},
        {"no picture", [&] { object->drawsPicture = false; }, BackAndFrontImages::Include, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        object = add<PictureObject>(0, 10);
        object->setRect(Rect(0, 0, 200, 100), 0);
        object->setDrawsShadow(true, 0);
        object->setShadowDistance(5, 0);
        object->setDrawsFrame(true, 0);
        object->setFrameThickness(4, 0);
        c.setUp();
        const std::vector<CIImage> list = object->createScaledImagesForTime(request(), c.backAndFront);
        // Fatal, because the checks below index the list. The order is the drawing order from
        // bottom to top: shadow, picture, frame.
        ASSERT_EQ(list.size(), c.count);
        if (c.count == 3) {
            EXPECT_NE(list[0].extent(), list[1].extent()) << "the shadow lies under the picture, moved";
            EXPECT_EQ(list[1].extent(), Rect(0, 0, 200, 100));
            EXPECT_TRUE(list[2].isSameImage(renderer->cachedImageForObject(*object, cachePathFrameImage)));
        }
    }
}

TEST_F(ImagePipeline, ShadowsFallAlongTheirAngle) {
    struct Case {
        float angle, distance;
        double dx, dy;
    };
    // Angle 0 points up and angles grow clockwise, so the offset is distance · sin(angle) across
    // and distance · cos(angle) up: 90 degrees at 5 gives (5, 0) and 270 degrees at 2 gives (−2,
    // 0).
    for (const Case& c : {Case{90, 5, 5, 0}, Case{180, 5, 0, -5}, Case{0, 3, 0, 3}, Case{270, 2, -2, 0}}) {
        SCOPED_TRACE(c.angle);
        object->setDrawsShadow(true, 0);
        // Without blur the shadow is as large as the picture, so its extent differs by the offset
        // alone.
        object->setShadowRadius(0, 0);
        object->setShadowOpacity(1, 0);
        object->setShadowAngle(c.angle, 0);
        object->setShadowDistance(c.distance, 0);
        const CIImage picture = object->createImageAtTime(request());
        const CIImage shadow = object->shadowImageForTime(1, picture);
        EXPECT_EQ(shadow.extent(), extentMovedBy(picture.extent(), c.dx, c.dy));
        // The region leaves 10 pixels around the 200 × 100 picture, more than the largest offset
        // of 5, so the moved shadow fits inside.
        const Rendered pixels = pixelsOf(shadow, {-10, -10, 220, 120});
        EXPECT_EQ(pixels.alpha(int(100 + c.dx), int(50 + c.dy)), 255);
        // Applies to the 90 degree case, where column 4 must still be empty because the shadow
        // starts at 5.
        if (c.dx > 0) {
            EXPECT_EQ(pixels.alpha(int(c.dx) - 1, 50), 0) << "nothing left of the moved shadow";
        }
    }
}

TEST_F(ImagePipeline, ShadowsAreSilhouettesInTheShadowColourAtTheShadowOpacity) {
    object->setDrawsShadow(true, 0);
    object->setShadowRadius(0, 0);
    object->setShadowDistance(0, 0);
    object->setShadowColor(RGBAColor::device(1, 0, 0, 1), 0);
    object->setShadowOpacity(0.5f, 0);
    const Rendered pixels = pixelsOf(object->shadowImageForTime(1, object->createImageAtTime(request())));
    // Colours are multiplied by alpha and stored as blue, green, red, alpha: full red at opacity
    // 0.5 gives 127.5 in both red and alpha. The picture's own colours must not show.
    const auto p = pixels.at(100, 50);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 0);
    EXPECT_NEAR(p[2], 128, 1);
    EXPECT_NEAR(p[3], 128, 1);
}

// The key of each cache follows every input of its image and nothing else.
TEST_F(ImagePipeline, UnchangedObjectsReuseTheirImagesAndChangesRebuildOnlyWhatTheyAffect) {
    object->setDrawsShadow(true, 0);
    object->setShadowRadius(2, 0);
    object->setDrawsFrame(true, 0);
    object->setFrameThickness(3, 0);
    object->setCornerRadius(8, 0);
    // One hundred frames from time 1 to 4.3 ask for the same images. The counts of 1 below show
    // that the time is not part of the keys.
    for (int frame = 0; frame < 100; ++frame)
        ASSERT_EQ(
            object->createScaledImagesForTime(request(1 + frame / 30.0), BackAndFrontImages::Include).size(),
            3u);
    EXPECT_EQ(renderer->storeCount(cachePathCornerMask), 1u);
    EXPECT_EQ(renderer->storeCount(cachePathShadowImage), 1u);
    EXPECT_EQ(renderer->storeCount(cachePathFrameImage), 1u);

    struct Change {
        const char* what;
        std::function<void()> apply;
        std::function<ObjectImageRequest()> ask;
        bool rebuildsShadow;
    };
    // The changes add up on one object, so their order matters. The negative angle is asked for at
    // factor 2 because the entry before it has already built the shadow at that factor; only the
    // angle is new. The last entry repeats that request and must find its shadow in the cache.
    const std::vector<Change> changes{
        {"moving the object", [&] { object->setRect(Rect(40, 30, 200, 100), 0); }, [&] { return request(); },
         false},
        {"a new picture", [&] { ++object->pictureVersion; }, [&] { return request(); }, true},
        {"the shadow colour", [&] { object->setShadowColor(RGBAColor::device(0.5, 0, 0, 1), 0); },
         [&] { return request(); }, true},
        {"a factor", [] {}, [&] { return request(1, 2, 2); }, true},
        {"a negative shadow angle", [&] { object->setShadowAngle(-30, 0); }, [&] { return request(1, 2, 2); },
         true},
        {"nothing", [] {}, [&] { return request(1, 2, 2); }, false},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const std::uint64_t before = renderer->storeCount(cachePathShadowImage);
        change.apply();
        // Asked twice so that a rebuild counts exactly once: the first call stores the new shadow
        // and the second must reuse it.
        object->createScaledImagesForTime(change.ask(), BackAndFrontImages::Include);
        object->createScaledImagesForTime(change.ask(), BackAndFrontImages::Include);
        EXPECT_EQ(renderer->storeCount(cachePathShadowImage), before + (change.rebuildsShadow ? 1 : 0));
    }
}

TEST_F(ImagePipeline, PicturesWithoutAStampGetTheirShadowBuiltEveryTime) {
    class Unstamped : public PictureObject {
    public:
        using PictureObject::PictureObject;
        // No stamp means that a change in the picture cannot be detected. A stored shadow could
        // then be out of date, so none is stored.
        std::optional<std::uint64_t> pictureStampAtTime(const ObjectImageRequest&) const override {
            return {};
        }
    };
    auto unstamped = add<Unstamped>(0, 10);
    unstamped->setRect(Rect(0, 0, 200, 100), 0);
    unstamped->setDrawsShadow(true, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(unstamped->createScaledImagesForTime(request(), BackAndFrontImages::Include).size(), 2u);
    EXPECT_EQ(renderer->storeCount(cachePathShadowImage), 0u);
}

TEST_F(ImagePipeline, CornersFramesAndFactors) {
    const CIImage plain = object->createScaledImagesForTime(request(), BackAndFrontImages::Include).front();
    // Starts as true so that the false below has to come from the call. timeForObject is used here
    // for this answer alone, whether the cache has an entry for the path.
    bool valid = true;
    renderer->timeForObject(*object, cachePathCornerMask, &valid);
    EXPECT_FALSE(valid) << "no corner radius, no mask";
    EXPECT_EQ(pixelsOf(plain).bytes, pixelsOf(object->createImageAtTime(request())).bytes);

    object->setCornerRadius(20, 0);
    // Neither shadow nor frame is set yet, so front() is the picture itself. Pixel (0, 0) lies
    // about 28 from the centre of the corner's arc at (20, 20), outside the radius of 20.
    const Rendered rounded =
        pixelsOf(object->createScaledImagesForTime(request(), BackAndFrontImages::Include).front());
    EXPECT_EQ(rounded.alpha(0, 0), 0) << "the corner is cut";
    EXPECT_EQ(rounded.alpha(100, 50), 255);

    object->setDrawsFrame(true, 0);
    object->setFrameThickness(4, 0);
    std::vector<CIImage> list =
        object->createScaledImagesForTime(request(1, 2, 2), BackAndFrontImages::Include);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].extent(), Rect(0, 0, 400, 200)) << "the frame, made at natural size, scaled by 2";
    // The cached frame stays at 200 × 100 and is scaled when the list is made, whereas the mask
    // below is cached at 400 × 200. A new factor therefore affects the mask's entry but not the
    // frame's.
    EXPECT_EQ(renderer->cachedImageForObject(*object, cachePathFrameImage).extent(), Rect(0, 0, 200, 100));
    EXPECT_EQ(renderer->cachedImageForObject(*object, cachePathCornerMask).extent(), Rect(0, 0, 400, 200))
        << "the corner mask is made at the scaled size";

    // Drawing the frame is still switched on; the thickness alone takes it out of the list.
    object->setFrameThickness(0, 0);
    list = object->createScaledImagesForTime(request(1, 2, 2), BackAndFrontImages::Include);
    EXPECT_EQ(list.size(), 1u) << "a frame of thickness 0 adds no image";
    renderer->timeForObject(*object, cachePathFrameImage, &valid);
    EXPECT_FALSE(valid) << "and its entry is removed";
}

TEST_F(ImagePipeline, NeedsToRenderAdditionalImageOnlyWhenTheRendererHasMoreToDo) {
    // At the origin, unturned and at its natural size, the object's image can be used as it is.
    EXPECT_FALSE(object->needsToRenderAdditionalImageIntoImageAtTime(1));
    object->setRotation(10, 0);
    EXPECT_TRUE(object->needsToRenderAdditionalImageIntoImageAtTime(1));
    // The rotation is undone first, so the offset of 5 alone must account for the second true.
    object->setRotation(0, 0);
    object->setRect(Rect(5, 0, 200, 100), 0);
    EXPECT_TRUE(object->needsToRenderAdditionalImageIntoImageAtTime(1));
}

} // namespace
} // namespace vtl::test
