/*
 * Drives the list of audio inputs through device reloads and ticks, and compares its rows with the
 * choice kept in the defaults. Ticking a row writes to the defaults, and a newly built selection
 * reads its ticks from there. A tick belongs to a device's persistent UID and stream, not to a row
 * number, which is why it survives reordering and a device that is absent for a while.
 */
#include "recordui/AudioInputSelection.h"

#include "PopoverDefaultsFixture.h"

#include <gtest/gtest.h>

using namespace vtl;

namespace {

// `names` label the stream's channels, counted from `first`.
CompositionAudioRecordDevice audioInput(const char* uid, std::uint32_t stream, std::uint32_t streams,
                                        std::vector<std::string> names, std::uint32_t first = 1,
                                        const char* name = "Input") {
    CompositionAudioRecordDevice device(1, name, uid, stream, streams);
    AudioDeviceDescription description;
    // Empty names fill the slots before the stream's own channels, because the list covers the
    // whole device. With first = 3 there are two empty slots and the first name lands at index 2.
    // first must be at least 1, since the subtraction is unsigned.
    description.inputChannelNames.resize(first - 1);
    for (const std::string& n : names)
        description.inputChannelNames.push_back(n);
    device.setNumberOfChannels(static_cast<std::uint32_t>(names.size()), first, stream, &description);
    return device;
}

class AudioInputSelectionTest : public test::PopoverDefaultsFixture {};

} // namespace

TEST_F(AudioInputSelectionTest, RowsDescribeTheirChannels) {
    AudioInputSelection selection(*defaults);
    // Rows 1 and 2 both have two channels. They differ in their names and in that "desk" has two
    // streams, and only the "desk" rows show channel names. The second "desk" stream starts at
    // channel 3, after the two of the first.
    selection.reloadDevices({audioInput("mic", 1, 1, {"Mono"}), audioInput("usb", 1, 1, {"Left", "Right"}),
                             audioInput("desk", 1, 2, {"Front Left", "Front Right"}),
                             audioInput("desk", 2, 2, {"Rear Left", "Rear Right"}, 3)});
    struct Case {
        std::size_t row;
        AudioInputChannelsText text;
        const char* names;
    };
    const Case cases[] = {{0, AudioInputChannelsText::Mono, ""},
                          {1, AudioInputChannelsText::Stereo, ""},
                          {2, AudioInputChannelsText::ChannelNames, "Front Left, Front Right"},
                          {3, AudioInputChannelsText::ChannelNames, "Rear Left, Rear Right"}};
    ASSERT_EQ(selection.rowCount(), 4u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(selection.row(c.row).channelsText, c.text);
        EXPECT_EQ(selection.row(c.row).channelNames, c.names);
    }
}

TEST_F(AudioInputSelectionTest, TickAndUntickStoreTheChoice) {
    AudioInputSelection selection(*defaults);
    selection.reloadDevices({audioInput("a", 1, 1, {"L", "R"}), audioInput("b", 7, 2, {"1", "2"})});

    // The call takes only a row and flips its tick, so the same call further down unticks it.
    selection.enableCapturingChanged(1);
    EXPECT_TRUE(selection.row(1).record);
    EXPECT_FALSE(selection.row(0).record);
    // Read from the defaults and not from the selection, which proves the tick was stored. Stream
    // 7 is neither a row number nor the helper's channel start, so a mix-up would show.
    const std::vector<CompositionAudioRecordDevice> stored = audioDevicesToRecord(*defaults);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].persistentDeviceUID(), "b");
    EXPECT_EQ(stored[0].audioStreamID(), 7u);

    selection.enableCapturingChanged(1);
    EXPECT_FALSE(selection.row(1).record);
    EXPECT_TRUE(audioDevicesToRecord(*defaults).empty());
    EXPECT_TRUE(selection.ticked().empty());
}

TEST_F(AudioInputSelectionTest, NewDeviceKeepsTheTicksAndAVanishedOneStaysChosen) {
    AudioInputSelection selection(*defaults);
    selection.reloadDevices({audioInput("a", 1, 1, {"L", "R"}), audioInput("b", 1, 1, {"L", "R"})});
    selection.enableCapturingChanged(0);
    selection.enableCapturingChanged(1);

    // A microphone comes in front of the others.
    selection.reloadDevices({audioInput("usb", 1, 1, {"Mono"}), audioInput("a", 1, 1, {"L", "R"}),
                             audioInput("b", 1, 1, {"L", "R"})});
    EXPECT_FALSE(selection.row(0).record);
    EXPECT_TRUE(selection.row(1).record);
    EXPECT_TRUE(selection.row(2).record);

    // "b" goes: not shown, still chosen, and ticked again when it comes back.
    selection.reloadDevices({audioInput("usb", 1, 1, {"Mono"}), audioInput("a", 1, 1, {"L", "R"})});
    // The stored choice still holds both devices although only "a" has a ticked row. Dropping
    // absent devices on reload would lose the choice whenever one is briefly unplugged.
    EXPECT_EQ(audioDevicesToRecord(*defaults).size(), 2u);
    // "b" now sits in row 0, where "usb" was unticked before, so the tick can only have come from
    // the remembered device.
    selection.reloadDevices({audioInput("b", 1, 1, {"L", "R"})});
    EXPECT_TRUE(selection.row(0).record);
}

TEST_F(AudioInputSelectionTest, StoredChoiceIsReadBackAndBadEntriesAreSkipped) {
    // Two of the four entries survive. The one without a UID and the one that is no dictionary are
    // skipped, while "b" is kept with its negative stream ID read as 0.
    ASSERT_TRUE(defaults
                    ->set(audioDevicesToRecordKey,
                          PropertyList(PlistArray{
                              PropertyList::dictionary({{"persistentUID", "a"}, {"audioStreamID", 3}}),
                              PropertyList::dictionary({{"audioStreamID", 4}}),
                              PropertyList("not a dictionary"),
                              PropertyList::dictionary({{"persistentUID", "b"}, {"audioStreamID", -5}}),
                          }))
                    .ok());
    AudioInputSelection selection(*defaults);
    ASSERT_EQ(selection.ticked().size(), 2u);
    EXPECT_EQ(selection.ticked()[1].audioStreamID(), 0u);
    // Both rows have the UID "a", so only the stream ID tells them apart: 3 was stored and 4 was
    // not.
    selection.reloadDevices({audioInput("a", 3, 2, {"1"}), audioInput("a", 4, 2, {"2"})});
    EXPECT_TRUE(selection.row(0).record);
    EXPECT_FALSE(selection.row(1).record);
}

TEST_F(AudioInputSelectionTest, SystemAudioIsRecognisedByName) {
    AudioInputSelection selection(*defaults);
    selection.reloadDevices({audioInput("mic", 1, 1, {"Mono"})});
    EXPECT_FALSE(selection.systemAudioListed());
    // The added device carries the system audio name under an ordinary UID, so it is the name that
    // makes the difference.
    selection.reloadDevices({audioInput("mic", 1, 1, {"Mono"}),
                             audioInput("mon", 1, 1, {"L", "R"}, 1, AudioHardware::systemAudioDeviceName)});
    EXPECT_TRUE(selection.systemAudioListed());
}
