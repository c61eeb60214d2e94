/*
 * Checks how described audio devices become record devices, how they are found again from their
 * stored form, which sample rate is chosen for them, and how sound players count and time their
 * plays. The tests build device descriptions, hand them to a NullAudioHardware with setDevices and
 * compare what the device, tool and player classes make of them, so no sound hardware is needed.
 * Some outcomes show only in the log, which is caught through a global sink. That sink and the PCM
 * file opener outlive a test, so each has to be put back after use.
 */
#include "audio/AudioPlayer.h"
#include "audio/BuiltInAudioPlayer.h"
#include "audio/CompositionAudioRecordDevice.h"
#include "audio/MemoryPcmSource.h"
#include "audio/PcmFileOpener.h"
#include "audio/VTLAudioTools.h"
#include "platform/audio/NullAudioHardware.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace vtl;

namespace {

// Makes one stream for each entry of streamStarts, with IDs counted up from id * 100: device 30
// with starts 1 and 3 gets streams 3000 and 3001. An empty entry is a stream whose first channel
// cannot be read. Channel 4 is left without a name on purpose of the naming checks.
AudioDeviceDescription namedInputDevice(std::uint32_t id, std::string name, std::uint32_t channels,
                                        std::vector<std::optional<std::uint32_t>> streamStarts) {
    AudioDeviceDescription d;
    d.deviceID = id;
    d.name = std::move(name);
    d.persistentUID = "uid-" + std::to_string(id);
    d.inputChannelCount = channels;
    for (std::size_t k = 0; k < streamStarts.size(); ++k)
        d.inputStreams.push_back({id * 100 + static_cast<std::uint32_t>(k), streamStarts[k]});
    for (std::uint32_t c = 1; c <= channels; ++c)
        d.inputChannelNames.push_back(c == 4 ? "" : "Input " + std::to_string(c));
    return d;
}

// Collects log lines for as long as it lives. The sink holds a pointer to this object, so it must
// not be copied or moved, and captures must not overlap: the end of one removes the sink of the
// other.
struct LogCapture {
    std::vector<std::string> lines;
    LogCapture() {
        setLogSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~LogCapture() { setLogSink(nullptr); }
    bool contains(std::string_view text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

} // namespace

TEST(RecordDevices, ChannelsOfEachInput) {
    NullAudioHardware hardware;
    auto eight = namedInputDevice(20, "Interface", 8, {1});
    // The pair counts channels from 1 and lies away from the first two, so taking channels 1 and 2
    // by default would be noticed.
    eight.preferredStereoPair = std::make_pair(3u, 4u);
    hardware.setDevices({namedInputDevice(10, "Stereo Mic", 2, {1}), eight,
                         namedInputDevice(30, "Two Streams", 4, {1, 3}),
                         namedInputDevice(40, "Unreadable Start", 6, {std::nullopt})},
                        0, 10);
    LogCapture log;
    const auto devices = CompositionAudioRecordDevice::recordDevices(hardware);
    // Four devices give five entries, because the one with two streams appears once for each. It
    // is an ASSERT since the loop below indexes the five expected rows by the same number.
    ASSERT_EQ(devices.size(), 5u);

    struct Expected {
        std::uint32_t deviceID, channels, first, streamIndex;
        bool reduced;
        std::vector<std::string> names;
    };
    // Rows follow the order of the devices and, within one, of its streams. The four channels of
    // device 30 split at starts 1 and 3 into two pairs. Device 40 has no readable start, so it
    // keeps all six channels and counts them from 0; channel 0 has no name and is called "0".
    const Expected expected[] = {
        {10, 2, 1, 0, false, {"Input 1", "Input 2"}},
        {20, 2, 3, 0, true, {"Input 3", "4"}}, // a channel without a name is called by its number
        {30, 2, 1, 0, false, {"Input 1", "Input 2"}},
        {30, 2, 3, 1, false, {"Input 3", "4"}},
        {40, 6, 0, 0, false, {"0", "Input 1", "Input 2", "Input 3", "4", "Input 5"}},
    };
    for (std::size_t i = 0; i < devices.size(); ++i) {
        SCOPED_TRACE(devices[i].description());
        EXPECT_EQ(devices[i].deviceID(), expected[i].deviceID);
        EXPECT_EQ(devices[i].streamNumberOfChannels(), expected[i].channels);
        EXPECT_EQ(devices[i].firstChannel(), expected[i].first);
        EXPECT_EQ(devices[i].streamIndex(), expected[i].streamIndex);
        EXPECT_EQ(devices[i].needsChannelReductionForStereo(), expected[i].reduced);
        EXPECT_EQ(devices[i].channelNames(), expected[i].names);
    }
    // The pair chosen is seen in the devices above; nothing is said about it.
    EXPECT_FALSE(log.contains("stereo channels"));
    // The reduction to two channels concerns the stream only; the device still reports its eight.
    EXPECT_EQ(devices[1].deviceNumberOfChannels(), 8u);
}

TEST(RecordDevices, EqualityFindingAndStoredForm) {
    NullAudioHardware hardware;
    hardware.setDevices({namedInputDevice(10, "Mic", 2, {1}), namedInputDevice(30, "Two Streams", 4, {1, 3})},
                        0, 10);
    // A one-stream device is the same device whatever stream ID was remembered.
    EXPECT_EQ(CompositionAudioRecordDevice(10, "Mic", "uid-10", 1000, 1),
              CompositionAudioRecordDevice(10, "Mic", "uid-10", 1001, 1));
    // With two streams in the device, the last argument, the stream ID does count, and 3000 and
    // 3001 are different inputs.
    EXPECT_FALSE(CompositionAudioRecordDevice(30, "A", "uid-30", 3000, 2) ==
                 CompositionAudioRecordDevice(30, "A", "uid-30", 3001, 2));

    // No stream has the ID 999, yet the device is found since it has only one. The same kind of
    // mismatch fails for uid-30 below, where the ID has to pick one of two.
    EXPECT_TRUE(CompositionAudioRecordDevice::deviceWithPersistentDeviceUID("uid-10", 999, hardware));
    auto second = CompositionAudioRecordDevice::deviceWithPersistentDeviceUID("uid-30", 3001, hardware);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->firstChannel(), 3u);
    EXPECT_FALSE(CompositionAudioRecordDevice::deviceWithPersistentDeviceUID("uid-30", 9, hardware));
    EXPECT_FALSE(CompositionAudioRecordDevice::deviceWithPersistentDeviceUID("gone", 0, hardware));
    EXPECT_TRUE(CompositionAudioRecordDevice::deviceWithDeviceID(30, 3000, hardware));
    auto first = CompositionAudioRecordDevice::firstStreamOfDeviceWithDevicePersistentUID("uid-30", hardware);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->audioStreamID(), 3000u);
    EXPECT_EQ(first->totalNumberOfStreamsInDevice(), 2u);

    const auto all = CompositionAudioRecordDevice::recordDevices(hardware);
    PropertyList stored = VTLAudioTools::persistentUIDDictionariesForAudioDevices(all);
    // One entry for device 10 and two for device 30, so index 2 is the second stream, 3001.
    ASSERT_EQ(stored.count(), 3u);
    EXPECT_EQ(*stored.at(2)->stringForKey("persistentUID"), "uid-30");
    EXPECT_EQ(stored.at(2)->integerForKey("audioStreamID"), 3001);
    // A device that went away and malformed entries are left out.
    stored.append(PropertyList::dictionary({{"persistentUID", "gone"}, {"audioStreamID", 1}}));
    // The UID exists and has a single stream, for which a wrong ID would otherwise do; the
    // negative number alone makes the entry invalid.
    stored.append(PropertyList::dictionary({{"persistentUID", "uid-10"}, {"audioStreamID", -4}}));
    stored.append("junk");
    // Compares the whole list, so the valid entries must come back in their stored order as well.
    EXPECT_EQ(VTLAudioTools::devicesForAudioPersistentUIDs(stored, hardware), all);
}

TEST(AudioTools, SampleRateChoice) {
    struct Case {
        std::vector<std::uint32_t> offered;
        std::uint32_t wanted, chosen;
        bool nextBest;
    };
    // The lowest rate at or above the wanted one wins: 48000 for 44100, not 96000. If none
    // qualifies, the highest on offer is taken and logged as next best, 32000 in the second case.
    // With no rates at all the answer is 0 and nothing is logged.
    const Case cases[] = {
        {{32000, 48000, 96000}, 44100, 48000, false},
        {{22050, 32000}, 44100, 32000, true},
        {{44100, 192000}, 96000, 192000, true}, // above 128 kHz counts as none
        {{}, 44100, 0, false},
    };
    for (const auto& c : cases) {
        NullAudioHardware hardware;
        auto devices = hardware.devices();
        devices[0].nominalSampleRates = c.offered;
        hardware.setDevices(devices, 1, 2);
        LogCapture log;
        EXPECT_EQ(VTLAudioTools::setDeviceSamplingRate(1, c.wanted, hardware), c.chosen);
        // The hardware must have been set to the rate that was returned, not merely asked about
        // it.
        EXPECT_EQ(hardware.chosenSampleRate(1), c.chosen);
        EXPECT_EQ(log.contains("Using next best"), c.nextBest);
    }
}

TEST(AudioTools, DeviceQuestions) {
    NullAudioHardware hardware;
    EXPECT_EQ(VTLAudioTools::numberAudioDevices(hardware), 2u);
    EXPECT_EQ(VTLAudioTools::deviceAtIndex(1, hardware), NullAudioHardware::nullInputDeviceID);
    // An index past the end gives 0, the ID used for no device.
    EXPECT_EQ(VTLAudioTools::deviceAtIndex(9, hardware), 0u);
    EXPECT_EQ(VTLAudioTools::builtInOutputDeviceID(hardware), NullAudioHardware::nullOutputDeviceID);
    EXPECT_TRUE(VTLAudioTools::deviceWithIDIsInput(NullAudioHardware::nullInputDeviceID, hardware));
    EXPECT_FALSE(VTLAudioTools::deviceWithIDIsInput(NullAudioHardware::nullOutputDeviceID, hardware));
    EXPECT_EQ(VTLAudioTools::numberOfChannelsOfDevice(NullAudioHardware::nullInputDeviceID, hardware), 2u);
    EXPECT_EQ(VTLAudioTools::deviceName(77, hardware), "");
    EXPECT_FALSE(VTLAudioTools::loopbackDeviceID(hardware));

    auto devices = hardware.devices();
    // The name alone makes this input the loopback device; under its former name none was found.
    devices[1].name = "System Audio (Vistrel)";
    devices[0].builtIn = false;
    hardware.setDevices(devices, 0, 0);
    EXPECT_EQ(VTLAudioTools::loopbackDeviceID(hardware), NullAudioHardware::nullInputDeviceID);
    LogCapture log;
    EXPECT_EQ(VTLAudioTools::defaultOutputDeviceID(hardware), 0u);
    EXPECT_TRUE(log.contains("Cannot find default output device!"));
    // Without built-in speakers there is no built-in player.
    auto shared = std::make_shared<NullAudioHardware>();
    // Both defaults are valid here, so the player can fail only because no device is marked as
    // built in.
    shared->setDevices(devices, 1, 2);
    EXPECT_FALSE(BuiltInAudioPlayer::create("click.wav", shared));
    EXPECT_TRUE(log.contains("built in audio device could not be determined"));
}

TEST(SoundPlayers, PlaysOwedForEveryPlayAskedForAndTellsTheEndOnce) {
    // Any path now opens as 2205 frames of 0.5, which is 0.05 s at 44100 Hz, so click.wav need not
    // exist.
    setPcmFileOpener([](const std::string&) -> Result<std::unique_ptr<PcmSource>> {
        return std::unique_ptr<PcmSource>(std::make_unique<MemoryPcmSource>(
            std::vector<std::vector<float>>{std::vector<float>(2205, 0.5f)}));
    });
    struct Delegate : AudioPlayerDelegate {
        int done = 0;
        void playerDone(AudioPlayer&) override { ++done; }
    } delegate;
    auto hardware = std::make_shared<NullAudioHardware>();
    AudioPlayer player("click.wav", hardware);
    player.setDelegate(&delegate);
    player.stopPlaying(); // never played: nothing
    EXPECT_EQ(delegate.done, 0);
    player.play();
    player.play();
    player.play();
    EXPECT_TRUE(player.currentlyPlaying());
    // The first play runs at once and the other two are owed.
    EXPECT_EQ(player.timesToPlayAfterDone(), 2);
    EXPECT_EQ(hardware->render(4).left[0], 0.5f);
    ASSERT_TRUE(runMainLoopUntil([&] { return delegate.done > 0; }, 5.0));
    // The condition never holds, so this just runs the main loop for 0.3 s more, time in which a
    // second report of the end would arrive.
    runMainLoopUntil([] { return false; }, 0.3);
    EXPECT_EQ(delegate.done, 1);
    EXPECT_FALSE(player.currentlyPlaying());

    // Stopping with plays owed ends at once and tells the end.
    player.play();
    player.play();
    player.stopPlaying();
    // No main loop runs between the stop and this check, so the end must be told within
    // stopPlaying itself.
    EXPECT_EQ(delegate.done, 2);
    EXPECT_EQ(player.timesToPlayAfterDone(), 0);

    // A play due a little later waits on the stream, to the frame, however soon it was asked for.
    struct Delay {
        double seconds;
        std::size_t silentFrames;
    };
    // At 44100 Hz, 0.1 s is 4410 frames and 0.01 s is 441. A negative delay counts as none.
    for (const Delay& d : {Delay{0.0, 0}, Delay{0.1, 4410}, Delay{0.01, 441}, Delay{-1.0, 0}}) {
        SCOPED_TRACE(d.seconds);
        player.prepare();
        player.play(d.seconds);
        // Long enough for the longest case: 4410 silent frames and 2205 of sound make 6615.
        const auto heard = hardware->render(8192);
        const auto first = std::find(heard.left.begin(), heard.left.end(), 0.5f);
        EXPECT_EQ(static_cast<std::size_t>(first - heard.left.begin()), d.silentFrames);
        // The exact count shows that the delay neither cuts the sound short nor repeats it.
        EXPECT_EQ(std::count(heard.left.begin(), heard.left.end(), 0.5f), 2205);
        player.stopPlaying();
    }
    setPcmFileOpener(nullptr);
}
