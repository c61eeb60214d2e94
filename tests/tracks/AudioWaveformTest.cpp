// Waveforms: the peak and height arithmetic, the band drawn for a span, the archived arrays, and
// the background extraction over sound files made by the ffmpeg tool (with playback interrupting
// it, cancelling and deleting tracks).

#include "tracks/AudioWaveform.h"

#include "AudioTrackSupport.h"
#include "model/CompositionExtractionQueues.h"
#include "platform/audio/AudioHardware.h"
#include "platform/audio/NullAudioHardware.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"

#include <cmath>

namespace vtl {
namespace {

using namespace waveform;

// A block is 440 samples and gives one peak, which keeps its sign; a shorter last block still
// gives one. With 445 samples, index 442 falls in the second block of 5, so its 0.3 is a peak of
// its own beside the -0.7 of the first.
TEST(AudioWaveform, PeaksAreTheSignedSamplesOfLargestMagnitudePerBlock) {
    struct Case {
        const char* name;
        std::vector<float> samples;
        std::vector<float> peaks;
    };
    std::vector<float> twoBlocks(445, 0.1f);
    twoBlocks[3] = -0.7f;
    twoBlocks[442] = 0.3f;
    std::vector<float> withNaN(440, 0.2f);
    withNaN[5] = std::nanf("");
    const Case cases[] = {
        {"negative wins by magnitude", {0.2f, -0.6f, 0.4f}, {-0.6f}},
        {"445 frames: the second block has 5", twoBlocks, {-0.7f, 0.3f}},
        {"silence", std::vector<float>(880, 0.0f), {0.0f, 0.0f}},
        {"NaN counts as silence", withNaN, {0.2f}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(peaksOfSamples(c.samples), c.peaks);
        // Fed in pieces that straddle the blocks, as a decode delivers them.
        PeakAccumulator pieces;
        // 173 does not divide 440: the pieces end at 173, 346 and 519, so the third one closes a
        // block and opens the next. For empty input nothing is added and finish must return no
        // peaks.
        for (std::size_t at = 0; at < c.samples.size(); at += 173)
            pieces.add(std::span<const float>(c.samples).subspan(
                at, std::min<std::size_t>(173, c.samples.size() - at)));
        EXPECT_EQ(pieces.finish(), c.peaks);
    }
}

// The loudest peak sets the scale: 0.6 * 0.95 = 0.57 becomes the extent in both directions,
// although the largest positive sample is 0.4. Heights are magnitudes in proportion to that peak,
// which itself gets 0.789, so 0.2 gives 0.789 / 3 = 0.263.
TEST(AudioWaveform, RescalingGivesHeightsFromTheLoudestPeak) {
    const Scaled scaled = rescale(std::vector<float>{0.2f, -0.6f, 0.4f}, 0.95f);
    EXPECT_NEAR(scaled.maxExtent, 0.57f, 1e-6);
    EXPECT_NEAR(scaled.minExtent, -0.57f, 1e-6);
    ASSERT_EQ(scaled.extents.size(), 3u);
    EXPECT_NEAR(scaled.extents[0], 0.263, 1e-3);
    EXPECT_NEAR(scaled.extents[1], 0.789, 1e-3);
    EXPECT_NEAR(scaled.extents[2], 0.526, 1e-3);

    // Silence has no finite factor: heights of 0, no NaN, and so no band.
    const Scaled silent = rescale(std::vector<float>(300, 0.0f), 0.95f);
    EXPECT_EQ(silent.maxExtent, 0.0f);
    for (float height : silent.extents)
        EXPECT_EQ(height, 0.0f);
    const auto band = waveform::band(silent.extents, {500, 40}, 0, 3, 25, {0, 0});
    // Silence is a valid band with an empty outline, unlike the refusals of the next test, which
    // return no band.
    ASSERT_TRUE(band);
    EXPECT_TRUE(band->outline.empty());
}

TEST(AudioWaveform, BandStrideAlignmentAndPoints) {
    std::vector<float> extents(500);
    for (std::size_t i = 0; i < extents.size(); ++i)
        extents[i] = static_cast<float>(i % 10) / 10.0f;
    const Size size{200, 40};
    // At 25 pixels per second 8 peaks make one point; from 1.03 s the first is 96, 7 steps left.
    const auto band = waveform::band(extents, size, 1.03, 2.0, 25, {10, 5});
    ASSERT_TRUE(band);
    // The 200 pixels of width are spread over the 200 peaks of 2 s, one pixel per peak; the first
    // point therefore lies at 10 - 7 = 3, left of the origin.
    const double xStep = static_cast<float>(200.0 / 200.0);
    ASSERT_FALSE(band->points.empty());
    EXPECT_DOUBLE_EQ(band->points[0].x, 10 - 7 * xStep);
    EXPECT_DOUBLE_EQ(band->points[1].x - band->points[0].x, 8 * xStep);
    // The span ends at peak 103 + 200 = 303: 207 / 8 is 25 in whole numbers, plus the first point
    // makes 26.
    EXPECT_EQ(band->points.size(), (303 - 96) / 8 + 1);
    // Point k takes the largest height of peaks [96 + 8k, 104 + 8k): 0.9 whenever a 9 falls in.
    EXPECT_NEAR(band->points[0].height, std::min(0.9 * 40 + 0.5, 40.0), 1e-5);
    // The band is centred in the lane: height 36.5 of 40 leaves 3.5, half of it below, so the
    // bottom is 5 + 1.75 = 6.75.
    EXPECT_DOUBLE_EQ(band->points[0].bottom, 5 + (40 - band->points[0].height) * 0.5);
    // Bottoms backwards, the first top, then the other tops forwards.
    ASSERT_EQ(band->outline.size(), 2 * band->points.size());
    EXPECT_EQ(band->outline.front().x, band->points.back().x);
    EXPECT_EQ(band->outline[band->points.size()].y, band->points[0].bottom + band->points[0].height);

    struct Refusal {
        const char* name;
        std::vector<float> extents;
        double from;
        double pixelsPerSecond;
    };
    // The 500 extents last 5 s, so a start at 6.0 has nothing to draw. The other rows each break
    // one input: too few peaks, a zero zoom, a start that is not a number.
    const Refusal refusals[] = {
        {"one peak", {0.5f}, 0, 25},
        {"span past the end", extents, 6.0, 25},
        {"no zoom", extents, 0, 0},
        {"NaN start", extents, std::nan(""), 25},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(waveform::band(r.extents, size, r.from, 1.0, r.pixelsPerSecond, {0, 0}));
    }
    // Zoomed in past 100 pixels per second the stride stays 2.
    const auto close = waveform::band(extents, size, 0, 1.0, 400, {0, 0});
    ASSERT_TRUE(close);
    // One second is 100 peaks; at stride 2 that is 50 steps and 51 points.
    EXPECT_EQ(close->points.size(), 51u);
}

TEST(AudioWaveform, DrawingFillsTheBandInLightGrey) {
    const Scaled scaled = rescale(std::vector<float>(300, 0.5f), 0.95f);
    auto context = GraphicsContext::createBitmapContext(100, 40);
    ASSERT_TRUE(context);
    EXPECT_TRUE(drawBand(*context, scaled.extents, {100, 40}, 0, 3.0, 50, {0, 0}));
    const auto bitmap = context->makeImage();
    ASSERT_TRUE(bitmap);
    const Bitmap::Pixel centre = bitmap->pixelAt(50, 20);
    EXPECT_NEAR(centre.r, 191, 2);
    EXPECT_GT(centre.a, 250);
    // The band is 0.789 * 40 + 0.5, about 32 pixels, which leaves about 4 clear rows above and
    // below; row 0 stays transparent while row 20 is inside.
    EXPECT_EQ(bitmap->pixelAt(50, 0).a, 0) << "the band is 0.789 of the lane, centred";
}

TEST(AudioWaveform, ArchivedArraysOfOddLengthOrUnequalCountsReadTheShorterWholeCount) {
    const std::vector<float> five = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    PlistBytes full = encodeFloats(five);
    PlistBytes odd = full;
    // Five floats take 20 bytes; 17 remain, which is four floats and one byte that has to be
    // dropped.
    odd.resize(full.size() - 3); // four whole floats and a stray byte
    PlistBytes three = encodeFloats(std::vector<float>{0.7f, 0.8f, 0.9f});
    struct Case {
        const char* name;
        std::optional<PlistBytes> extents;
        std::optional<PlistBytes> originals;
        std::size_t count;
    };
    // The peaks are the source: without them nothing is read even if heights exist, while missing
    // heights can be made from the peaks. Otherwise the shorter array decides, and both results
    // have the same length.
    const Case cases[] = {
        {"equal", full, full, 5},
        {"odd length", odd, full, 4},
        {"unequal counts", full, three, 3},
        {"heights missing: made from the peaks", std::nullopt, three, 3},
        {"peaks missing: none", full, std::nullopt, 0},
        {"empty", PlistBytes(), PlistBytes{1, 2, 3}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Arrays arrays = decodeArrays(c.extents, c.originals);
        EXPECT_EQ(arrays.extents.size(), c.count);
        EXPECT_EQ(arrays.originalExtents.size(), c.count);
    }
    EXPECT_EQ(decodeArrays(full, full).originalExtents, five);
}

class WaveformExtractionTest : public test::AudioTrackFixture {
protected:
    WaveformExtractionTest() { AudioHardware::setShared(std::make_shared<NullAudioHardware>()); }
    ~WaveformExtractionTest() override { AudioHardware::setShared(nullptr); }

    // Starts the extraction and runs the main loop until the track reports it done, for at most 30
    // s. The peaks are returned as a copy, so they stay valid when the track changes.
    std::vector<float> extract(const std::shared_ptr<CompositionAudioTrackObject>& track) {
        track->extractWaveFormAndNotify();
        EXPECT_TRUE(runMainLoopUntil([&] { return track->waveformExtractionDone(); }, 30));
        return std::vector<float>(track->originalWaveformExtents().begin(),
                                  track->originalWaveformExtents().end());
    }
};

TEST_F(WaveformExtractionTest, ToneSilenceShortAndStereoFiles) {
    const std::string sine = test::soundFile("sine-2.5", "0.5*sin(2*PI*440*t)", 2.5);
    const auto peaks = extract(audioTrack(sine));
    // Peaks come at 100 per second whatever the rate of the file: the 110250 frames at 44100 Hz,
    // cut raw into blocks of 440, would give 251.
    ASSERT_EQ(peaks.size(), 250u);
    // A peak may have either sign, hence the magnitude. A block of 10 ms holds 4.4 periods of 440
    // Hz, so it contains a crest close to 0.5.
    for (float peak : peaks)
        ASSERT_NEAR(std::fabs(peak), 0.5, 0.001);

    // At 44000 Hz a block is 440 frames of the file, so 445 frames make one full block and a rest
    // of 5.
    const std::string short445 = test::soundFile("short-445", "0.25", 1.0, 44000, "-af atrim=end_sample=445");
    EXPECT_EQ(extract(audioTrack(short445)).size(), 2u);

    const std::string silence = test::soundFile("silence-1", "0", 1.0);
    auto quiet = audioTrack(silence);
    const auto none = extract(quiet);
    EXPECT_EQ(none.size(), 100u);
    for (float height : quiet->waveformExtents())
        ASSERT_EQ(height, 0.0f);
    EXPECT_FALSE(std::isnan(quiet->maxWaveExtent()));

    // Left 0.4 and right 0.2 of one tone mix down to 0.3.
    const std::string stereo = test::soundFile("stereo-1", "0.4*sin(2*PI*440*t)|0.2*sin(2*PI*440*t)", 1.0);
    for (float peak : extract(audioTrack(stereo)))
        ASSERT_NEAR(std::fabs(peak), 0.3, 0.002);
}

TEST_F(WaveformExtractionTest, InterruptedByPlaybackAndResumedGivesTheSamePeaks) {
    // The loudness swings once a second, so peaks lost, repeated or shifted by a fraction of a
    // second at the interruption would differ from the uninterrupted run. A steady tone would hide
    // that.
    const std::string file =
        test::soundFile("sine-long", "0.5*sin(2*PI*440*t)*(1+0.5*sin(2*PI*t))/1.5", 30.0);
    const auto whole = extract(audioTrack(file));
    ASSERT_EQ(whole.size(), 3000u);

    auto track = audioTrack(file);
    track->extractWaveFormAndNotify();
    // Interrupts right after the start, while the 30 s file still has most of its work ahead; the
    // track must remain unfinished for the whole 0.2 s wait.
    container()->interruptExtraction();
    runMainLoopUntil([] { return false; }, 0.2);
    EXPECT_FALSE(track->waveformExtractionDone()) << "playback holds the extraction";
    container()->resumeExtraction();
    ASSERT_TRUE(runMainLoopUntil([&] { return track->waveformExtractionDone(); }, 30));
    EXPECT_EQ(
        std::vector<float>(track->originalWaveformExtents().begin(), track->originalWaveformExtents().end()),
        whole);
}

TEST_F(WaveformExtractionTest, CancellingSetsNoneAndTheQueueMovesOn) {
    const std::string file =
        test::soundFile("sine-long", "0.5*sin(2*PI*440*t)*(1+0.5*sin(2*PI*t))/1.5", 30.0);
    auto first = audioTrack(file);
    auto second = audioTrack(test::soundFile("sine-2.5", "0.5*sin(2*PI*440*t)", 2.5));
    CompositionExtractionQueues::shared().addAudioTrack(first);
    CompositionExtractionQueues::shared().addAudioTrack(second);
    // Called without a finished track, this gets the queue going: the container takes the first
    // waiting track, which is then the one being extracted.
    container()->waveformExtractionDone(nullptr);
    ASSERT_EQ(CompositionTrackObject::currentlyExtractingTrack(), first);
    // Playback holds the lock while the track is cancelled: the cancel must still get through.
    container()->interruptExtraction();
    first->cancelTrackExtraction();
    container()->resumeExtraction();
    EXPECT_EQ(first->numberSamples(), 0u);
    ASSERT_TRUE(runMainLoopUntil([&] { return second->waveformExtractionDone(); }, 30));
    // The second track was never started by the test. Its 250 peaks show that cancelling the first
    // let the queue go on.
    EXPECT_EQ(second->numberSamples(), 250u);
}

TEST_F(WaveformExtractionTest, DeletingATrackMidExtractionIsSafe) {
    const std::string file =
        test::soundFile("sine-long", "0.5*sin(2*PI*440*t)*(1+0.5*sin(2*PI*t))/1.5", 30.0);
    auto track = audioTrack(file);
    // Counted before the run starts, while the container, the fixture and this test hold the
    // track. The run adds to it and must give its share back.
    const long owners = track.use_count();
    track->extractWaveFormAndNotify();
    EXPECT_GT(track.use_count(), owners) << "the run shares ownership of the track";
    container()->removeObject(track.get());
    track->prepareForDeletion();
    // Deletion cancels at once as far as the outside can see: no track is being extracted and no
    // samples are left, although the run may still hold its reference.
    EXPECT_FALSE(CompositionTrackObject::currentlyExtractingTrack());
    EXPECT_EQ(track->numberSamples(), 0u);
    // The run's reference is dropped on the main thread, so the loop has to be pumped before the
    // count can fall.
    ASSERT_TRUE(runMainLoopUntil([&] { return track.use_count() <= owners; }, 10))
        << "the run let go of the track on the main thread";
}

TEST_F(WaveformExtractionTest, ACopyOfAnExtractingTrackGetsTheWaveformWhenItIsDone) {
    auto track = audioTrack(test::soundFile("sine-2.5", "0.5*sin(2*PI*440*t)", 2.5));
    track->extractWaveFormAndNotify();
    // Copied while the run is under way, so there is no waveform to take over yet; it has to
    // arrive when the original finishes.
    auto copy = std::dynamic_pointer_cast<CompositionAudioTrackObject>(track->copy());
    ASSERT_TRUE(copy);
    tracks_.push_back(copy);
    ASSERT_TRUE(runMainLoopUntil([&] { return track->waveformExtractionDone(); }, 30));
    // One more turn of the main loop lets the finished waveform be passed on to the copy before it
    // is checked.
    runMainLoopOnce(0);
    EXPECT_TRUE(copy->waveformExtractionDone());
    EXPECT_EQ(copy->numberSamples(), 250u);
}

} // namespace
} // namespace vtl
