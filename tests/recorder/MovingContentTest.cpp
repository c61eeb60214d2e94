// Content moving over a plain pane, and a desktop whose text pane scrolls, recorded from a
// synthetic screen through the grabber, the encoder and the package reader: every decoded frame
// must show the screen of its time, with no error left behind where the content was.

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
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vtl {
namespace {

using testing::FakeCoordinator;

constexpr std::uint32_t paneWidth = 480;
constexpr std::uint32_t paneHeight = 272;
constexpr std::uint32_t paneRgb = 0xdddddd;
constexpr int squareSide = 48;
constexpr std::uint32_t frameRatePerSecond = 30;
constexpr int framesInAll = 60; // two seconds: key frames at 0 and 30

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
    Rect rect() const { return Rect(x, y, squareSide, squareSide); }
    // One step, bouncing off the pane's edges.
    void step() {
        if (x + dx < 0 || x + dx + squareSide > int(paneWidth)) dx = -dx;
        if (y + dy < 0 || y + dy + squareSide > int(paneHeight)) dy = -dy;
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

// What the screen shows step by step; each step answers the damage the display server would
// report for it.
class Scene {
public:
    virtual ~Scene() = default;
    virtual void drawOpening(CaptureSurface& screen) = 0;
    virtual std::vector<Rect> drawStep(CaptureSurface& screen, int k) = 0;
};

// One square slides sideways (found as a moved block), one travels diagonally (sent as changes).
class MovingSquaresScene final : public Scene {
public:
    void drawOpening(CaptureSurface& screen) override {
        paint(screen, Rect(0, 0, paneWidth, paneHeight), paneRgb);
        for (const MovingSquare& s : squares_)
            paint(screen, s.rect(), s.rgb);
    }
    std::vector<Rect> drawStep(CaptureSurface& screen, int) override {
        std::vector<Rect> damage;
        for (MovingSquare& s : squares_) {
            paint(screen, s.rect(), paneRgb);
            damage.push_back(s.rect());
            s.step();
        }
        for (const MovingSquare& s : squares_) {
            paint(screen, s.rect(), s.rgb);
            damage.push_back(s.rect());
        }
        return damage;
    }

private:
    std::vector<MovingSquare> squares_ = {{20, 30, 5, 0, 0x2878ff}, {300, 100, -4, 3, 0x1f4fd0}};
};

// How the desktop's text is drawn: glyph-like marks of varied heights, or solid bars as tables,
// lists and large type show them, every row of a line's bars one of a few identical rows, or the
// same two lines of bars over and over, as a log printing the same lines.
enum class DesktopText { Glyphs, Bars, RepeatedBars };

// A desktop: a text pane, off the cell grid, that scrolls by a line every few frames (with bars,
// every third scroll by part of a line), a small square crossing a plain pane at every frame, and
// a clock that ticks once a second.
class DesktopScene final : public Scene {
public:
    explicit DesktopScene(DesktopText text = DesktopText::Glyphs)
        : text_(text) {}
    // Rows of the pane's content that a scroll shifts at step k (0 when it does not scroll).
    int scrollRows(int k) const {
        if (k % framesPerScroll != 0) return 0;
        return text_ != DesktopText::Glyphs && (k / framesPerScroll) % 3 == 2 ? 6 : lineConstant;
    }

    static constexpr int lineConstant = 16;
    static constexpr int paneX = 0, paneY = 10, paneW = 232, paneH = 240;
    static constexpr int squareConstant = 24;
    static constexpr int framesPerScroll = 4;

    void drawOpening(CaptureSurface& screen) override {
        paint(screen, Rect(0, 0, paneWidth, paneHeight), 0xf4f4f4);
        drawLines(screen, paneY, paneY + paneH);
        paint(screen, plainPane(), paneRgb);
        paint(screen, square(0), 0x2878ff);
        clock(screen, 0);
    }
    std::vector<Rect> drawStep(CaptureSurface& screen, int k) override {
        std::vector<Rect> damage;
        if (const int rows = scrollRows(k); rows > 0) {
            // The pane's own copy, reported as its whole area, then the new rows.
            const std::size_t stride = screen.bytesPerRow();
            for (int y = paneY; y < paneY + paneH - rows; ++y)
                std::memmove(screen.baseAddress() + std::size_t(y) * stride + std::size_t(paneX) * 4,
                             screen.baseAddress() + std::size_t(y + rows) * stride + std::size_t(paneX) * 4,
                             std::size_t(paneW) * 4);
            damage.push_back(Rect(paneX, paneY, paneW, paneH - rows));
            top_ += rows;
            drawLines(screen, paneY + paneH - rows, paneY + paneH);
            damage.push_back(Rect(paneX, paneY + paneH - rows, paneW, rows));
        }
        paint(screen, square(k - 1), paneRgb);
        damage.push_back(square(k - 1));
        paint(screen, square(k), 0x2878ff);
        damage.push_back(square(k));
        if (k % int(frameRatePerSecond) == 0) damage.push_back(clock(screen, k / int(frameRatePerSecond)));
        return damage;
    }

private:
    static Rect plainPane() { return Rect(250, 20, 220, 200); }
    static Rect square(int k) {
        const int range = 220 - squareConstant;
        const int p = (k * 7) % (2 * range);
        return Rect(250 + (p < range ? p : 2 * range - p), 20 + 75, squareConstant, squareConstant);
    }
    std::uint32_t next() { return (seed_ = seed_ * 1664525u + 1013904223u) >> 8; }
    // Screen rows [from, to) of the pane, its content scrolled by top_ rows. Glyph lines are whole
    // lines at the bottom; bar lines are drawn from their number, so a part of one can be drawn.
    void drawLines(CaptureSurface& screen, int from, int to) {
        if (text_ == DesktopText::Glyphs) {
            for (int y = from; y < to; y += lineConstant)
                textLine(screen, y);
            return;
        }
        paint(screen, Rect(paneX, from, paneW, to - from), 0xfbfbfb);
        auto clipped = [&](Rect r, std::uint32_t rgb) {
            const double y0 = std::max(r.minY(), double(from)), y1 = std::min(r.maxY(), double(to));
            if (y1 > y0) paint(screen, Rect(r.minX(), y0, r.width(), y1 - y0), rgb);
        };
        for (int line = (top_ + from - paneY) / lineConstant; line * lineConstant < top_ + to - paneY;
             ++line) {
            const int y = paneY + line * lineConstant - top_;
            const int drawn = text_ == DesktopText::RepeatedBars ? ((line % 2) + 2) % 2 : line;
            std::uint32_t seed = std::uint32_t(drawn) * 2654435761u + 5;
            auto nextOf = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
            if (drawn % 4 == 0) clipped(Rect(paneX, y, paneW, 1), 0xc4c4c4);
            clipped(Rect(paneX + 4, y + 5, 8, 7), 0x2a82da);
            for (int x = paneX + 18; x + 8 < paneX + paneW - 20;) {
                const int word = 5 + int(nextOf() % 30);
                clipped(Rect(x, y + 5, word, 7), 0x303030);
                x += word + 6;
            }
        }
    }
    // Glyph-like marks in dark ink over the pane's background.
    void textLine(CaptureSurface& screen, int y) {
        paint(screen, Rect(paneX, y, paneW, lineConstant), 0xfbfbfb);
        const std::uint32_t ink = 0x202020 + (next() % 0x30) * 0x010101u;
        for (int x = paneX + 4; x + 10 < paneX + paneW - 20;) {
            const int glyph = 3 + int(next() % 6);
            const int top = 3 + int(next() % 3);
            paint(screen, Rect(x, y + top, glyph, 12 - top), ink);
            x += glyph + 2 + (next() % 8 == 0 ? 6 : 0);
        }
    }
    Rect clock(CaptureSurface& screen, int second) {
        const Rect area(380, 250, 90, 16);
        paint(screen, area, 0xe0e0e0);
        for (int digit = 0; digit < 6; ++digit)
            paint(screen, Rect(384 + digit * 14, 252, 8 + (second + digit) % 3, 11), 0x303030);
        return area;
    }

    DesktopText text_;
    int top_ = 0;
    std::uint32_t seed_ = 1;
};

// A terminal's output scrolling over the whole area, two lines a frame, under a window dragged
// across it: the terminal redraws what the window uncovered and what the scroll could not copy
// from under it. The pane beside the window is moved content; only the window's columns are not.
class TerminalScene final : public Scene {
public:
    static constexpr int lineRows = 16;
    static constexpr int shiftRows = 2 * lineRows;
    static constexpr int windowWidth = 112, windowHeight = 64;

    void drawOpening(CaptureSurface& screen) override {
        for (int y = 0; y < int(paneHeight); y += lineRows)
            textLine(screen, 0, y, int(paneWidth));
        drawWindow(screen);
    }
    std::vector<Rect> drawStep(CaptureSurface& screen, int) override {
        const std::size_t stride = screen.bytesPerRow();
        for (int y = 0; y < int(paneHeight) - shiftRows; ++y)
            std::memmove(screen.baseAddress() + std::size_t(y) * stride,
                         screen.baseAddress() + std::size_t(y + shiftRows) * stride,
                         std::size_t(paneWidth) * 4);
        for (int y = int(paneHeight) - shiftRows; y < int(paneHeight); y += lineRows)
            textLine(screen, 0, y, int(paneWidth));
        const int oldX = x_, oldY = y_;
        if (x_ + dx_ < 0 || x_ + dx_ + windowWidth > int(paneWidth)) dx_ = -dx_;
        if (y_ + dy_ < 0 || y_ + dy_ + windowHeight > int(paneHeight)) dy_ = -dy_;
        x_ += dx_;
        y_ += dy_;
        const int left = std::max(0, std::min(oldX, x_) - 8);
        const int right = std::min(int(paneWidth), std::max(oldX, x_) + windowWidth + 8);
        const int top = std::max(0, (std::min(oldY, y_) - shiftRows) / lineRows * lineRows);
        const int bottom =
            std::min(int(paneHeight) - shiftRows, std::max(oldY, y_) + windowHeight + lineRows);
        for (int y = top; y < bottom; y += lineRows)
            textLine(screen, left, y, right - left);
        drawWindow(screen);
        redrawnPixels_ += std::uint64_t(right - left) * std::uint64_t(std::max(0, bottom - top));
        // The scroll is reported as the whole area.
        return {Rect(0, 0, paneWidth, paneHeight)};
    }
    // What a frame must send at the least, on average: the new lines and the redrawn rows.
    std::uint64_t newPixelsPerStep(int steps) const {
        return std::uint64_t(shiftRows) * paneWidth + redrawnPixels_ / std::uint64_t(steps);
    }

private:
    std::uint32_t next() { return (seed_ = seed_ * 1664525u + 1013904223u) >> 8; }
    void textLine(CaptureSurface& screen, int x0, int y, int width) {
        paint(screen, Rect(x0, y, width, std::min(lineRows, int(paneHeight) - y)), 0xffffff);
        for (int x = x0 + 4; x + 10 < x0 + width;) {
            const int glyph = 3 + int(next() % 6);
            const int top = 3 + int(next() % 3);
            paint(screen, Rect(x, y + top, glyph, 12 - top), 0x202020 + (next() % 0x30) * 0x010101u);
            x += glyph + 2 + (next() % 8 == 0 ? 6 : 0);
        }
    }
    // Its own still content: a title bar over a plain body with a few grey marks.
    void drawWindow(CaptureSurface& screen) {
        paint(screen, Rect(x_, y_, windowWidth, windowHeight), 0xd6d6d6);
        paint(screen, Rect(x_, y_, windowWidth, 14), 0x3a3f4b);
        for (int i = 0; i < 4; ++i)
            paint(screen, Rect(x_ + 10 + i * 24, y_ + 26, 16, 8), 0x505050);
    }

    int x_ = 150, y_ = 60, dx_ = 6, dy_ = 3;
    std::uint64_t redrawnPixels_ = 0;
    std::uint32_t seed_ = 7;
};

struct FrameError {
    int maximum = 0;     // largest difference of one channel
    std::size_t off = 0; // pixels with a channel off by more than offColour
};
constexpr int offColour = 12;

FrameError compare(const std::vector<std::uint8_t>& decoded, const CaptureSurface& truth) {
    FrameError e;
    for (std::size_t i = 0; i < std::size_t{paneWidth} * paneHeight; ++i) {
        int worst = 0;
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(int(decoded[i * 4 + c]) - int(truth.baseAddress()[i * 4 + c])));
        e.maximum = std::max(e.maximum, worst);
        if (worst > offColour) ++e.off;
    }
    return e;
}

// The truth as a key frame of the same quality would show it: full-width stripes of 256 rows.
std::vector<std::uint8_t> freshlyEncoded(const CaptureSurface& truth, int quality) {
    std::vector<std::uint8_t> picture(truth.byteCount());
    JpegCompressor compressor;
    JpegOutputBuffer stream;
    for (std::uint32_t top = 0; top < paneHeight; top += 256) {
        const std::uint32_t rows = std::min<std::uint32_t>(256, paneHeight - top);
        const std::uint8_t* pixels = truth.baseAddress() + std::size_t(top) * truth.bytesPerRow();
        EXPECT_TRUE(compressor.encode(pixels, paneWidth, rows, truth.bytesPerRow(), quality, stream));
        EXPECT_TRUE(
            decompressJPEGData(stream.data(), stream.sizeBytes(), std::uint64_t(quality),
                               {picture.data() + std::size_t(top) * paneWidth * 4, 0, paneWidth, rows}));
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

    // Records framesInAll steps of the scene through the grabber and checks every decoded frame.
    void recordAndCheck(Scene& scene);
    std::uint64_t movedPixels = 0;   // of the recording made
    std::uint64_t changedPixels = 0; // of its changed-block frames
    std::uint64_t blockFrames = 0;

    std::filesystem::path folder;
    FakeCoordinator coordinator{Rect(0, 0, paneWidth, paneHeight)};
};

void MovingContentTest::recordAndCheck(Scene& scene) {
    EncodeQueueSettings settings;
    settings.frameRate = frameRatePerSecond;
    settings.areaWidthPixels = paneWidth;
    settings.areaHeightPixels = paneHeight;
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
    auto created = VTL3RecordImageGrabber::create(frameRatePerSecond, RecordMode::Area, queue, coordinator,
                                                  GetParam(), services);
    ASSERT_TRUE(created) << created.error();
    auto grabber = std::move(created).value();
    coordinator.grabber = grabber.get();
    grabber->startProcessQueue();
    grabber->startRecord();
    grabber->setWriteToMovie();

    std::vector<std::shared_ptr<CaptureSurface>> truths;
    auto screen = std::make_shared<CaptureSurface>(paneWidth, paneHeight);
    scene.drawOpening(*screen);
    for (int k = 0; k < framesInAll; ++k) {
        std::vector<Rect> damage;
        if (k == 0) {
            damage.push_back(Rect(0, 0, paneWidth, paneHeight));
        } else {
            auto next = std::make_shared<CaptureSurface>(paneWidth, paneHeight);
            std::copy(screen->baseAddress(), screen->baseAddress() + screen->byteCount(),
                      next->baseAddress());
            screen = next;
            damage = scene.drawStep(*screen, k);
        }
        truths.push_back(screen);
        clock = 50.0 + double(k) / frameRatePerSecond;
        source->deliver(std::uint64_t(std::llround(clock * 1e9)), screen, damage);
    }
    clock += 1.0 / frameRatePerSecond;
    grabber->stopRecord();
    grabber->finalizeRecord();
    ASSERT_EQ(grabber->statistics().kept, std::uint64_t(framesInAll));
    movedPixels = grabber->statistics().movedPixels;
    changedPixels = grabber->statistics().changedPixels;
    blockFrames = grabber->statistics().kept - grabber->statistics().keyFrames;

    VistrelRecording recording(coordinator.path);
    ASSERT_TRUE(recording.open()) << recording.openError();
    auto decoder = recording.makeDecompressionInfo();
    ASSERT_TRUE(decoder) << decoder.error();
    std::vector<FrameError> errors;
    for (int k = 0; k < framesInAll; ++k) {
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
    for (int k = 0; k < framesInAll; ++k) {
        FrameMetaRecord record;
        ASSERT_TRUE(package.record(std::size_t(k), record, error)) << error;
        if (record.isKeyFrame()) quality = int(record.jpegQuality);
        if (!record.changedRects.empty()) quality = int(record.changedRects.front().jpegQuality);
        bounds.push_back(compare(freshlyEncoded(*truths[std::size_t(k)], quality), *truths[std::size_t(k)]));
    }
    for (int k = 0; k < framesInAll; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const FrameError& e = errors[std::size_t(k)];
        const FrameError& bound = bounds[std::size_t(k)];
        EXPECT_LE(e.maximum, bound.maximum + 8);
        EXPECT_LE(e.off, bound.off + bound.off / 4 + 32);
    }
    // No growth between key frames: the frame before a key frame is no worse than the one after.
    EXPECT_LE(errors[frameRatePerSecond - 1].off, errors[1].off + errors[1].off / 4 + 32);
    EXPECT_LE(errors[framesInAll - 1].off,
              errors[frameRatePerSecond + 1].off + errors[frameRatePerSecond + 1].off / 4 + 32);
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

TEST_P(MovingContentTest, DecodedFramesEqualTheScreenWithoutTracesBehindMovingSquares) {
    MovingSquaresScene scene;
    recordAndCheck(scene);
}

TEST_P(MovingContentTest, DecodedFramesOfADesktopEqualTheScreen) {
    DesktopScene scene;
    recordAndCheck(scene);
    EXPECT_GT(movedPixels, 0u) << "the scrolled lines are sent as moved blocks";
}

TEST_P(MovingContentTest, DecodedFramesOfADesktopWhoseTextIsMadeOfBarsEqualTheScreen) {
    DesktopScene scene(DesktopText::Bars);
    recordAndCheck(scene);
    // Every scroll is found: what is moved is nearly all of what the scrolls shifted (key frames
    // aside, and a few rows where the new content happens to equal the old).
    std::uint64_t shifted = 0;
    for (int k = 1; k < framesInAll; ++k)
        if (k % int(frameRatePerSecond) != 0 && scene.scrollRows(k) > 0)
            shifted +=
                std::uint64_t(DesktopScene::paneW) * std::uint64_t(DesktopScene::paneH - scene.scrollRows(k));
    EXPECT_GE(movedPixels, shifted * 9 / 10);
}

TEST_P(MovingContentTest, DecodedFramesOfADesktopWhoseTextRepeatsEqualTheScreen) {
    DesktopScene scene(DesktopText::RepeatedBars);
    recordAndCheck(scene);
    // The pane shows seven periods of the same lines: every shift by a period's multiple matches too,
    // and the scrolls are sent as moved blocks all the same.
    std::uint64_t shifted = 0;
    for (int k = 1; k < framesInAll; ++k)
        if (k % int(frameRatePerSecond) != 0 && scene.scrollRows(k) > 0)
            shifted +=
                std::uint64_t(DesktopScene::paneW) * std::uint64_t(DesktopScene::paneH - scene.scrollRows(k));
    EXPECT_GE(movedPixels, shifted * 9 / 10);
}

TEST_P(MovingContentTest, DecodedFramesOfATerminalScrollingUnderADraggedWindowEqualTheScreen) {
    TerminalScene scene;
    recordAndCheck(scene);
    ASSERT_GT(blockFrames, 0u);
    // Rows the window crosses are not sent whole: beside it they are moved.
    EXPECT_LE(changedPixels / blockFrames, scene.newPixelsPerStep(framesInAll - 1) * 3 / 2);
}

INSTANTIATE_TEST_SUITE_P(Qualities, MovingContentTest,
                         ::testing::Values(RecordQuality::Highest, RecordQuality::Medium),
                         [](const auto& info) {
                             return info.param == RecordQuality::Highest ? "Highest" : "Medium";
                         });

} // namespace
} // namespace vtl
