// H.264 samples as a capture device hands them out: the encoder's samples decode back to their
// pictures one for one, decoding starts and restarts at sync samples, pictures come out at the
// size asked for, and damaged configurations and samples fail without taking the decoder down.
// The live decoder drops a run up to its next sync sample when it falls behind, and a stopped
// stream's waiting samples.

#include "MediaFixtures.h"
#include "platform/media/H264LiveDecoder.h"
#include "platform/media/H264SampleDecoder.h"
#include "platform/media/H264SampleEncoder.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

using namespace vtl;

namespace {

// Draws a numbered series of pictures, encodes twenty of them once per process, and feeds the
// shared samples to the direct decoder and to the queued live one. A picture's content depends on
// its number, so a decoded picture is recognised by its mean difference from the drawn ones. The
// live tests block the picture handler on the first picture, push samples behind it, then release
// it and wait for the queue before they read which pictures came out.
constexpr int codecWidth = 160;
constexpr int codecHeight = 96;
// With twenty samples the sync samples are 0, 8 and 16; the sample numbers written out in the
// tests are chosen around these.
constexpr int keyInterval = 8;

// Soft diagonal bands that move a few pixels a picture: easy on the encoder, easy to tell apart.
std::vector<std::uint8_t> movingBands(int frame, int width = codecWidth, int height = codecHeight) {
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = pixels.data() + (std::size_t(y) * width + x) * 4;
            // A step of one frame adds 4 * 0.06 = 0.24 to the phase, the same as moving four
            // pixels. Twenty frames add 4.8, less than a full turn of 6.28, so the first channel
            // does not come round to an earlier picture within the clip.
            const double phase = (x + y + frame * 4) * 0.06;
            // 128 plus or minus 100 stays within 28 to 228, so the cast cannot wrap.
            p[0] = static_cast<std::uint8_t>(128 + 100 * std::sin(phase));
            p[1] = static_cast<std::uint8_t>(128 + 100 * std::cos(phase * 0.7));
            // This ramp is the same in every frame, so it adds coding error to a comparison but
            // nothing that tells two pictures apart.
            p[2] = static_cast<std::uint8_t>(x * 255 / width);
            p[3] = 255;
        }
    return pixels;
}

// Mean absolute difference per colour byte, on the 0 to 255 scale, with alpha left out. The
// expected pixels must be packed without row padding and have the image's size; the image's own
// rows are reached through rowAt, so they may be padded.
double meanDifference(const BitmapImage& image, const std::vector<std::uint8_t>& expected) {
    double sum = 0;
    for (std::size_t y = 0; y < image.height(); ++y)
        for (std::size_t x = 0; x < image.width() * 4; ++x)
            if (x % 4 != 3)
                sum += std::abs(int(image.rowAt(y)[x]) - int(expected[y * image.width() * 4 + x]));
    return sum / double(image.width() * image.height() * 3);
}

struct EncodedClip {
    std::vector<std::uint8_t> configuration;
    std::vector<H264EncodedSample> samples;
};

EncodedClip encodeClip(int frames) {
    EncodedClip clip;
    auto encoder = H264SampleEncoder::create(codecWidth, codecHeight, 30, keyInterval);
    EXPECT_TRUE(encoder.ok()) << encoder.error();
    // The function returns a value, so a fatal assertion cannot be used here; the empty clip is
    // caught by the size check in the first test.
    if (!encoder) return clip;
    clip.configuration = (*encoder)->configuration();
    for (int i = 0; i < frames; ++i) {
        const std::vector<std::uint8_t> picture = movingBands(i);
        auto sample = (*encoder)->encode(picture.data(), std::size_t(codecWidth) * 4);
        EXPECT_TRUE(sample.ok()) << sample.error();
        // A failed encode leaves no gap: later samples would move down one index and no longer
        // match their picture numbers.
        if (sample) clip.samples.push_back(std::move(sample).value());
    }
    return clip;
}

const EncodedClip& sharedClip() {
    // Made on first use, so an encoding failure is reported in whichever test asks first.
    static const EncodedClip clip = encodeClip(20);
    return clip;
}

TEST(H264SampleCodec, EverySampleDecodesBackToItsPictureAtOnce) {
    const EncodedClip& clip = sharedClip();
    ASSERT_EQ(clip.samples.size(), 20u);
    ASSERT_GT(clip.configuration.size(), 8u);
    EXPECT_EQ(clip.configuration[0], 1); // record version
    for (std::size_t i = 0; i < clip.samples.size(); ++i)
        EXPECT_EQ(clip.samples[i].sync, i % keyInterval == 0) << i;

    auto decoder = H264SampleDecoder::create(clip.configuration, codecWidth, codecHeight);
    ASSERT_TRUE(decoder.ok()) << decoder.error();
    for (std::size_t i = 0; i < clip.samples.size(); ++i) {
        // Three outcomes are told apart: an error, success with an empty image when there is
        // nothing to show, and success with a picture.
        auto picture = (*decoder)->decode(clip.samples[i].data);
        ASSERT_TRUE(picture.ok()) << i << ": " << picture.error();
        ASSERT_FALSE(picture->isEmpty()) << "no picture held back, sample " << i;
        EXPECT_EQ(picture->width(), std::size_t(codecWidth));
        EXPECT_EQ(picture->height(), std::size_t(codecHeight));
        // Its own picture, not a neighbour's.
        const double own = meanDifference(*picture, movingBands(int(i)));
        EXPECT_LT(own, 6.0) << i;
        // A small difference alone could also fit a neighbour, so the right picture must be at
        // least twice as close as the next one. For sample 19 the neighbour is picture 20, which
        // is drawn but was not encoded.
        EXPECT_LT(own * 2, meanDifference(*picture, movingBands(int(i) + 1))) << i;
    }
}

TEST(H264SampleCodec, DecodingStartsAtASyncSampleAndPicturesTakeTheSizeAskedFor) {
    const EncodedClip& clip = sharedClip();
    auto decoder = H264SampleDecoder::create(clip.configuration, codecWidth / 2, codecHeight / 2);
    ASSERT_TRUE(decoder.ok()) << decoder.error();
    // Joined in the middle of a run: nothing until the next sync sample.
    for (std::size_t i = 3; i < keyInterval; ++i) {
        auto picture = (*decoder)->decode(clip.samples[i].data);
        ASSERT_TRUE(picture.ok()) << picture.error();
        EXPECT_TRUE(picture->isEmpty()) << i;
    }
    for (std::size_t i = keyInterval; i < clip.samples.size(); ++i) {
        auto picture = (*decoder)->decode(clip.samples[i].data);
        ASSERT_TRUE(picture.ok()) << picture.error();
        ASSERT_FALSE(picture->isEmpty()) << i;
        EXPECT_EQ(picture->width(), std::size_t(codecWidth / 2));
        EXPECT_EQ(picture->height(), std::size_t(codecHeight / 2));
    }
}

TEST(H264SampleCodec, ADamagedSampleFailsAndDecodingResumesAtTheNextSyncSample) {
    const EncodedClip& clip = sharedClip();
    auto decoder = H264SampleDecoder::create(clip.configuration, codecWidth, codecHeight);
    ASSERT_TRUE(decoder.ok());
    // Puts the decoder inside a good run first; otherwise the empty results below could come from
    // the missing sync sample alone.
    ASSERT_TRUE((*decoder)->decode(clip.samples[0].data).ok());

    std::vector<std::uint8_t> cut(clip.samples[1].data.begin(),
                                  clip.samples[1].data.begin() + clip.samples[1].data.size() / 2);
    std::vector<std::uint8_t> overlong = clip.samples[1].data;
    // The first byte is the high end of the first unit's length, so the length now claims more
    // bytes than the sample holds.
    overlong[0] = 0x7f;
    const std::vector<std::vector<std::uint8_t>> damaged = {{}, cut, overlong, {0, 0, 0}, {0, 0, 0, 0}};
    // No sync sample comes between the cases, so from the second one on the decoder is already
    // waiting for one. Damage must still be reported as an error then, not passed over as an empty
    // picture.
    for (const auto& sample : damaged) {
        auto picture = (*decoder)->decode(sample);
        EXPECT_FALSE(picture.ok()) << sample.size();
        // The run is broken: the samples that depend on it give nothing.
        auto next = (*decoder)->decode(clip.samples[2].data);
        ASSERT_TRUE(next.ok());
        EXPECT_TRUE(next->isEmpty());
    }
    // The same decoder object carries on; it does not have to be created again after the failures.
    auto resumed = (*decoder)->decode(clip.samples[keyInterval].data);
    ASSERT_TRUE(resumed.ok()) << resumed.error();
    ASSERT_FALSE(resumed->isEmpty());
    EXPECT_LT(meanDifference(*resumed, movingBands(keyInterval)), 6.0);
}

TEST(H264SampleCodec, UnusableConfigurationsAndSizesAreRefused) {
    const std::vector<std::uint8_t> good = sharedClip().configuration;
    // The untouched record has to be accepted, or the refusals below would prove nothing about the
    // changed byte.
    ASSERT_TRUE(H264SampleDecoder::create(good, codecWidth, codecHeight).ok());
    auto with = [&](std::size_t at, std::uint8_t value) {
        std::vector<std::uint8_t> record = good;
        record[at] = value;
        return record;
    };
    // The low two bits of byte 4 hold the length size minus one, so 0xfe means three bytes. The
    // low five bits of byte 5 count the sequence sets, so 0xe0 means none. Byte 6 is the high byte
    // of the first set's size, so 0x40 claims at least 16384 bytes.
    const struct {
        const char* what;
        std::vector<std::uint8_t> record;
        int width, height;
    } cases[] = {
        {"empty", {}, codecWidth, codecHeight},
        {"too short", {1, 66, 0, 30, 0xff, 0xe1}, codecWidth, codecHeight},
        {"version 2", with(0, 2), codecWidth, codecHeight},
        {"three-byte lengths", with(4, 0xfe), codecWidth, codecHeight},
        {"no sequence set", with(5, 0xe0), codecWidth, codecHeight},
        {"set longer than the record", with(6, 0x40), codecWidth, codecHeight},
        {"oversized", std::vector<std::uint8_t>(H264SampleDecoder::maximumConfigurationBytes + 1, 1),
         codecWidth, codecHeight},
        {"zero width", good, 0, codecHeight},
        {"huge height", good, codecWidth, H264SampleDecoder::maximumSidePixels + 1},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(H264SampleDecoder::create(c.record, c.width, c.height).ok()) << c.what;
}

TEST(H264SampleCodec, TheEncoderRefusesOddSizesAndShortRows) {
    EXPECT_FALSE(H264SampleEncoder::create(161, 96, 30, 8).ok());
    EXPECT_FALSE(H264SampleEncoder::create(160, 0, 30, 8).ok());
    EXPECT_FALSE(H264SampleEncoder::create(160, 96, 0, 8).ok());
    auto encoder = H264SampleEncoder::create(codecWidth, codecHeight, 30, keyInterval);
    ASSERT_TRUE(encoder.ok());
    const std::vector<std::uint8_t> picture = movingBands(0);
    // A row of 160 pixels takes 640 bytes; this passes 320.
    EXPECT_FALSE((*encoder)->encode(picture.data(), codecWidth * 2).ok());
    EXPECT_FALSE((*encoder)->encode(nullptr, codecWidth * 4).ok());
}

// Which of the clip's pictures this is.
int pictureIndex(const BitmapImage& picture) {
    // The nearest of the twenty drawings wins, and a tie keeps the lower number. The result says
    // which picture is closest, not that it is close. The picture must have the full codec size,
    // as the drawings do.
    int best = -1;
    double bestDifference = 1e9;
    for (int i = 0; i < 20; ++i)
        if (const double d = meanDifference(picture, movingBands(i)); d < bestDifference) {
            bestDifference = d;
            best = i;
        }
    return best;
}

// Holds the decoder's queue inside the handler until released, so samples pile up behind it.
struct HeldHandler {
    // Guards the three fields below, which the decoder's queue and the test thread share.
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = true;
    bool entered = false;
    std::vector<int> pictures;

    // The handler keeps a pointer to this object, which must therefore outlive the decoder's use
    // of it.
    H264LiveDecoder::PictureHandler handler() {
        return [this](const BitmapImage& picture) {
            std::unique_lock lock(mutex);
            pictures.push_back(pictureIndex(picture));
            entered = true;
            changed.notify_all();
            // Waiting gives up the mutex, so release() and seen() can run while the handler is
            // stuck. Once holding is false, later pictures pass straight through.
            changed.wait(lock, [this] { return !holding; });
        };
    }
    bool waitUntilEntered() {
        std::unique_lock lock(mutex);
        // The time limit turns a picture that does not arrive into a failed test instead of a
        // hang.
        return changed.wait_for(lock, std::chrono::seconds(20), [this] { return entered; });
    }
    void release() {
        std::lock_guard lock(mutex);
        holding = false;
        changed.notify_all();
    }
    std::vector<int> seen() {
        std::lock_guard lock(mutex);
        return pictures;
    }
};

std::shared_ptr<const std::vector<std::uint8_t>> sampleBytes(std::size_t index) {
    return std::make_shared<const std::vector<std::uint8_t>>(sharedClip().samples[index].data);
}

// A stream whose handler holds the queue at the first picture.
struct H264LiveDecoderTest : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(live.start(clip.configuration, codecWidth, codecHeight, held.handler()));
        live.push(sampleBytes(0), true);
        // From here the queue is known to be stuck in the handler with picture 0, so what a test
        // pushes next has to wait.
        ASSERT_TRUE(held.waitUntilEntered());
    }
    // Runs even when a test stops at a fatal assertion, so the handler is not left blocked when
    // the decoder is destroyed.
    void TearDown() override { held.release(); }

    const EncodedClip& clip = sharedClip();
    HeldHandler held;
    // Declared after the handler's object and so destroyed before it.
    H264LiveDecoder live{"com.morlunesoftware.vistrel-test.livedecoder"};
};

TEST_F(H264LiveDecoderTest, FallingBehindDropsTheRunUpToTheNextSyncSample) {
    // Samples 1 to 6 fill the waiting places; sample 0 is already in the handler and does not
    // count.
    for (std::size_t i = 1; i <= H264LiveDecoder::waitingSampleLimit; ++i)
        live.push(sampleBytes(i), false);
    // Behind: 7 is dropped, and with it what needs it, up to the sync sample 16 (8 comes while
    // the queue is still full).
    for (std::size_t i = H264LiveDecoder::waitingSampleLimit + 1; i < 16; ++i)
        live.push(sampleBytes(i), clip.samples[i].sync);
    held.release();
    // The queue has to be empty before 16 is pushed, or that sync sample could meet a full queue
    // as 8 did.
    live.waitForQueuedWork();
    live.push(sampleBytes(16), true);
    live.push(sampleBytes(17), false);
    live.waitForQueuedWork();
    EXPECT_EQ(held.seen(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 16, 17}));
}

TEST_F(H264LiveDecoderTest, AStoppedStreamDropsItsWaitingSamplesAndANewOneStartsClean) {
    live.push(sampleBytes(1), false);
    live.push(sampleBytes(2), false);
    // The handler is still held here, so stop() must return without waiting for it; waiting would
    // hang the test.
    live.stop();
    EXPECT_FALSE(live.isStarted());
    live.push(sampleBytes(3), false); // no stream: nothing
    held.release();
    live.waitForQueuedWork();
    EXPECT_EQ(held.seen(), (std::vector<int>{0}));

    std::vector<int> restarted;
    ASSERT_TRUE(live.start(clip.configuration, codecWidth, codecHeight,
                           [&](const BitmapImage& picture) { restarted.push_back(pictureIndex(picture)); }));
    live.push(sampleBytes(9), false); // before the first sync sample: nothing to show
    live.push(sampleBytes(keyInterval), true);
    live.push(sampleBytes(keyInterval + 1), false);
    // The handler fills the vector on the decoder's queue, so it is read after that work is done.
    live.waitForQueuedWork();
    EXPECT_EQ(restarted, (std::vector<int>{keyInterval, keyInterval + 1}));
    EXPECT_FALSE(live.start({}, codecWidth, codecHeight, nullptr)) << "an unusable configuration";
}

} // namespace
