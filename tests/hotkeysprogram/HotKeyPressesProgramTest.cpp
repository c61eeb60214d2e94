// Every global hot key of the real program, pressed as xdotool taps it and as a person presses it
// (down, held a tenth or half a second, up): the window chooser, the area selection and the
// countdown open and take the keys (Escape closes them), and a recording started by its key
// pauses, resumes and stops by its keys. A key's grab lasts while it is held: what the key opens
// must still get the keyboard.
#include "platform/ipc/DistributedNotificationCenter.h"
#include "support/ProgramSession.h"
#include "support/RecordingProbes.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

namespace {

struct Press {
    const char* name;
    double holdSeconds;
};

void PrintTo(const Press& press, std::ostream* out) {
    *out << press.name;
}

class HotKeyPressesProgramTest : public test::ProgramSession, public ::testing::WithParamInterface<Press> {
protected:
    bool press(const std::string& keys) { return test::pressKeys(keys, GetParam().holdSeconds); }

    // Presses `keys`, then waits for the window titled `title`; tells which press it was.
    ::testing::AssertionResult opens(const std::string& keys, const std::string& title) {
        if (!press(keys)) return ::testing::AssertionFailure() << "xdotool did not press " << keys;
        if (!waitForWindow(title, 30))
            return ::testing::AssertionFailure()
                   << keys << " pressed as " << GetParam().name << " opened no " << title << "\n"
                   << test::fileText(log);
        return ::testing::AssertionSuccess();
    }

    // Escape, held as the hot key was, closes the window titled `title`: it has the keys.
    ::testing::AssertionResult escapeCloses(const std::string& title) {
        if (!press("Escape")) return ::testing::AssertionFailure() << "xdotool did not press Escape";
        if (!processEventsUntil([&] { return !test::windowShown(title); }, 30))
            return ::testing::AssertionFailure() << "Escape left " << title << " open: it has not the keys";
        return ::testing::AssertionSuccess();
    }
};

TEST_P(HotKeyPressesProgramTest, EachKeyOpensWhatItOpensAndARecordingPausesResumesAndStops) {
    DistributedNotificationCenter notifications(*bus);
    int pauses = 0, resumes = 0;
    notifications.addObserver(std::string(remoteRecorderDidPauseNotification),
                              [&](const DistributedNotification&) { ++pauses; });
    notifications.addObserver(std::string(remoteRecorderDidResumeNotification),
                              [&](const DistributedNotification&) { ++resumes; });
    bus->flush();
    ASSERT_NO_FATAL_FAILURE(launchWithRecordWindow());

    ASSERT_TRUE(opens("ctrl+alt+s", "Window Selection"));
    ASSERT_TRUE(escapeCloses("Window Selection"));
    ASSERT_TRUE(waitForWindow("Vistrel 3", 30));

    ASSERT_TRUE(opens("ctrl+alt+r", "Area Selection"));
    ASSERT_TRUE(escapeCloses("Area Selection"));
    ASSERT_TRUE(waitForWindow("Vistrel 3", 30)) << "the cancelled selection did not bring the window back";

    // The countdown of a full-screen recording: Escape cancels it, Return records at once.
    ASSERT_TRUE(opens("ctrl+alt+f", "Countdown"));
    // Its recorder announces itself while the countdown runs; the cancel then sends it away.
    ASSERT_TRUE(processEventsUntil([&] { return bus->hasOwner(recorderServiceName); }, 60))
        << test::fileText(log);
    ASSERT_TRUE(escapeCloses("Countdown"));
    ASSERT_TRUE(processEventsUntil([&] { return !bus->hasOwner(recorderServiceName); }, 30))
        << "the cancelled countdown left its recorder\n"
        << test::fileText(log);
    ASSERT_TRUE(waitForWindow("Vistrel 3", 30));
    ASSERT_TRUE(opens("ctrl+alt+f", "Countdown"));
    ASSERT_TRUE(press("Return"));
    ASSERT_TRUE(
        processEventsUntil([&] { return test::recordingHasFrames(library / ".currentRecordings"); }, 60))
        << "the recording did not start\n"
        << test::fileText(log);

    // At a person's pace: a second of recording around the pause, which lies well inside it.
    processEventsFor(1.0);
    ASSERT_TRUE(press("ctrl+alt+p"));
    ASSERT_TRUE(processEventsUntil([&] { return pauses == 1; }, 30)) << "the pause key did not pause";
    ASSERT_TRUE(press("ctrl+alt+p"));
    ASSERT_TRUE(processEventsUntil([&] { return resumes == 1; }, 30)) << "the pause key did not resume";
    processEventsFor(1.0);
    ASSERT_TRUE(stopRecordingWithTheKey(GetParam().holdSeconds));
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(resumes, 1);
    const fs::path package = library / "Recording 1.vistrelRecord";
    ASSERT_TRUE(processEventsUntil([&] { return fs::exists(package / "pauseTimes"); }, 60))
        << test::fileText(log);

    // The recording opens as a composition; quitting lets it go and ends the program.
    ASSERT_TRUE(activateWhenShown("Untitled\\*?")) << test::fileText(log);
    const std::string composition = test::shownWindowId("Untitled\\*?");
    EXPECT_TRUE(desktopReleased());
    ASSERT_TRUE(press("ctrl+q"));
    bool answered = false;
    ASSERT_TRUE(processEventsUntil(
        [&] {
            if (program().state() == QProcess::NotRunning) return true;
            // Asked about the new composition's changes (the question carries its title): they go.
            for (const std::string& id : test::shownWindowIds("Untitled"))
                if (id != composition && !answered && test::runXdotool("windowactivate --sync " + id) &&
                    press("alt+d"))
                    answered = true;
            return false;
        },
        60))
        << test::fileText(log);
    EXPECT_EQ(program().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program().exitCode(), 0) << test::fileText(log);
}

INSTANTIATE_TEST_SUITE_P(Presses, HotKeyPressesProgramTest,
                         ::testing::Values(Press{"Tap", test::keyTap}, Press{"HeldATenth", 0.1},
                                           Press{"HeldHalfASecond", 0.5}),
                         [](const ::testing::TestParamInfo<Press>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
