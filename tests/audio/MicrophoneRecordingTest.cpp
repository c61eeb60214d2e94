// An input of the test's audio server (a tone standing in for a microphone) recorded by the
// audio-device recorder into an AAC track: the tone, steady from start to end, for as long as the
// recording ran.

#include "audio/CompositionAudioRecordDevice.h"
#include "audio/VTLAudioDeviceRecorder.h"
#include "platform/audio/PulseAudioHardware.h"
#include "platform/foundation/MonotonicClock.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MovieWriterQueue.h"
#include "platform/media/PcmReader.h"
#include "support/PollUntil.h"
#include "support/Signals.h"
#include "support/SoundPacedClock.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <unistd.h>

using namespace vtl;

namespace {

struct Owner final : VTLAudioDeviceRecorderDelegate {
    bool recorderStartedProducingData(VTLAudioDeviceRecorder&) override {
        ++started;
        return true;
    }
    void recorderDone(VTLAudioDeviceRecorder&) override {}
    void recorderFailed(VTLAudioDeviceRecorder&, const std::string& message) override { failure = message; }
    std::atomic<int> started{0};
    std::string failure;
};

// Records the device into a movie for the given time on a clock that follows the device's sound;
// answers the seconds between the start of writing and the stop, or nothing when a step failed
// (the failure is reported).
std::optional<double> recordDevice(CompositionAudioRecordDevice& device, const std::string& path,
                                   const std::shared_ptr<PulseAudioHardware>& hardware, double lengthSeconds,
                                   Owner& owner) {
    auto writer = MovieWriterQueue::create(path, "microphone test writer");
    EXPECT_TRUE(writer);
    if (!writer) return std::nullopt;
    auto counting = std::make_shared<test::FrameCountingAudioHardware>(hardware);
    test::SoundPacedClock clock(*counting, 100.0, 44100);
    VTLAudioDeviceRecorderOptions options;
    options.clockSeconds = clock.function();
    VTLAudioDeviceRecorder recorder(device, *writer, counting, options);
    recorder.setCoordinator(&owner);
    EXPECT_TRUE(recorder.startProcessQueue());
    EXPECT_TRUE(test::pollUntil([&] { return owner.started.load() > 0; }));
    EXPECT_EQ(owner.started.load(), 1);
    EXPECT_TRUE((*writer)->start());
    // The track's start and end are given as instants: on a busy machine stopping the input stream
    // alone can take a good part of a second, which is not part of the recording.
    const double start = clock.now();
    recorder.setWriteToMovie(start);
    EXPECT_TRUE(clock.moveTo(start + lengthSeconds, [](const std::function<bool()>& come) {
        return test::pollUntil(come);
    })) << "the device's sound stopped coming";
    const double end = clock.now();
    recorder.stopRecord(end);
    const double recordedSeconds = end - start;
    recorder.finishPendingFrames();
    std::atomic<bool> finished{false};
    (*writer)->finish([&](Status s) {
        EXPECT_TRUE(s) << s.error();
        finished = true;
    });
    EXPECT_TRUE(test::pollUntil([&] { return finished.load(); }));
    if (!finished || owner.started.load() != 1) return std::nullopt;
    return recordedSeconds;
}

// The movie's first track as mono 44.1 kHz samples; empty (and reported) when it cannot be read.
std::vector<float> readSound(const std::string& path) {
    std::vector<float> sound;
    auto asset = MediaAsset::open(path);
    EXPECT_TRUE(asset) << (asset ? "" : asset.error());
    if (!asset || (*asset)->tracks().empty()) return sound;
    EXPECT_EQ((*asset)->tracks()[0].codecName, "aac");
    EXPECT_EQ((*asset)->tracks()[0].sampleRate, 44100);
    auto reader =
        PcmReader::open(*asset, 0, PcmFormat{44100, 1, PcmSampleType::Float32, PcmLayout::Interleaved});
    EXPECT_TRUE(reader);
    if (!reader) return sound;
    std::vector<float> chunk(4096);
    for (;;) {
        auto got = (*reader)->read(chunk.data(), chunk.size());
        EXPECT_TRUE(got);
        if (!got || *got == 0) break;
        sound.insert(sound.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*got));
    }
    return sound;
}

} // namespace

TEST(PulseAudio, AnInputsToneIsRecordedAsASteadyAACTrackForTheRecordingsLength) {
    auto hardware = std::make_shared<PulseAudioHardware>();
    // The server's sine source hands out its sound two seconds at a time, ahead of the clock; a
    // microphone delivers as time passes. So the tone is played into a sink of its own whose
    // monitor is offered as an ordinary input.
    std::vector<std::string> modules;
    auto load = [&](const std::string& arguments) {
        FILE* pipe = popen(("pactl load-module " + arguments + " 2>/dev/null").c_str(), "r");
        char line[64] = {};
        const bool loaded = pipe && std::fgets(line, sizeof line, pipe) != nullptr;
        if (pipe) pclose(pipe);
        if (loaded)
            modules.push_back(std::string(line).substr(0, std::string(line).find_first_not_of("0123456789")));
        return loaded;
    };
    auto unloadAll = [&] {
        for (auto it = modules.rbegin(); it != modules.rend(); ++it)
            EXPECT_EQ(std::system(("pactl unload-module " + *it).c_str()), 0);
        modules.clear();
    };
    if (!load("module-null-sink sink_name=vistrel_test_voice rate=44100 norewinds=1"))
        GTEST_SKIP() << "needs the test's audio server";
    ASSERT_TRUE(load("module-sine sink=vistrel_test_voice frequency=440"));
    ASSERT_TRUE(
        load("module-remap-source master=vistrel_test_voice.monitor source_name=vistrel_test_microphone"));
    auto device =
        CompositionAudioRecordDevice::deviceWithPersistentDeviceUID("vistrel_test_microphone", 0, *hardware);
    ASSERT_TRUE(device);

    const std::string path = (std::filesystem::temp_directory_path() /
                              ("vistrel-microphone-" + std::to_string(::getpid()) + ".mov"))
                                 .string();
    Owner owner;
    const auto recordedSeconds = recordDevice(*device, path, hardware, 2.0, owner);
    unloadAll();
    ASSERT_TRUE(recordedSeconds);
    EXPECT_TRUE(owner.failure.empty()) << owner.failure;

    const std::vector<float> sound = readSound(path);
    EXPECT_NEAR(static_cast<double>(sound.size()) / 44100, *recordedSeconds, 0.05);
    // Steady in every 50 ms window but the last (the end's few milliseconds may be filled).
    const double level = test::amplitudeAt(sound, 440, 4410, 8820);
    EXPECT_GT(level, 0.05);
    for (std::size_t at = 0; at + 2 * 2205 <= sound.size(); at += 2205)
        EXPECT_NEAR(test::amplitudeAt(sound, 440, at, at + 2205), level, 0.15 * level) << "at frame " << at;
    std::filesystem::remove(path);
}

// A source that hands out its sound in large blocks, well ahead of the clock (the server's sine
// source): the first sound captured belongs at the recording's start, however long the source
// took to deliver it, and the tone goes on without a gap.
TEST(PulseAudio, ASourceThatDeliversInBlocksIsHeardFromTheRecordingsStart) {
    auto hardware = std::make_shared<PulseAudioHardware>();
    FILE* pipe =
        popen("pactl load-module module-sine-source source_name=vistrel_test_sine_microphone rate=44100 "
              "frequency=440 2>/dev/null",
              "r");
    char line[64] = {};
    const bool loaded = pipe && std::fgets(line, sizeof line, pipe) != nullptr;
    if (pipe) pclose(pipe);
    if (!loaded) GTEST_SKIP() << "needs the test's audio server";
    const std::string module = std::string(line).substr(0, std::string(line).find_first_not_of("0123456789"));
    auto device = CompositionAudioRecordDevice::deviceWithPersistentDeviceUID("vistrel_test_sine_microphone",
                                                                              0, *hardware);
    ASSERT_TRUE(device);

    const std::string path = (std::filesystem::temp_directory_path() /
                              ("vistrel-sine-microphone-" + std::to_string(::getpid()) + ".mov"))
                                 .string();
    Owner owner;
    const auto recordedSeconds = recordDevice(*device, path, hardware, 2.5, owner);
    EXPECT_EQ(std::system(("pactl unload-module " + module).c_str()), 0);
    ASSERT_TRUE(recordedSeconds);
    EXPECT_TRUE(owner.failure.empty()) << owner.failure;

    const std::vector<float> sound = readSound(path);
    ASSERT_GT(sound.size(), 44100u * 2);
    std::size_t onset = 0;
    while (onset < sound.size() && std::abs(sound[onset]) < 0.02f)
        ++onset;
    EXPECT_LT(static_cast<double>(onset) / 44100, 0.05) << "the tone begins this late";
    // From there on no 50 ms window but the last (the end may be filled) loses the tone: sound lost,
    // delivered late or spliced only lowers a window's level. Above, the bound is looser: now and
    // then one AAC frame of the tone decodes louder on a busy machine (a sixth over its window, not
    // yet explained); sound laid twice over itself would reach double.
    const double level = test::amplitudeAt(sound, 440, 4410, 8820);
    EXPECT_GT(level, 0.05);
    for (std::size_t at = 2205; at + 2 * 2205 <= sound.size(); at += 2205) {
        const double window = test::amplitudeAt(sound, 440, at, at + 2205);
        EXPECT_GT(window, 0.85 * level) << "at frame " << at;
        EXPECT_LT(window, 1.5 * level) << "at frame " << at;
    }
    EXPECT_TRUE(test::gaps(sound, 2205, sound.size() - 2205).empty());
    std::filesystem::remove(path);
}
