// The recording road end to end: the full-screen hot key, the countdown, a click, the stop key,
// the package in the library opened as a composition, while the composition open before it (brought
// back during the countdown) waits minimized, still the window manager's; then a stealth recording
// that quits the application and has the recorder relaunch it to open the recording.
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "recorder/format/MouseFileKeys.h"
#include "support/ProgramSession.h"
#include "support/ProgramTools.h"
#include "support/RecordingProbes.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <xcb/xcb.h>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

namespace {

using vtl::test::runXdotool;

class VistrelRoadTest : public test::ProgramSession {
protected:
    void TearDown() override {
        expectDesktopReleasedAtEnd();
        endPrograms();
        const std::error_code error = removeHome();
        EXPECT_FALSE(error) << home << ": " << error.message();
    }

    // Starts the program with `arguments` and waits for its name on the bus.
    QProcess& launchProgram(const fs::path& logFile, const QStringList& arguments = {}) {
        launch(arguments, logFile);
        EXPECT_TRUE(programOnBus()) << test::fileText(log);
        // The hot keys are grabbed before the name is taken; give the server a moment all the same.
        processEventsFor(0.5);
        return program();
    }

    // The hot key, the countdown skipped with Return, a click, the stop key. With `activate`, that
    // window is activated while the countdown shows, and the countdown runs out instead.
    void recordWithAClick(bool expectQuit, QProcess& process, const std::string& activate = {}) {
        ASSERT_TRUE(vtl::test::pressKeys("ctrl+alt+f"));
        ASSERT_TRUE(processEventsUntil([&] { return bus->hasOwner(recorderServiceName); }, 60));
        // Return once the countdown shows; a slow machine may be past it already.
        ASSERT_TRUE(processEventsUntil(
            [&] {
                return test::windowShown("Countdown") ||
                       test::recordingHasFrames(library / ".currentRecordings") ||
                       process.state() == QProcess::NotRunning;
            },
            60));
        if (!activate.empty() && test::windowShown("Countdown")) {
            ASSERT_TRUE(runXdotool("windowactivate " + activate));
            // Not asserted: on a slow machine the countdown may run out first.
            processEventsUntil(
                [&] {
                    const std::vector<std::string> shown = test::shownWindowIds(".*");
                    return std::find(shown.begin(), shown.end(), activate) != shown.end();
                },
                10);
        } else if (test::windowShown("Countdown")) {
            vtl::test::pressKeys("Return");
        }
        // A stop before the start is a cancel: on a loaded machine the start can come late. A
        // stealth recording quits the application only once the recorder has the start.
        if (expectQuit) {
            ASSERT_TRUE(processEventsUntil([&] { return process.state() == QProcess::NotRunning; }, 30))
                << "a stealth recording quits the application";
        } else {
            ASSERT_TRUE(processEventsUntil(
                [&] { return test::recordingHasFrames(library / ".currentRecordings"); }, 60))
                << "the recording did not start";
        }
        processEventsFor(1.0);
        ASSERT_TRUE(runXdotool("mousemove 400 300"));
        ASSERT_TRUE(runXdotool("mousemove_relative 5 5 click 1"));
        processEventsFor(1.0);
        stopRecordingWithTheKey();
    }
};

TEST_F(VistrelRoadTest, HotKeyRecordingOpensAsACompositionThenAStealthRecordingRelaunches) {
    const fs::path before = home / "Before.vistrelRecord";
    ASSERT_TRUE(test::makeSyntheticRecording(before, 2, 10, "320x240"));
    const fs::path firstLog = home / "first.log";
    QProcess& first = launchProgram(firstLog, {QString::fromStdString(before.string())});
    const std::string composition = waitForWindowId("Untitled\\*?", 60);
    ASSERT_FALSE(composition.empty()) << test::fileText(firstLog);
    // Brought back during the countdown, as a person may, it is put away again at the start.
    recordWithAClick(false, first, composition);
    const fs::path package = library / "Recording 1.vistrelRecord";
    const std::string opened = "Opened " + package.string() + " as a new composition";
    ASSERT_TRUE(processEventsUntil(
        [&] {
            return test::fileText(firstLog).find(opened) != std::string::npos &&
                   !bus->hasOwner(recorderServiceName);
        },
        90))
        << test::fileText(firstLog);
    EXPECT_TRUE(fs::is_empty(library / ".currentRecordings"));
    Result<PropertyList> mouse = PropertyList::fromFile(package / "mouse");
    ASSERT_TRUE(mouse) << mouse.error();
    const PlistArray* events = mouse->arrayForKey(mouse_keys::mouseEvents);
    ASSERT_NE(events, nullptr);
    bool clicked = false;
    for (const PropertyList& event : *events)
        clicked = clicked || event.integerForKey(mouse_keys::eventTypeKey) == 1;
    EXPECT_TRUE(clicked) << "the click is in the mouse file";
    // The composition open before the recording was put away minimized, not hidden, even after it
    // was brought back during the countdown: the window manager still has it, and activating it (as
    // a task bar does) brings it back.
    {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        EXPECT_TRUE(vtl::testing::windowManagerLists(c, xcb_window_t(std::stoul(composition))))
            << "the window manager forgot the composition the recording put away";
        xcb_disconnect(c);
    }
    ASSERT_TRUE(runXdotool("windowactivate " + composition));
    EXPECT_TRUE(processEventsUntil(
        [&] {
            const std::vector<std::string> shown = test::shownWindowIds("Untitled\\*?");
            return std::find(shown.begin(), shown.end(), composition) != shown.end();
        },
        30))
        << "the composition put away by the recording did not come back";

    // Quit while idle, then record in stealth.
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(20000));
    {
        UserDefaults defaults(defaultsFile());
        ASSERT_TRUE(defaults.set("recordStealth", true));
        ASSERT_TRUE(defaults.set("enableRecordDelay", false));
        ASSERT_TRUE(defaults.synchronize());
    }
    const fs::path secondLog = home / "second.log";
    QProcess& second = launchProgram(secondLog);
    recordWithAClick(true, second);
    const fs::path stealthPackage = library / "Recording 2.vistrelRecord";
    const std::string reopened = "Opened " + stealthPackage.string() + " as a new composition";
    ASSERT_TRUE(
        processEventsUntil([&] { return test::fileText(secondLog).find(reopened) != std::string::npos; }, 90))
        << test::fileText(secondLog);
    EXPECT_TRUE(bus->hasOwner(mainApplicationServiceName)) << "the relaunched application runs";
    EXPECT_FALSE(fs::exists(library / "StealthRecordingInfo"));
}

} // namespace
