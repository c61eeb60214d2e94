// The real window under a few hundred seeded random clicks, drags and keys on its timeline (undo,
// redo, delete, paste, the popovers' shortcuts): afterwards the program must have let go of the
// desktop, still save with Ctrl+S, close with Ctrl+W and live on (its record window comes back),
// quit with Ctrl+Q and status 0, and open again what it saved. A crash anywhere fails the seed,
// which prints the events that led there.
#include "ClipEditingProgramFixture.h"

#include <QRect>
#include <cstdint>
#include <sstream>
#include <sys/stat.h>

namespace {

using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

// splitmix64: the same events for a seed on every machine and standard library.
class SeededEvents {
public:
    explicit SeededEvents(uint64_t seed)
        : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    int below(int n) { return int(next() % uint64_t(n)); }

private:
    uint64_t state_;
};

// Keys a user presses while editing on the timeline. Those that open file dialogs, close, quit,
// export or record are left out: they leave the window by design.
constexpr const char* randomKeys[] = {
    "ctrl+z",       "ctrl+shift+z", "Delete",       "BackSpace",    "ctrl+x",       "ctrl+c",
    "ctrl+v",       "ctrl+a",       "ctrl+shift+a", "ctrl+alt+a",   "ctrl+b",       "ctrl+k",
    "ctrl+shift+k", "ctrl+alt+g",   "ctrl+alt+z",   "ctrl+alt+m",   "ctrl+g",       "ctrl+f",
    "ctrl+shift+e", "ctrl+shift+u", "ctrl+shift+n", "ctrl+shift+v", "ctrl+shift+p", "Escape",
    "Left",         "Right",        "Up",           "Down",         "Return",       "Tab",
};

// One event as xdotool words, its points within `area` of the window.
std::string randomEvent(SeededEvents& random, const std::string& window, const QRect& area) {
    const auto point = [&] {
        return QPoint(area.x() + random.below(area.width()), area.y() + random.below(area.height()));
    };
    const auto moveTo = [&](QPoint at) { return vtl::test::pointerTo(window, at) + " sleep 0.03"; };
    const int kind = random.below(100);
    if (kind < 30) return moveTo(point()) + " click 1";
    if (kind < 36) return moveTo(point()) + " click --repeat 2 --delay 60 1";
    if (kind < 65) {
        // A drag, now and then with Shift (no snapping) or Ctrl (a copy, or an insert).
        const int held = random.below(6);
        const std::string modifier = held == 0 ? "shift" : held == 1 ? "ctrl" : "";
        QPoint at = point();
        std::string words = moveTo(at) + (modifier.empty() ? "" : " keydown " + modifier) + " mousedown 1";
        const QPoint to = point();
        // Mostly along the row, where clips move and trim.
        const QPoint end(to.x(), random.below(3) == 0 ? to.y() : at.y());
        for (int step = 1; step <= 4; ++step)
            words += " " + moveTo(at + (end - at) * step / 4);
        return words + " mouseup 1" + (modifier.empty() ? "" : " keyup " + modifier);
    }
    return vtl::test::keyPressWords(randomKeys[random.below(int(std::size(randomKeys)))]);
}

// The composition file's identity: a save writes it anew even when nothing changed.
std::string fileStamp(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return {};
    return std::to_string(info.st_ino) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec) + ":" + std::to_string(info.st_size);
}

class RandomInputProgramTest : public vtl::test::ClipEditingProgramFixture,
                               public ::testing::WithParamInterface<uint64_t> {
protected:
    // Ctrl+S, and whether the composition was written within the time.
    bool savedByCtrlS(double seconds = 30) {
        const std::filesystem::path file = package / "composition";
        const std::string before = fileStamp(file);
        if (!vtl::test::pressKeys("ctrl+s")) return false;
        return processEventsUntil([&] { return fileStamp(file) != before && !fileStamp(file).empty(); },
                                  seconds);
    }

    // Ctrl+W, and whether the window "edit" went and the program lived on: with no composition
    // left its record window comes back.
    ::testing::AssertionResult closedByCtrlW(double seconds = 30) {
        if (!vtl::test::pressKeys("ctrl+w")) return ::testing::AssertionFailure() << "xdotool failed";
        if (!processEventsUntil([&] { return !vtl::test::windowShown("edit\\*?"); }, seconds))
            return ::testing::AssertionFailure() << "the window stayed";
        if (!processEventsUntil(
                [&] { return vtl::test::windowShown("Vistrel 3") || program().state() != QProcess::Running; },
                seconds) ||
            program().state() != QProcess::Running)
            return ::testing::AssertionFailure() << "the program did not live on\n"
                                                 << vtl::test::fileText(log);
        return ::testing::AssertionSuccess();
    }

    // Ctrl+Q in the record window, and whether the program ended with status 0.
    ::testing::AssertionResult quitByCtrlQ(double seconds = 60) {
        if (!activateWhenShown("Vistrel 3") || !vtl::test::pressKeys("ctrl+q"))
            return ::testing::AssertionFailure() << "no record window to quit from";
        if (!processEventsUntil([&] { return program().state() == QProcess::NotRunning; }, seconds))
            return ::testing::AssertionFailure() << "still running";
        if (program().exitStatus() != QProcess::NormalExit || program().exitCode() != 0)
            return ::testing::AssertionFailure() << "ended with " << program().exitCode() << "\n"
                                                 << vtl::test::fileText(log);
        return ::testing::AssertionSuccess();
    }
};

TEST_P(RandomInputProgramTest, TheWindowStillSavesClosesAndReopensAfterRandomInput) {
    constexpr int eventCount = 400;
    constexpr int eventsPerRun = 20;
    ASSERT_NO_FATAL_FAILURE(makeTwoClipPackage());
    // A third clip on a second row, under the recording.
    const std::filesystem::path two = home / "two.vistrelcomposition";
    std::filesystem::rename(package, two);
    ASSERT_TRUE(vtl::test::makeComposition(two, package, "--add-snippet text_0 --time 2"));
    ASSERT_NO_FATAL_FAILURE(launch(package));
    ASSERT_NO_FATAL_FAILURE(openWindowWithClips(3));

    // The timeline: from just above the clips' bars to the window's bottom.
    const int top = std::max(0, bars.front().top() - 24);
    const QRect area(2, top, 1400 - 4, 1000 - top - 4);
    SeededEvents random(GetParam());
    std::vector<std::string> events;
    const auto replay = [&] {
        std::ostringstream out;
        out << "seed " << GetParam() << ", window area " << area.x() << "," << area.y() << " " << area.width()
            << "x" << area.height() << "; the events (xdotool words), in order:";
        for (std::size_t i = 0; i < events.size(); ++i)
            out << "\n  " << i << ": " << events[i];
        return out.str();
    };
    for (int sent = 0; sent < eventCount; sent += eventsPerRun) {
        std::string run;
        for (int i = 0; i < eventsPerRun; ++i) {
            events.push_back(randomEvent(random, window, area));
            run += " " + events.back() + " sleep 0.05";
        }
        // xdotool fails when a window it names has gone; the check below tells what that means.
        vtl::test::runXdotool(run);
        ASSERT_EQ(program().state(), QProcess::Running) << replay() << "\n" << vtl::test::fileText(log);
        processEventsFor(0.05);
    }

    // Whatever popover the keys left open closes on Escape, as every popover must.
    ASSERT_TRUE(bringToFront("edit")) << replay();
    pressKeys("Escape Escape");
    EXPECT_TRUE(desktopReleased()) << replay() << "\nthe screen is kept in "
                                   << vtl::test::keptPicture(vtl::test::captureWindow(windowXid()),
                                                             "randominput-held");
    ASSERT_TRUE(savedByCtrlS()) << "Ctrl+S did not save; " << replay() << "\nthe window is kept in "
                                << kept(vtl::test::captureWindow(windowXid()), "randominput-unsaved");
    const std::string summary = vtl::test::documentSummary(package);
    EXPECT_FALSE(summary.empty()) << "the document tool cannot read what was saved; " << replay();
    ASSERT_TRUE(closedByCtrlW()) << "Ctrl+W; " << replay();
    EXPECT_TRUE(desktopReleased()) << replay();
    ASSERT_TRUE(quitByCtrlQ()) << "Ctrl+Q; " << replay();

    // Opened again, what was saved shows, and closes.
    ASSERT_NO_FATAL_FAILURE(launch(package, home / "reopened.log"));
    ASSERT_TRUE(programOnBus()) << vtl::test::fileText(log);
    ASSERT_TRUE(windowOpened(package, "edit")) << replay();
    EXPECT_EQ(vtl::test::documentSummary(package), summary);
    ASSERT_TRUE(closedByCtrlW()) << "Ctrl+W in the reopened window; " << replay();
    EXPECT_TRUE(desktopReleased()) << replay();
    ASSERT_TRUE(quitByCtrlQ()) << "Ctrl+Q after reopening; " << replay();
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomInputProgramTest, ::testing::Values(1, 7, 42, 2024));

} // namespace
