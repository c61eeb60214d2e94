// Closing a composition in the real program while the media of a paste are copied into its
// package (the copy held by a lease the test keeps on the file being copied): every road asks, as a
// close during an export does, Keep Copying keeps the copy and the window, and a stop leaves the
// package as it was, also on SIGTERM, which has nobody to ask.
#include "ClosingProgramSession.h"
#include "support/LeasedFile.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::test::closeThroughWindowManager;
using vtl::test::ClosingProgramSession;
using vtl::test::otherWindowTitled;
using vtl::testing::processEventsUntil;

namespace {

// Every file under the folder, with its size: what a package holds.
std::string packageListing(const fs::path& folder) {
    std::string listing;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        listing += fs::relative(entry.path(), folder).string();
        if (entry.is_regular_file()) listing += " " + std::to_string(entry.file_size());
        listing += "\n";
    }
    return listing;
}

class CopyCloseProgramTest : public ClosingProgramSession {
protected:
    // "source", whose recording holds a file the test can lease, and "target", open in the
    // program; the clip of source is copied (Ctrl+A Ctrl+C).
    void openSourceAndTarget() {
        const fs::path clip = home / "clip.vistrelRecord";
        const fs::path other = home / "other.vistrelRecord";
        source = home / "source.vistrelcomposition";
        target = home / "target.vistrelcomposition";
        ASSERT_TRUE(test::makeSyntheticRecording(clip, 2, 10, "320x240"));
        std::ofstream(clip / "held.bin", std::ios::binary) << std::string(4096, 'x');
        ASSERT_TRUE(test::makeSyntheticRecording(other, 2, 10, "320x240"));
        ASSERT_TRUE(test::makeComposition(clip, source));
        ASSERT_TRUE(test::makeComposition(other, target));
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source))
            if (entry.path().filename() == "held.bin") held = entry.path();
        ASSERT_FALSE(held.empty()) << "the recording's file was not copied into source";
        ASSERT_NO_FATAL_FAILURE(launch(
            QStringList{QString::fromStdString(source.string()), QString::fromStdString(target.string())}));
        ASSERT_TRUE(logSays("Opened " + source.string())) << test::fileText(log);
        ASSERT_TRUE(logSays("Opened " + target.string())) << test::fileText(log);
        ASSERT_TRUE(windowsSettled({"source", "target"})) << test::fileText(log);
        ASSERT_TRUE(bringToFront("source"));
        pressKeys("ctrl+a ctrl+c");
    }

    // Ctrl+V in target with the source's file leased: the paste's copy waits for it, as for a copy
    // of gigabytes without the file. The target's window, or empty when the copy did not start.
    std::string pasteHeld(std::unique_ptr<test::HeldLease>& lease) {
        lease = std::make_unique<test::HeldLease>(held.string());
        if (!lease->held()) return {};
        if (!bringToFront("target")) return {};
        const std::string window = test::shownWindowId("target");
        pressKeys("ctrl+v");
        if (!processEventsUntil([&] { return lease->askedToLetGo(); }, 30)) return {};
        return window;
    }

    // Lets the copy go once the program has asked it to stop (the stops asked so far counted).
    ::testing::AssertionResult letGoOnceStopped(test::HeldLease& lease) {
        ++stops;
        const auto stopped = [&] {
            const std::string text = test::fileText(log);
            int said = 0;
            for (std::size_t at = text.find(stopSaid); at != std::string::npos;
                 at = text.find(stopSaid, at + 1))
                ++said;
            return said >= stops;
        };
        if (!processEventsUntil(stopped, 30))
            return ::testing::AssertionFailure() << "the copy was not asked to stop\n" << test::fileText(log);
        lease.letGo();
        return ::testing::AssertionSuccess();
    }

    static constexpr const char* stopSaid = "Stopping the media copy of target";
    int stops = 0;

    fs::path source, target, held;
};

// The window manager's close of the composition while its copy runs (the sheet over it keeps it
// from input) asks, as Ctrl+W does: Keep Copying keeps both, Stop Copying and Close stops the copy,
// the window goes and its package is as it was. A composition handed over again, Ctrl+Q asks too;
// then SIGTERM, with nobody to ask, stops the copy and quits.
TEST_F(CopyCloseProgramTest, EveryRoadAsksAboutTheCopyAndAStopLeavesThePackageAsItWas) {
    ASSERT_NO_FATAL_FAILURE(openSourceAndTarget());
    const std::string packed = packageListing(target);
    std::unique_ptr<test::HeldLease> lease;
    const std::string targetWindow = pasteHeld(lease);
    ASSERT_FALSE(targetWindow.empty()) << "the paste's copy did not start\n" << test::fileText(log);
    const auto asked = [&] { return !otherWindowTitled("target", targetWindow).empty(); };
    ASSERT_TRUE(closeThroughWindowManager(targetWindow));
    ASSERT_TRUE(processEventsUntil(asked, 60)) << "the window's close was dropped\n" << test::fileText(log);
    ASSERT_TRUE(answerQuestion("target", targetWindow, "Escape"));
    EXPECT_TRUE(test::windowShown("target")) << "Keep Copying closed the window";
    EXPECT_TRUE(lease->askedToLetGo()) << "Keep Copying ended the copy";
    // The sheet has the keys back: Ctrl+W reaches the window's Close.
    ASSERT_TRUE(test::pressKeys("ctrl+w"));
    ASSERT_TRUE(answerQuestion("target", targetWindow, "alt+s")) << "Ctrl+W did not ask";
    ASSERT_TRUE(letGoOnceStopped(*lease));
    EXPECT_TRUE(processEventsUntil([] { return !test::windowShown("target\\*?"); }, 30))
        << "the window stayed after the stop\n"
        << test::fileText(log);
    EXPECT_EQ(packageListing(target), packed) << "the stopped copy changed the package";

    // Handed over again, and pasted into: Ctrl+Q asks about the copy, Escape keeps everything.
    const fs::path runningLog = log;
    QProcess& running = program();
    ASSERT_NO_FATAL_FAILURE(launch(target, home / "second.log"));
    EXPECT_TRUE(processEventsUntil([&] { return program().state() == QProcess::NotRunning; }, 60));
    log = runningLog;
    ASSERT_TRUE(waitForWindow("target", 60)) << test::fileText(log);
    const std::string again = pasteHeld(lease);
    ASSERT_FALSE(again.empty()) << "the second paste's copy did not start\n" << test::fileText(log);
    ASSERT_TRUE(test::pressKeys("ctrl+q"));
    ASSERT_TRUE(answerQuestion("target", again, "Escape")) << "Ctrl+Q did not ask about the copy";
    ASSERT_EQ(running.state(), QProcess::Running) << test::fileText(log);
    EXPECT_TRUE(lease->askedToLetGo()) << "the cancelled quit ended the copy";

    ASSERT_EQ(::kill(pid_t(running.processId()), SIGTERM), 0);
    ASSERT_TRUE(letGoOnceStopped(*lease));
    EXPECT_TRUE(processEventsUntil([&] { return running.state() == QProcess::NotRunning; }, 60))
        << test::fileText(log);
    EXPECT_EQ(running.exitStatus(), QProcess::NormalExit) << test::fileText(log);
    EXPECT_EQ(running.exitCode(), 0) << test::fileText(log);
    EXPECT_EQ(packageListing(target), packed) << "the copy stopped by SIGTERM changed the package";
}

} // namespace
