// The picture for a time is the frame whose display interval holds it, through the sequential
// reader, the image generator and (in PlaybackContextTest) the playback context, compared with
// what the ffmpeg tool decodes for the same frame number.

#include "MediaFixtures.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MediaFrameReader.h"
#include "platform/media/MediaImageGenerator.h"
#include "support/PollUntil.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <random>
#include <thread>

using namespace vtl;
using namespace vtl::test;

namespace {

// Both markers are negative, so expectedFrame >= 0 picks out the probes that name a real frame.
constexpr int beforeFirst = -1;
constexpr int pastEnd = -2;

// framesPerSecond has to divide 600 evenly, because starts and durations are computed as 600 /
// framesPerSecond whole ticks: 30 gives 20 and 25 gives 24. A rate such as 29 would be truncated
// and every expected time would drift.
struct Clip {
    std::string fixture;
    int width, height;
    int framesPerSecond;
    int frameCount;
    MediaTime firstFrame; // media time of frame 0
    std::string matrix;   // what our conversion uses for this clip
};

// late-video is the one clip whose frame 0 is not at zero: 900/600 puts it at 1.5 s, so it alone
// yields probes before the first frame.
const Clip clips[] = {
    {"h264-1080p", 1920, 1080, 30, 60, MediaTime::zero(), "bt709"},
    {"h264-360p", 640, 360, 30, 180, MediaTime::zero(), "bt601"},
    {"prores422", 640, 360, 25, 25, MediaTime::zero(), "bt601"},
    {"late-video", 320, 240, 30, 60, MediaTime{900, 600}, "bt601"},
    {"offset-start", 320, 240, 30, 60, MediaTime::zero(), "bt601"},
    {"narrow-90", 90, 160, 30, 30, MediaTime::zero(), "bt601"},
};

struct Probe {
    std::string label;
    MediaTime time;
    int expectedFrame;
};

// Times that name frames in every way the rule distinguishes: the start, frame starts, inside a
// frame, just before the next, the last frame, its end and beyond.
std::vector<Probe> probesFor(const Clip& clip) {
    const std::int64_t frame600 = 600 / clip.framesPerSecond; // 20 at 30 fps, 24 at 25 fps
    const std::int64_t first = clip.firstFrame.convertedToScale(600).value;
    const int last = clip.frameCount - 1;
    auto at = [&](std::int64_t value600) { return MediaTime{value600, 600}; };
    // Intervals include their start and exclude their end. A tick of 1/600 s is 25 ticks of
    // 1/15000 s, so at 30 fps from zero the third probe is 20 * 25 - 1 = 499/15000, still frame 0,
    // while frame 1 starts at 500/15000. For 60 such frames the end is 1200/600, which is already
    // past the end.
    std::vector<Probe> probes = {
        {"first frame start", at(first), 0},
        {"inside the first frame", at(first + frame600 / 2), 0},
        {"one tick before frame 1", MediaTime{(first + frame600) * 25 - 1, 15000}, 0},
        {"frame 1 start", at(first + frame600), 1},
        {"frame 7 middle", at(first + 7 * frame600 + frame600 / 2), 7},
        {"frame 13 start", at(first + 13 * frame600), 13},
        {"last frame start", at(first + last * frame600), last},
        {"inside the last frame", at(first + last * frame600 + frame600 / 2), last},
        {"end of the last frame", at(first + clip.frameCount * frame600), pastEnd},
        {"a second past the end", at(first + clip.frameCount * frame600 + 600), pastEnd},
    };
    // A clip that starts at zero has no earlier time to ask for. For late-video the second probe
    // is 899/600, one tick before the first frame.
    if (first > 0) {
        probes.push_back({"media time 0 before the first frame", MediaTime::zero(), beforeFirst});
        probes.push_back({"just before the first frame", at(first - 1), beforeFirst});
    }
    return probes;
}

// Reference pictures by frame number, made once per clip.
class References {
public:
    // Keeps a reference to the clip, which therefore has to outlive this object; the tests pass
    // the parameter, which lasts for the whole test.
    explicit References(const Clip& clip)
        : clip_(clip)
        , path_(mediaFixture(clip.fixture)) {
        std::vector<int> wanted;
        for (const Probe& probe : probesFor(clip))
            if (probe.expectedFrame >= 0) wanted.push_back(probe.expectedFrame);
        // Several probes name the same frame: a clip of 30 frames gives 0 three times and 29
        // twice. Sorting first lets unique drop the repeats, leaving 0, 1, 7, 13 and 29.
        std::sort(wanted.begin(), wanted.end());
        wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
        auto frames = referenceFrames(path_, wanted, clip.width, clip.height, clip.matrix);
        // EXPECT rather than ASSERT, since a fatal assertion returns and cannot be used in a
        // constructor. If fewer pictures come back, the loop stores those there are, and
        // expectPicture fails for a frame that has none.
        EXPECT_EQ(frames.size(), wanted.size()) << clip.fixture;
        for (std::size_t i = 0; i < std::min(frames.size(), wanted.size()); ++i)
            byIndex_[wanted[i]] = frames[i];
    }
    const std::string& path() const { return path_; }

    // index must be one of the frames the probes name, as only those have a reference. A fatal
    // failure here leaves this method but not the calling test.
    void expectPicture(const VideoFrame& frame, int index) const {
        ASSERT_EQ(frame.image.width(), static_cast<std::size_t>(clip_.width));
        ASSERT_EQ(frame.image.height(), static_cast<std::size_t>(clip_.height));
        const auto found = byIndex_.find(index);
        ASSERT_NE(found, byIndex_.end());
        // The comparison below treats the picture as one unbroken run of width * height pixels of
        // four bytes, so rows with padding would shift everything after the first.
        ASSERT_EQ(frame.image.bytesPerRow(), static_cast<std::size_t>(clip_.width) * 4);
        EXPECT_LE(largestChannelDifference(frame.image.data(), found->second.data(),
                                           static_cast<std::size_t>(clip_.width) * clip_.height),
                  2)
            << "frame " << index;
    }

    // Counts from the clip's own first frame: frame 7 of late-video starts at 900 + 7 * 20 =
    // 1040/600.
    MediaTime startOf(int index) const {
        return MediaTime{clip_.firstFrame.convertedToScale(600).value + index * (600 / clip_.framesPerSecond),
                         600};
    }

private:
    const Clip& clip_;
    std::string path_;
    std::map<int, std::vector<std::uint8_t>> byIndex_;
};

class FrameExactness : public ::testing::TestWithParam<Clip> {};

} // namespace

TEST_P(FrameExactness, GeneratorGivesTheFrameWhoseIntervalHoldsTheTime) {
    const Clip& clip = GetParam();
    References references(clip);
    auto asset = MediaAsset::open(references.path());
    ASSERT_TRUE(asset.ok()) << asset.error();
    const std::size_t track = (*asset)->trackIndexes(MediaType::Video).at(0);
    auto generator = MediaImageGenerator::create(*asset, track);
    ASSERT_TRUE(generator.ok()) << generator.error();

    // In increasing order, then shuffled (seeks back and forth give the same answers).
    std::vector<Probe> probes = probesFor(clip);
    // A separate copy is shuffled, because the insert below cannot take its range from the vector
    // it grows.
    std::vector<Probe> shuffled = probes;
    // The fixed seed keeps the order the same from run to run, so a failure can be repeated.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    probes.insert(probes.end(), shuffled.begin(), shuffled.end());
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.label);
        auto frame = (*generator)->imageAtTime(probe.time);
        if (probe.expectedFrame < 0) {
            // The generator answers a time outside the clip with an error, and the text must say
            // on which side it lies. The reader in the next test behaves differently for the same
            // probes.
            ASSERT_FALSE(frame.ok());
            EXPECT_NE(frame.error().find(probe.expectedFrame == pastEnd ? "past the end" : "before"),
                      std::string::npos)
                << frame.error();
            continue;
        }
        ASSERT_TRUE(frame.ok()) << frame.error();
        // The frame carries its own start, not the time asked for: at 30 fps from zero, the middle
        // of frame 7 is 150/600 and the answer is 140/600.
        EXPECT_EQ(frame->time, references.startOf(probe.expectedFrame));
        EXPECT_EQ(frame->duration, (MediaTime{600 / clip.framesPerSecond, 600}));
        references.expectPicture(*frame, probe.expectedFrame);
    }
}

TEST_P(FrameExactness, SequentialReaderGivesEveryFrameOnceInOrder) {
    const Clip& clip = GetParam();
    References references(clip);
    auto asset = MediaAsset::open(references.path());
    ASSERT_TRUE(asset.ok()) << asset.error();
    auto reader = MediaFrameReader::open(*asset, (*asset)->trackIndexes(MediaType::Video).at(0));
    ASSERT_TRUE(reader.ok()) << reader.error();
    // Frames that have a reference picture. The others are checked by their time alone.
    std::vector<int> checked;
    for (const Probe& probe : probesFor(clip))
        if (probe.expectedFrame >= 0) checked.push_back(probe.expectedFrame);
    // Declared outside the loop because, after the last frame, it holds the number of frames read.
    int index = 0;
    for (;; ++index) {
        auto frame = (*reader)->nextFrame();
        ASSERT_TRUE(frame.ok()) << frame.error();
        // The end of the clip is a successful result with no frame in it, distinct from a decoding
        // error, which fails the assertion above.
        if (!*frame) break;
        // An exact match at every index rules out a skipped, repeated or reordered frame.
        ASSERT_EQ((*frame)->time, references.startOf(index)) << "frame " << index;
        if (std::find(checked.begin(), checked.end(), index) != checked.end())
            references.expectPicture(**frame, index);
    }
    EXPECT_EQ(index, clip.frameCount);

    // Positioned by time, the reader continues from the frame the rule names.
    for (const Probe& probe : probesFor(clip)) {
        SCOPED_TRACE(probe.label);
        // The first of these seeks starts from a reader that has already run to its end, so
        // seeking has to revive it.
        ASSERT_TRUE((*reader)->seek(probe.time).ok());
        auto frame = (*reader)->nextFrame();
        ASSERT_TRUE(frame.ok()) << frame.error();
        // Seeking past the end succeeds, and the following read reports the end instead of an
        // error.
        if (probe.expectedFrame == pastEnd) {
            EXPECT_FALSE(*frame);
            continue;
        }
        ASSERT_TRUE(*frame);
        // A time before the first frame positions the reader at frame 0, where the generator
        // refuses the same time.
        const int expected = probe.expectedFrame == beforeFirst ? 0 : probe.expectedFrame;
        EXPECT_EQ((*frame)->time, references.startOf(expected));
        references.expectPicture(**frame, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, FrameExactness, ::testing::ValuesIn(clips),
                         [](const ::testing::TestParamInfo<Clip>& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // h264-1080p becomes h264_1080p.
                             std::string name = info.param.fixture;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(ImageGenerator, ForwardTargetsInsideTheGopDecodeForwardAndFarOnesSeek) {
    // 30 fps, a key frame every second.
    auto asset = MediaAsset::open(mediaFixture("h264-360p"));
    ASSERT_TRUE(asset.ok()) << asset.error();
    VideoDecodeOptions options;
    options.threadCount = 1; // the decoder then holds no pictures in flight, so counts are exact
    auto generator = MediaImageGenerator::create(*asset, 0, options);
    ASSERT_TRUE(generator.ok()) << generator.error();
    MediaImageGenerator& g = **generator;

    // The steps depend on their order, as each starts from where the one before left the decoder.
    // The limits are the frames needed plus one or two: 0.5 s is frame 15, so 16 decodes from key
    // frame 0, limit 17; 0.9 s is frame 27, 11 after frame 16, limit 13; 1.2 s is frame 36, 7 from
    // key frame 30, limit 8. Asking for the same frame again may decode nothing.
    struct Step {
        std::string label;
        double seconds;
        bool seeks;
        int maximumDecodes;
    };
    const Step steps[] = {
        {"first request", 0.5, true, 17},
        {"one frame forward", 0.5 + 1.0 / 30, false, 3},
        {"the same frame again", 0.5 + 1.0 / 30, false, 0},
        {"later in the same GOP", 0.9, false, 13},
        {"past the next key frame", 2.5, true, 17},
        {"backwards", 1.2, true, 8},
        {"one frame forward again", 1.2 + 1.0 / 30, false, 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        // The counters run over the generator's whole life, so each step compares against its own
        // starting values.
        const int seeksBefore = g.seekCount();
        const int decodesBefore = g.decodeCount();
        // At scale 30000 a frame of this clip lasts 1000 ticks, so the steps' thirtieths of a
        // second come to whole ticks.
        auto frame = g.imageAtTime(MediaTime::fromSeconds(step.seconds, 30000));
        ASSERT_TRUE(frame.ok()) << frame.error();
        EXPECT_EQ(g.seekCount() > seeksBefore, step.seeks);
        EXPECT_LE(g.decodeCount() - decodesBefore, step.maximumDecodes);
    }
}

TEST(ImageGenerator, SortedTimesCostAboutOneSequentialDecode) {
    auto asset = MediaAsset::open(mediaFixture("h264-360p"));
    ASSERT_TRUE(asset.ok()) << asset.error();
    VideoDecodeOptions options;
    // One thread, so that decoded pictures can be counted exactly, as in the test above.
    options.threadCount = 1;
    options.outputWidthPixels = 235;
    options.outputHeightPixels = 132;
    auto generator = MediaImageGenerator::create(*asset, 0, options);
    ASSERT_TRUE(generator.ok()) << generator.error();

    // Thumbnails every third of a second along 6 s.
    std::vector<MediaTime> times;
    // Gives 18 times, from 0 to 3400/600, and the handler below waits for that same number.
    for (int i = 0; i * 200 < 3600; ++i)
        times.push_back(MediaTime{i * 200, 600});
    // Guards images, which the handler may fill from another thread while the test waits; the flag
    // is atomic so it can be polled without the lock.
    std::mutex mutex;
    std::vector<GeneratedImage> images;
    std::atomic<bool> done{false};
    (*generator)->generateImagesAsynchronously(times, [&](GeneratedImage image) {
        std::lock_guard lock(mutex);
        images.push_back(std::move(image));
        if (images.size() == 18) done = true;
    });
    ASSERT_TRUE(test::pollUntil([&] { return done.load(); }, 60));
    std::lock_guard lock(mutex);
    for (std::size_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(images[i].status, ImageGenerationStatus::Succeeded) << images[i].error;
        // Results have to arrive in the order of the request, since they are matched by position.
        EXPECT_EQ(images[i].requestedTime, times[i]);
        // 200 ticks are exactly ten frames of 20 ticks, so each requested time is itself a frame
        // start.
        EXPECT_EQ(images[i].frame.time, times[i]);
        EXPECT_EQ(images[i].frame.image.width(), 235u);
        EXPECT_EQ(images[i].frame.image.height(), 132u);
    }
    // 180 frames in 6 GOPs: at most one seek per GOP, and hardly a picture decoded twice.
    EXPECT_LE((*generator)->seekCount(), 6);
    // Allows two extra decodes per seek: with six seeks the limit is 192 for 180 frames.
    EXPECT_LE((*generator)->decodeCount(), 180 + 2 * (*generator)->seekCount());
}

TEST(ImageGenerator, CancellingReportsTheRestAsCancelled) {
    auto asset = MediaAsset::open(mediaFixture("h264-360p"));
    ASSERT_TRUE(asset.ok()) << asset.error();
    auto generator = MediaImageGenerator::create(*asset, 0);
    ASSERT_TRUE(generator.ok()) << generator.error();
    std::vector<MediaTime> times;
    for (int i = 0; i < 18; ++i)
        times.push_back(MediaTime{i * 200, 600});
    std::mutex mutex;
    std::vector<ImageGenerationStatus> statuses;
    std::atomic<int> handled{0};
    (*generator)->generateImagesAsynchronously(times, [&](GeneratedImage image) {
        {
            // The lock is held only for the push and released before cancelling, so that a handler
            // call made during the cancel could still take this mutex, which is not recursive.
            std::lock_guard lock(mutex);
            statuses.push_back(image.status);
        }
        // Counted after the status is stored, so once 18 are counted all 18 statuses are in the
        // list. Cancelling from inside the second call fixes the point where the results must
        // change.
        if (++handled == 2) (*generator)->cancelAllImageGeneration();
    });
    // The result of the wait is not tested here: the next line checks the exact count, which also
    // shows how many arrived after a timeout.
    test::pollUntil([&] { return handled.load() >= 18; }, 60);
    ASSERT_EQ(handled.load(), 18);
    std::lock_guard lock(mutex);
    EXPECT_EQ(statuses[0], ImageGenerationStatus::Succeeded);
    EXPECT_EQ(statuses[1], ImageGenerationStatus::Succeeded);
    // Cancelled requests are still reported, one call each, so the remaining 16 entries must all
    // be there and none may have succeeded.
    for (std::size_t i = 2; i < statuses.size(); ++i)
        EXPECT_EQ(statuses[i], ImageGenerationStatus::Cancelled);
}
