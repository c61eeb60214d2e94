// Copies of a recording's picture kept up to date by copying only what changed must hold exactly
// the picture a decoder rebuilds, whichever way the frames are walked: the cache's frames, which
// are refilled that way, and what the cache tells of the changes between two of its frames.

#include "recorder/synthetic/SyntheticRecording.h"
#include "tracks/reader/VistrelDecoderCachedBuffer.h"
#include "tracks/reader/VistrelRecording.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>

namespace vtl {
namespace {

// Tests that a picture can be brought from one frame to another by copying only the parts that
// changed. ChangesRecording writes a synthetic recording, opens it and decodes each frame in order
// into a reference that both tests compare against. The first test drives a decoder directly and
// updates three copies in turn along different walks. The second reads frames through the cache,
// asks it what changed between two content versions, and patches a picture of its own with just
// those parts. Only the process id is in the path, so one recording must be gone before the next
// is made.
struct ChangesRecording {
    std::string path;
    std::shared_ptr<VistrelRecording> recording;
    std::vector<std::vector<std::uint8_t>> reference; // every frame, decoded one record at a time

    explicit ChangesRecording(const SyntheticScreenSettings& screen) {
        SyntheticRecordingSettings settings;
        settings.screen = screen;
        settings.framesPerSecond = 12;
        settings.seconds = 4.0;
        path = ::testing::TempDir() + "/changes-" + std::to_string(::getpid()) + ".vistrelRecord";
        std::filesystem::remove_all(path);
        auto written = writeSyntheticRecording(path, settings);
        EXPECT_TRUE(written) << written.error();
        recording = std::make_shared<VistrelRecording>(path);
        EXPECT_TRUE(recording->open()) << recording->openError();
        auto sequential = recording->makeDecompressionInfo();
        EXPECT_TRUE(sequential);
        // A constructor cannot use the ASSERT macros, so a failure here leaves the reference
        // empty, and the tests check for that before they use it.
        if (!sequential) return;
        for (std::uint64_t k = 0; k < recording->numberOfFrames(); ++k) {
            (*sequential)->decompressFrame(k);
            reference.push_back((*sequential)->frameBytes());
        }
        (*sequential)->release();
    }
    ~ChangesRecording() { std::filesystem::remove_all(path); }
};

std::vector<SyntheticScreenSettings> changingScreens() {
    SyntheticScreenSettings busy;
    busy.width = 256;
    busy.height = 300;
    busy.movingRects = 4;
    busy.movingRectSize = 48;
    busy.changingRects = 4;
    busy.changingRectWidth = 70;
    busy.changingRectHeight = 20;
    busy.movedBlocks = true;
    busy.scrollStepRows = 6;
    // Starts as a copy, so a setting given to busy above this line reaches both screens.
    SyntheticScreenSettings oddSize = busy;
    oddSize.width = 203; // tiles cut by the right and bottom edges
    oddSize.height = 157;
    oddSize.scrollStepRows = 5;
    oddSize.seed = 9;
    return {busy, oddSize};
}

TEST(DecodedFrameChanges, CopiesBroughtUpToDateHoldTheDecodedPicture) {
    struct Walk {
        const char* name;
        std::vector<std::uint64_t> (*frames)(std::uint64_t count);
    };
    const Walk walks[] = {
        {"every frame in order",
         [](std::uint64_t n) {
             std::vector<std::uint64_t> frames;
             for (std::uint64_t k = 0; k < n; ++k)
                 frames.push_back(k);
             return frames;
         }},
        {"every third frame, then back to the start",
         [](std::uint64_t n) {
             std::vector<std::uint64_t> frames;
             for (std::uint64_t k = 0; k < n; k += 3)
                 frames.push_back(k);
             // By now the copies hold frames from near the end, so these two requests have to undo
             // later changes, not just add new ones.
             frames.push_back(0);
             frames.push_back(1);
             return frames;
         }},
        {"jumps both ways and repeats",
         [](std::uint64_t n) {
             std::mt19937 pick(7);
             std::vector<std::uint64_t> frames;
             // Each fifth entry repeats the one before it, first at i = 4, so back() is not called
             // on an empty list. A repeat still goes to another copy, which has to catch up
             // although the decoder stays on its frame.
             for (int i = 0; i < 60; ++i)
                 frames.push_back(i % 5 == 4 ? frames.back() : pick() % n);
             return frames;
         }},
    };
    for (const SyntheticScreenSettings& screen : changingScreens()) {
        ChangesRecording r(screen);
        ASSERT_FALSE(r.reference.empty());
        const std::size_t bytes = r.reference[0].size();
        for (const Walk& walk : walks) {
            SCOPED_TRACE(std::string(walk.name) + " at " + std::to_string(screen.width));
            auto decoder = r.recording->makeDecompressionInfo();
            ASSERT_TRUE(decoder);
            // Three copies taken in turn, as a pool hands out frames that have fallen behind.
            struct Copy {
                std::vector<std::uint8_t> pixels;
                std::optional<std::uint64_t> version;
            };
            // The copies start with a filler and no version, so the first update of each must
            // write the whole picture. A byte it missed would still be 0x5a and fail the
            // comparison.
            std::vector<Copy> copies(3, Copy{std::vector<std::uint8_t>(bytes, 0x5a), std::nullopt});
            std::size_t turn = 0;
            for (std::uint64_t frame : walk.frames(r.recording->numberOfFrames())) {
                (*decoder)->decompressFrame(frame);
                // In the walk through every frame, copy 0 gets frames 0, 3, 6 and so on, and must
                // take in the changes of three records each time. In the walk by threes it is nine
                // frames behind.
                Copy& copy = copies[turn++ % copies.size()];
                // The version returned says what the copy now holds and is handed back at its next
                // turn. It belongs to these pixels alone, so each copy keeps its own.
                copy.version = (*decoder)->updateCopy(copy.version, copy.pixels.data(), screen.width * 4);
                ASSERT_TRUE(copy.version);
                ASSERT_TRUE(copy.pixels == r.reference[frame]) << "frame " << frame;
            }
            (*decoder)->release();
        }
    }
}

// With windows down to the frame asked for alone, and decoded on request (the frame before still
// held, so that each is decoded into a picture of its own), as an export may set them before the
// start.
TEST(DecodedFrameChanges, TheCachesFramesAndTheChangesBetweenThemAreExact) {
    // Only a marker for the loop that selects the other mode; it is not passed on as a window
    // size.
    constexpr std::uint64_t onRequest = 0;
    for (const std::uint64_t window : {std::uint64_t(4), std::uint64_t(2), std::uint64_t(1), onRequest})
        for (const SyntheticScreenSettings& screen : changingScreens()) {
            SCOPED_TRACE(
                (window == onRequest ? std::string("on request") : "window " + std::to_string(window)) +
                " at " + std::to_string(screen.width));
            ChangesRecording r(screen);
            ASSERT_FALSE(r.reference.empty());
            // The last argument is the window size, which setWindowFrames() below replaces. Both
            // that call and setDecodesOnRequest() have to come before decoding starts and are
            // refused afterwards.
            VistrelDecoderCachedBuffer cache(r.recording, 0, 15);
            if (window == onRequest) {
                ASSERT_TRUE(cache.setDecodesOnRequest());
                cache.setColorspaceAndStartDecoding("sRGB", {});
                EXPECT_FALSE(cache.cacheBuffer()) << "a window was made";
                EXPECT_FALSE(cache.setWindowFrames(2)) << "started already";
            } else {
                ASSERT_TRUE(cache.setWindowFrames(window));
                cache.setColorspaceAndStartDecoding("sRGB", {});
                ASSERT_TRUE(cache.cacheBuffer());
                EXPECT_EQ(cache.cacheBuffer()->size(), window);
                EXPECT_FALSE(cache.setWindowFrames(window + 1)) << "the window is made already";
            }
            const std::uint64_t n = r.recording->numberOfFrames();
            const int width = int(screen.width), height = int(screen.height);
            // Nothing reads this image, but holding it keeps the earlier frame's pixels from being
            // refilled while its version is still needed for the comparison with the next one.
            BitmapImage previous;
            std::optional<std::uint64_t> previousVersion;
            std::vector<std::uint8_t> patched; // the previous frame with only the changed parts copied
            std::int64_t changedPixels = 0;
            for (std::uint64_t k = 0; k < n; ++k) {
                // Asks a quarter of a time unit after the frame starts, so that rounding in the
                // division cannot land on the frame before. A frame starting at unit 50 is asked
                // for at 50.25.
                const BitmapImage image = cache.createImageAtTime(
                    (double(r.recording->timeOfFrame(k)) + 0.25) / double(r.recording->timeScale()));
                ASSERT_FALSE(image.isEmpty()) << "frame " << k;
                // Compares the whole picture as one block, which relies on rows of exactly width *
                // 4 bytes without padding, 812 bytes at a width of 203. The patching below counts
                // on the same layout.
                ASSERT_EQ(std::memcmp(image.data(), r.reference[k].data(), r.reference[k].size()), 0)
                    << "frame " << k << " is not the decoded picture";
                // The version is looked up by the address of the pixels, so it has to be asked for
                // while the image is held.
                const std::optional<std::uint64_t> version = cache.contentVersionOf(image.data());
                ASSERT_TRUE(version);
                if (previousVersion) {
                    ChangedTiles changed(width, height);
                    // A false result means the cache cannot tell what lies between the two
                    // versions. Taking everything as changed is then the only answer that keeps
                    // the patched picture right.
                    if (!cache.markChanges(*previousVersion, *version, changed)) changed.markAll();
                    // Only the reported parts are copied, row by row. At width 203 a part at x 8,
                    // y 2 starts at byte (2 * 203 + 8) * 4 = 1656. The patched picture is carried
                    // from frame to frame, so a change left out here stays visible as a difference
                    // from the reference.
                    for (const TileRect& part : changed.rects())
                        for (int y = part.y; y < part.y + part.height; ++y)
                            std::memcpy(patched.data() + (std::size_t(y) * width + part.x) * 4,
                                        image.data() + (std::size_t(y) * width + part.x) * 4,
                                        std::size_t(part.width) * 4);
                    changedPixels += changed.changedPixels();
                    ASSERT_TRUE(patched == r.reference[k])
                        << "frame " << k << " changed outside what was told";
                } else {
                    // The first frame has no earlier version to compare with, so the patched
                    // picture starts as a full copy of it.
                    patched.assign(image.data(), image.data() + r.reference[k].size());
                }
                previous = image;
                previousVersion = version;
            }
            EXPECT_LT(changedPixels, std::int64_t(n) * width * height)
                << "every frame was told to change whole";
            cache.cancelCaching();
        }
}

} // namespace
} // namespace vtl
