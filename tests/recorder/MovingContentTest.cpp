// Content moving over a plain pane, recorded from a synthetic screen through the grabber, the
// encoder and the package reader: every decoded frame must show the screen of its time, with no
// error left behind where the content was.

#include "ScreenGrabberTestSupport.h"
#include "TestPackage.h"
#include "platform/capture/ScrollDetector.h"
#include "platform/jpeg/JpegCompressor.h"
#include "platform/jpeg/JpegDecompression.h"
#include "recorder/VTL3RecordEndcodeQueue.h"
#include "recorder/VTL3RecordImageGrabber.h"
#include "tracks/reader/DecompressionInfo.h"
#include "tracks/reader/VistrelRecording.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vtl {
namespace {

using testing::FakeCoordinator;

constexpr std::uint32_t kPaneWidth = 480;
constexpr std::uint32_t kPaneHeight = 272;
constexpr std::uint32_t kPaneRgb = 0xdddddd;
constexpr int kSquareSide = 48;
constexpr std::uint32_t kFramesPerSecond = 30;
constexpr int kFrames = 60; // two seconds: key frames at 0 and 30

// Hands the grabber pictures with their damage, run through the scroll detector as the display
// stream does, so moved blocks take part.
class MovingPaneSource final : public ScreenGrabberUpdateSource {
public:
    explicit MovingPaneSource(DisplayStreamHandler handler)
        : handler_(std::move(handler)) {}
    Status start() override { return {}; }
    void stop() override {}
    void deliver(std::uint64_t timeNanoseconds, std::shared_ptr<CaptureSurface> surface,
                 const std::vector<Rect>& damage) {
        auto view = [](const CaptureSurface& s) {
            return PixelView{s.baseAddress(), s.bytesPerRow(), s.width(), s.height()};
        };
        auto update = previous_ ? std::make_shared<const DisplayStreamUpdate>(
                                      detector_.detect(view(*previous_), view(*surface), damage))
                                : std::make_shared<const DisplayStreamUpdate>(damage);
        handler_(DisplayStreamFrameStatus::frameComplete, timeNanoseconds, surface, update);
        previous_ = std::move(surface);
    }

private:
    DisplayStreamHandler handler_;
    ScrollDetector detector_;
    std::shared_ptr<CaptureSurface> previous_;
};

struct MovingSquare {
    int x, y, dx, dy;
    std::uint32_t rgb;
    Rect rect() const { return Rect(x, y, kSquareSide, kSquareSide); }
    // One step, bouncing off the pane's edges.
    void step() {
        if (x + dx < 0 || x + dx + kSquareSide > int(kPaneWidth)) dx = -dx;
        if (y + dy < 0 || y + dy + kSquareSide > int(kPaneHeight)) dy = -dy;
        x += dx;
        y += dy;
    }
};

void paint(CaptureSurface& s, const Rect& r, std::uint32_t rgb) {
    for (int y = int(r.minY()); y < int(r.maxY()); ++y)
        for (int x = int(r.minX()); x < int(r.maxX()); ++x) {
            std::uint8_t* p = s.baseAddress() + std::size_t(y) * s.bytesPerRow() + std::size_t(x) * 4;
            p[0] = rgb & 0xff;
            p[1] = (rgb >> 8) & 0xff;
            p[2] = (rgb >> 16) & 0xff;
            p[3] = 0;
        }
}

struct FrameError {
    int maximum = 0;     // largest difference of one channel
    std::size_t off = 0; // pixels with a channel off by more than kOffColour
};
constexpr int kOffColour = 12;

FrameError compare(const std::vector<std::uint8_t>& decoded, const CaptureSurface& truth) {
    FrameError e;
    for (std::size_t i = 0; i < std::size_t{kPaneWidth} * kPaneHeight; ++i) {
        int worst = 0;
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(int(decoded[i * 4 + c]) - int(truth.baseAddress()[i * 4 + c])));
        e.maximum = std::max(e.maximum, worst);
        if (worst > kOffColour) ++e.off;
    }
    return e;
}

// The truth as a key frame of the same quality would show it: full-width stripes of 256 rows.
std::vector<std::uint8_t> freshlyEncoded(const CaptureSurface& truth, int quality) {
    std::vector<std::uint8_t> picture(truth.byteCount());
    JpegCompressor compressor;
    JpegOutputBuffer stream;
    for (std::uint32_t top = 0; top < kPaneHeight; top += 256) {
        const std::uint32_t rows = std::min<std::uint32_t>(256, kPaneHeight - top);
        const std::uint8_t* pixels = truth.baseAddress() + std::size_t(top) * truth.bytesPerRow();
        EXPECT_TRUE(compressor.encode(pixels, kPaneWidth, rows, truth.bytesPerRow(), quality, stream));
        EXPECT_TRUE(
            decompressJPEGData(stream.data(), stream.sizeBytes(), std::uint64_t(quality),
                               {picture.data() + std::size_t(top) * kPaneWidth * 4, 0, kPaneWidth, rows}));
    }
    return picture;
}

class MovingContentTest : public ::testing::TestWithParam<RecordQuality> {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("vistrel-moving-" + std::to_string(int(GetParam())) + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "take.vistrelRecord");
        coordinator.path = (folder / "take.vistrelRecord").string();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
    FakeCoordinator coordinator{Rect(0, 0, kPaneWidth, kPaneHeight)};
};

TEST_P(MovingContentTest, DecodedFramesEqualTheScreenWithoutTracesBehindMovingSquares) {
    EncodeQueueSettings settings;
    settings.frameRate = kFramesPerSecond;
    settings.areaWidthPixels = kPaneWidth;
    settings.areaHeightPixels = kPaneHeight;
    settings.encodeThreads = 2;
    VTLMallocPool pool;
    settings.pool = &pool;
    VTL3RecordEndcodeQueue queue(settings);
    ASSERT_TRUE(queue.prepareForRecording(coordinator.path));
    MovingPaneSource* source = nullptr;
    double clock = 50.0;
    ImageGrabberServices services;
    services.openUpdateSource =
        [&](const DisplayStreamConfiguration&,
            DisplayStreamHandler handler) -> Result<std::unique_ptr<ScreenGrabberUpdateSource>> {
        auto s = std::make_unique<MovingPaneSource>(std::move(handler));
        source = s.get();
        return std::unique_ptr<ScreenGrabberUpdateSource>(std::move(s));
    };
    services.clockSeconds = [&] { return clock; };
    services.freeDiskSpace = [](const std::string&) { return std::optional<std::uint64_t>(1ull << 40); };
    services.synchronousWork = true;
    auto created = VTL3RecordImageGrabber::create(kFramesPerSecond, RecordMode::Area, queue, coordinator,
                                                  GetParam(), services);
    ASSERT_TRUE(created) << created.error();
    auto grabber = std::move(created).value();
    coordinator.grabber = grabber.get();
    grabber->startProcessQueue();
    grabber->startRecord();
    grabber->setWriteToMovie();

    // One square slides sideways (found as a moved block), one travels diagonally (sent as changes).
    std::vector<MovingSquare> squares = {{20, 30, 5, 0, 0x2878ff}, {300, 100, -4, 3, 0x1f4fd0}};
    std::vector<std::shared_ptr<CaptureSurface>> truths;
    auto screen = std::make_shared<CaptureSurface>(kPaneWidth, kPaneHeight);
    paint(*screen, Rect(0, 0, kPaneWidth, kPaneHeight), kPaneRgb);
    for (const MovingSquare& s : squares)
        paint(*screen, s.rect(), s.rgb);
    for (int k = 0; k < kFrames; ++k) {
        std::vector<Rect> damage;
        if (k == 0) {
            damage.push_back(Rect(0, 0, kPaneWidth, kPaneHeight));
        } else {
            auto next = std::make_shared<CaptureSurface>(kPaneWidth, kPaneHeight);
            std::copy(screen->baseAddress(), screen->baseAddress() + screen->byteCount(),
                      next->baseAddress());
            screen = next;
            for (MovingSquare& s : squares) {
                paint(*screen, s.rect(), kPaneRgb);
                damage.push_back(s.rect());
                s.step();
            }
            for (const MovingSquare& s : squares) {
                paint(*screen, s.rect(), s.rgb);
                damage.push_back(s.rect());
            }
        }
        truths.push_back(screen);
        clock = 50.0 + double(k) / kFramesPerSecond;
        source->deliver(std::uint64_t(std::llround(clock * 1e9)), screen, damage);
    }
    clock += 1.0 / kFramesPerSecond;
    grabber->stopRecord();
    grabber->finalizeRecord();
    ASSERT_EQ(grabber->statistics().kept, std::uint64_t(kFrames));

    VistrelRecording recording(coordinator.path);
    ASSERT_TRUE(recording.open()) << recording.openError();
    auto decoder = recording.makeDecompressionInfo();
    ASSERT_TRUE(decoder) << decoder.error();
    std::vector<FrameError> errors;
    for (int k = 0; k < kFrames; ++k) {
        ASSERT_TRUE((*decoder)->decompressFrame(std::uint64_t(k))) << (*decoder)->lastError();
        errors.push_back(compare((*decoder)->frameBytes(), *truths[std::size_t(k)]));
    }
    (*decoder)->release();

    // A frame may be as wrong as a fresh key frame of the same picture, and no more.
    testing::TestPackage package;
    std::string error;
    ASSERT_TRUE(package.load(coordinator.path, error)) << error;
    std::vector<FrameError> bounds;
    int quality = 0;
    for (int k = 0; k < kFrames; ++k) {
        FrameMetaRecord record;
        ASSERT_TRUE(package.record(std::size_t(k), record, error)) << error;
        if (record.isKeyFrame()) quality = int(record.jpegQuality);
        if (!record.changedRects.empty()) quality = int(record.changedRects.front().jpegQuality);
        bounds.push_back(compare(freshlyEncoded(*truths[std::size_t(k)], quality), *truths[std::size_t(k)]));
    }
    for (int k = 0; k < kFrames; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const FrameError& e = errors[std::size_t(k)];
        const FrameError& bound = bounds[std::size_t(k)];
        EXPECT_LE(e.maximum, bound.maximum + 8);
        EXPECT_LE(e.off, bound.off + bound.off / 4 + 32);
    }
    // No growth between key frames: the frame before a key frame is no worse than the one after.
    EXPECT_LE(errors[kFramesPerSecond - 1].off, errors[1].off + errors[1].off / 4 + 32);
    EXPECT_LE(errors[kFrames - 1].off,
              errors[kFramesPerSecond + 1].off + errors[kFramesPerSecond + 1].off / 4 + 32);
    if (HasFailure()) {
        std::string list;
        for (const FrameError& e : errors)
            list += std::to_string(e.off) + "/" + std::to_string(e.maximum) + " ";
        list += "; as fresh key frames: ";
        for (const FrameError& e : bounds)
            list += std::to_string(e.off) + "/" + std::to_string(e.maximum) + " ";
        ADD_FAILURE() << "off pixels / largest error per frame: " << list;
    }
}

INSTANTIATE_TEST_SUITE_P(Qualities, MovingContentTest,
                         ::testing::Values(RecordQuality::Highest, RecordQuality::Medium),
                         [](const auto& info) {
                             return info.param == RecordQuality::Highest ? "Highest" : "Medium";
                         });

} // namespace
} // namespace vtl
