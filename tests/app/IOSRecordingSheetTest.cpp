/*
 * Takes the recording sheet for an iOS device through its states without a window, by calling the
 * sheet and reading the controls it describes. Clicks and toggles leave through the four action
 * callbacks, which write into sent, while news of the recording comes in through calls such as
 * setSurfaceID, setPaused and showFinishingRecord. begin has to come first and leaves the sheet
 * preparing; the first setSurfaceID turns that into recording. The two preview choices live in the
 * defaults, where the sheet both reads and stores them.
 */
#include "app/IOSRecordingSheet.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <random>

using namespace vtl;

namespace {

struct IOSSheetFixture : ::testing::Test {
    IOSSheetFixture()
        : folder(std::filesystem::temp_directory_path() /
                 ("vistrel-iossheet-" + std::to_string(std::random_device{}())))
        , defaults(folder / "defaults.plist") {
        IOSRecordingSheetActions actions;
        // The callbacks share one list, so a test can check the order across them and also that
        // nothing else was sent.
        actions.setPlayIOSAudio = [this](bool on) { sent.push_back(on ? "audio on" : "audio off"); };
        actions.setPlayIOSVideo = [this](bool on) { sent.push_back(on ? "video on" : "video off"); };
        actions.stop = [this] { sent.push_back("stop"); };
        actions.pauseResume = [this] { sent.push_back("pause"); };
        sheet = std::make_unique<IOSRecordingSheet>(defaults, std::move(actions));
    }
    ~IOSSheetFixture() override {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::filesystem::path folder;
    // Declared before the sheet that is built on it, and therefore destroyed after it; the same
    // holds for sent, which the callbacks write to.
    UserDefaults defaults;
    std::vector<std::string> sent;
    std::unique_ptr<IOSRecordingSheet> sheet;
};

TEST_F(IOSSheetFixture, PreparingRecordingPausedFinishingClosed) {
    // Stored before begin, because the checkboxes of the new sheet show these values.
    ASSERT_TRUE(defaults.set("previewIOSAudio", true));
    ASSERT_TRUE(defaults.set("previewIOSVideo", true));
    sheet->begin("Phone");
    // A reference, so the checks further down see the state after each later call without fetching
    // the controls again.
    const IOSSheetControls& c = sheet->controls();
    EXPECT_TRUE(c.visible);
    EXPECT_EQ(c.status, IOSSheetStatus::Preparing);
    EXPECT_TRUE(c.progressVisible);
    // The flags are joined with "or" inside EXPECT_FALSE, so a single one that is set fails the
    // check.
    EXPECT_FALSE(c.stopEnabled || c.pauseEnabled || c.previewVisible || c.placeholderVisible);
    EXPECT_TRUE(c.audioChecked && c.videoChecked && c.audioCheckboxVisible && c.videoCheckboxVisible);
    EXPECT_EQ(c.title, localizedString("iOSRecordSheet_PreparingRecording"));

    sheet->setSurfaceID(7);
    EXPECT_EQ(c.status, IOSSheetStatus::Recording);
    EXPECT_FALSE(c.progressVisible);
    EXPECT_TRUE(c.previewVisible && c.stopEnabled && c.pauseEnabled);
    EXPECT_EQ(c.surfaceID, 7u);
    EXPECT_EQ(c.title, "Recording Phone");

    // Waiting disables the buttons and both checkboxes; the second call must give all four back.
    sheet->setWaitingForUnpause(true);
    EXPECT_FALSE(c.stopEnabled || c.pauseEnabled || c.audioCheckboxEnabled || c.videoCheckboxEnabled);
    sheet->setWaitingForUnpause(false);
    EXPECT_TRUE(c.stopEnabled && c.pauseEnabled && c.audioCheckboxEnabled && c.videoCheckboxEnabled);

    // The click only passes the wish on. The sheet shows the pause once setPaused reports it, and
    // since sent holds one "pause" at the end, setPaused itself sends nothing.
    sheet->pauseResumeClicked();
    sheet->setPaused(true);
    EXPECT_EQ(c.status, IOSSheetStatus::Paused);
    EXPECT_EQ(c.pauseTitle, localizedString("iosRecordSheet_ResumeRecord"));
    sheet->setPaused(false);
    EXPECT_EQ(c.pauseTitle, localizedString("iosRecordSheet_PauseRecord"));

    sheet->showFinishingRecord();
    EXPECT_EQ(c.status, IOSSheetStatus::Finishing);
    EXPECT_FALSE(c.stopEnabled || c.pauseEnabled || c.audioCheckboxVisible || c.videoCheckboxVisible ||
                 c.audioCheckboxHintVisible || c.videoDisabledHintVisible);
    sheet->end();
    EXPECT_FALSE(c.visible);
    EXPECT_EQ(c.surfaceID, 0u);
    // The click is the only thing sent: neither the stored previews shown by begin nor the changes
    // of state reach the callbacks.
    EXPECT_EQ(sent, std::vector<std::string>{"pause"});
}

TEST_F(IOSSheetFixture, WithoutVideoPreviewThePlaceholderAndHintShow) {
    sheet->begin("Tablet");
    // A surface of 0 means no picture, yet it ends the preparing like any other: the status is
    // Recording, with the placeholder in place of the preview.
    sheet->setSurfaceID(0);
    const IOSSheetControls& c = sheet->controls();
    EXPECT_EQ(c.status, IOSSheetStatus::Recording);
    EXPECT_TRUE(c.placeholderVisible && c.deactivatedHintVisible);
    EXPECT_FALSE(c.previewVisible);
    // A picture again replaces the placeholder.
    sheet->setSurfaceID(9);
    EXPECT_TRUE(c.previewVisible);
    EXPECT_FALSE(c.placeholderVisible || c.deactivatedHintVisible);
}

TEST_F(IOSSheetFixture, TogglesTellTheRecorderAndAreStored) {
    sheet->begin("Phone");
    sheet->setSurfaceID(0);
    sheet->playVideoToggled(true);
    // The hint follows the checkbox and not the picture: it goes as soon as the box is ticked,
    // while the surface is still 0.
    EXPECT_FALSE(sheet->controls().deactivatedHintVisible);
    EXPECT_TRUE(defaults.boolForKey("previewIOSVideo"));
    sheet->playVideoToggled(false);
    sheet->playAudioToggled(true);
    EXPECT_EQ(sent, (std::vector<std::string>{"video on", "video off", "audio on"}));
    EXPECT_FALSE(defaults.boolForKey("previewIOSVideo"));
    EXPECT_TRUE(defaults.boolForKey("previewIOSAudio"));
    sheet->stopClicked();
    // Both buttons go off with the click itself, before any word of the recording finishing.
    EXPECT_FALSE(sheet->controls().stopEnabled || sheet->controls().pauseEnabled);
    EXPECT_EQ(sent.back(), "stop");
}

TEST_F(IOSSheetFixture, PreviewsTheRecorderDisablesStayOff) {
    ASSERT_TRUE(defaults.set("previewIOSVideo", true));
    ASSERT_TRUE(defaults.set("previewIOSAudio", true));
    sheet->begin("Phone");
    sheet->setSurfaceID(5);
    // Preview and checkboxes were on and surface 5 was showing. The sheet has to drop the surface,
    // swap the checkboxes for the disabled hints and store both choices as off.
    sheet->disableVideoPreviewFromRecorder();
    sheet->disableAudioPreviewFromRecorder();
    const IOSSheetControls& c = sheet->controls();
    EXPECT_FALSE(c.videoChecked || c.videoCheckboxVisible || c.videoCheckboxHintVisible);
    EXPECT_TRUE(c.videoDisabledHintVisible && c.deactivatedHintVisible && c.placeholderVisible);
    EXPECT_EQ(c.surfaceID, 0u);
    EXPECT_FALSE(c.audioChecked || c.audioCheckboxVisible);
    EXPECT_TRUE(c.audioDisabledHintVisible);
    EXPECT_FALSE(defaults.boolForKey("previewIOSVideo"));
    EXPECT_FALSE(defaults.boolForKey("previewIOSAudio"));
}

} // namespace
