// The voice-over sheet on the null audio layer: a take recorded from a synthetic input and inserted
// as "Voice Over <date>" at the insert time while the viewer shows the canvas, Escape while starting
// and while recording, the device menu following devices that come and go, and the level meter's
// pixels.

#include "document/CompositionDocument.h"
#include "mainwindow/views/CompositionAudioRecorder.h"
#include "mainwindow/views/CompositionSimpleViewer.h"
#include "mainwindow/views/PeakView.h"
#include "model/CompositionObjectsContainer.h"
#include "model/CompositionUndoObject.h"
#include "objects/CompositionRectangularObject.h"
#include "platform/audio/NullAudioHardware.h"
#include "platform/mainloop/QtMainLoop.h"
#include "support/ProcessEventsUntil.h"
#include "support/TimeMoveKeyForTests.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <numbers>
#include <unistd.h>

namespace vtl {
namespace voiceover_views_test {

namespace fs = std::filesystem;

AudioDeviceDescription syntheticInput(std::uint32_t id, const std::string& name) {
    AudioDeviceDescription d;
    d.deviceID = id;
    d.name = name;
    d.persistentUID = "synthetic-" + std::to_string(id);
    d.inputChannelCount = 1;
    d.inputStreams.push_back({id * 10, 1u});
    d.nominalSampleRates = {44100};
    return d;
}

class VoiceOverSheet : public ::testing::Test {
protected:
    void SetUp() override {
        installQtMainLoop();
        folder = fs::temp_directory_path() / ("vistrel-voiceover-sheet-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        // The null layer's own output plays the take back for review.
        std::vector<AudioDeviceDescription> devices = hardware->devices();
        std::erase_if(devices, [](const auto& d) { return !d.inputStreams.empty(); });
        devices.push_back(syntheticInput(3, "Synthetic"));
        hardware->setDevices(devices, NullAudioHardware::nullOutputDeviceID, 3);
        auto container = document.objectsContainer();
        container->setCanvasSize({640, 360});
        auto object = makeModelObject<CompositionRectangularObject>(container.get());
        object->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 30);
        container->addObject(object);
        QTest::qWait(10);
        document.undoManager()->removeAllActions();
        window.resize(800, 600);
        window.show();
    }
    void TearDown() override {
        delete sheet;
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    void open(double insertTime) {
        CompositionAudioRecorder::Options options;
        options.hardware = hardware;
        options.temporaryFolder = folder.string();
        sheet = CompositionAudioRecorder::showSheetInWindow(
            window, document, insertTime, [this] { ++done; }, options);
    }

    // Real-time input: the take keeps to the monotonic clock, so the frames come as time passes
    // (all of them by the end, however slowly the events were handled meanwhile).
    void speak(double seconds) {
        QElapsedTimer timer;
        timer.start();
        const auto total = std::size_t(seconds * 44100);
        std::size_t sent = 0;
        while (sent < total) {
            const auto due = std::min(total, std::size_t(double(timer.elapsed()) / 1000 * 44100));
            if (due > sent || timer.elapsed() >= seconds * 1000) {
                const std::size_t until = std::max(due, std::min(total, sent + 441));
                std::vector<float> frames(until - sent);
                for (std::size_t i = 0; i < frames.size(); ++i)
                    frames[i] = float(0.5 * std::sin(2 * std::numbers::pi * 440 * double(sent + i) / 44100));
                hardware->capture(3, frames.data(), frames.size(), 1);
                sent = until;
            }
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            QTest::qWait(5);
        }
    }

    void pressReturn() { QTest::keyClick(sheet, Qt::Key_Return); }
    VoiceOverState state() const { return sheet->session().state(); }

    std::shared_ptr<NullAudioHardware> hardware = std::make_shared<NullAudioHardware>();
    fs::path folder;
    CompositionDocument document;
    QWidget window;
    CompositionAudioRecorder* sheet = nullptr;
    int done = 0;
};

TEST_F(VoiceOverSheet, ATakeIsInsertedAtTheInsertTimeNamedVoiceOver) {
    open(12.5);
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->recordStopOKButton()->isDefault());
    EXPECT_EQ(sheet->deviceChooser()->currentText(), "Synthetic");
    QElapsedTimer sinceRecordPressed;
    sinceRecordPressed.start();
    pressReturn();
    EXPECT_EQ(state(), VoiceOverState::Starting);
    EXPECT_FALSE(sheet->recordStopOKButton()->isEnabled());
    speak(0.1);
    ASSERT_TRUE(test::processEventsUntil([&] { return state() == VoiceOverState::Recording; }));
    EXPECT_TRUE(sheet->recordStopOKButton()->isEnabled());
    speak(1.0);
    // While recording, the viewer shows the canvas at the insert time plus the elapsed time: a
    // second has passed since the input began, and no more than since the press.
    ASSERT_TRUE(test::processEventsUntil([&] { return sheet->session().display().elapsedSeconds >= 0.9; }));
    const double elapsed = sheet->session().display().elapsedSeconds;
    EXPECT_LE(elapsed, double(sinceRecordPressed.elapsed()) / 1000);
    EXPECT_NEAR(sheet->viewer()->time(), 12.5 + elapsed, 1e-9);
    EXPECT_FLOAT_EQ(sheet->viewer()->scalingFactor(),
                    std::min(sheet->viewer()->width() / 640.0f, sheet->viewer()->height() / 360.0f));
    EXPECT_FALSE(sheet->timeRecordedField()->text().isEmpty());
    pressReturn();
    ASSERT_TRUE(test::processEventsUntil([&] { return state() == VoiceOverState::Recorded; }));
    const std::string take = sheet->session().takePath();
    EXPECT_EQ(fs::path(take).parent_path(), folder);
    EXPECT_EQ(fs::path(take).extension(), ".mov");
    ASSERT_TRUE(fs::exists(take));
    EXPECT_TRUE(sheet->discardAndRedoButton()->isVisible());
    const std::size_t before = document.objectsContainer()->objects().size();
    pressReturn();
    EXPECT_EQ(done, 1);
    const ObjectList& objects = document.objectsContainer()->objects();
    ASSERT_EQ(objects.size(), before + 1);
    const auto& added = objects.back();
    EXPECT_EQ(added->name().rfind("Voice Over ", 0), 0u) << added->name();
    EXPECT_DOUBLE_EQ(added->startTime(), 12.5);
    // One undo step takes the object and its name away.
    document.undoManager()->undo();
    EXPECT_EQ(document.objectsContainer()->objects().size(), before);
}

TEST_F(VoiceOverSheet, EscapeWaitsWhileStartingAndForTheFileWhileRecording) {
    open(0);
    pressReturn();
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(state(), VoiceOverState::Starting);
    EXPECT_EQ(done, 0);
    speak(0.1);
    ASSERT_TRUE(test::processEventsUntil([&] { return state() == VoiceOverState::Recording; }));
    speak(0.3);
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(state(), VoiceOverState::StoppingAfterCancel);
    EXPECT_EQ(done, 0);
    ASSERT_TRUE(test::processEventsUntil([&] { return done == 1; }));
    EXPECT_EQ(state(), VoiceOverState::CancelledAfterStopping);
    const std::string take = sheet->session().takePath();
    delete sheet;
    sheet = nullptr;
    EXPECT_FALSE(fs::exists(take)) << "a take that was not inserted goes with the sheet";
}

TEST_F(VoiceOverSheet, DeletingTheSheetWhileRecordingEndsTheTake) {
    open(0);
    pressReturn();
    speak(0.1);
    ASSERT_TRUE(test::processEventsUntil([&] { return state() == VoiceOverState::Recording; }));
    speak(0.2);
    const std::string take = sheet->session().takePath();
    delete sheet;
    sheet = nullptr;
    EXPECT_FALSE(fs::exists(take));
    // Nothing posted by the take reaches the sheet that went.
    QTest::qWait(100);
}

TEST_F(VoiceOverSheet, TheMenuFollowsDevicesThatComeAndGo) {
    open(0);
    ASSERT_EQ(sheet->deviceChooser()->count(), 1);
    hardware->addDevice(syntheticInput(4, "Headset"));
    ASSERT_TRUE(test::processEventsUntil([&] { return sheet->deviceChooser()->count() == 2; }));
    EXPECT_EQ(sheet->deviceChooser()->currentText(), "Headset");
    hardware->removeDevice(4);
    ASSERT_TRUE(test::processEventsUntil([&] { return sheet->deviceChooser()->count() == 1; }));
    EXPECT_EQ(sheet->deviceChooser()->currentText(), "Synthetic");
}

TEST(PeakView, ScaleHoldMarkerAndGradient) {
    PeakView view;
    view.resize(132, 30 + PeakView::labelBandHeight);
    view.setCurrentValueHoldValue(-30, -12);
    const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The bar runs from x 12 to 132 between y 4 and 26; lines every 20 pixels from x 12.
    const int y = 15;
    const auto rgb = [&](int x) { return shown.pixel(x, y); };
    // Scale lines: black where unlit, the gradient darkened where lit.
    for (int x : {72, 92, 112})
        EXPECT_LT(qGray(rgb(x)), 60) << "line at " << x;
    for (int x : {12, 32, 52})
        EXPECT_LT(qGreen(rgb(x)), qGreen(rgb(x + 1)) - 40) << "line at " << x;
    // Lit from green at the left to yellow at the middle, where the level (-30 dB) ends.
    EXPECT_GT(qGreen(rgb(15)), 200);
    EXPECT_LT(qRed(rgb(15)), 60);
    EXPECT_GT(qRed(rgb(70)), 200);
    EXPECT_GT(qGreen(rgb(70)), 200);
    EXPECT_LT(qBlue(rgb(70)), 40);
    // Unlit: shaded darker up to the hold level (-12 dB) than beyond it, with no colour.
    EXPECT_EQ(qRed(rgb(80)), qBlue(rgb(80)));
    EXPECT_LT(qGray(rgb(80)), qGray(rgb(125)) - 30);
    // The white hold marker, two pixels wide, at 12 - 1 + 0.8 × 120.
    EXPECT_EQ(rgb(106) & 0xffffff, rgb(80) & 0xffffff);
    EXPECT_EQ(rgb(107) & 0xffffff, 0xffffffu);
    EXPECT_EQ(rgb(108) & 0xffffff, 0xffffffu);

    // Levels off the scale are clamped: NaN lights nothing, a hold above 0 dB shades everything.
    view.setCurrentValueHoldValue(NAN, 12);
    const QImage clamped = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(clamped.pixel(15, y) & 0xffffff, rgb(80) & 0xffffff);
    EXPECT_EQ(clamped.pixel(125, y) & 0xffffff, rgb(80) & 0xffffff);
}

} // namespace voiceover_views_test
} // namespace vtl
