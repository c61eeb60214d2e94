/*
 * Follows a picture from a file to the screen. A test writes a picture into a temporary folder,
 * registers it with the media manager as an entry and gives that entry to an image object, which
 * then loads, rasterises, archives or draws it as timeline thumbnails. Replacing the picture
 * raises the object's version, and cached images and thumbnails are made again from there. The
 * entry's use count follows the objects that refer to it. Pictures are red above and blue below,
 * so a flipped drawing shows up in the pixels.
 */
#include "ObjectPictures.h"
#include "ObjectsFixture.h"
#include "StillPipelineChecks.h"
#include "model/CompositionMediaEntry.h"
#include "model/SharedMediaManager.h"
#include "objects/CompositionImageObject.h"
#include "objects/ObjectThumbnail.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/graphics/GraphicsContext.h"
#include "support/TimeMoveKeyForTests.h"

#include <QColor>
#include <QImage>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace vtl {
namespace {

namespace fs = std::filesystem;
using test::archiveOf;
using test::MemoryImageCache;

class ImageObjectTest : public test::ObjectsFixture {
protected:
    // The process id in the folder name keeps test processes that run at the same time out of each
    // other's files.
    ImageObjectTest()
        : folder_(fs::path(::testing::TempDir()) / ("image-object-" + std::to_string(::getpid())))
        , media_(folder_ / "TemporaryResources") {
        fs::create_directories(folder_);
    }
    // The body runs before the members and the base fixture are destroyed, so media_ and the
    // document still exist while the files go.
    ~ImageObjectTest() override { fs::remove_all(folder_); }

    // A picture file of the size, red over blue halves, as a registered entry of the document.
    std::shared_ptr<CompositionMediaEntry> picture(int width, int height,
                                                   const std::string& name = "picture.png") {
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(QColor(0, 0, 255));
        // Row 0 of a QImage is the top row, so the first height / 2 rows are the upper half.
        for (int y = 0; y < height / 2; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixelColor(x, y, QColor(255, 0, 0));
        const fs::path path = folder_ / name;
        // A fatal ASSERT needs a function that returns void, so a failed save is reported here and
        // the test goes on.
        EXPECT_TRUE(image.save(QString::fromStdString(path.string())));
        return media_.entryForResourceWithFileSystemPath(path.string(), &document,
                                                         SharedMediaManager::ResourceCopy::None);
    }
    // The object gets its times and its entry before it joins the container. Passing the container
    // to makeModelObject does not replace the addObject call.
    std::shared_ptr<CompositionImageObject> imageObject(const std::shared_ptr<CompositionMediaEntry>& entry) {
        auto object = makeModelObject<CompositionImageObject>(container());
        object->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
        object->setMediaEntry(entry);
        container()->addObject(object);
        return object;
    }

    // Must stay declared before media_: members are initialised in the order of declaration, and
    // media_ takes its path from folder_.
    fs::path folder_;
    SharedMediaManager media_;
};

TEST_F(ImageObjectTest, LoadsMeasuresAndDrawsThePicture) {
    auto entry = picture(40, 20);
    auto object = imageObject(entry);
    EXPECT_EQ(object->originalImageSize(), (Size{40, 20}));
    EXPECT_EQ(object->originalSize(), (Size{40, 20}));
    EXPECT_EQ(object->name(), "Image");
    EXPECT_EQ(object->propertyNames().front(), "TranslationPropertiesView.nib");
    EXPECT_TRUE(object->loadResources());
    EXPECT_EQ(object->mediaPathForSerialization(), entry->dataPath());

    ObjectImageRequest request;
    const test::Rendered pixels = test::renderPicture(object->createImageAtTime(request));
    EXPECT_EQ(pixels.region, (PixelRegion{0, 0, 40, 20}));
    // Pixels are in the order blue, green, red, alpha, so this is red. y counts from the bottom
    // here: 15 of 20 lies in the upper half.
    EXPECT_EQ(pixels.at(5, 15), (std::array<int, 4>{0, 0, 255, 255})) << "the picture's top stays on top";
    EXPECT_EQ(pixels.at(5, 5), (std::array<int, 4>{255, 0, 0, 255}));

    request.xFactor = 2;
    request.yFactor = 0.5f;
    // The factors scale the natural size per axis: 40 · 2 = 80 and 20 · 0.5 = 10.
    EXPECT_EQ(object->createImageAtTime(request).extent(), Rect(0, 0, 80, 10));
    // A factor that is not a number must end in a null image, not in an image with an undefined
    // extent.
    request.yFactor = std::nanf("");
    EXPECT_TRUE(object->createImageAtTime(request).isNull());
}

TEST_F(ImageObjectTest, UnreadablePicturesGiveNoImage) {
    const fs::path bad = folder_ / "broken.png";
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the entry is loaded.
    std::ofstream(bad) << "not a picture";
    for (const fs::path& path : {bad, folder_ / "missing.jpg"}) {
        auto entry = media_.entryForResourceWithFileSystemPath(path.string(), &document,
                                                               SharedMediaManager::ResourceCopy::None);
        auto object = imageObject(entry);
        // Creating the object succeeds for both the damaged and the missing file. The failure
        // shows as a null picture, a false loadResources, a null image and an empty size.
        EXPECT_EQ(object->image(), nullptr) << path;
        EXPECT_FALSE(object->loadResources()) << path;
        EXPECT_TRUE(object->createImageAtTime(ObjectImageRequest{}).isNull()) << path;
        EXPECT_EQ(object->originalImageSize(), Size()) << path;
    }
}

TEST_F(ImageObjectTest, RasterisedOncePerVersionAndPath) {
    auto object = imageObject(picture(30, 30));
    MemoryImageCache cache;
    ObjectImageRequest request;
    request.renderer = &cache;
    const CIImage first = object->createImageAtTime(request);
    // Times from 0 to 4.95 must give the identical image, not merely an equal one: a still picture
    // does not depend on the time.
    for (int i = 0; i < 100; ++i) {
        request.compositionTime = i * 0.05;
        EXPECT_TRUE(object->createImageAtTime(request).isSameImage(first));
    }
    request.compositionTime = 0;
    EXPECT_EQ(object->rasterisationCount(), 1u);
    object->setRect(Rect(10, 10, 60, 60), 0);
    object->setRotation(30, 0);
    object->createImageAtTime(request);
    EXPECT_EQ(object->rasterisationCount(), 1u) << "rect and rotation apply later in the pipeline";

    // Export keeps its image under a path of its own, so the first export rasterises once more
    // although the preview image is still valid. Going back to Preview afterwards makes the third
    // rasterisation below a result of the new picture alone.
    request.purpose = ImagePurpose::Export;
    object->createImageAtTime(request);
    EXPECT_TRUE(cache.has(object.get(), "exportImage"));
    EXPECT_EQ(object->rasterisationCount(), 2u);
    request.purpose = ImagePurpose::Preview;

    // Read before setRect, so the later version + 1 also shows that changing the rectangle does
    // not raise the version, whereas replacing the picture raises it by one.
    const uint64_t version = object->currentCacheHash();
    object->setRect(Rect(0, 0, 90, 45), 0);
    object->setImageFromMediaEntry(picture(16, 8, "other.png"));
    EXPECT_EQ(object->currentCacheHash(), version + 1);
    EXPECT_EQ(object->pictureStampAtTime({}), version + 1);
    // Replacing the picture discards the 90 × 45 rectangle. The size that comes back is the old
    // picture's 30 × 30, not the new one's 16 × 8.
    EXPECT_EQ(object->rectForTime(0), Rect(0, 0, 30, 30)) << "the earlier natural size at (0, 0)";
    EXPECT_EQ(object->originalImageSize(), (Size{16, 8}));
    EXPECT_EQ(object->createImageAtTime(request).extent(), Rect(0, 0, 16, 8));
    EXPECT_EQ(object->rasterisationCount(), 3u);
}

TEST_F(ImageObjectTest, PictureComesThroughThePipelineAndItsShadowIsReused) {
    auto object = imageObject(picture(30, 20));
    // The shared check gets a way to read the rasterisation count and a way to change the picture.
    // Both callbacks refer to the local object, so they may be used only while this test runs.
    test::expectPictureThroughPipelineAndShadowReused(
        *object, {[&] { return object->rasterisationCount(); },
                  [&] { object->setImageFromMediaEntry(picture(12, 6, "replaced.png")); }});
}

TEST_F(ImageObjectTest, UseCountsFollowSetDeleteAndUndo) {
    auto first = picture(10, 10, "first.png");
    auto second = picture(10, 10, "second.png");
    auto object = imageObject(first);
    EXPECT_EQ(first->usageCounter(), 1u);
    object->setMediaEntry(second);
    EXPECT_EQ(second->usageCounter(), 1u);
    // The pointer may still be used as a key here, because first keeps the entry alive after the
    // manager has dropped it.
    EXPECT_FALSE(media_.isRegistered(first.get())) << "an entry no longer used leaves the manager";
    auto copy = object->copy();
    EXPECT_EQ(second->usageCounter(), 2u) << "a copy counts its own use";
    copy.reset();

    settle();
    // Removal takes one use away and undo puts it back: 2, 1, 2. The copy's use is still part of
    // these numbers, so releasing an object is not what lowers the count; removing it from the
    // container is.
    container()->removeObject(object.get());
    endPass();
    EXPECT_EQ(second->usageCounter(), 1u);
    undoManager().undo();
    EXPECT_EQ(second->usageCounter(), 2u);
    // Undo brings back the same object, not an equal one. The test's own pointer has kept it alive
    // in the meantime.
    EXPECT_TRUE(container()->containsObject(object.get()));
}

TEST_F(ImageObjectTest, ArchiveMeasuresAgainAndKeepsBytes) {
    auto entry = picture(24, 12);
    auto object = imageObject(entry);
    // Twice the natural 24 × 12, so that the scaling read back, 48 / 24 = 2, differs from the
    // default of 1.
    object->setRect(Rect(3, 4, 48, 24), 0);
    const PlistBytes bytes = archiveOf(document.objectsContainer());
    auto decoded = KeyedUnarchiver::unarchive<CompositionObjectsContainer>(bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    // Archiving the decoded container must give the same bytes, which catches a value that is lost
    // or altered on the way in or out.
    EXPECT_EQ(archiveOf(*decoded), bytes);
    auto read = std::dynamic_pointer_cast<CompositionImageObject>((*decoded)->objects().at(0));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->originalImageSize(), (Size{24, 12}));
    EXPECT_NE(read->image(), nullptr);
    // The version is not carried over by the archive; a decoded object starts again at 0.
    EXPECT_EQ(read->currentCacheHash(), 0u);
    EXPECT_DOUBLE_EQ(read->xScalingFactorForTime(0), 2.0);

    // With the picture gone the stored size stands in, so the scaling survives another save.
    fs::remove(entry->dataPath());
    // The same bytes are read a second time, so the missing file is the one difference from the
    // first reading.
    auto again = KeyedUnarchiver::unarchive<CompositionObjectsContainer>(bytes);
    ASSERT_TRUE(again.ok());
    auto missing = std::dynamic_pointer_cast<CompositionImageObject>((*again)->objects().at(0));
    EXPECT_EQ(missing->image(), nullptr);
    EXPECT_EQ(missing->originalImageSize(), (Size{24, 12}));
}

// A picture the package holds is read from the package alone: while the object is read, before
// its document says where the package is, nothing is read from where the picture was imported,
// whether that path is relative to the current folder or not.
TEST_F(ImageObjectTest, APictureThePackageHoldsIsNotReadFromWhereItWasImported) {
    // Called for the file it writes; the entry it returns is not kept.
    picture(24, 12, "pic.png");
    const fs::path before = fs::current_path();
    // Makes the relative path "pic.png" lead to the file just written. Otherwise the first case
    // could not load the picture even before it is in a package.
    fs::current_path(folder_);
    for (const std::string& imported : {std::string("pic.png"), (folder_ / "pic.png").string()}) {
        SCOPED_TRACE(imported);
        auto entry = std::make_shared<CompositionMediaEntry>(imported, &document);
        auto object = makeModelObject<CompositionImageObject>(container());
        object->setMediaEntry(entry);
        ASSERT_NE(object->image(), nullptr) << "read where it was imported before it is in a package";
        // Copied into the package: from now on it is looked for there alone.
        entry->setHasBeenSerialized(true);
        // The archive is made after the flag is set, so the decoded entry knows that the package
        // holds its picture.
        const PlistBytes bytes = archiveOf(object);
        auto decoded = KeyedUnarchiver::unarchive<CompositionImageObject>(bytes);
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        // The file is still there under both paths, so a null image shows that the path was not
        // tried, not that reading failed.
        EXPECT_EQ((*decoded)->image(), nullptr);
        ASSERT_NE((*decoded)->mediaEntry(), nullptr);
        EXPECT_EQ((*decoded)->mediaEntry()->dataPath(), "");
        EXPECT_EQ((*decoded)->originalImageSize(), (Size{24, 12})) << "the stored size stands in";
    }
    // The current folder belongs to the whole process, so the earlier one is restored for later
    // tests and before the fixture deletes folder_.
    fs::current_path(before);
}

TEST_F(ImageObjectTest, ThumbnailTilesAlongTheStrip) {
    struct Case {
        const char* name;
        Size thumbnail;
        Size strip;
        Point origin;
        std::size_t tiles;
        Rect first;
        // The width of the clip, in points, that lies before this part of it. It decides where in
        // the row of tiles the part begins.
        double skipped = 0;
    };
    // The strip's height is rounded down to whole points and the tile keeps its proportions: 20.7
    // becomes 20, which gives tiles 40 wide, and 300 / 40 = 7.5 needs 8. With 100 points skipped,
    // one tile of 80 is left out and the next starts at 80 − 100 = −20. With 90040 skipped, 1125
    // tiles are left out, and the first starts at 90000 + 90000 − 90040 = 89960.
    const Case cases[] = {
        // Only tiles that reach into the strip: 300 points, four tiles of 80, the last reaching past.
        {"as tall as the strip", {80, 40}, {300, 40}, {10, 5}, 4, Rect(10, 5, 80, 40)},
        {"whole points of the strip's height", {80, 40}, {300, 20.7}, {0, 0}, 8, Rect(0, 0, 40, 20)},
        {"a strip left of the picture's edge", {80, 40}, {300, 40}, {-500, 0}, 4, Rect(-500, 0, 80, 40)},
        {"a strip of no width", {80, 40}, {0, 40}, {0, 0}, 0, {}},
        {"a strip less than a point high", {80, 40}, {300, 0.5}, {0, 0}, 0, {}},
        {"a strip of no height", {80, 40}, {300, std::nan("")}, {0, 0}, 0, {}},
        {"a thumbnail of no size", {0, 40}, {300, 40}, {0, 0}, 0, {}},
        // Parts of a clip: tiles wholly before the part are left out, the rest keep their places.
        {"a part inside a tile", {80, 40}, {100, 40}, {0, 0}, 2, Rect(-20, 0, 80, 40), 100},
        {"a part at a tile's edge", {80, 40}, {100, 40}, {0, 0}, 2, Rect(0, 0, 80, 40), 160},
        {"a part far into a long clip", {80, 40}, {100, 40}, {90000, 0}, 2, Rect(89960, 0, 80, 40), 90040},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Rect> tiles = ObjectThumbnail::tileRects(c.thumbnail, c.strip, c.origin, c.skipped);
        ASSERT_EQ(tiles.size(), c.tiles);
        // An empty result is complete at this point, and front() on an empty vector is undefined.
        if (tiles.empty()) continue;
        EXPECT_EQ(tiles.front(), c.first);
        // Neighbouring edges must be exactly equal, which rules out both gaps and overlaps between
        // tiles.
        for (std::size_t i = 1; i < tiles.size(); ++i)
            EXPECT_EQ(tiles[i].minX(), tiles[i - 1].maxX());
    }
}

// The timeline repaints a clip in parts (the strip the playhead passed): each part must show what
// the whole clip shows there, not the tiles started over at the part's left edge.
TEST_F(ImageObjectTest, APartOfTheStripShowsWhatTheWholeStripShowsThere) {
    auto object = imageObject(picture(200, 100));
    constexpr int width = 300, height = 40;
    constexpr double pixelsPerSecond = 100;
    // As the clip view draws a part: a picture as wide as the part, the part's left edge at its
    // origin, y down from the top.
    auto draw = [&](int from, int to) {
        auto context = GraphicsContext::createBitmapContext(to - from, height);
        EXPECT_TRUE(context);
        // Together with the next line this maps (x, y) to (x − from, height − y), so clip
        // coordinates can be used unchanged for a part.
        context->translateCTM(-from, height);
        context->scaleCTM(1, -1);
        // The start is passed as a time: 117 points at 100 points per second are 1.17 seconds.
        // With tiles 80 wide the part has to begin 37 points into the second tile.
        object->drawThumbs(*context, Size{double(to - from), double(height)}, from / pixelsPerSecond,
                           pixelsPerSecond, Point{double(from), 0}, 0);
        return context->makeImage();
    };
    const BitmapRef whole = draw(0, width);
    // The starts lie inside the first tile, on a tile edge, inside the second tile and near the
    // end, where the part is cut to 50 points so that it does not pass the whole strip.
    for (int from : {30, 80, 117, 250}) {
        SCOPED_TRACE(from);
        const BitmapRef part = draw(from, std::min(width, from + 90));
        // The fatal check stops at the first differing pixel instead of reporting up to 90 · 40 of
        // them.
        for (int x = 0; x < part->width(); ++x)
            for (int y = 0; y < height; ++y)
                ASSERT_EQ(part->pixelAt(x, y), whole->pixelAt(from + x, y)) << "at " << from + x << ", " << y;
    }
}

TEST_F(ImageObjectTest, ThumbnailIsMadeOnceAndDrawnUprightInTheFlippedStrip) {
    auto object = imageObject(picture(200, 100));
    EXPECT_EQ(object->thumbImageRep(), nullptr) << "made on first use";

    // The strip draws as the timeline does: y down from its top.
    constexpr int stripWidth = 400, stripHeight = 60;
    auto strip = [&](Size size, Point origin) {
        auto context = GraphicsContext::createBitmapContext(stripWidth, stripHeight);
        EXPECT_TRUE(context);
        context->translateCTM(0, stripHeight);
        context->scaleCTM(1, -1);
        object->drawThumbs(*context, size, 0, 100, origin, 0);
        return context->makeImage();
    };
    const BitmapRef drawn = strip(Size{300, 40}, Point{10, 5});
    const BitmapRef thumbnail = object->thumbImageRep();
    ASSERT_NE(thumbnail, nullptr);
    // The thumbnail keeps the picture's proportions: 200 · 40 / 100 = 80.
    EXPECT_EQ(thumbnail->width(), 80);
    EXPECT_EQ(thumbnail->height(), 40);

    // x is the middle of each tile: 50, 130, 210 and 290. The strip covers y 5 to 45, so 15 falls
    // in the upper half and 35 in the lower, red and blue in blue, green, red, alpha order.
    for (int tile = 0; tile < 4; ++tile) {
        SCOPED_TRACE(tile);
        const int x = 10 + tile * 80 + 40;
        EXPECT_EQ(drawn->pixelAt(x, 15), (Bitmap::Pixel{0, 0, 255, 255})) << "the picture's top on top";
        EXPECT_EQ(drawn->pixelAt(x, 35), (Bitmap::Pixel{255, 0, 0, 255}));
    }
    EXPECT_EQ(drawn->pixelAt(5, 20).a, 0) << "left of the origin";
    EXPECT_EQ(drawn->pixelAt(50, 2).a, 0) << "above the strip";
    EXPECT_EQ(drawn->pixelAt(50, 50).a, 0) << "below the strip";
    // The frame: dark along the tile's smallest y, light along its largest.
    const Bitmap::Pixel darkEdge = drawn->pixelAt(50, 5), lightEdge = drawn->pixelAt(50, 44);
    // Row 5 is the tile's first and lies on red, so a dark frame lowers red and leaves green at 0.
    // Row 44 is its last and lies on blue, where red and green can come only from the light frame.
    EXPECT_LT(darkEdge.r, 230);
    EXPECT_EQ(darkEdge.g, 0);
    EXPECT_GT(lightEdge.g, 30);
    EXPECT_GT(lightEdge.r, 30);

    // A strip of another height scales the same thumbnail.
    const BitmapRef smaller = strip(Size{300, 20}, Point{0, 0});
    // The pointer must be the same, so the lower strip has not caused a new thumbnail. It is drawn
    // at 40 × 20, which makes x 20 the middle of the first tile.
    EXPECT_EQ(object->thumbImageRep(), thumbnail);
    EXPECT_EQ(smaller->pixelAt(20, 5), (Bitmap::Pixel{0, 0, 255, 255}));
    EXPECT_EQ(smaller->pixelAt(20, 15), (Bitmap::Pixel{255, 0, 0, 255}));
    EXPECT_EQ(smaller->pixelAt(20, 30).a, 0);

    // A replaced picture is drawn anew.
    object->setImageFromMediaEntry(picture(30, 60, "tall.png"));
    // Replacing the picture drops the thumbnail at once; the next drawThumbs makes the new one, 30
    // · 40 / 60 = 20 wide.
    EXPECT_EQ(object->thumbImageRep(), nullptr);
    strip(Size{300, 40}, Point{0, 0});
    ASSERT_NE(object->thumbImageRep(), nullptr);
    EXPECT_EQ(object->thumbImageRep()->width(), 20);
    EXPECT_EQ(object->thumbImageRep()->height(), 40);
}

TEST_F(ImageObjectTest, NoThumbnailWithoutAPicture) {
    auto missing = media_.entryForResourceWithFileSystemPath((folder_ / "missing.png").string(), &document,
                                                             SharedMediaManager::ResourceCopy::None);
    auto object = imageObject(missing);
    auto context = GraphicsContext::createBitmapContext(100, 50);
    ASSERT_TRUE(context);
    // Drawing without a picture must leave the context untouched and must not store an empty
    // thumbnail.
    object->drawThumbs(*context, Size{100, 40}, 0, 100, Point{0, 0}, 0);
    EXPECT_EQ(object->thumbImageRep(), nullptr);
    const BitmapRef drawn = context->makeImage();
    // Samples every seventh pixel, 15 columns by 8 rows, across the strip and the area outside it.
    for (int y = 0; y < 50; y += 7)
        for (int x = 0; x < 100; x += 7)
            ASSERT_EQ(drawn->pixelAt(x, y).a, 0) << x << ", " << y;
}

} // namespace
} // namespace vtl
