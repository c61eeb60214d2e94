#pragma once
// The closing tests' session of the real program: compositions made and opened, the window
// manager's close of a window, questions found and answered by their title, and the program's own
// end checked. Header-only.

#include "support/DesktopRelease.h"
#include "support/ProgramSession.h"
#include "support/ProgramTools.h"
#include "support/WindowManagerRequests.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <xcb/xcb.h>

namespace vtl::test {

// A shown window titled `title` other than `besides` (a question carries its window's title).
inline std::string otherWindowTitled(const std::string& title, const std::string& besides) {
    for (const std::string& id : shownWindowIds(title))
        if (id != besides) return id;
    return {};
}

class ClosingProgramSession : public ProgramSession {
protected:
    using ProgramSession::ProgramSession;

    // Two compositions of one recording, "alpha" and "beta", open in the program.
    void openAlphaAndBeta() {
        const std::filesystem::path recording = home / "clip.vistrelRecord";
        alpha = home / "alpha.vistrelcomposition";
        beta = home / "beta.vistrelcomposition";
        ASSERT_TRUE(makeSyntheticRecording(recording, 4, 10, "320x240"));
        ASSERT_TRUE(makeComposition(recording, alpha));
        ASSERT_TRUE(makeComposition(recording, beta));
        ASSERT_NO_FATAL_FAILURE(launch(
            QStringList{QString::fromStdString(alpha.string()), QString::fromStdString(beta.string())}));
        ASSERT_TRUE(programOnBus()) << fileText(log);
        ASSERT_TRUE(logSays("Opened " + alpha.string())) << fileText(log);
        ASSERT_TRUE(logSays("Opened " + beta.string())) << fileText(log);
        ASSERT_TRUE(waitForWindow("alpha", 60));
        ASSERT_TRUE(waitForWindow("beta", 60));
    }

    // Selects everything in the composition and deletes it: an unsaved edit, its title marked.
    void deleteEverythingIn(const std::string& title) {
        ASSERT_TRUE(bringToFront(title));
        pressKeys("ctrl+a Delete");
        ASSERT_TRUE(waitForWindow(title + "\\*", 30)) << "the edit did not mark the window";
    }

    // Waits for a question over the window `window` titled `title`, brings it to the front and
    // answers it with `keys`.
    ::testing::AssertionResult answerQuestion(const std::string& title, const std::string& window,
                                              const std::string& keys) {
        std::string question;
        if (!vtl::testing::processEventsUntil(
                [&] {
                    question = otherWindowTitled(title, window);
                    return !question.empty();
                },
                60))
            return ::testing::AssertionFailure() << "no question over " << title << "\n" << fileText(log);
        vtl::testing::processEventsUntil([&] { return runXdotool("windowactivate --sync " + question); }, 30);
        if (!vtl::test::pressKeys(keys)) return ::testing::AssertionFailure() << "xdotool failed";
        if (!vtl::testing::processEventsUntil([&] { return otherWindowTitled(title, window).empty(); }, 30))
            return ::testing::AssertionFailure() << "the question over " << title << " stayed";
        return ::testing::AssertionSuccess();
    }

    // The window manager's active window, as xdotool's id; empty when none is active.
    static std::string activeWindow() {
        std::string id = test::commandOutput("xdotool getactivewindow 2>/dev/null");
        while (!id.empty() && id.back() == '\n')
            id.pop_back();
        return id;
    }

    // Waits, activating nothing, until a question over the window `window` titled `title` is shown
    // and has the keys; its id, or empty.
    std::string questionWithTheKeys(const std::string& title, const std::string& window,
                                    double seconds = 30) {
        std::string question;
        vtl::testing::processEventsUntil(
            [&] {
                question = otherWindowTitled(title, window);
                return !question.empty() && activeWindow() == question;
            },
            seconds);
        return !question.empty() && activeWindow() == question ? question : std::string();
    }

    // What the screen shows, for a failure's message.
    std::string shownWindows() {
        std::string shown = "active: " + activeWindow() + "; shown:";
        for (const std::string& id : test::shownWindowIds(".+")) {
            std::string name = test::commandOutput("xdotool getwindowname " + id);
            while (!name.empty() && name.back() == '\n')
                name.pop_back();
            shown += " " + id + " '" + name + "'";
        }
        return shown + "\n" + test::fileText(log);
    }

    // The program ended by itself, with status 0.
    ::testing::AssertionResult exitedCleanly(double seconds = 60) {
        if (!vtl::testing::processEventsUntil([&] { return program().state() == QProcess::NotRunning; },
                                              seconds))
            return ::testing::AssertionFailure() << "still running\n" << fileText(log);
        if (program().exitStatus() != QProcess::NormalExit || program().exitCode() != 0)
            return ::testing::AssertionFailure()
                   << "ended with " << program().exitCode() << " ("
                   << (program().exitStatus() == QProcess::NormalExit ? "exit" : "crash") << ")\n"
                   << fileText(log);
        return ::testing::AssertionSuccess();
    }

    std::filesystem::path alpha, beta;
};

} // namespace vtl::test
