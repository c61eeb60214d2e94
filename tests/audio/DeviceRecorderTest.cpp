// Recording audio inputs on the null device layer: the recorded channels of each kind of input,
// the first buffer left out, gapless times, the track kept on the recording's clock through
// pauses, silent stretches and surplus, level metering, and a writer that fails.

#include "audio/AudioLevelMeter.h"
#include "audio/CompositionAudioRecordDevice.h"
#include "audio/RecordedAudioTrack.h"
#include "audio/VTLAudioDeviceRecorder.h"
#include "audio/support/Signals.h"
#include "platform/audio/NullAudioHardware.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MovieWriter.h"
#include "platform/media/MovieWriterQueue.h"
#include "platform/media/PcmReader.h"
#include "support/PollUntil.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <numbers>
#include <thread>
#include <unistd.h>

using namespace vtl;

namespace {

namespace fs = std::filesystem;

// The process ID keeps test programs that run side by side apart, but one name gives one path
// within a process: "channels.mov" becomes vistrel-devrec-<pid>-channels.mov each time. Whoever
// asks for a name twice has to remove the file in between.
std::string tempPath(const std::string& name) {
    return (fs::temp_directory_path() / ("vistrel-devrec-" + std::to_string(::getpid()) + "-" + name))
        .string();
}

// Every frame of the file's first sound track, interleaved, at the track's own rate and channels.
std::vector<float> decodeAll(const std::string& path, int& channels, int& rate, std::string& codec) {
    auto asset = MediaAsset::open(path);
    // A file that does not open or has no track gives an empty result and leaves channels, rate
    // and codec as the caller set them. Callers therefore start the numbers at 0, and their
    // comparisons fail instead of reading stray values.
    if (!asset || (*asset)->tracks().empty()) return {};
    const MediaTrack& track = (*asset)->tracks()[0];
    channels = track.channelCount;
    rate = track.sampleRate;
    codec = track.codecName;
    auto reader =
        PcmReader::open(*asset, 0, PcmFormat{rate, channels, PcmSampleType::Float32, PcmLayout::Interleaved});
    if (!reader) return {};
    // Room for 4096 frames, not samples: a stereo track needs 8192 floats. The read below counts
    // in frames too, which is why its result is multiplied by the channels before it becomes an
    // offset into the chunk.
    std::vector<float> all, chunk(4096 * static_cast<std::size_t>(channels));
    for (;;) {
        auto got = (*reader)->read(chunk.data(), 4096);
        // An error ends the loop just as the end of the track does, so a file that breaks off half
        // way gives the frames read up to there. The tests notice it by the length they expect.
        if (!got || *got == 0) break;
        all.insert(all.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*got * channels));
    }
    return all;
}

// Counts what the recorder reports, so a test can poll from its own thread while the callbacks
// come on another. The counters and levels are atomic for that reason; the list of messages is a
// plain vector and relies on the order kept in recorderFailed.
struct Coordinator final : VTLAudioDeviceRecorderDelegate, PeakDelegate {
    bool recorderStartedProducingData(VTLAudioDeviceRecorder&) override {
        ++started;
        return true;
    }
    void recorderDone(VTLAudioDeviceRecorder&) override { ++done; }
    void recorderFailed(VTLAudioDeviceRecorder&, const std::string& message) override {
        // The message goes in before the counter rises, so a test that has seen failed above 0
        // finds at least one entry in failures.
        failures.push_back(message);
        ++failed;
    }
    void deviceRecorder(VTLAudioDeviceRecorder&, float p, float h) override {
        // Peak and hold are stored before levels is raised; a test that waits for levels to pass 0
        // then reads measured values and not the initial zeros.
        peak = p;
        hold = h;
        ++levels;
    }
    std::atomic<int> started{0}, done{0}, failed{0}, levels{0};
    std::atomic<float> peak{0}, hold{0};
    std::vector<std::string> failures;
};

AudioDeviceDescription inputDevice(std::uint32_t id, std::uint32_t channels,
                                   std::vector<std::uint32_t> rates) {
    AudioDeviceDescription d;
    d.deviceID = id;
    d.name = "Input " + std::to_string(id);
    d.persistentUID = "uid-" + std::to_string(id);
    d.inputChannelCount = channels;
    // One stream that begins at channel 1, with an ID made from the device's: device 7 has stream
    // 700.
    d.inputStreams.push_back({id * 100, 1u});
    d.nominalSampleRates = std::move(rates);
    return d;
}

// Frames whose device channel k carries a sine of 300 (k + 1) Hz, from frame `start` on.
std::vector<float> channelTones(std::size_t start, std::size_t frames, std::uint32_t channels, double rate) {
    // The phase comes from start + i, the frame's place in the whole recording. Buffers of 480 and
    // then 1024 frames, made with start 0 and 480, join into one unbroken sine, so a jump found
    // later in the file comes from the recorder and not from the input.
    std::vector<float> out(frames * channels);
    for (std::size_t i = 0; i < frames; ++i)
        for (std::uint32_t k = 0; k < channels; ++k)
            out[i * channels + k] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 300.0 * (k + 1) *
                                                                      static_cast<double>(start + i) / rate));
    return out;
}

// Takes channel k, counted from 0, out of interleaved samples. The step is the channel count,
// which must be above 0 or the loop would stay on one sample; callers loop over k < channels and
// so never get here with none.
std::vector<float> channelOf(const std::vector<float>& interleaved, int channels, int k) {
    std::vector<float> out;
    for (std::size_t i = static_cast<std::size_t>(k); i < interleaved.size();
         i += static_cast<std::size_t>(channels))
        out.push_back(interleaved[i]);
    return out;
}

} // namespace

TEST(AudioDeviceRecorder, RecordsTheInputsChannelsFromTheSecondBufferOnWithoutGaps) {
    struct Case {
        const char* name;
        std::uint32_t deviceChannels;
        // Channel numbers count from 1. The pair 3 and 4 therefore carries 300 x 3 = 900 Hz and
        // 300 x 4 = 1200 Hz, the frequencies expected of that case.
        std::optional<std::pair<std::uint32_t, std::uint32_t>> stereoPair;
        std::vector<std::uint32_t> rates;
        int trackRate;
        const char* codec;
        // Its length is also the number of channels the written track must have, so the
        // one-channel input has to give a mono track.
        std::vector<double> channelFrequencies; // of the recorded channels, in order
    };
    // An input that offers 44100 is recorded at that rate as AAC, even with 48000 on offer as
    // well. The last case offers 48000 alone, and there the track must keep that rate and hold
    // 16-bit linear PCM.
    const std::vector<Case> cases = {
        {"stereo", 2, std::pair{1u, 2u}, {44100, 48000}, 44100, "aac", {300, 600}},
        {"mono", 1, std::nullopt, {44100}, 44100, "aac", {300}},
        {"eight channels, preferred pair 3 and 4", 8, std::pair{3u, 4u}, {44100}, 44100, "aac", {900, 1200}},
        {"a rate the device insists on", 2, std::pair{1u, 2u}, {48000}, 48000, "pcm_s16be", {300, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto hardware = std::make_shared<NullAudioHardware>();
        AudioDeviceDescription description = inputDevice(7, c.deviceChannels, c.rates);
        description.preferredStereoPair = c.stereoPair;
        hardware->setDevices({description}, 0, 7);
        // Stream 0 matches no stream of the device, whose only one is 700. The device is still
        // found, because with a single stream the UID is enough.
        auto device = CompositionAudioRecordDevice::deviceWithPersistentDeviceUID("uid-7", 0, *hardware);
        ASSERT_TRUE(device);
        const std::string path = tempPath("channels.mov");
        auto writer = MovieWriterQueue::create(path, "test writer");
        ASSERT_TRUE(writer) << writer.error();
        // Stands in for the recording's clock, read through clockSeconds below. It is atomic so
        // that the recorder may ask for the time on another thread than the one that moves it
        // here.
        std::atomic<double> clock{100.0};
        VTLAudioDeviceRecorderOptions options;
        options.clockSeconds = [&] { return clock.load(); };
        options.drainIntervalSeconds = 0.005;
        VTLAudioDeviceRecorder recorder(*device, *writer, hardware, options);
        Coordinator coordinator;
        // Set before the queue starts, so that the report caused by the first buffer has somewhere
        // to go.
        recorder.setCoordinator(&coordinator);
        // An input that opens as it should is not talked about.
        std::vector<std::string> said;
        setLogSink([&said](std::string_view line) { said.emplace_back(line); });
        // The result is kept and asserted only after the sink is taken away. ASSERT_TRUE leaves
        // the function on failure, and the sink would then still write into the local vector said.
        const bool started = static_cast<bool>(recorder.startProcessQueue());
        setLogSink(nullptr);
        ASSERT_TRUE(started);
        EXPECT_TRUE(said.empty()) << said.front();
        EXPECT_EQ(recorder.samplingRate(), static_cast<std::uint32_t>(c.trackRate));

        // The first buffer (a loud 5 kHz) only announces the input.
        std::vector<float> first(2048 * c.deviceChannels);
        // The index runs over samples, and i / deviceChannels turns it into a frame number, so all
        // channels carry the same 5 kHz tone. No input tone recorded later has that frequency,
        // which makes a leak of this buffer visible.
        for (std::size_t i = 0; i < first.size(); ++i)
            first[i] =
                static_cast<float>(0.9 * std::sin(2 * std::numbers::pi * 5000.0 *
                                                  static_cast<double>(i / c.deviceChannels) / c.trackRate));
        hardware->capture(7, first.data(), 2048, c.deviceChannels);
        ASSERT_TRUE(test::pollUntil([&] { return coordinator.started.load() == 1; }));
        ASSERT_TRUE((*writer)->start());
        // Recording begins here with the clock still at 100, so the frames that follow start at
        // the track's time zero.
        recorder.setWriteToMovie();
        // Buffers of changing sizes; the clock moves with them.
        std::size_t frames = 0;
        for (int round = 0; round < 8; ++round)
            for (std::size_t n : {480u, 1024u, 7u, 4096u, 333u}) {
                // One round is 480 + 1024 + 7 + 4096 + 333 = 5940 frames, eight rounds are 47520.
                // The clock is set from that running total, not by adding up steps, so it ends at
                // 100 + 47520 / 44100, about 101.08, and neither silence nor dropping is called
                // for.
                const auto buffer = channelTones(frames, n, c.deviceChannels, c.trackRate);
                hardware->capture(7, buffer.data(), n, c.deviceChannels);
                frames += n;
                clock = 100.0 + static_cast<double>(frames) / c.trackRate;
            }
        recorder.stopRecord();
        // Frames still waiting have to reach the writer before finish closes the movie; the exact
        // count in the PCM case would come out short otherwise.
        recorder.finishPendingFrames();
        // The writer finishes through a callback, so the test waits for this flag before it
        // finalizes the recorder and opens the file.
        std::atomic<bool> finished{false};
        (*writer)->finish([&](Status s) {
            EXPECT_TRUE(s) << s.error();
            finished = true;
        });
        ASSERT_TRUE(test::pollUntil([&] { return finished.load(); }));
        recorder.finalizeRecord();
        EXPECT_EQ(coordinator.done.load(), 1);
        EXPECT_EQ(coordinator.failed.load(), 0);

        int channels = 0, rate = 0;
        std::string codec;
        std::vector<float> sound = decodeAll(path, channels, rate, codec);
        EXPECT_EQ(codec, c.codec);
        EXPECT_EQ(channels, static_cast<int>(c.channelFrequencies.size()));
        EXPECT_EQ(rate, c.trackRate);
        // When decoding failed the channel count is still 0; the max avoids dividing by it and
        // lets the checks report the failure.
        const std::size_t got = sound.size() / static_cast<std::size_t>(std::max(channels, 1));
        // AAC stores sound in blocks of 1024 frames and may add some at either end, so its length
        // can only be checked roughly. Linear PCM has no such padding and must match to the frame.
        if (codec == "aac")
            EXPECT_NEAR(static_cast<double>(got), static_cast<double>(frames), 2048.0) << "every frame once";
        else
            EXPECT_EQ(got, frames) << "every frame once, no gap";
        // Makes sure that the window loop below runs at least once: it starts at 2048 and needs
        // more than 6144 frames. The 47520 frames of the PCM case give eleven windows.
        ASSERT_GT(got, 8192u);
        for (int k = 0; k < channels; ++k) {
            SCOPED_TRACE(k);
            const std::vector<float> channel = channelOf(sound, channels, k);
            EXPECT_LT(test::amplitudeAt(channel, 5000, 0, 2048, rate), 0.02)
                << "the first buffer is not written";
            // A phase jump (a gap or a repeated buffer) would spread the tone over other frequencies;
            // AAC itself moves the level a little.
            const double tolerance = codec == "aac" ? 0.12 : 0.01;
            for (std::size_t at = 2048; at + 4096 < got; at += 4096) {
                EXPECT_NEAR(test::amplitudeAt(channel, c.channelFrequencies[static_cast<std::size_t>(k)], at,
                                              at + 4096, rate),
                            0.5, tolerance);
                // These are the tones of device channels 1 to 4. Their absence shows that the
                // wanted channels were taken and not mixed with neighbours: with the pair 3 and 4,
                // neither 300 nor 600 Hz may be heard.
                for (double other : {300.0, 600.0, 900.0, 1200.0}) {
                    if (other != c.channelFrequencies[static_cast<std::size_t>(k)]) {
                        EXPECT_LT(test::amplitudeAt(channel, other, at, at + 4096, rate), 0.02);
                    }
                }
            }
        }
        // All cases write to the same path, so each one clears it for the next.
        fs::remove(path);
    }
}

namespace {

// A stereo track on a clock the test moves; drained on the test's thread into linear PCM.
struct ClockedTrack {
    explicit ClockedTrack(const std::string& name)
        : path(tempPath(name)) {
        RecordedAudioTrack::Options options;
        // The track keeps a lambda that reads the clock of this very object, so the object must
        // stay where it was built. The unique_ptr members and the declared destructor rule out
        // copying and moving it.
        options.clockSeconds = [this] { return clock; };
        track = std::make_unique<RecordedAudioTrack>(options);
        auto made = MovieWriter::create(path);
        EXPECT_TRUE(made) << made.error();
        writer = std::move(made).value();
        AudioTrackSettings settings;
        // Linear PCM brings back the number of frames and their levels without a codec's padding
        // or ripple, which the two-frame tolerance on the length depends on.
        settings.codec = AudioCodec::PcmInt16LittleEndian;
        settings.inputLayout = PcmLayout::Interleaved;
        // The track is added before the writer starts, and the index it gets is passed to each
        // drain.
        index = *writer->addAudioTrack(settings);
        EXPECT_TRUE(writer->start());
    }
    ~ClockedTrack() { fs::remove(path); }

    // `seconds` of 0.5 at the capture side while the clock moves by `clockSeconds`.
    void play(double seconds, double clockSeconds) {
        // The first argument fixes how much sound arrives, the second how far the clock moves
        // meanwhile. Equal values are a source that keeps time; play(6.0, 1.0) delivers 264600
        // frames while one second passes.
        const auto frames = static_cast<std::size_t>(seconds * 44100);
        const std::vector<float> samples(frames * 2, 0.5f);
        for (std::size_t at = 0; at < frames; at += 441) {
            // Blocks are 441 frames, 10 ms of sound, and the last one is shorter if the total does
            // not divide evenly. Each moves the clock by its share of the frames, so the steps add
            // up to clockSeconds.
            const std::size_t n = std::min<std::size_t>(441, frames - at);
            track->capture(samples.data() + at * 2, n);
            clock += clockSeconds * static_cast<double>(n) / static_cast<double>(frames);
            // Drains come after the first block and then after every tenth, 0.1 s of sound apart,
            // so captured frames pile up between them as they do with a timer.
            if (at % 4410 == 0) {
                EXPECT_TRUE(track->drain(*writer, index, false));
            }
        }
    }
    // Lets time pass with no sound arriving, while the drains go on: wait(2.0) drains a hundred
    // times, 20 ms apart on the test's clock.
    void wait(double seconds) {
        for (int i = 0; i < 100; ++i) {
            clock += seconds / 100;
            EXPECT_TRUE(track->drain(*writer, index, false));
        }
    }
    std::vector<float> finish() {
        // The last drain passes true to mark the end, and has to come before the writer finishes,
        // since nothing can be added to the movie after that.
        EXPECT_TRUE(track->drain(*writer, index, true));
        EXPECT_TRUE(writer->finish());
        int channels = 0, rate = 0;
        std::string codec;
        return decodeAll(path, channels, rate, codec);
    }

    std::string path;
    double clock = 50;
    std::unique_ptr<RecordedAudioTrack> track;
    std::unique_ptr<MovieWriter> writer;
    std::size_t index = 0;
};

// Looks at the left channel only. Played sound is 0.5 and filled silence 0, so 0.25 lies half way
// between them and small rounding cannot move a frame to the other side.
std::size_t countFrames(const std::vector<float>& stereo, bool loud) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < stereo.size(); i += 2)
        if ((stereo[i] > 0.25f) == loud) ++n;
    return n;
}

} // namespace

TEST(RecordedAudioTrack, FollowsTheRecordingsClockThroughPausesSilenceAndSurplus) {
    struct Case {
        const char* name;
        // Each run has to call stopWriting itself, because the moment and the way of stopping are
        // part of what is tested.
        std::function<void(ClockedTrack&)> run;
        double seconds;               // the track's length
        double loudSeconds;           // of it, captured sound
        bool mended;                  // silence filled or surplus dropped
        double startedSecondsAgo = 0; // the owner's start, already passed when writing begins
        // Runs before startWriting, for sound that arrives early. An empty function tests as false
        // and is skipped.
        std::function<void(ClockedTrack&)> beforeStart = {};
    };
    const std::vector<Case> cases = {
        {"a pause leaves no gap",
         [](ClockedTrack& t) {
             t.play(1.0, 1.0);
             t.track->setPaused(true);
             t.play(3.0, 3.0); // not recorded
             t.track->setPaused(false);
             t.play(1.0, 1.0);
             t.track->stopWriting();
         },
         2.0, 2.0, false},
        {"a source that falls silent is filled with silence",
         [](ClockedTrack& t) {
             // Two sounds of 0.5 s with a 2 s hole between them: the track must last 3.0 s, of
             // which 1.0 s is loud.
             t.play(0.5, 0.5);
             t.wait(2.0);
             t.play(0.5, 0.5);
             t.track->stopWriting();
         },
         3.0, 1.0, true},
        {"a source running ahead of the clock loses its surplus",
         [](ClockedTrack& t) {
             // Of six seconds of sound only as much as the clock allows may stay, 1.0 s or 44100
             // frames.
             t.play(6.0, 1.0);
             t.track->stopWriting();
         },
         1.0, 1.0, true},
        {"a recording stopped while paused ends where the pause began",
         [](ClockedTrack& t) {
             t.play(1.5, 1.5);
             t.track->setPaused(true);
             t.wait(2.0);
             t.track->stopWriting();
         },
         1.5, 1.5, false},
        {"a start already passed comes first as silence and a given stop ends the track",
         [](ClockedTrack& t) {
             // The start lies 0.5 s back and the stop 0.25 s before the clock's end: 0.5 + 1.0 -
             // 0.25 = 1.25 s, with 0.5 s of silence first and 0.75 s of sound after it.
             t.play(1.0, 1.0);
             t.track->stopWriting(t.clock - 0.25);
         },
         1.25, 0.75, true, 0.5},
        {"pauses take the owner's instants, not the moments the calls come",
         [](ClockedTrack& t) {
             t.play(1.0, 1.0);
             // With the start at 0, the pause counts from 0.8 although the call comes at 1.0, and
             // the resume from 2.5 although it comes at 3.0. The stop at 4.0 leaves 0.8 + 1.5 =
             // 2.3 s, and the half second before the sound returns has to be filled.
             t.track->setPaused(true, t.clock - 0.2);
             t.wait(2.0);
             t.track->setPaused(false, t.clock - 0.5);
             t.play(1.0, 1.0);
             t.track->stopWriting(t.clock);
         },
         2.3, 2.0, true},
        {"a block delivered ahead of the start is heard from it, though the writer drained before",
         [](ClockedTrack& t) {
             // Nothing is captured during this wait, so all 0.8 s must come out of the one-second
             // block handed over before the start.
             t.wait(0.8);
             t.track->stopWriting();
         },
         0.8, 0.8, true, 0,
         [](ClockedTrack& t) {
             const std::vector<float> block(44100 * 2, 0.5f);
             t.track->capture(block.data(), 44100);
             t.clock += 0.1;
             EXPECT_TRUE(t.track->drain(*t.writer, t.index, false));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClockedTrack t("clock.mov");
        if (c.beforeStart) c.beforeStart(t);
        t.track->startWriting(t.clock - c.startedSecondsAgo);
        c.run(t);
        const std::vector<float> sound = t.finish();
        const RecordedAudioTrack::Statistics s = t.track->statistics();
        EXPECT_EQ(sound.size() / 2, s.framesWritten);
        EXPECT_NEAR(static_cast<double>(s.framesWritten), c.seconds * 44100, 2)
            << "the track lasts the recording";
        // Within the drains' granularity, the captured sound is all there and in one piece.
        EXPECT_NEAR(static_cast<double>(countFrames(sound, true)), c.loudSeconds * 44100, 0.26 * 44100);
        // Up to 441 frames, 10 ms, of silence or surplus do not count as mending, so small
        // rounding in a steady case passes.
        EXPECT_EQ(s.silenceFrames > 441 || s.droppedFrames > 441, c.mended)
            << s.silenceFrames << " silent, " << s.droppedFrames << " dropped";
        // The position counts interleaved samples and is halved to get frames: a start 0.5 s ago
        // puts the first sound near frame 22050. A track without sound gives its end here and
        // fails the check.
        const auto firstLoud = std::find_if(sound.begin(), sound.end(), [](float v) { return v > 0.25f; });
        EXPECT_NEAR(static_cast<double>(firstLoud - sound.begin()) / 2, c.startedSecondsAgo * 44100, 441)
            << "the sound keeps its place on the clock";
    }
}

TEST(AudioLevelMeter, PeaksAndAHoldThatFallsHalfASecondAfterItRose) {
    AudioLevelMeter meter;
    struct Step {
        float sample;
        double time;
        float peak;
        float hold;
    };
    // The hold rises to 0.8 at 1.1 and still stands at 1.5, 0.4 s later. At 1.61 more than half a
    // second has passed and it falls to 0.79, then by another 0.01 with the next buffer, however
    // little time lies between. The 0.9 at 1.7 starts the half second anew, so the hold is
    // unchanged at 2.0.
    const std::vector<Step> steps = {
        {0.0f, 0.0, 0.0f, 0.0f}, {0.6f, 1.0, 0.6f, 0.6f},   {-0.8f, 1.1, 0.8f, 0.8f},
        {0.1f, 1.5, 0.1f, 0.8f}, {0.1f, 1.61, 0.1f, 0.79f}, {0.1f, 1.62, 0.1f, 0.78f},
        {0.9f, 1.7, 0.9f, 0.9f}, {0.0f, 2.0, 0.0f, 0.9f},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.time);
        const std::vector<float> buffer(64, step.sample);
        const AudioLevels levels = meter.measure(buffer.data(), buffer.size(), step.time);
        // The peak is a magnitude: a buffer of -0.8 measures 0.8.
        EXPECT_FLOAT_EQ(levels.peak, std::abs(step.sample));
        EXPECT_NEAR(levels.hold, step.hold, 1e-6);
    }
    // A silent input after the hold time: down by 0.01 a buffer, then 0 from 0.01 or less.
    AudioLevelMeter quiet;
    const std::vector<float> loud(16, 0.025f), silent(16, 0.0f);
    quiet.measure(loud.data(), loud.size(), 0.0);
    EXPECT_NEAR(quiet.measure(silent.data(), silent.size(), 0.6).hold, 0.015f, 1e-6);
    EXPECT_NEAR(quiet.measure(silent.data(), silent.size(), 0.7).hold, 0.005f, 1e-6);
    // The 0.005 left is less than one step, so the hold must land on exactly 0 and not go below
    // it.
    EXPECT_EQ(quiet.measure(silent.data(), silent.size(), 0.8).hold, 0.0f);
}

TEST(AudioDeviceRecorder, AWriterThatFailsEndsTheTrackAndIsReportedOnce) {
    auto hardware = std::make_shared<NullAudioHardware>();
    hardware->setDevices({inputDevice(7, 2, {44100})}, 0, 7);
    auto device = CompositionAudioRecordDevice::deviceWithPersistentDeviceUID("uid-7", 0, *hardware);
    ASSERT_TRUE(device);
    MovieWriterOptions writerOptions;
    // The disk fills up once the header is out.
    writerOptions.beforeWrite = [](std::int64_t offset, std::size_t) -> Status {
        // Only writes that begin beyond byte 4096 fail. The movie can thus be created and started,
        // and the error strikes later, while sound is being written.
        return offset > 4096 ? fail("The disk is full.") : Status{};
    };
    const std::string path = tempPath("full.mov");
    auto writer = MovieWriterQueue::create(path, "test writer", writerOptions);
    ASSERT_TRUE(writer);
    VTLAudioDeviceRecorderOptions options;
    options.drainIntervalSeconds = 0.005;
    VTLAudioDeviceRecorder recorder(*device, *writer, hardware, options);
    Coordinator coordinator;
    recorder.setCoordinator(&coordinator);
    recorder.setPeakDelegate(&coordinator);
    ASSERT_TRUE(recorder.startProcessQueue());
    // These 4410 frames hold 30 whole cycles of 300 Hz and 60 of 600 Hz, so the same buffer can be
    // captured over and over without a jump at the seams.
    const auto buffer = channelTones(0, 4410, 2, 44100);
    hardware->capture(7, buffer.data(), 4410, 2);
    ASSERT_TRUE(test::pollUntil([&] { return coordinator.started.load() == 1; }));
    // Levels arrive although setWriteToMovie has not been called yet: metering does not wait for
    // the recording.
    EXPECT_TRUE(test::pollUntil([&] { return coordinator.levels.load() > 0; }));
    EXPECT_NEAR(coordinator.peak.load(), 0.5, 0.01);
    ASSERT_TRUE((*writer)->start());
    recorder.setWriteToMovie();
    // Feeds sound until the failure is reported, for at most 200 rounds of 5 ms or more, so a
    // recorder that stays quiet fails the poll below instead of hanging the test.
    for (int i = 0; i < 200 && coordinator.failed.load() == 0; ++i) {
        hardware->capture(7, buffer.data(), 4410, 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(test::pollUntil([&] { return coordinator.failed.load() > 0; }));
    recorder.stopRecord();
    recorder.finishPendingFrames();
    (*writer)->queue()->sync([] {});
    // Read after the sync on the writer's queue, so that a second report from work queued there
    // earlier has had its chance to be counted.
    EXPECT_EQ(coordinator.failed.load(), 1);
    EXPECT_NE(coordinator.failures.front().find("The disk is full."), std::string::npos)
        << coordinator.failures.front();
    EXPECT_FALSE(fs::exists(path)) << "a failed movie leaves nothing behind";
}
