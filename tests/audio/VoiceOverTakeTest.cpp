// A voice-over take through the device recorder into its movie: from the null layer's synthetic
// input (exact samples on a clock the test moves), and from the test server's sine source (the
// tone from the take's first tenth of a second).

#include "audio/CompositionAudioRecordDevice.h"
#include "audio/VoiceOverDeviceTake.h"
#include "platform/audio/NullAudioHardware.h"
#include "platform/audio/PulseAudioHardware.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/PcmReader.h"
#include "support/Signals.h"
#include "support/SoundPacedClock.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace vtl;

namespace voiceover_take_test {

// Both optionals start empty, so a test can tell a callback that has not come from one that came.
// They have no lock: the tests read them inside main loop waits, so the callbacks have to arrive
// on that same thread.
struct Listener final : VoiceOverTakeListener {
    void takeStartedProducingData(double startSeconds) override { start = startSeconds; }
    void takeFinished(Status outcome) override { finished = std::move(outcome); }
    std::optional<double> start;
    std::optional<Status> finished;
};

// The process id keeps test programs running side by side apart, and the name keeps the tests of
// one process apart.
std::string takePath(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("vistrel-take-" + std::to_string(::getpid()) + "-" + name + ".mov"))
        .string();
}

// The movie's first sound track, mono, at its own rate.
std::vector<float> monoSound(const std::string& path, int& rate, std::string& codec) {
    std::vector<float> sound;
    auto asset = MediaAsset::open(path);
    if (!asset || (*asset)->tracks().empty()) return sound;
    rate = (*asset)->tracks()[0].sampleRate;
    codec = (*asset)->tracks()[0].codecName;
    // Asking for the track's own rate avoids resampling, so an index into the result is a frame of
    // the movie. With one channel, samples and frames also count the same.
    auto reader =
        PcmReader::open(*asset, 0, PcmFormat{rate, 1, PcmSampleType::Float32, PcmLayout::Interleaved});
    if (!reader) return sound;
    std::vector<float> chunk(4096);
    for (;;) {
        auto got = (*reader)->read(chunk.data(), chunk.size());
        // A read error ends the loop just as the end of the track does, so a broken movie shows up
        // as too few samples in the callers' size checks.
        if (!got || *got == 0) break;
        sound.insert(sound.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*got));
    }
    return sound;
}

} // namespace voiceover_take_test

using namespace voiceover_take_test;

TEST(VoiceOverTake, NullInputIsWrittenFromItsFirstSampleForFramesOverRate) {
    auto hardware = std::make_shared<NullAudioHardware>();
    AudioDeviceDescription mic;
    mic.deviceID = 9;
    mic.name = "Synthetic";
    mic.persistentUID = "synthetic";
    mic.inputChannelCount = 1;
    mic.inputStreams.push_back({90, 1u});
    mic.nominalSampleRates = {44100};
    // The last argument is the default input, here the synthetic microphone itself.
    hardware->setDevices({mic}, 0, 9);
    auto device = CompositionAudioRecordDevice::deviceWithPersistentDeviceUID("synthetic", 0, *hardware);
    ASSERT_TRUE(device);

    // Atomic because the take may read the clock from another thread while the test stores to it.
    // It is declared before the take, as is the listener, so both outlive the take that refers to
    // them.
    std::atomic<double> clock{50.0};
    VoiceOverDeviceTakeOptions options;
    options.hardware = hardware;
    options.clockSeconds = [&] { return clock.load(); };
    options.drainIntervalSeconds = 0.005;
    const std::string path = takePath("null");
    Listener listener;
    VoiceOverDeviceTake take(*device, path, listener, options);
    ASSERT_TRUE(take.start());

    // The input's first buffer announces it; the take's sound begins with what follows.
    const std::vector<float> announce(512, 0.0f);
    // The clock still stands at 50.0 while this silence goes in, which is why the start time can
    // be compared exactly below.
    hardware->capture(9, announce.data(), announce.size(), 1);
    ASSERT_TRUE(runMainLoopUntil([&] { return listener.start.has_value(); }, 10));
    EXPECT_DOUBLE_EQ(*listener.start, 50.0);

    // A loud first block marks the first sample, then a tone.
    constexpr std::size_t frames = 3 * 44100;
    // The tone fills the whole input first and the marker then overwrites its first 1024 samples,
    // so the tone runs undisturbed from frame 1024 on.
    std::vector<float> input = test::tone(440, 0.5, frames);
    std::fill(input.begin(), input.begin() + 1024, 0.9f);
    // Blocks of 441 frames are 10 ms at 44100, so 132300 frames make 300 blocks. The clock moves
    // only after a block is delivered, to the time of its end: 50.01 after the first, 53.0 after
    // the last.
    for (std::size_t at = 0; at < frames; at += 441) {
        const std::size_t n = std::min<std::size_t>(441, frames - at);
        hardware->capture(9, input.data() + at, n, 1);
        clock = 50.0 + static_cast<double>(at + n) / 44100;
    }
    take.stop();
    // stop() only asks for the end. The movie is complete once takeFinished has come through the
    // main loop, so it must not be read before that.
    ASSERT_TRUE(runMainLoopUntil([&] { return listener.finished.has_value(); }, 10));
    ASSERT_TRUE(*listener.finished) << listener.finished->error();

    int rate = 0;
    std::string codec;
    const std::vector<float> sound = monoSound(path, rate, codec);
    EXPECT_EQ(codec, "aac");
    ASSERT_EQ(rate, 44100);
    // The tolerance of 0.03 s is 1323 frames, which leaves room for the codec's blocks but would
    // also hide the 512 announcing frames. The level check below catches those: with them at the
    // front, about half its range would be silent and the level near 0.64 instead of 0.9.
    EXPECT_NEAR(static_cast<double>(sound.size()) / rate, 3.0, 0.03);
    ASSERT_GT(sound.size(), 4096u);
    // The marker block is where the file starts (AAC smooths its edge).
    EXPECT_GT(test::rms(sound, 64, 960), 0.8);
    // Starting at 2048 leaves the marker and its smoothed edge behind. The range is 4410 frames, a
    // tenth of a second, which holds 44 whole cycles of 440 Hz.
    EXPECT_NEAR(test::amplitudeAt(sound, 440, 2048, 6458), 0.5, 0.06);
    std::filesystem::remove(path);
}

TEST(VoiceOverTake, AbortLeavesNoFileAndReportsNothing) {
    // No devices are set here, so the take runs on the input the null hardware has by itself.
    auto hardware = std::make_shared<NullAudioHardware>();
    auto device = CompositionAudioRecordDevice::firstStreamOfDeviceWithDeviceID(
        NullAudioHardware::nullInputDeviceID, *hardware);
    ASSERT_TRUE(device);
    auto listed = CompositionAudioRecordDevice::recordDevices(*hardware);
    ASSERT_FALSE(listed.empty());
    VoiceOverDeviceTakeOptions options;
    options.hardware = hardware;
    options.drainIntervalSeconds = 0.005;
    const std::string path = takePath("abort");
    Listener listener;
    {
        VoiceOverDeviceTake take(listed.front(), path, listener, options);
        ASSERT_TRUE(take.start());
        // Two interleaved channels of 4410 frames need 8820 floats; capture() is given the frame
        // count and the channel count separately.
        std::vector<float> sound(2 * 4410, 0.25f);
        for (int i = 0; i < 3; ++i)
            hardware->capture(NullAudioHardware::nullInputDeviceID, sound.data(), 4410, 2);
        // Aborted once it is under way: its movie has begun.
        ASSERT_TRUE(runMainLoopUntil([&] { return listener.start.has_value(); }, 30));
        take.abort();
    }
    // The condition is never true, so the loop runs for the full 0.1 s and a late takeFinished
    // would still be delivered before the check. The take is already destroyed by then.
    runMainLoopUntil([] { return false; }, 0.1);
    EXPECT_FALSE(listener.finished);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(VoiceOverPulse, ASineSourceTakeHoldsTheToneFromItsFirstTenthOfASecond) {
    auto hardware = std::make_shared<PulseAudioHardware>();
    // On success pactl prints the index of the new module. Its errors are thrown away, so a
    // missing server or command leaves nothing to read and the test is skipped.
    FILE* pipe = popen("pactl load-module module-sine-source source_name=vistrel_test_voice_over rate=44100 "
                       "frequency=440 2>/dev/null",
                       "r");
    char line[64] = {};
    const bool loaded = pipe && std::fgets(line, sizeof line, pipe) != nullptr;
    if (pipe) pclose(pipe);
    if (!loaded) GTEST_SKIP() << "needs the test's audio server";
    // Keeps the leading digits only: "23" and a newline become "23", which can go into the unload
    // command.
    const std::string module = std::string(line).substr(0, std::string(line).find_first_not_of("0123456789"));
    auto listed = CompositionAudioRecordDevice::recordDevices(*hardware);
    auto device = CompositionAudioRecordDevice::findByPersistentUID(listed, "vistrel_test_voice_over", 0);
    ASSERT_TRUE(device);

    const std::string path = takePath("sine");
    Listener listener;
    // The take and the clock must share this wrapper, because the clock advances by the frames
    // counted on it. Time then follows the sound that really arrived, however slowly the server
    // delivers it.
    auto counting = std::make_shared<test::FrameCountingAudioHardware>(hardware);
    test::SoundPacedClock clock(*counting, 50.0, 44100);
    VoiceOverDeviceTakeOptions options;
    options.hardware = counting;
    options.clockSeconds = clock.function();
    {
        VoiceOverDeviceTake take(*device, path, listener, options);
        ASSERT_TRUE(take.start());
        ASSERT_TRUE(runMainLoopUntil([&] { return listener.start.has_value(); }, 10));
        // Waits for 1.5 s of sound after the take's start. The callback keeps the main loop
        // running meanwhile and gives up after 30 s without the awaited condition.
        ASSERT_TRUE(clock.moveTo(*listener.start + 1.5, [](const std::function<bool()>& come) {
            return runMainLoopUntil(come, 30);
        })) << "the source's sound stopped coming";
        take.stop();
        ASSERT_TRUE(runMainLoopUntil([&] { return listener.finished.has_value(); }, 10));
    }
    // Unloaded before the outcome is asserted, since a failing ASSERT returns at once and would
    // leave the source on the server.
    EXPECT_EQ(std::system(("pactl unload-module " + module).c_str()), 0);
    ASSERT_TRUE(*listener.finished) << listener.finished->error();

    int rate = 0;
    std::string codec;
    const std::vector<float> sound = monoSound(path, rate, codec);
    ASSERT_EQ(rate, 44100);
    ASSERT_GT(sound.size(), 44100u);
    // The test does not set the source's loudness, so the second tenth of a second serves as the
    // reference for the other windows.
    const double level = test::amplitudeAt(sound, 440, 4410, 8820);
    EXPECT_GT(level, 0.05);
    // The window at frame 0 proves the tone is there from the start. The condition keeps one
    // window in reserve, so the cut end is not measured: 66150 frames give 14 windows and leave
    // the last 4410 out.
    for (std::size_t at = 0; at + 2 * 4410 <= sound.size(); at += 4410)
        EXPECT_NEAR(test::amplitudeAt(sound, 440, at, at + 4410), level, 0.2 * level) << "at frame " << at;
    std::filesystem::remove(path);
}

TEST(VoiceOverPulse, ASourceLoadedOrUnloadedIsAnnouncedToDeviceListObservers) {
    auto hardware = std::make_shared<PulseAudioHardware>();
    if (hardware->devices().empty()) GTEST_SKIP() << "needs the test's audio server";
    std::atomic<int> notices{0};
    const auto token = hardware->addDeviceListObserver([&] { ++notices; });
    // Waits for more notices than before, not for an exact number, because one change may be
    // announced more than once.
    const auto waitForNotice = [&](int after) {
        return runMainLoopUntil([&] { return notices.load() > after; }, 30);
    };
    FILE* pipe =
        popen("pactl load-module module-null-source source_name=vistrel_test_plugged 2>/dev/null", "r");
    char line[64] = {};
    const bool loaded = pipe && std::fgets(line, sizeof line, pipe) != nullptr;
    if (pipe) pclose(pipe);
    ASSERT_TRUE(loaded);
    const std::string module = std::string(line).substr(0, std::string(line).find_first_not_of("0123456789"));
    EXPECT_TRUE(waitForNotice(0)) << "plugging in was not announced";
    // Read before the unload command runs, so a notice that arrives during the command still
    // counts.
    const int beforeUnplug = notices.load();
    EXPECT_EQ(std::system(("pactl unload-module " + module).c_str()), 0);
    EXPECT_TRUE(waitForNotice(beforeUnplug)) << "unplugging was not announced";
    hardware->removeDeviceListObserver(token);
    const int afterRemoval = notices.load();
    // An observer still there shows when the change has reached the observers.
    std::atomic<int> stillWatching{0};
    const auto other = hardware->addDeviceListObserver([&] { ++stillWatching; });
    FILE* again =
        popen("pactl load-module module-null-source source_name=vistrel_test_plugged_again 2>/dev/null", "r");
    char againLine[64] = {};
    const bool reloaded = again && std::fgets(againLine, sizeof againLine, again) != nullptr;
    if (again) pclose(again);
    // Not an ASSERT, so that a failed load still reaches the removal of the second observer, which
    // refers to a local counter.
    EXPECT_TRUE(reloaded);
    if (reloaded) {
        EXPECT_TRUE(runMainLoopUntil([&] { return stillWatching.load() > 0; }, 30))
            << "plugging in was not announced";
    }
    // Taking it off waits for a call to the observers that is under way.
    hardware->removeDeviceListObserver(other);
    EXPECT_EQ(notices.load(), afterRemoval) << "a removed observer was called";
    if (reloaded) {
        const std::string second =
            std::string(againLine).substr(0, std::string(againLine).find_first_not_of("0123456789"));
        EXPECT_EQ(std::system(("pactl unload-module " + second).c_str()), 0);
    }
}
