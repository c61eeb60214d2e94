// The recording settings dictionary as both programs read and write it.

#include "recorder/RecordingSettings.h"

#include <gtest/gtest.h>

namespace vtl {
namespace {

// Sets the fields to distinctive values before the round trip, since a field left at its default
// would read back equal even if its key were lost.
TEST(RecordingSettings, TheMainApplicationsDictionaryReadsBackUnchanged) {
    RecordingSettings s;
    s.recordMode = RecordMode::Area;
    s.recordScreenIndex = 1;
    s.recordRect = Rect(10.5, 20, 640, 480);
    s.recordMouse = true;
    s.frameRate = 25;
    s.recordTimeoutSeconds = 90.5;
    s.recordQuality = RecordQuality::Medium;
    s.windowNumber = 4711;
    s.path = "/tmp/Recordings/take";
    s.mouseVisualization = {1, 2, 3};
    s.buttonNames = PropertyList::dictionary({{"1", "Left"}});
    s.suppressScreensaver = true;
    s.compressedRecording = true;
    s.recorderDisplayMode = RecorderDisplayMode::RecordedSize;
    // Two devices let the comparison cover their order as well as their contents.
    s.audioDevicesToRecord = {{"usb-mic", 3}, {"system", 0}};
    s.hotkeys.stop = HotKeyRecord{1, 0x100};
    s.hotkeys.pauseResume = HotKeyRecord{35, 0x900};
    s.restartGUIApp = true;
    s.GUIAppPath = "/opt/vistrel/vistrel";

    std::vector<std::string> problems;
    RecordingSettings read = RecordingSettings::fromDictionary(s.toDictionary(), problems);
    EXPECT_TRUE(problems.empty());
    // Comparing dictionaries covers every key that toDictionary() writes, but a field it omits
    // would be missing on both sides. The typed comparisons below do not depend on the writer in
    // that way.
    EXPECT_EQ(read.toDictionary(), s.toDictionary());
    EXPECT_EQ(read.recordRect, s.recordRect);
    EXPECT_EQ(read.audioDevicesToRecord, s.audioDevicesToRecord);
    EXPECT_EQ(read.hotkeys, s.hotkeys);
    // recordPath() adds the package extension; the stored path stays without it.
    EXPECT_EQ(read.recordPath(), "/tmp/Recordings/take.vistrelRecord");
}

// One bad value must not stop the rest from being read: each falls back on its own, and the
// problems list collects the reports.
TEST(RecordingSettings, ValuesOfTheWrongTypeAreReportedAndKeepTheirDefaults) {
    PropertyList d = PropertyList::dictionary({
        {"recordMode", "two"},
        {"frameRate", 1e12},
        {"recordRect", "not a rectangle"},
        {"recordMouse", 1},
        {"path", 5},
        {"buttonNames", PropertyList::array()},
        {"IDsOfAudioDevicesToRecord",
         PropertyList::array({PropertyList::dictionary({{"audioStreamID", 2}}),
                              PropertyList::dictionary({{"persistentUID", "mic"}, {"audioStreamID", -1}})})},
        {"hotkeys", PropertyList::dictionary({{"stop", PropertyList::dictionary({{"keyCode", 12}})}})},
    });
    std::vector<std::string> problems;
    RecordingSettings read = RecordingSettings::fromDictionary(d, problems);
    RecordingSettings defaults;
    EXPECT_EQ(read.recordMode, defaults.recordMode);
    // 1e12 is a number, so here the value is rejected for its size, not its type.
    EXPECT_EQ(read.frameRate, defaults.frameRate);
    EXPECT_TRUE(read.recordRect.isEmpty());
    EXPECT_TRUE(read.recordMouse) << "a number reads as a boolean";
    EXPECT_TRUE(read.path.empty());
    EXPECT_TRUE(read.buttonNames.isNone());
    // The entry without a persistentUID is dropped, while the one with stream ID -1 stays and gets
    // 0.
    ASSERT_EQ(read.audioDevicesToRecord.size(), 1u);
    EXPECT_EQ(read.audioDevicesToRecord[0].audioStreamID, 0u);
    EXPECT_FALSE(read.hotkeys.stop) << "a hot key without modifiers is left unset";
    // The exact count also catches a problem reported twice or not at all.
    EXPECT_EQ(problems.size(), 7u);

    // Emptied so that the next count belongs to the second call alone.
    problems.clear();
    // A root that is not a dictionary gives a single problem, not one for each key.
    RecordingSettings::fromDictionary(PropertyList("text"), problems);
    EXPECT_EQ(problems.size(), 1u);
}

} // namespace
} // namespace vtl
