// The camera recorder on a camera the test drives by hand, on a clock the test moves: a ProRes 422
// track of the camera's pictures, timed from the recording's start with the pause left out, and
// nothing written while paused.

#include "platform/capture/Camera.h"
#include "platform/foundation/MonotonicClock.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MediaFrameReader.h"
#include "platform/media/MovieWriterQueue.h"
#include "recorder/VTLCameraRecorder.h"
#include "support/PollUntil.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace vtl {
namespace {

namespace fs = std::filesystem;

struct Delegate final : RecorderDelegate {
    bool recorderStartedProducingData(Recorder&) override {
        ++started;
        return true;
    }
    void recorderDone(Recorder&) override { ++done; }
    std::atomic<int> started{0}, done{0};
};

// Hands a picture to the recorder whenever the test delivers one. Every picture carries its number
// in binary along the top (white and black blocks survive the codec) over a yellow ground.
class HandDrivenCamera final : public Camera {
public:
    static constexpr int numberBlockPixels = 16;

    HandDrivenCamera(int widthPixels, int heightPixels, double frameRate)
        : width_(widthPixels)
        , height_(heightPixels)
        , frameRate_(frameRate) {
        description_.uniqueID = "hand-driven";
        description_.localizedName = "Hand-Driven Camera";
        pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4, 0);
    }

    const CameraDescription& description() const override { return description_; }
    int widthPixels() const override { return width_; }
    int heightPixels() const override { return height_; }
    double frameRate() const override { return frameRate_; }
    Status start(CameraFrameCallback callback) override {
        callback_ = std::move(callback);
        return {};
    }
    void stop() override { callback_ = nullptr; }

    // Delivers the next picture; answers its number.
    int deliver() {
        const int number = delivered_++;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                std::uint8_t* p = pixels_.data() + (static_cast<std::size_t>(y) * width_ + x) * 4;
                const int bit = x / numberBlockPixels;
                const bool numberRow = y < numberBlockPixels && bit < 8;
                const bool white = numberRow && ((number >> bit) & 1) != 0;
                p[0] = white ? 255 : 0;
                p[1] = p[2] = white || !numberRow ? 255 : 0;
                p[3] = 255;
            }
        if (!callback_) return number;
        CameraFrame frame;
        frame.pixels = pixels_.data();
        frame.widthPixels = width_;
        frame.heightPixels = height_;
        frame.bytesPerRow = static_cast<std::size_t>(width_) * 4;
        // The recorder takes off the age of a picture on the monotonic clock; stamped ahead of it,
        // the picture has none, and its time is the test's clock alone.
        frame.captureTimeSeconds = monotonicSeconds() + 3600;
        callback_(frame);
        return number;
    }

private:
    CameraDescription description_;
    int width_;
    int height_;
    double frameRate_;
    std::vector<std::uint8_t> pixels_;
    CameraFrameCallback callback_;
    int delivered_ = 0;
};

// The number a picture carries, read back from the movie.
int pictureNumber(const BitmapImage& image) {
    int number = 0;
    const std::uint8_t* row =
        image.data() +
        static_cast<std::size_t>(HandDrivenCamera::numberBlockPixels / 2) * image.bytesPerRow();
    for (int bit = 0; bit < 8; ++bit) {
        const std::size_t x = static_cast<std::size_t>(bit * HandDrivenCamera::numberBlockPixels +
                                                       HandDrivenCamera::numberBlockPixels / 2);
        if (row[x * 4] > 128) number |= 1 << bit;
    }
    return number;
}

TEST(CameraRecorder, RecordsTheCamerasPicturesAsProResTimedFromTheStartWithoutThePause) {
    const std::string path =
        (fs::temp_directory_path() / ("vistrel-camera-" + std::to_string(::getpid()) + ".mov")).string();
    auto writer = MovieWriterQueue::create(path, "camera test writer");
    ASSERT_TRUE(writer) << writer.error();
    Delegate delegate;
    std::atomic<double> clock{500.0};
    std::atomic<double> start{0};
    std::vector<std::string> shown;
    VTLCameraRecorder::Options options;
    options.clockSeconds = [&] { return clock.load(); };
    options.recordStartTime = [&] { return start.load(); };
    options.reportError = [&](const std::string& message) { shown.push_back(message); };
    constexpr double frameRate = 30;
    constexpr double frameSeconds = 1 / frameRate;
    auto camera = std::make_unique<HandDrivenCamera>(320, 240, frameRate);
    HandDrivenCamera& hand = *camera;
    auto recorder = VTLCameraRecorder::create(std::move(camera), *writer, delegate, options);
    ASSERT_TRUE(recorder) << recorder.error();
    hand.deliver();
    ASSERT_TRUE(test::pollUntil([&] { return delegate.started.load() == 1; }))
        << "the first picture announces the camera";
    ASSERT_TRUE((*writer)->start());
    hand.deliver(); // before writing begins: left out

    // What the coordinator does: the start, then a pause that moves the start on. Each picture
    // falls in the next frame interval; the test waits for the movie's thread to write it.
    constexpr int framesEachSide = 30;
    std::vector<int> expectedNumbers;
    const auto recordSecond = [&](int firstFrame) {
        for (int k = firstFrame; k < firstFrame + framesEachSide; ++k) {
            clock = start.load() + k * frameSeconds;
            expectedNumbers.push_back(hand.deliver());
            ASSERT_TRUE(test::pollUntil([&] {
                return (*recorder)->statistics().framesWritten == expectedNumbers.size();
            })) << "picture "
                << expectedNumbers.back();
        }
    };
    start = clock.load();
    (*recorder)->setWriteToMovie();
    recordSecond(0);
    ASSERT_FALSE(HasFatalFailure());
    clock = clock + frameSeconds;
    const double pauseBegan = clock.load();
    (*recorder)->setPaused(true);
    for (int k = 0; k < framesEachSide; ++k) {
        clock = clock + frameSeconds;
        hand.deliver();
    }
    start = start + (clock.load() - pauseBegan);
    (*recorder)->setPaused(false);
    recordSecond(framesEachSide);
    ASSERT_FALSE(HasFatalFailure());
    (*recorder)->stopRecord();
    (*recorder)->finishPendingFrames();
    std::atomic<bool> finished{false};
    (*writer)->finish([&](Status s) {
        EXPECT_TRUE(s) << s.error();
        finished = true;
    });
    ASSERT_TRUE(test::pollUntil([&] { return finished.load(); }));
    (*recorder)->finalizeRecord();
    EXPECT_EQ(delegate.done.load(), 1);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ((*recorder)->statistics().framesWritten, 2u * framesEachSide);
    EXPECT_EQ((*recorder)->statistics().framesDropped, 0u) << "nothing reached the movie while paused";

    auto asset = MediaAsset::open(path);
    ASSERT_TRUE(asset) << asset.error();
    ASSERT_EQ((*asset)->tracks().size(), 1u);
    const MediaTrack& track = (*asset)->tracks()[0];
    EXPECT_EQ(track.codecName, "prores");
    EXPECT_EQ(track.widthPixels, 320);
    EXPECT_EQ(track.heightPixels, 240);
    auto reader = MediaFrameReader::open(*asset, 0);
    ASSERT_TRUE(reader) << reader.error();
    std::vector<double> times;
    std::vector<int> numbers;
    bool sawYellow = false;
    for (;;) {
        auto frame = (*reader)->nextFrame();
        ASSERT_TRUE(frame) << frame.error();
        if (!*frame) break;
        times.push_back((*frame)->time.seconds());
        const BitmapImage& image = (*frame)->image;
        numbers.push_back(pictureNumber(image));
        const std::uint8_t* p = image.data() + static_cast<std::size_t>(120) * image.bytesPerRow() + 160 * 4;
        if (p[2] > 200 && p[1] > 200 && p[0] < 60) sawYellow = true;
    }
    EXPECT_TRUE(sawYellow) << "the camera's pictures";
    // One picture in every frame interval from the start, the pause's second left out.
    EXPECT_EQ(numbers, expectedNumbers);
    ASSERT_EQ(times.size(), 2u * framesEachSide);
    for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR(times[i], static_cast<double>(i) * frameSeconds, 1e-6) << "picture " << i;
    fs::remove(path);
}

} // namespace
} // namespace vtl
