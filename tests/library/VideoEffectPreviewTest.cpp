/*
 * Covers the path from a picture to the small effect previews. The picture is scaled to one of two
 * sizes, a renderer per catalogue entry fits it into a cell and varies one filter input with the
 * progress, and a worker calls the renderers in the background. Its frames arrive through the main
 * loop, so the tests have to run that loop before they look at results. Renderers with a gate hold
 * the worker at a known point, which makes the order of its frames predictable.
 */
#include "library/EffectPreviewWorker.h"
#include "library/MatrixFilterRenderer.h"
#include "library/VideoEffectCatalog.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/imaging/CIFilter.h"
#include "platform/imaging/EffectFilters.h"
#include "platform/imaging/FilterRegistry.h"

#include <condition_variable>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

using namespace vtl;

namespace {

// Left half red, right half blue, opaque.
BitmapImage twoColourPicture(int width, int height) {
    BitmapImage picture{std::size_t(width), std::size_t(height)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The bytes of a pixel are blue, green, red and alpha. Green is not written, so the
            // expected colours count on a new image starting at zero.
            std::uint8_t* pixel =
                picture.mutableData() + std::size_t(y) * picture.bytesPerRow() + std::size_t(x) * 4;
            const bool left = x < width / 2;
            pixel[0] = left ? 0 : 255;
            pixel[2] = left ? 255 : 0;
            pixel[3] = 255;
        }
    return picture;
}

// Within a few steps per channel: the default blur softens the halves a little.
bool closeTo(std::uint32_t pixel, std::uint32_t expected) {
    // Takes the packed pixel apart into its four 8-bit channels and allows each a difference of 8:
    // 0xFFF80700 passes for 0xFFFF0000, being 7 off in red and in green. The conversion to int
    // keeps a negative difference from wrapping.
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((pixel >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 8) return false;
    return true;
}

class VideoEffectPreviewTest : public ::testing::Test {
protected:
    // Google Test builds a new fixture for each test, so the registration is repeated and has to
    // bear that. Without it the filter names would not be found.
    VideoEffectPreviewTest() { registerBuiltinFilters(); }
};

} // namespace

TEST_F(VideoEffectPreviewTest, TheSelectionIsDrawnSmallerTheLargerItIs) {
    struct Case {
        Size size;
        float scale;
    };
    // The shorter side decides: above 600 gives a quarter, above 300 a half, anything else full
    // size. So 300 x 900 stays at 1 in spite of its long side, and 601 x 600 is still a half.
    const Case cases[] = {
        {Size{601, 601}, 0.25f},   {Size{301, 700}, 0.5f}, {Size{300, 900}, 1.0f},
        {Size{1920, 1080}, 0.25f}, {Size{601, 600}, 0.5f}, {Size{0, 0}, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(selectionRenderScale(c.size), c.scale) << c.size.width << " x " << c.size.height;
}

TEST_F(VideoEffectPreviewTest, ThePreviewPictureHasALongerSideOf138Or414) {
    struct Case {
        int width, height;
        std::optional<PreviewPictureSize> size;
    };
    // A longer side up to 414 becomes 138, a larger one becomes 414, and small pictures are
    // enlarged. The other side is rounded up: 414 x 100 gives 100 * 138 / 414 = 33.3, hence 34,
    // and 480 x 270 gives 232.9, hence 233. Without a positive width and height there is no size.
    const Case cases[] = {
        {100, 50, PreviewPictureSize{138, 69}},
        {50, 100, PreviewPictureSize{69, 138}},
        {138, 138, PreviewPictureSize{138, 138}},
        {414, 100, PreviewPictureSize{138, 34}},
        {415, 100, PreviewPictureSize{414, 100}},
        {480, 270, PreviewPictureSize{414, 233}},
        {1, 1, PreviewPictureSize{138, 138}},
        {0, 50, std::nullopt},
        {50, 0, std::nullopt},
        {-3, 50, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(previewPictureSize(c.width, c.height), c.size);
    }
    Result<BitmapRef> shrunk = shrinkPreviewPicture(twoColourPicture(100, 50));
    ASSERT_TRUE(shrunk.ok()) << shrunk.error();
    EXPECT_EQ((*shrunk)->width(), 138);
    EXPECT_EQ((*shrunk)->height(), 69);
    // The halves meet at x 69 in the scaled picture; 10 and 120 are far enough away to keep their
    // pure colours after the interpolation.
    EXPECT_EQ((*shrunk)->pixelAt(10, 30), (Bitmap::Pixel{0, 0, 255, 255}));
    EXPECT_EQ((*shrunk)->pixelAt(120, 30), (Bitmap::Pixel{255, 0, 0, 255}));
    EXPECT_FALSE(shrinkPreviewPicture(BitmapImage()).ok());
}

TEST_F(VideoEffectPreviewTest, ThePickerOffersThirtyFiltersEachSweepingARealRange) {
    const std::vector<VideoEffectEntry>& entries = videoEffectCatalogue();
    ASSERT_EQ(entries.size(), 30u);
    const std::vector<std::string>& names = effectFilterNames();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].filterName);
        // The catalogue keeps the order of the filter names, which needs at least as many names as
        // there are entries.
        EXPECT_EQ(entries[i].filterName, names[i]);
        ASSERT_TRUE(FilterRegistry::shared().attributesOfFilter(entries[i].filterName));
        const MatrixFilterRenderer renderer(entries[i].filterName, {}, entries[i].animationKeyName);
        EXPECT_FALSE(renderer.filterDisplayName().empty());
        EXPECT_NE(renderer.filterDisplayName(), entries[i].filterName) << "the registry's display name";
        // A renderer drops a key it finds no range for, as the last check of this test shows, so
        // an unchanged key proves that the input can be swept.
        EXPECT_EQ(renderer.animationKeyName(), entries[i].animationKeyName) << "the input has a slider range";
        if (!entries[i].animationKeyName.empty()) {
            EXPECT_LT(renderer.animationMinimum(), renderer.animationMaximum());
        }
    }
    const std::vector<std::string> still = {"CIComicEffect", "CIColorInvert", "CIMedianFilter"};
    for (const VideoEffectEntry& entry : entries)
        EXPECT_EQ(entry.animationKeyName.empty(),
                  std::find(still.begin(), still.end(), entry.filterName) != still.end())
            << entry.filterName;
    EXPECT_EQ(entries.front().animationKeyName, "inputThreshold");
    EXPECT_EQ(MatrixFilterRenderer("CIZoomBlur", {}, "inputAmount").animationMaximum(), 80);
    // An input without a range leaves the preview still rather than sweeping nonsense.
    EXPECT_TRUE(MatrixFilterRenderer("CIGaussianBlur", {}, "inputNothing").animationKeyName().empty());
}

TEST_F(VideoEffectPreviewTest, ARendererFitsThePictureOnGreyAndSweepsItsInput) {
    MatrixFilterRenderer renderer("CIGaussianBlur", {}, "inputRadius");
    EXPECT_EQ(renderer.dragDictionary(),
              (PlistDictionary{{"name", PropertyList("CIGaussianBlur")},
                               {"displayName", PropertyList(renderer.filterDisplayName())}}));
    Result<BitmapRef> picture = shrinkPreviewPicture(twoColourPicture(200, 100));
    ASSERT_TRUE(picture.ok());
    renderer.prepareRenderingForImage(*picture, Size{138, 138});
    // The 2:1 picture fills the width of 128 and gets a height of 64, which leaves 128 - 64 = 64
    // and so 32 above and below.
    EXPECT_EQ(renderer.scaledImageRectInRect(Rect(0, 0, 128, 128)), Rect(0, 32, 128, 64));
    BitmapImage cell{128, 128};
    ASSERT_TRUE(renderer.drawPreviewInRect(RasterTarget::over(cell), Rect(0, 0, 128, 128)).ok());
    EXPECT_EQ(cell.pixelAt(64, 5), 0xFFAAAAAAu) << "grey above the fitted picture";
    EXPECT_TRUE(closeTo(cell.pixelAt(20, 64), 0xFFFF0000u)) << "the picture's red half";
    EXPECT_TRUE(closeTo(cell.pixelAt(108, 64), 0xFF0000FFu)) << "the picture's blue half";
    BitmapImage swept{128, 128};
    ASSERT_TRUE(renderer.drawImageForProgress(1.0f, RasterTarget::over(swept), Rect(0, 0, 128, 128)).ok());
    // Six pixels left of the border between the halves, near enough for the widest blur to bring
    // in blue.
    EXPECT_NE(swept.pixelAt(58, 64), cell.pixelAt(58, 64)) << "the full sweep blurs across the halves";
    // Drawing for a progress leaves the filter at the swept value, which is why a renderer has to
    // be reset before its still picture is right again.
    EXPECT_EQ(std::get<double>(renderer.filterValue("inputRadius")), renderer.animationValue(1.0f));
    // A reset goes back to the defaults.
    renderer.reset();
    EXPECT_NE(std::get<double>(renderer.filterValue("inputRadius")), renderer.animationValue(1.0f));

    // Filters with a centre have it on the picture's middle after every reset.
    MatrixFilterRenderer zoom("CIZoomBlur", {}, "inputAmount");
    zoom.prepareRenderingForImage(*picture, Size{138, 138});
    // The centre is given in the prepared picture's own coordinates, half of 138 x 69, and not in
    // those of the cell.
    EXPECT_EQ(std::get<CIVector>(zoom.filterValue("inputCenter")), (CIVector{69, 34.5}));
    // Halfway through a range that ends at 80.
    EXPECT_EQ(zoom.animationValue(0.5f), 40);
}

namespace {

// A renderer whose first still draw waits until released, so the worker's queue can be filled
// while it is busy.
class GatedRenderer : public MatrixRenderingDelegate {
public:
    explicit GatedRenderer(std::string name, bool gated = false)
        : name_(std::move(name))
        , gated_(gated) {}
    void prepareRenderingForImage(BitmapRef image, Size) override { prepared = image != nullptr; }
    // Reports its arrival and then sleeps until release(). The wait gives up the mutex, so the
    // test can get in to release it. Since released_ is never set back, later draws pass straight
    // through. The grey of 10 marks a still picture, 0xFF0A0A0A when read back.
    Status drawPreviewInRect(const RasterTarget& target, const Rect& rect) override {
        if (gated_) {
            std::unique_lock lock(mutex_);
            entered_ = true;
            changed_.notify_all();
            changed_.wait(lock, [&] { return released_; });
        }
        fillRasterRect(target, rect, 10);
        return {};
    }
    Status drawImageForProgress(float progress, const RasterTarget& target, const Rect& rect) override {
        // The grey tells which progress was drawn: 0.5 gives 100, or 0x64, while the skipped
        // request for 0.25 would have given 50.
        fillRasterRect(target, rect, std::uint8_t(progress * 200));
        return {};
    }
    void reset() override {}
    const std::string& filterDisplayName() const override { return name_; }
    PlistDictionary dragDictionary() const override { return {}; }

    // Returns at once if the draw has already begun. It is meant for a gated renderer only:
    // without the gate entered_ is never set and the wait would not end.
    void waitUntilEntered() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return entered_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

    // Atomic because the test reads it on its own thread while the worker may be preparing the
    // picture on another.
    std::atomic<bool> prepared{false};

private:
    std::string name_;
    bool gated_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool released_ = false;
};

// What the test keeps of a frame: one pixel is enough, as the renderers fill the cell with a
// single grey. A still picture has no progress.
struct Delivered {
    std::size_t index;
    std::optional<float> progress;
    std::uint32_t pixel;
};

} // namespace

TEST_F(VideoEffectPreviewTest, TheWorkerDrawsStillsInOrderPutsHoverFirstAndSkipsLateFrames) {
    auto gated = std::make_shared<GatedRenderer>("first", true);
    std::vector<std::shared_ptr<MatrixRenderingDelegate>> renderers{gated};
    for (int i = 1; i < 4; ++i)
        renderers.push_back(std::make_shared<GatedRenderer>("other"));
    // Has no lock, which requires that the callback runs from the main loop on the test's own
    // thread.
    std::vector<Delivered> delivered;
    EffectPreviewWorker worker(renderers, PreviewPictureSize{20, 10}, [&](EffectPreviewFrame frame) {
        EXPECT_EQ(frame.image.width(), 20u);
        EXPECT_EQ(frame.image.height(), 10u);
        delivered.push_back({frame.index, frame.progress, frame.image.pixelAt(5, 5)});
    });
    worker.start(twoColourPicture(40, 20), Size{138, 138});
    // Without this wait the requests could come in before the first still has begun, and the hover
    // frame might then be delivered ahead of it.
    gated->waitUntilEntered();
    // Asked while the first still draws: the older hover frame is skipped, the newer goes next.
    worker.requestHoverFrame(2, 0.25f);
    worker.requestHoverFrame(3, 0.5f);
    worker.requestHoverFrame(9, 0.5f); // no such cell
    gated->release();
    // Four stills and one hover frame make five.
    ASSERT_TRUE(runMainLoopUntil([&] { return delivered.size() == 5; }, 30));
    EXPECT_TRUE(gated->prepared);
    ASSERT_EQ(delivered.size(), 5u);
    EXPECT_EQ(delivered[0].index, 0u);
    EXPECT_FALSE(delivered[0].progress);
    EXPECT_EQ(delivered[0].pixel, 0xFF0A0A0Au);
    EXPECT_EQ(delivered[1].index, 3u);
    EXPECT_EQ(delivered[1].progress, 0.5f);
    EXPECT_EQ(delivered[1].pixel, 0xFF646464u);
    for (std::size_t i = 2; i < 5; ++i) {
        // After the first still and the hover frame, positions 2, 3 and 4 hold the stills of cells
        // 1, 2 and 3.
        EXPECT_EQ(delivered[i].index, i - 1);
        EXPECT_FALSE(delivered[i].progress);
    }
    // One more turn of the loop, so that a surplus frame, such as the skipped one for cell 2,
    // would still be counted.
    runMainLoopOnce(0.05);
    EXPECT_EQ(delivered.size(), 5u);
}

TEST_F(VideoEffectPreviewTest, NothingArrivesAfterTheWorkerIsCancelled) {
    auto gated = std::make_shared<GatedRenderer>("first", true);
    std::vector<std::shared_ptr<MatrixRenderingDelegate>> renderers{gated,
                                                                    std::make_shared<GatedRenderer>("other")};
    int delivered = 0;
    {
        EffectPreviewWorker worker(renderers, PreviewPictureSize{8, 8},
                                   [&](EffectPreviewFrame) { ++delivered; });
        worker.start(twoColourPicture(8, 8), Size{138, 138});
        gated->waitUntilEntered();
        // Cancelled in the middle of a draw: the first still is finished only after the release,
        // and its frame must be discarded. The release has to come before the block ends, or the
        // worker would be destroyed with its draw still waiting at the gate.
        worker.cancel();
        gated->release();
    }
    // Run after the worker is gone, so a frame already queued for the main loop would show up in
    // the count.
    runMainLoopOnce(0.05);
    EXPECT_EQ(delivered, 0);
    // An empty picture prepares nothing and draws nothing.
    auto plain = std::make_shared<GatedRenderer>("plain");
    EffectPreviewWorker empty({plain}, PreviewPictureSize{8, 8}, [&](EffectPreviewFrame) { ++delivered; });
    empty.start(BitmapImage(), Size{138, 138});
    runMainLoopOnce(0.1);
    EXPECT_EQ(delivered, 0);
    EXPECT_FALSE(plain->prepared);
}
