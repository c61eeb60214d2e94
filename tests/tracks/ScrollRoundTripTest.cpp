// Scrolls found by the capture layer's detector, written by the recorder's frame pipeline as
// moved records and read back by the package reader: the picture comes back within the JPEG
// bound, and the moved part costs no JPEG data.

#include "TestPackage.h"
#include "platform/capture/ScrollDetector.h"
#include "recorder/VTL3RecordEndcodeQueue.h"
#include "recorder/VTLRecorderKeyFrame.h"
#include "recorder/VTLRecorderMoveChangeBlockFrame.h"
#include "recorder/VTLRecorderStopFrame.h"
#include "tracks/reader/VistrelRecording.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>

namespace vtl {
namespace {

constexpr std::uint32_t tripWidth = 400;
constexpr std::uint32_t tripHeight = 300;

// Draws lines of random grey blocks on a light ground; the same seed gives the same picture.
// Random widths, tops and inks make the lines differ from each other, so a scroll by exactly one
// line pitch of 14 rows can still be told from no scroll.
std::shared_ptr<MemorySurface> tripTextPicture(unsigned seed) {
    auto surface = std::make_shared<MemorySurface>(tripWidth, tripHeight);
    auto* pixels = reinterpret_cast<std::uint32_t*>(surface->pixels());
    std::mt19937 random(seed);
    for (std::size_t i = 0; i < std::size_t(tripWidth) * tripHeight; ++i)
        pixels[i] = 0xfff4f4f4;
    // The last line starts at row 280, since 294 + 12 would pass the height of 300. Across, x
    // stops at 389 at most, so a block of the greatest width, 8, still ends inside the row.
    for (std::uint32_t line = 0; line + 12 <= tripHeight; line += 14)
        for (std::uint32_t x = 4; x + 10 < tripWidth;) {
            const std::uint32_t glyph = 3 + random() % 6;
            // Grey ink, as text mostly is: colour edges this thin are beyond what JPEG keeps.
            const std::uint32_t ink = 0xff000000 | (random() % 0x50) * 0x010101u;
            // The random top is drawn once per block, which gives blocks 7 to 9 rows high.
            for (std::uint32_t y = line + 2 + random() % 3; y < line + 11; ++y)
                for (std::uint32_t gx = x; gx < x + glyph; ++gx)
                    pixels[y * tripWidth + gx] = ink;
            x += glyph + 2;
        }
    return surface;
}

// The previous picture with rows (or columns) of `area` shifted by (dx, dy), the exposed part
// taken from a fresh picture.
std::shared_ptr<MemorySurface> scrolledPicture(const MemorySurface& previous, Rect area, int dx, int dy,
                                               unsigned seed) {
    auto fresh = tripTextPicture(seed);
    auto result = std::make_shared<MemorySurface>(tripWidth, tripHeight);
    // Starting from a full copy keeps everything outside the area identical to the previous
    // picture.
    std::memcpy(result->pixels(), previous.pixels(), std::size_t(tripWidth) * tripHeight * 4);
    auto at = [](const std::uint8_t* p, int x, int y) { return p + (std::size_t(y) * tripWidth + x) * 4; };
    for (int y = int(area.minY()); y < int(area.maxY()); ++y)
        for (int x = int(area.minX()); x < int(area.maxX()); ++x) {
            // The offset points from a pixel to its source, so a positive dy moves the content up:
            // with dy = 14, row 30 takes row 44. The coordinates are signed because a source may
            // lie left of or above the picture.
            const int sx = x + dx, sy = y + dy;
            // Tested against the area, not the picture, because content outside the area does not
            // scroll in. With dy = -28, row 30 of an area starting at row 30 would read row 2, so
            // it takes the fresh picture instead.
            const bool inside =
                sx >= area.minX() && sx < area.maxX() && sy >= area.minY() && sy < area.maxY();
            std::memcpy(result->pixels() + (std::size_t(y) * tripWidth + x) * 4,
                        inside ? at(previous.pixels(), sx, sy) : at(fresh->pixels(), x, y), 4);
        }
    return result;
}

// One scroll to try. The deltas have the sign used by scrolledPicture, and the detector must
// report the same values.
struct ScrollTrip {
    const char* name;
    Rect area;
    int dx, dy;
    bool changeInside; // a line inside the scrolled part changes as well
};

// For each trip, a scroll is built, detected, written as a key frame, a move and change frame and
// a stop frame, then decoded and compared with the captured pictures.
TEST(ScrollRoundTrip, DetectedScrollsDecodeToTheCapturedPictureWithOnlyTheStripEncoded) {
    const ScrollTrip trips[] = {
        {"up", Rect(20, 30, 300, 250), 0, 14, false},
        {"down", Rect(20, 30, 300, 250), 0, -28, false},
        {"sideways", Rect(0, 0, 400, 300), 40, 0, false},
        {"changed while scrolling", Rect(20, 30, 300, 250), 0, 7, true},
    };
    for (const ScrollTrip& trip : trips) {
        SCOPED_TRACE(trip.name);
        auto previous = tripTextPicture(11);
        // The seed differs from that of the previous picture, so the exposed strip holds new
        // content that cannot be found by shifting.
        auto current = scrolledPicture(*previous, trip.area, trip.dx, trip.dy, 12);
        // Painted after the scroll, this dark bar of 40 x 3 pixels is not explained by the shift.
        // If the refreshed rectangles missed it, decoding would show the scrolled text there.
        if (trip.changeInside)
            for (int y = 150; y < 153; ++y)
                for (int x = 100; x < 140; ++x)
                    std::memcpy(current->pixels() + (std::size_t(y) * tripWidth + x) * 4, "\x20\x20\x20\xff",
                                4);
        ScrollDetector detector;
        const DisplayStreamUpdate update =
            detector.detect({previous->pixels(), tripWidth * 4, tripWidth, tripHeight},
                            {current->pixels(), tripWidth * 4, tripWidth, tripHeight}, {trip.area});
        ASSERT_FALSE(update.movedRects().empty());
        EXPECT_EQ(update.moveDeltaX(), trip.dx);
        EXPECT_EQ(update.moveDeltaY(), trip.dy);
        // Overlapping rectangles would be counted twice, so the sum never understates the area.
        // The sideways trip exposes 40 x 300 = 12000 of 120000 pixels, well under the limit of
        // 30000.
        double changedPixels = 0;
        for (const Rect& r : update.refreshedRects())
            changedPixels += r.width() * r.height();
        EXPECT_LT(changedPixels, 0.25 * trip.area.width() * trip.area.height());
        // Not counted as changed area, the scroll needs no key frame.
        EXPECT_EQ(VTLRecorderKeyFrame::surfaceRequiresKeyframe(tripWidth, tripHeight, update.refreshedRects(),
                                                               1, 30),
                  KeyFrameDecision::NotNeeded);

        const std::string path =
            ::testing::TempDir() + "/scroll-trip-" + std::to_string(::getpid()) + ".vistrelRecord";
        // Clearing first matters because create_directory accepts an existing directory and would
        // leave its old files in place.
        std::filesystem::remove_all(path);
        std::filesystem::create_directory(path);
        {
            // The queue lives only inside this block, so it is finalized and destroyed before the
            // reader opens the package.
            EncodeQueueSettings settings;
            settings.frameRate = 30;
            settings.areaWidthPixels = tripWidth;
            settings.areaHeightPixels = tripHeight;
            VTL3RecordEndcodeQueue queue(settings);
            ASSERT_TRUE(queue.prepareForRecording(path));
            const Rect area(0, 0, tripWidth, tripHeight);
            // Frame 0 carries the whole previous picture, which is what the moved rectangles of
            // frame 1 copy from.
            auto key = std::make_unique<VTLRecorderKeyFrame>(previous, area, 0.0, 0);
            key->setRecordQuality(RecordQuality::Highest);
            // Has to come before the move into the queue, which leaves this pointer empty.
            key->processSurface(queue.pool());
            queue.addRecorderFrame(std::move(key));
            // Takes the whole current surface together with the detector's results: the moved
            // rectangles with their one shared delta, and the refreshed rectangles that hold new
            // pixels.
            auto block = std::make_unique<VTLRecorderMoveChangeBlockFrame>(
                current, area, 1.0 / 30, 1, update.movedRects(), update.moveDeltaX(), update.moveDeltaY(),
                update.refreshedRects());
            block->setRecordQuality(RecordQuality::Highest);
            block->processSurface(queue.pool());
            queue.addRecorderFrame(std::move(block));
            // The stop frame has no surface, so there is nothing to process before it is queued.
            // It follows as index 2, one frame interval after the block frame.
            queue.addRecorderFrame(std::make_unique<VTLRecorderStopFrame>(2.0 / 30, 2));
            ASSERT_TRUE(queue.finalizeRecord());
        }
        auto recording = std::make_shared<VistrelRecording>(path);
        ASSERT_TRUE(recording->open()) << recording->openError();
        auto decoder = recording->makeDecompressionInfo();
        ASSERT_TRUE(decoder) << decoder.error();
        DecompressionInfo& info = **decoder;
        // Frame 1 is rebuilt on top of frame 0, so the key frame's JPEG error travels with the
        // moved pixels. The same limits apply to both, which means moving may not add to the error
        // noticeably.
        for (std::uint64_t frame : {0, 1}) {
            EXPECT_TRUE(info.decompressFrame(frame)) << info.lastError();
            const auto d = test::compareBGR(
                info.frameBytes().data(), (frame == 0 ? previous : current)->pixels(), tripWidth, tripHeight);
            EXPECT_LE(d.mean, 2.5) << "frame " << frame;
            EXPECT_LE(d.maximum, 120) << "frame " << frame;
        }
        info.release();
        std::filesystem::remove_all(path);
    }
}

} // namespace
} // namespace vtl
