// The iOS-device sheet on screen, driven by its rules and a synthetic device: what each control
// shows in each state, that only the user's clicks reach the recorder, and the empty frame's outline.
#include "app/IOSRecordingSheet.h"
#include "app/views/DashedSurfacePlaceholderView.h"
#include "app/views/IOSRecordingSheetPanel.h"
#include "platform/capture/MobileDevice.h"
#include "platform/capture/SyntheticMobileDevice.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/IOSurfaceView.h"
#include "platform/ui/SpinningProgressIndicator.h"
#include "recordui/views/VTLRecordPauseStatusView.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>

using namespace vtl;

namespace {

struct IOSSheetViewFixture : ::testing::Test {
    IOSSheetViewFixture()
        : folder(std::filesystem::temp_directory_path() /
                 ("vistrel-iossheet-view-" + std::to_string(std::random_device{}())))
        , defaults(folder / "defaults.plist")
        , device(MobileDeviceDescription{"test-device", "Test Phone"}) {
        IOSRecordingSheetActions actions;
        actions.setPlayIOSAudio = [this](bool on) { sent.push_back(on ? "audio on" : "audio off"); };
        actions.setPlayIOSVideo = [this](bool on) { sent.push_back(on ? "video on" : "video off"); };
        actions.stop = [this] { sent.push_back("stop"); };
        actions.pauseResume = [this] { sent.push_back("pause"); };
        rules = std::make_unique<IOSRecordingSheet>(defaults, std::move(actions));
        // The status view comes from the record window's subsystem, as the program hands it in.
        setIOSSheetStatusIndicatorFactory([this] {
            status = new VTLRecordPauseStatusView();
            return SheetStatusIndicator{status, [view = status](IOSSheetStatus s) {
                                            view->setRecordingState(RecordPauseState(int(s)));
                                        }};
        });
    }
    ~IOSSheetViewFixture() override {
        device.stop();
        sheet.reset();
        setIOSSheetStatusIndicatorFactory(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    // Each picture of the device becomes a new surface, as the recorder hands them on.
    void startDevice() {
        ASSERT_TRUE(device
                        .start([this](const MobileDeviceSample& sample) {
                            if (sample.kind == MobileSampleKind::Video) rules->setSurfaceID(++lastSurface);
                        })
                        .ok());
    }
    void deliverPicture() {
        MobileDeviceSample sample;
        sample.kind = MobileSampleKind::Video;
        ASSERT_TRUE(device.deliver(sample));
    }
    template <typename W> W* child(const char* name) const {
        W* w = sheet->panel()->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // On the box itself: the row is wider than the box and its text.
    static void clickBox(QCheckBox* box) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }
    bool shown(const char* name) const { return child<QWidget>(name)->isVisible(); }

    std::filesystem::path folder;
    UserDefaults defaults;
    SyntheticMobileDevice device;
    std::vector<std::string> sent;
    std::unique_ptr<IOSRecordingSheet> rules;
    std::unique_ptr<IOSRecordingSheetPanel> sheet;
    VTLRecordPauseStatusView* status = nullptr;
    std::uint32_t lastSurface = 0;
};

TEST_F(IOSSheetViewFixture, TheIOSSheetThroughItsStates) {
    ASSERT_TRUE(defaults.set("previewIOSVideo", true));
    ASSERT_TRUE(defaults.set("previewIOSAudio", false));
    sheet = std::make_unique<IOSRecordingSheetPanel>(*rules, nullptr);
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(sheet->panel()->isVisible());
    auto* stop = child<QPushButton>("stop");
    auto* pause = child<QPushButton>("pauseResume");
    auto* playVideo = child<QCheckBox>("playVideo");
    auto* playAudio = child<QCheckBox>("playAudio");
    auto* preview = child<QWidget>("preview");
    auto* surface = child<IOSurfaceView>("surfaceView");
    auto* progress = child<SpinningProgressIndicator>("progress");

    // Preparing: the progress turns, nothing can be stopped yet, the boxes follow the settings.
    rules->begin(device.description().localizedName);
    ASSERT_TRUE(sheet->panel()->isVisible());
    EXPECT_EQ(child<QLabel>("title")->text().toStdString(),
              localizedString("iOSRecordSheet_PreparingRecording"));
    EXPECT_TRUE(progress->isVisible() && progress->isAnimating());
    EXPECT_FALSE(stop->isEnabled() || pause->isEnabled() || preview->isVisible() || shown("placeholder"));
    EXPECT_TRUE(playVideo->isChecked());
    EXPECT_FALSE(playAudio->isChecked());
    EXPECT_TRUE(shown("videoCheckboxHint") && shown("audioCheckboxHint"));
    EXPECT_FALSE(shown("videoDisabledHint") || shown("audioDisabledHint"));
    EXPECT_EQ(status->recordingState(), RecordPauseState::None);
    // The status view clears its area before drawing: the sheet must still show through it.
    const QImage preparing = sheet->panel()->grab().toImage();
    EXPECT_NE(preparing.pixelColor(status->mapTo(sheet->panel(), QPoint(8, 8))), QColor(Qt::black));

    // The first picture: recording.
    startDevice();
    deliverPicture();
    EXPECT_FALSE(progress->isVisible() || progress->isAnimating());
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(surface->surfaceID(), 1u);
    EXPECT_EQ(child<QLabel>("title")->text().toStdString(), "Recording Test Phone");
    EXPECT_TRUE(stop->isEnabled() && pause->isEnabled());
    EXPECT_EQ(status->recordingState(), RecordPauseState::Recording);
    deliverPicture();
    EXPECT_EQ(surface->surfaceID(), 2u);

    // Pausing: the click goes to the recorder, its answer changes the button and the status.
    QTest::mouseClick(pause, Qt::LeftButton);
    rules->setPaused(true);
    EXPECT_EQ(pause->text().toStdString(), localizedString("iosRecordSheet_ResumeRecord"));
    EXPECT_EQ(status->recordingState(), RecordPauseState::Paused);
    rules->setWaitingForUnpause(true);
    EXPECT_FALSE(stop->isEnabled() || pause->isEnabled() || playVideo->isEnabled() || playAudio->isEnabled());
    rules->setWaitingForUnpause(false);
    rules->setPaused(false);
    EXPECT_TRUE(stop->isEnabled() && pause->isEnabled() && playVideo->isEnabled() && playAudio->isEnabled());
    EXPECT_EQ(pause->text().toStdString(), localizedString("iosRecordSheet_PauseRecord"));
    EXPECT_EQ(status->recordingState(), RecordPauseState::Recording);

    // The picture switched off: the recorder stops sending it, the dashed frame and hint stand in.
    clickBox(playVideo);
    EXPECT_FALSE(playVideo->isChecked());
    rules->setSurfaceID(0);
    EXPECT_FALSE(preview->isVisible());
    EXPECT_EQ(surface->surfaceID(), 0u);
    EXPECT_TRUE(shown("placeholder") && shown("deactivatedHint"));
    clickBox(playVideo);
    EXPECT_FALSE(shown("deactivatedHint"));
    deliverPicture();
    EXPECT_TRUE(preview->isVisible());
    EXPECT_FALSE(shown("placeholder"));
    clickBox(playAudio);
    EXPECT_TRUE(defaults.boolForKey("previewIOSAudio"));

    // The recorder can no longer preview: the boxes go for the rest of the recording.
    rules->disableVideoPreviewFromRecorder();
    rules->disableAudioPreviewFromRecorder();
    EXPECT_FALSE(playVideo->isVisible() || playAudio->isVisible() || shown("videoCheckboxHint"));
    EXPECT_TRUE(shown("videoDisabledHint") && shown("audioDisabledHint") && shown("placeholder"));
    EXPECT_FALSE(defaults.boolForKey("previewIOSVideo") || defaults.boolForKey("previewIOSAudio"));

    // Stop, finishing, closed.
    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_FALSE(stop->isEnabled() || pause->isEnabled());
    rules->showFinishingRecord();
    EXPECT_EQ(status->recordingState(), RecordPauseState::Finishing);
    EXPECT_FALSE(shown("videoDisabledHint") || shown("audioDisabledHint") || shown("audioCheckboxHint"));
    rules->end();
    EXPECT_FALSE(sheet->panel()->isVisible());
    EXPECT_EQ(surface->surfaceID(), 0u);

    // Only clicks were passed on; setting the boxes from the rules sent nothing.
    EXPECT_EQ(sent, (std::vector<std::string>{"pause", "video off", "video on", "audio on", "stop"}));
}

TEST_F(IOSSheetViewFixture, WithoutAStatusViewTheSheetStillWorks) {
    setIOSSheetStatusIndicatorFactory(nullptr);
    sheet = std::make_unique<IOSRecordingSheetPanel>(*rules, nullptr);
    rules->begin("Tablet");
    startDevice();
    deliverPicture();
    EXPECT_EQ(status, nullptr);
    EXPECT_TRUE(child<QPushButton>("stop")->isEnabled());
    // The rules outlive the sheet: later changes reach nothing.
    sheet.reset();
    rules->end();
}

TEST(DashedSurfacePlaceholder, StrokesADashedOutlineInsetAndFillsNothing) {
    DashedSurfacePlaceholderView view(Rect(0, 0, 200, 300));
    view.setAttribute(Qt::WA_TranslucentBackground);
    const QImage image = view.grab().toImage();
    const auto black = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return c.alpha() > 128 && c.red() < 80 && c.green() < 80 && c.blue() < 80;
    };
    // Along the top side's straight part, between the rounded corners: dashes and gaps.
    int on = 0;
    for (int x = 40; x < 160; ++x)
        on += black(x, 10) ? 1 : 0;
    EXPECT_GT(on, 30);
    EXPECT_LT(on, 90);
    // Inside the inset nothing is drawn, nor inside the outline, nor in the rounded-off corner.
    EXPECT_FALSE(black(100, 3));
    EXPECT_FALSE(black(100, 150));
    EXPECT_FALSE(black(12, 12));
}

} // namespace
