// The real window under seeded random input (RandomInput.h): afterwards the program must not have
// crashed or reported a sanitizer fault, must have let go of the desktop, still save with Ctrl+S,
// close with Ctrl+W and live on (its record window comes back), quit with Ctrl+Q and status 0, and
// open again what it saved. A failure prints the seed and the events that led there.
//
// The gate runs fixed seeds: four chosen once, and each seed with which the soak found a fault. The soak
// (scripts/soak.sh) runs RandomInputSoak.OneRound again and again with fresh seeds
// (VISTREL_SOAK_SEED), writing each round's events to VISTREL_SOAK_DIR; a seed it prints replays
// that round.
#include "ClipEditingProgramFixture.h"
#include "RandomInput.h"

#include <QRect>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>

namespace {

using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

// The composition file's identity: a save writes it anew even when nothing changed.
std::string fileStamp(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return {};
    return std::to_string(info.st_ino) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec) + ":" + std::to_string(info.st_size);
}

// What a sanitizer or a crash wrote into the program's log, if anything.
std::string faultIn(const std::string& log) {
    for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
        if (const std::size_t at = log.find(mark); at != std::string::npos) return log.substr(at, 4000);
    return {};
}

// The windows shown on the screen, with their titles and places, the active one marked, and the
// screen kept as a picture: what a failed round's end found.
std::string screenState(const std::string& name) {
    std::ostringstream out;
    const std::string active = vtl::test::commandOutput("xdotool getactivewindow 2>/dev/null");
    out << "the windows shown:";
    std::istringstream ids(vtl::test::commandOutput("xdotool search --onlyvisible --name '.' 2>/dev/null"));
    for (std::string id; std::getline(ids, id);) {
        if (id.empty()) continue;
        std::string title = vtl::test::commandOutput("xdotool getwindowname " + id + " 2>/dev/null");
        std::string geometry = vtl::test::commandOutput("xdotool getwindowgeometry " + id + " 2>/dev/null");
        std::replace(title.begin(), title.end(), '\n', ' ');
        std::replace(geometry.begin(), geometry.end(), '\n', ' ');
        out << "\n  " << (active.starts_with(id + "\n") ? "* " : "  ") << id << " '" << title << "' "
            << geometry;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_window_t root = 0;
    if (!xcb_connection_has_error(c)) root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_disconnect(c);
    if (root)
        out << "\nthe screen is kept in " << vtl::test::keptPicture(vtl::test::captureWindow(root), name);
    return out.str();
}

class RandomInputSession : public vtl::test::ClipEditingProgramFixture {
protected:
    // One round: the window under `eventCount` events of `seed`, then saved, closed, quit and
    // opened again. The events go to `eventLog` as they are sent, when one is named.
    void runRound(std::uint64_t seed, int eventCount, const std::filesystem::path& eventLog = {}) {
        if (!vtl::test::runQuietly("command -v xclip")) GTEST_SKIP() << "xclip is missing";
        ASSERT_NO_FATAL_FAILURE(makeTwoClipPackage());
        // A third clip on a second row, under the recording.
        const std::filesystem::path two = home / "two.vistrelcomposition";
        std::filesystem::rename(package, two);
        ASSERT_TRUE(vtl::test::makeComposition(two, package, "--add-snippet text_0 --time 2"));
        ASSERT_NO_FATAL_FAILURE(launch(package));
        ASSERT_NO_FATAL_FAILURE(openWindowWithClips(3));
        image_ = home / "clipboard.png";
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(QString::fromStdString(image_.string())));

        vtl::test::RandomInput random(seed, window);
        std::ofstream logFile;
        if (!eventLog.empty()) logFile.open(eventLog);
        const auto replay = [&] {
            std::ostringstream out;
            out << "seed " << seed << "; the events, in order:";
            for (std::size_t i = 0; i < events_.size(); ++i)
                out << "\n  " << i << ": " << events_[i];
            return out.str();
        };
        const auto programFault = [&] {
            const std::string log = vtl::test::fileText(this->log);
            const std::string fault = faultIn(log);
            if (program().state() != QProcess::Running)
                return "the program ended (" + std::to_string(program().exitCode()) + ")\n" + log;
            return fault;
        };
        constexpr int eventsPerRun = 10;
        for (int sent = 0; sent < eventCount;) {
            // Consecutive xdotool events go in one run; another program's clipboard between them.
            std::string run;
            for (int i = 0; i < eventsPerRun && sent < eventCount; ++i, ++sent) {
                const vtl::test::RandomEvent event = random.next();
                events_.push_back(vtl::test::describe(event));
                if (logFile) logFile << sent << ": " << events_.back() << std::endl;
                if (event.kind == vtl::test::RandomEventKind::Xdotool) {
                    run += " " + event.words + " sleep 0.05";
                    continue;
                }
                // xdotool fails when a window it names has gone; the check below tells what that means.
                if (!run.empty()) vtl::test::runXdotool(run);
                run.clear();
                setClipboard(event);
            }
            if (!run.empty()) vtl::test::runXdotool(run);
            processEventsFor(0.05);
            const std::string fault = programFault();
            ASSERT_TRUE(fault.empty()) << replay() << "\n" << fault;
        }

        // Whatever popover, menu, sheet or panel the events left open closes on Escape, as each must,
        // pressed as a user would until the window is in front again.
        const auto editInFront = [] {
            const std::string active =
                vtl::test::commandOutput("xdotool getactivewindow getwindowname 2>/dev/null");
            return std::regex_match(active, std::regex("^edit\\*?\n?$"));
        };
        for (int press = 0; press < 6 && !editInFront(); ++press) {
            pressKeys("Escape");
            processEventsFor(0.3);
        }
        ASSERT_TRUE(bringToFront("edit")) << replay() << "\n"
                                          << programFault() << "\n"
                                          << screenState("randominput-front");
        pressKeys("Escape Escape");
        ASSERT_TRUE(bringToFront("edit")) << replay() << "\n"
                                          << programFault() << "\n"
                                          << screenState("randominput-front");
        EXPECT_TRUE(desktopReleased())
            << replay() << "\nthe screen is kept in "
            << vtl::test::keptPicture(vtl::test::captureWindow(windowXid()), "randominput-held");
        ASSERT_TRUE(savedByCtrlS()) << "Ctrl+S did not save; " << replay() << "\n"
                                    << programFault() << "\nthe window is kept in "
                                    << kept(vtl::test::captureWindow(windowXid()), "randominput-unsaved");
        ASSERT_TRUE(closedByCtrlW()) << "Ctrl+W; " << replay();
        EXPECT_TRUE(desktopReleased()) << replay();
        ASSERT_TRUE(quitByCtrlQ()) << "Ctrl+Q; " << replay();
        EXPECT_EQ(faultIn(vtl::test::fileText(log)), "") << replay();
        // Read once the program has ended: a save the events began may still have been running
        // when Ctrl+S was pressed, so the first write seen can be that one's, with Ctrl+S's after.
        const std::string summary = vtl::test::documentSummary(package);
        EXPECT_FALSE(summary.empty()) << "the document tool cannot read what was saved; " << replay();

        // Opened again, what was saved shows, and closes.
        ASSERT_NO_FATAL_FAILURE(launch(package, home / "reopened.log"));
        ASSERT_TRUE(programOnBus()) << vtl::test::fileText(log);
        ASSERT_TRUE(windowOpened(package, "edit")) << replay() << "\n" << vtl::test::fileText(log);
        EXPECT_EQ(vtl::test::documentSummary(package), summary);
        ASSERT_TRUE(closedByCtrlW()) << "Ctrl+W in the reopened window; " << replay();
        EXPECT_TRUE(desktopReleased()) << replay();
        ASSERT_TRUE(quitByCtrlQ()) << "Ctrl+Q after reopening; " << replay();
        EXPECT_EQ(faultIn(vtl::test::fileText(log)), "") << replay();
    }

    // Another program takes the clipboard, or nobody holds it; the program is told as on a desktop.
    void setClipboard(const vtl::test::RandomEvent& event) {
        const auto quoted = [](const std::string& text) { return "'" + text + "'"; };
        switch (event.kind) {
        case vtl::test::RandomEventKind::ClipboardText:
            vtl::test::runQuietly("printf %s " + quoted(event.words) + " | xclip -selection clipboard -i");
            break;
        case vtl::test::RandomEventKind::ClipboardImage:
            vtl::test::runQuietly("xclip -selection clipboard -t image/png -i " + quoted(image_.string()));
            break;
        case vtl::test::RandomEventKind::ClipboardEmpty:
            vtl::test::clearClipboard();
            break;
        case vtl::test::RandomEventKind::ClipboardVanishing:
            vtl::test::runQuietly("printf %s " + quoted(event.words) +
                                  " | xclip -loops 1 -selection clipboard -i");
            break;
        case vtl::test::RandomEventKind::Xdotool:
            break;
        }
    }

    // Ctrl+S, and whether the composition was written within the time.
    bool savedByCtrlS(double seconds = 30) {
        const std::filesystem::path file = package / "composition";
        const std::string before = fileStamp(file);
        if (!vtl::test::pressKeys("ctrl+s")) return false;
        return processEventsUntil([&] { return fileStamp(file) != before && !fileStamp(file).empty(); },
                                  seconds);
    }

    // Ctrl+W, and whether the window "edit" went and the program lived on: with no composition
    // left its record window comes back, and a composition the events made (Ctrl+N) stays.
    ::testing::AssertionResult closedByCtrlW(double seconds = 30) {
        if (!vtl::test::pressKeys("ctrl+w")) return ::testing::AssertionFailure() << "xdotool failed";
        if (!processEventsUntil([&] { return !vtl::test::windowShown("edit\\*?"); }, seconds))
            return ::testing::AssertionFailure() << "the window stayed\n"
                                                 << screenState("randominput-stayed");
        if (!processEventsUntil(
                [&] { return vtl::test::windowShown(livingOn) || program().state() != QProcess::Running; },
                seconds) ||
            program().state() != QProcess::Running) {
            if (program().state() != QProcess::Running)
                return ::testing::AssertionFailure()
                       << "the program ended (" << program().exitCode() << ", "
                       << (program().exitStatus() == QProcess::CrashExit ? "crashed" : "exited") << ")\n"
                       << vtl::test::fileText(log);
            return ::testing::AssertionFailure()
                   << "the record window did not come back\n"
                   << vtl::test::fileText(log) << screenState("randominput-norecord");
        }
        return ::testing::AssertionSuccess();
    }

    // Ctrl+Q in the record window (or the composition the events made), and whether the program
    // ended with status 0.
    ::testing::AssertionResult quitByCtrlQ(double seconds = 60) {
        if (!activateWhenShown(livingOn) || !vtl::test::pressKeys("ctrl+q"))
            return ::testing::AssertionFailure() << "no record window to quit from\n"
                                                 << screenState("randominput-norecordwindow");
        if (!processEventsUntil([&] { return program().state() == QProcess::NotRunning; }, seconds))
            return ::testing::AssertionFailure() << "still running\n" << screenState("randominput-running");
        if (program().exitStatus() != QProcess::NormalExit || program().exitCode() != 0)
            return ::testing::AssertionFailure() << "ended with " << program().exitCode() << "\n"
                                                 << vtl::test::fileText(log);
        return ::testing::AssertionSuccess();
    }

private:
    // The windows a program shows once "edit" has closed.
    static constexpr const char* livingOn = "(Vistrel 3|Untitled ?)";
    std::filesystem::path image_;
    std::vector<std::string> events_;
};

class RandomInputProgramTest : public RandomInputSession,
                               public ::testing::WithParamInterface<std::uint64_t> {};

TEST_P(RandomInputProgramTest, TheWindowStillSavesClosesAndReopensAfterRandomInput) {
    runRound(GetParam(), 300);
}

// Each seed is a suite of its own, so that the test command runs them side by side: most of a round
// is waiting for keys held and the window's answers.
INSTANTIATE_TEST_SUITE_P(Seed1, RandomInputProgramTest, ::testing::Values(1));
INSTANTIATE_TEST_SUITE_P(Seed7, RandomInputProgramTest, ::testing::Values(7));
INSTANTIATE_TEST_SUITE_P(Seed42, RandomInputProgramTest, ::testing::Values(42));
INSTANTIATE_TEST_SUITE_P(Seed2024, RandomInputProgramTest, ::testing::Values(2024));
// A sheet opened while a menu was opening, which gave the activation back to the window the sheet
// blocked: every key after went nowhere.
INSTANTIATE_TEST_SUITE_P(SheetLeftInactive, RandomInputProgramTest,
                         ::testing::Values(1912680463845902981ULL));

// One round of the soak: the seed from VISTREL_SOAK_SEED (skipped without one), as many events as
// VISTREL_SOAK_EVENTS says (300 by default), the events logged to VISTREL_SOAK_DIR/SEED.events.
class RandomInputSoak : public RandomInputSession {};

TEST_F(RandomInputSoak, OneRound) {
    const char* seedText = std::getenv("VISTREL_SOAK_SEED");
    if (!seedText || !*seedText) GTEST_SKIP() << "no VISTREL_SOAK_SEED: the soak gives one (scripts/soak.sh)";
    const std::uint64_t seed = std::strtoull(seedText, nullptr, 10);
    const char* eventsText = std::getenv("VISTREL_SOAK_EVENTS");
    const int eventCount = eventsText && *eventsText ? std::max(1, std::atoi(eventsText)) : 300;
    const char* folder = std::getenv("VISTREL_SOAK_DIR");
    std::filesystem::path eventLog;
    if (folder && *folder) {
        std::filesystem::create_directories(folder);
        eventLog = std::filesystem::path(folder) / (std::to_string(seed) + ".events");
    }
    std::cout << "soak round: seed " << seed << ", " << eventCount << " events" << std::endl;
    runRound(seed, eventCount, eventLog);
}

} // namespace
