// The renderer's resources for its objects: the image cache by object and path, contexts,
// uploaded frames and decode buffers, dropped when their object or recording leaves, and safe
// while another thread draws.

#include "model/SharedMediaManager.h"
#include "model/support/ModelFixture.h"
#include "platform/imaging/CIImage.h"
#include "platform/imaging/pixels/BitmapImage.h"
#include "recorder/synthetic/SyntheticRecording.h"
#include "render/VTLObjectsContainerRenderer.h"
#include "support/TimeMoveKeyForTests.h"
#include "tracks/CompositionVistrelTrack.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace vtl::test {
namespace {

namespace fs = std::filesystem;

// The width serves as a label: it travels with the picture into the cache, so a test can read it
// back from the extent and tell which of several stored images it got.
CIImage solidImageOfWidth(int width) {
    auto bitmap = std::make_shared<Bitmap>(width, 4);
    return CIImage::imageWithBitmap(bitmap);
}

// Counts its own living instances through a counter owned elsewhere, so a test sees when the
// renderer really lets a context go. The counter is atomic because contexts are made on the
// drawing thread in one test while the main thread removes objects. It has to outlive each
// context, since the destructor writes to it.
struct CountedContext : RendererContext {
    explicit CountedContext(std::atomic<int>& alive)
        : alive_(alive) {
        ++alive_;
    }
    ~CountedContext() override { --alive_; }
    std::atomic<int>& alive_;
};

class RendererResources : public ModelFixture {
protected:
    RendererResources()
        : renderer(document.objectsContainer()) {}
    // The cache is emptied while the document and the counter still exist; the members are
    // destroyed only after this body has run.
    ~RendererResources() override { renderer.removeAllCachedImages(); }

    // The returned pointer keeps the object alive after the container has removed it, so a test
    // can still ask the renderer about it.
    std::shared_ptr<CompositionRectangularObject> addObject() {
        auto object = makeObject(0, 10);
        container()->addObject(object);
        return object;
    }

    // Contexts alive; outlives the renderer.
    std::atomic<int> contexts{0};
    // Declared after the counter, and therefore destroyed before it: contexts the renderer still
    // holds at that point can lower the count.
    VTLObjectsContainerRenderer renderer;
};

TEST_F(RendererResources, EntriesAreKeptPerObjectAndPath) {
    auto a = addObject(), b = addObject();
    // Starts as true so that the false expected below can only come from the call itself.
    bool valid = true;
    EXPECT_EQ(renderer.timeForObject(*a, cachePathShadowImage, &valid),
              ObjectRendererResources::invalidStamp);
    EXPECT_FALSE(valid);

    renderer.setCachedImage(solidImageOfWidth(1), *a, cachePathShadowImage, 7);
    renderer.setCachedImage(solidImageOfWidth(2), *a, cachePathFrameImage, 8);
    // No stamp is given here. The checks below expect 0 with valid set to true, so 0 is an
    // ordinary stamp and differs from the invalid one.
    renderer.setCachedImage(solidImageOfWidth(3), *b, cachePathShadowImage);
    EXPECT_EQ(renderer.timeForObject(*a, cachePathShadowImage, &valid), 7u);
    EXPECT_TRUE(valid);
    EXPECT_EQ(renderer.timeForObject(*b, cachePathShadowImage, &valid), 0u);
    EXPECT_TRUE(valid);

    // A null image acts as a removal for that one path of that one object, and the stamp passed
    // with it does not count.
    renderer.setCachedImage(CIImage(), *a, cachePathShadowImage, 9);
    EXPECT_TRUE(renderer.cachedImageForObject(*a, cachePathShadowImage).isNull()) << "none removes the path";
    EXPECT_EQ(renderer.cachedImageForObject(*a, cachePathFrameImage).extent().size.width, 2)
        << "the others stay";
    // Two pictures were stored under this path, one for each object. Storing the null image adds
    // nothing, and the removal it causes takes nothing away, so the count tells of stores made,
    // not of entries present.
    EXPECT_EQ(renderer.storeCount(cachePathShadowImage), 2u);

    renderer.removeAllCachedImages();
    EXPECT_TRUE(renderer.cachedImageForObject(*b, cachePathShadowImage).isNull());
    EXPECT_EQ(renderer.objectEntryCount(), 0u);
}

TEST_F(RendererResources, RemovingAnObjectDropsItsResourcesOnly) {
    auto a = addObject(), b = addObject();
    // Both objects get one resource of each kind, which makes two contexts and two uploaded frames
    // before the removal.
    for (const auto& object : {a, b}) {
        renderer.setCachedImage(solidImageOfWidth(1), *object, cachePathImage, 1);
        renderer.setRendererContext(std::make_shared<CountedContext>(contexts), *object);
        renderer.cachedAndUploadPixelBuffer(BitmapImage(4, 4), *object);
    }
    // Leaving the container is the trigger; the object itself lives on in this test, so its
    // resources cannot have gone merely because it was destroyed.
    container()->removeObject(a.get());
    EXPECT_TRUE(renderer.cachedImageForObject(*a, cachePathImage).isNull());
    EXPECT_FALSE(renderer.rendererContextForObject(*a));
    EXPECT_FALSE(renderer.cachedImageForObject(*b, cachePathImage).isNull());
    EXPECT_TRUE(renderer.rendererContextForObject(*b));
    // One of the two contexts is gone without a call to releaseRetiredResources in between.
    EXPECT_EQ(contexts, 1);
    EXPECT_EQ(renderer.uploadedFrameCount(), 1u);
}

TEST_F(RendererResources, EntriesNeitherHoldNorOutliveTheirObjects) {
    // Not added to the container, which would hold the object too and keep it from expiring below.
    auto object = makeObject(0, 10);
    settle(); // the undo steps of making it hold it too
    std::weak_ptr<CompositionRectangularObject> watched = object;
    renderer.setRendererContext(std::make_shared<CountedContext>(contexts), *object);
    renderer.setCachedImage(solidImageOfWidth(1), *object, cachePathImage, 1);
    // Gives up the last owner. If the renderer held a strong reference in its entries, the weak
    // pointer would not expire.
    object.reset();
    EXPECT_TRUE(watched.expired()) << "the renderer does not keep the object";
    // Whatever object comes next, possibly at the same address, finds nothing of the old one.
    auto next = makeObject(0, 10);
    EXPECT_FALSE(renderer.rendererContextForObject(*next));
    EXPECT_TRUE(renderer.cachedImageForObject(*next, cachePathImage).isNull());
    // The counts are read only after this call, which clears what the dead object left behind. The
    // next object is still alive here, so an entry count of 0 also shows that the lookups above
    // made no entry for it.
    renderer.releaseRetiredResources();
    EXPECT_EQ(renderer.objectEntryCount(), 0u);
    EXPECT_EQ(contexts, 0);
}

TEST_F(RendererResources, OneUploadedFramePerObject) {
    auto object = addObject();
    // The widths differ, 8 and 16, so the extent shows which of the two pictures came back.
    const BitmapImage first(8, 8), second(16, 8);
    renderer.cachedAndUploadPixelBuffer(first, *object);
    const CIImage uploaded = renderer.cachedAndUploadPixelBuffer(second, *object);
    EXPECT_EQ(uploaded.extent(), Rect(0, 0, 16, 8));
    // Two uploads for one object leave one frame: the second takes the place of the first.
    EXPECT_EQ(renderer.uploadedFrameCount(), 1u);

    // A frame the decode thread readied is taken as it is.
    renderer.uploadHook()(3, first);
    EXPECT_EQ(renderer.cachedAndUploadPixelBuffer(first, *object).extent(), Rect(0, 0, 8, 8));
    // An empty picture gives a null image and drops the frame the object had, taking the count
    // from 1 to 0.
    EXPECT_TRUE(renderer.cachedAndUploadPixelBuffer(BitmapImage(), *object).isNull());
    EXPECT_EQ(renderer.uploadedFrameCount(), 0u);
}

class RendererDecodeBuffers : public RendererResources {
protected:
    // The process id in both paths keeps test processes that run at the same time out of each
    // other's files.
    RendererDecodeBuffers()
        : media_(fs::path(::testing::TempDir()) / ("renderer-media-" + std::to_string(::getpid()))) {
        CompositionVistrelTrack::registerClasses();
        package_ =
            fs::path(::testing::TempDir()) / ("renderer-" + std::to_string(::getpid()) + ".vistrelRecord");
        // Clears what an earlier process with the same id may have left before the recording is
        // written to this path.
        fs::remove_all(package_);
        SyntheticRecordingSettings settings;
        settings.screen.width = 160;
        settings.screen.height = 120;
        settings.framesPerSecond = 5;
        settings.seconds = 2;
        auto written = writeSyntheticRecording(package_.string(), settings);
        // A fatal assertion cannot be used in a constructor, so a failed write is reported here
        // and the test body still runs.
        EXPECT_TRUE(written) << written.error();
    }
    ~RendererDecodeBuffers() override { fs::remove_all(package_); }

    // Each call asks for the entry by the same path, so several tracks can show one recording. The
    // entry is set before the track joins the container.
    std::shared_ptr<CompositionVistrelTrack> addTrack() {
        auto entry = media_.entryForResourceWithFileSystemPath(package_.string(), &document,
                                                               SharedMediaManager::ResourceCopy::None);
        auto track = makeModelObject<CompositionVistrelTrack>(container());
        track->setMediaEntry(entry);
        container()->addObject(track);
        return track;
    }

    SharedMediaManager media_;
    fs::path package_;
};

TEST_F(RendererDecodeBuffers, TheLastTrackOfARecordingTakesItsBufferAlong) {
    auto first = addTrack(), second = addTrack();
    const auto recording = first->underlyingRecording();
    ASSERT_TRUE(recording);
    VistrelDecoderCachedBuffer* buffer = renderer.decoderCachedBufferForRecording(recording);
    ASSERT_TRUE(buffer);
    // Decoding has to be started before a picture is asked for. The time 0.5 used next lies inside
    // the two seconds that were recorded.
    buffer->setColorspaceAndStartDecoding(renderer.colorSpace(), renderer.uploadHook());
    EXPECT_FALSE(buffer->createImageAtTime(0.5).isEmpty());
    EXPECT_EQ(renderer.decoderCachedBufferForRecording(recording), buffer);
    EXPECT_EQ(renderer.decodeBufferCount(), 1u);

    // The two tracks need not share one recording object. If they do not, removing the first alone
    // must already take the buffer, as it was made for that track's recording.
    if (second->underlyingRecording() == recording) {
        container()->removeObject(second.get());
        EXPECT_EQ(renderer.decodeBufferCount(), 1u) << "another track still shows the recording";
    }
    container()->removeObject(first.get());
    EXPECT_EQ(renderer.decodeBufferCount(), 0u);
    EXPECT_FALSE(buffer->isRunning()) << "stopped, and kept until the drawing thread lets go";
    EXPECT_TRUE(buffer->createImageAtTime(0.5).isEmpty());
    // The raw buffer pointer was usable after the removal only because the retired buffer was
    // still kept. Past this call it must not be touched.
    renderer.releaseRetiredResources();
}

// A picture of its own, so the drawing thread builds corner masks, shadows and frames.
class DrawnObject : public CompositionRectangularObject {
public:
    using CompositionRectangularObject::CompositionRectangularObject;
    Size originalSize() const override { return {64, 48}; }
    // Builds a new bitmap on each call, so calls from different threads share no pixels.
    CIImage createImageAtTime(const ObjectImageRequest&) override {
        auto bitmap = std::make_shared<Bitmap>(64, 48);
        bitmap->setPixel(3, 3, {10, 20, 30, 255});
        return CIImage::imageWithBitmap(bitmap);
    }
    std::optional<std::uint64_t> pictureStampAtTime(const ObjectImageRequest&) const override { return 1; }
};

// Removals arrive on the main thread while another thread draws the same objects.
TEST_F(RendererResources, RemovalsWhileAnotherThreadDrawsAreSafe) {
    std::vector<std::shared_ptr<CompositionRectangularObject>> objects;
    for (int i = 0; i < 6; ++i) {
        auto object = makeModelObject<DrawnObject>(container());
        object->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
        object->setRect(Rect(0, 0, 64, 48), 0);
        object->setDrawsShadow(true, 0);
        object->setDrawsFrame(true, 0);
        object->setFrameThickness(2, 0);
        object->setCornerRadius(4, 0);
        container()->addObject(object);
        objects.push_back(object);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    // The vector is copied into the thread, which then shares ownership of the objects: removing
    // one from the container cannot destroy it in the middle of a draw. The rest is captured by
    // reference, so the thread must be joined before these locals go away.
    std::thread drawing([&, drawn = objects] {
        while (!stop.load()) {
            // Runs between frames on the drawing thread, when nothing from the previous frame is
            // still in use there.
            renderer.releaseRetiredResources();
            for (const auto& object : drawn) {
                ObjectImageRequest request;
                // Cycles through the times 1, 2 and 3, all within the objects' span of 0 to 10:
                // frame 0 gives 1, frame 2 gives 3, frame 3 gives 1 again.
                request.compositionTime = 1 + frames.load() % 3;
                request.renderer = &renderer;
                object->createScaledImagesForTime(request, BackAndFrontImages::Include);
                renderer.setCachedImage(solidImageOfWidth(2), *object, cachePathImage,
                                        std::uint64_t(frames.load()));
                bool valid = false;
                renderer.timeForObject(*object, cachePathImage, &valid);
                renderer.cachedImageForObject(*object, cachePathImage);
                renderer.cachedAndUploadPixelBuffer(BitmapImage(4, 4), *object);
                // Removed objects are still drawn here, so a context dropped by the main thread is
                // made anew in a later pass.
                if (!renderer.rendererContextForObject(*object))
                    renderer.setRendererContext(std::make_shared<CountedContext>(contexts), *object);
            }
            // Raised only after all the objects are drawn, so it counts whole frames.
            ++frames;
        }
    });
    // Lets five frames finish first, so that the removals meet filled caches and a thread in full
    // swing.
    while (frames.load() < 5)
        std::this_thread::yield();
    for (const auto& object : objects) {
        container()->removeObject(object.get());
        // Clearing everything after each removal puts a second kind of change against the thread's
        // reads and stores.
        renderer.removeAllCachedImages();
    }
    // A whole frame drawn after the last removal, however long the removals took the thread.
    const int atLastRemoval = frames.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // One more frame is not enough, as it may have begun before the last removal. With 7 read
    // above, frame 8 may have been under way already, while frame 9 began afterwards.
    while (frames.load() < atLastRemoval + 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    stop = true;
    drawing.join();
    EXPECT_GE(frames.load(), atLastRemoval + 2);
}

} // namespace
} // namespace vtl::test
