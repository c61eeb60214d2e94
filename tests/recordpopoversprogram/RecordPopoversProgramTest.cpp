// The record window's popovers in the real program: the full-screen button opens the screen
// chooser, whose one button shows a miniature of the screen and starts the countdown when
// clicked; the mouse popover's preview draws the click as configured, blue for the left button and
// red for the right one; system audio ticked in the audio popover records what the machine plays.
#include "audio/support/RecordedSound.h"
#include "audio/support/Signals.h"
#include "audio/support/TonePlayer.h"
#include "platform/audio/AudioHardware.h"
#include "platform/foundation/UserDefaults.h"
#include "support/ProgramSession.h"
#include "support/RecordingProbes.h"

#include <QImage>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vtl {
namespace {

namespace fs = std::filesystem;
using vtl::test::runXdotool;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

using vtl::test::windowShown;

std::optional<xcb_window_t> windowNamed(const std::string& name) {
    const std::string id = test::shownWindowId(name);
    if (id.empty()) return std::nullopt;
    return xcb_window_t(std::stoul(id));
}

// Whether a pixel of the square around (x, y) is mostly of that primary: 0 red, 2 blue.
bool squareHasTint(const QImage& image, int x, int y, int half, int channel) {
    for (int yy = y - half; yy <= y + half; ++yy)
        for (int xx = x - half; xx <= x + half; ++xx) {
            if (!image.valid(xx, yy)) continue;
            const QColor c = image.pixelColor(xx, yy);
            const int v[3] = {c.red(), c.green(), c.blue()};
            const int other = channel == 0 ? std::max(v[1], v[2]) : std::max(v[0], v[1]);
            if (v[channel] > 150 && other < 110) return true;
        }
    return false;
}

class RecordPopoversProgramTest : public test::ProgramSession {
protected:
    UserDefaults settings() { return UserDefaults(defaultsFile()); }

    void openRecordWindow() {
        ASSERT_NO_FATAL_FAILURE(launchWithRecordWindow());
        // Clicked once the window manager has placed it and given it the keys.
        ASSERT_TRUE(activateWhenShown("Vistrel 3")) << test::fileText(log);
    }

    // A click into the record window, in its own coordinates.
    bool clickRecordWindow(int x, int y, int button = 1) {
        return runXdotool("search --onlyvisible --name '^Vistrel 3$' mousemove --window %1 " +
                          std::to_string(x) + " " + std::to_string(y) + " click " + std::to_string(button));
    }
};

// Where the window's buttons lie: the full-screen button in the middle of the record bar, the
// audio and mouse buttons third and fifth of the six settings buttons.
constexpr int fullScreenX = 324, fullScreenY = 98;
constexpr int audioX = 295, audioY = 250;
constexpr int mouseX = 416, mouseY = 250;
// The audio popover's first row's box (the test server lists one input, its system audio).
constexpr int firstBoxX = 35, firstBoxY = 42;

TEST_F(RecordPopoversProgramTest, ScreenChooserShowsTheScreenAndItsButtonStartsTheCountdown) {
    ASSERT_NO_FATAL_FAILURE(openRecordWindow());
    ASSERT_TRUE(clickRecordWindow(fullScreenX, fullScreenY));
    ASSERT_TRUE(waitForWindow("Screen Selection", 20)) << test::fileText(log);
    const std::optional<xcb_window_t> chooser = windowNamed("Screen Selection");
    ASSERT_TRUE(chooser);
    // One screen: one button of 170 points between margins of 24.
    QImage shown;
    bool light = false, dark = false;
    ASSERT_TRUE(processEventsUntil(
        [&] {
            shown = test::captureWindow(*chooser);
            light = dark = false;
            // The miniature's area: the record window (light) on the black desktop.
            for (int y = 66; y < 156 && shown.height() >= 156; ++y)
                for (int x = 30; x < 188 && shown.width() >= 188; ++x) {
                    const int grey = qGray(shown.pixel(x, y));
                    light = light || grey > 200;
                    dark = dark || grey < 40;
                }
            return light && dark;
        },
        10));
    EXPECT_EQ(shown.width(), 170 + 48);

    ASSERT_TRUE(
        runXdotool("search --onlyvisible --name '^Screen Selection$' mousemove --window %1 109 110 click 1"));
    ASSERT_TRUE(waitForWindow("Countdown", 30)) << test::fileText(log);
    EXPECT_FALSE(windowShown("Screen Selection"));
    vtl::test::pressKeys("Escape");
}

TEST_F(RecordPopoversProgramTest, MousePreviewDrawsBlueForTheLeftButtonAndRedForTheRight) {
    {
        // Long, large, filled single rings, so the picture is easy to catch.
        UserDefaults stored = settings();
        (void)stored.set("mouseClickDuration", PropertyList(5.0));
        (void)stored.set("mouseClickStrength", PropertyList(1.0));
        (void)stored.set("mouseClickSize", PropertyList(100.0));
        (void)stored.set("mouseClickFilled", PropertyList(true));
        ASSERT_TRUE(stored.synchronize());
    }
    ASSERT_NO_FATAL_FAILURE(openRecordWindow());
    ASSERT_TRUE(clickRecordWindow(mouseX, mouseY));
    ASSERT_TRUE(waitForWindow("Mouse Configuration", 20)) << test::fileText(log);
    const std::optional<xcb_window_t> popover = windowNamed("Mouse Configuration");
    ASSERT_TRUE(popover);
    // The preview's white stripe.
    const int x = 80, y = 69;
    const struct {
        int button;
        int channel;
    } clicks[] = {{1, 2}, {3, 0}};
    for (const auto& click : clicks) {
        SCOPED_TRACE(click.button);
        ASSERT_TRUE(runXdotool("search --onlyvisible --name '^Mouse Configuration$' mousemove --window %1 " +
                               std::to_string(x) + " " + std::to_string(y) + " click " +
                               std::to_string(click.button)));
        EXPECT_TRUE(processEventsUntil(
            [&] { return squareHasTint(test::captureWindow(*popover), x, y, 12, click.channel); }, 4));
    }
    // The popover holds the pointer and the keys while it is open.
    ASSERT_TRUE(vtl::test::pressKeys("Escape"));
    EXPECT_TRUE(processEventsUntil([] { return !windowShown("Mouse Configuration"); }, 30));
}

// Whether a pixel around (x, y) is as light as a box's inside (the popover's ground is greyer),
// or as dark as a tick.
bool squareHasGrey(const QImage& image, int x, int y, int half, bool light) {
    for (int yy = y - half; yy <= y + half; ++yy)
        for (int xx = x - half; xx <= x + half; ++xx)
            if (image.valid(xx, yy) &&
                (light ? qGray(image.pixel(xx, yy)) > 250 : qGray(image.pixel(xx, yy)) < 100))
                return true;
    return false;
}

TEST_F(RecordPopoversProgramTest, SystemAudioTickedInTheAudioPopoverRecordsWhatTheMachinePlays) {
    std::shared_ptr<AudioHardware> hardware = AudioHardware::shared();
    const std::vector<AudioDeviceDescription> devices =
        hardware ? hardware->devices() : std::vector<AudioDeviceDescription>{};
    if (std::none_of(devices.begin(), devices.end(), [](const AudioDeviceDescription& d) {
            return d.name == AudioHardware::systemAudioDeviceName && !d.inputStreams.empty();
        }))
        GTEST_SKIP() << "needs the test's audio server with its null sink";
    {
        UserDefaults stored = settings();
        (void)stored.set("enableRecordDelay", PropertyList(false));
        ASSERT_TRUE(stored.synchronize());
    }
    ASSERT_NO_FATAL_FAILURE(openRecordWindow());
    ASSERT_TRUE(clickRecordWindow(audioX, audioY));
    ASSERT_TRUE(waitForWindow("Audio Configuration", 20)) << test::fileText(log);
    const std::optional<xcb_window_t> popover = windowNamed("Audio Configuration");
    ASSERT_TRUE(popover);
    // The rows are read on a worker: the box shows once they are in.
    ASSERT_TRUE(processEventsUntil(
        [&] { return squareHasGrey(test::captureWindow(*popover), firstBoxX, firstBoxY, 2, true); }, 20));
    ASSERT_TRUE(runXdotool("search --onlyvisible --name '^Audio Configuration$' mousemove --window %1 " +
                           std::to_string(firstBoxX) + " " + std::to_string(firstBoxY) + " click 1"));
    ASSERT_TRUE(processEventsUntil(
        [&] { return squareHasGrey(test::captureWindow(*popover), firstBoxX, firstBoxY, 4, false); }, 10))
        << "the box is not ticked";
    vtl::test::pressKeys("Escape");
    ASSERT_TRUE(processEventsUntil([] { return !windowShown("Audio Configuration"); }, 10));

    test::TonePlayer player(*hardware);
    ASSERT_TRUE(player.start());
    ASSERT_TRUE(vtl::test::pressKeys("ctrl+alt+f"));
    ASSERT_TRUE(
        processEventsUntil([&] { return test::recordingHasFrames(library / ".currentRecordings"); }, 60))
        << "the recording did not start\n"
        << test::fileText(log);
    // A recording lasts at least five seconds, however early the stop comes.
    processEventsFor(1.0);
    ASSERT_TRUE(stopRecordingWithTheKey());
    const fs::path package = library / "Recording 1.vistrelRecord";
    ASSERT_TRUE(processEventsUntil(
        [&] {
            return test::fileText(log).find("Opened " + package.string() + " as a new composition") !=
                   std::string::npos;
        },
        60))
        << test::fileText(log);

    Result<std::vector<float>> read = test::readMonoSound((package / "system.m4a").string());
    ASSERT_TRUE(read) << read.error();
    const std::vector<float>& sound = *read;
    // 50 ms windows that hold the tone: most of the five seconds.
    int toneWindows = 0;
    for (std::size_t at = 0; at + 2205 <= sound.size(); at += 2205)
        toneWindows += test::amplitudeAt(sound, 1000, at, at + 2205) > 0.2 ? 1 : 0;
    EXPECT_GT(toneWindows, 40) << "of " << sound.size() / 2205;
}

} // namespace
} // namespace vtl
