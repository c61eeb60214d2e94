// `vistrel PACKAGE` with compositions at the edge of what the format allows: a canvas larger than
// the renderer draws and more keyframes than the program makes are refused with the dialog that
// says so; a huge text and the largest canvas open, are saved with Ctrl+S to open again and close;
// a composition asked for while a large one is read waits its turn; SIGTERM that comes while a
// large composition is being read, or while its window is being made and drawn, ends the program.
#include "WindowManagerClose.h"
#include "document/DocumentOpening.h"
#include "objects/CompositionTextObject.h"
#include "support/HugeCompositions.h"
#include "support/ProgramSession.h"
#include "support/ProgramTools.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xcb.h>

using namespace vtl;
namespace fs = std::filesystem;

namespace {

class HugeInputProgramTest : public test::ProgramSession {
protected:
    void TearDown() override {
        expectDesktopReleasedAtEnd();
        endPrograms();
        const std::error_code error = removeHome();
        EXPECT_FALSE(error) << home << ": " << error.message();
    }

    fs::path composition(const std::string& name, const test::HugeInputSize& size) {
        const fs::path package = home / (name + ".vistrelcomposition");
        SharedMediaManager media(home / "TemporaryResources");
        EXPECT_TRUE(test::makeHugeComposition(package, size, media).ok());
        return package;
    }

    fs::path sharedKeyframes(const std::string& name, std::int64_t keyframes) {
        const fs::path package = home / (name + ".vistrelcomposition");
        SharedMediaManager media(home / "TemporaryResources");
        EXPECT_TRUE(test::makeSharedStateKeyframes(package, keyframes, media).ok());
        return package;
    }

    bool windowGone(const std::string& title, double seconds = 60) {
        return vtl::testing::processEventsUntil(
            [&] { return !test::runXdotool("search --onlyvisible --name '^" + title + "$'"); }, seconds);
    }

    bool closedByWindowManager(const std::string& title) {
        const std::string id = waitForWindowId(title, 60);
        return !id.empty() && test::closedByWindowManager(xcb_window_t(std::stoul(id)), title);
    }

    // The program ends after SIGTERM: at once in order, or, with its main thread held past the
    // grace period, as the signal ends a process.
    void expectEndAfterSigterm() {
        ASSERT_EQ(::kill(pid_t(program().processId()), SIGTERM), 0);
        EXPECT_TRUE(program().waitForFinished(60'000)) << test::fileText(log);
        const bool inOrder = program().exitStatus() == QProcess::NormalExit && program().exitCode() == 0;
        EXPECT_TRUE(inOrder || logSays("ending at once", 1)) << test::fileText(log);
    }
};

TEST_F(HugeInputProgramTest, WhatIsTooLargeIsRefusedWithTheDialog) {
    struct Case {
        const char* name;
        fs::path package;
        const char* reason;
    };
    const Case cases[] = {
        {"canvas", composition("canvas", test::hugeInputSize(test::HugeInput::Canvas)),
         "its canvas of 16384 × 16384 pixels is larger than this program draws"},
        // Just past the limit: the refusal does not depend on how far, and a larger one takes
        // minutes to make in the sanitizer build.
        {"keyframes", sharedKeyframes("keyframes", 160'000),
         "it holds 160,001 keyframes, more than the 150,000 this program opens"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(launch(c.package));
        const std::string title = "\"" + c.package.filename().string() + "\" cannot be opened.";
        EXPECT_TRUE(waitForWindow(title, 60)) << test::fileText(log);
        EXPECT_TRUE(logSays(c.reason)) << test::fileText(log);
        EXPECT_EQ(test::fileText(log).find("Opened " + c.package.string()), std::string::npos);
        // The dialog goes with Return; the program stays.
        ASSERT_TRUE(activateWhenShown(title));
        pressKeys("Return");
        EXPECT_TRUE(windowGone(title)) << test::fileText(log);
        EXPECT_EQ(program().state(), QProcess::Running) << test::fileText(log);
        endPrograms();
    }
}

// The compositions at the limits open in the window, which answers; saved with Ctrl+S they open
// again as they were, and the window manager's close closes them with the program still running.
TEST_F(HugeInputProgramTest, CompositionsAtTheLimitsOpenSaveAndClose) {
    const fs::path text = composition("text", test::hugeInputSize(test::HugeInput::Text));
    const fs::path canvas = composition("canvas", test::HugeInputSize{Size{8192, 4096}, 0, 0});
    for (const fs::path& package : {text, canvas}) {
        SCOPED_TRACE(package.filename().string());
        ASSERT_NO_FATAL_FAILURE(launch(package));
        const std::string title = package.stem().string();
        ASSERT_TRUE(windowOpened(package, title));
        // The 100 MB text's save takes about a minute in this build on quiet cores and over two on
        // a loaded machine: the wait only tells a save that never ends.
        ASSERT_TRUE(saveWithCtrlS(package, 600)) << test::fileText(log);
        SharedMediaManager media(home / "Reopened");
        Result<std::unique_ptr<CompositionDocument>> reopened =
            openCompositionPackage(package.string(), media, PackageAccess::ReadOnly);
        ASSERT_TRUE(reopened.ok()) << reopened.error();
        const CompositionObjectsContainer& container = *reopened.value()->objectsContainer();
        ASSERT_EQ(container.allObjects().size(), 1u);
        if (auto* reopenedText = dynamic_cast<CompositionTextObject*>(container.allObjects().front().get()))
            EXPECT_EQ(reopenedText->text().size(), test::hugeInputSize(test::HugeInput::Text).textBytes);
        else
            EXPECT_EQ(container.canvasSize(), (Size{8192, 4096}));
        reopened.value()->tearDown();
        EXPECT_TRUE(closedByWindowManager(title)) << test::fileText(log);
        EXPECT_EQ(program().state(), QProcess::Running) << test::fileText(log);
        endPrograms();
    }
}

// A composition a later launch hands over while a large one is read waits until that read has
// ended, rather than being read inside it; every window then closes with the program running.
TEST_F(HugeInputProgramTest, ACompositionAskedForDuringALargeReadWaitsItsTurn) {
    const fs::path open = composition("open", test::HugeInputSize{});
    const fs::path text = composition("text", test::hugeInputSize(test::HugeInput::Text));
    const fs::path small = composition("small", test::HugeInputSize{});
    ASSERT_NO_FATAL_FAILURE(launch(open, home / "first.log"));
    const fs::path firstLog = log;
    QProcess& first = program();
    ASSERT_TRUE(windowOpened(open, "open"));
    for (const auto& [package, logFile] :
         {std::pair{text, home / "second.log"}, std::pair{small, home / "third.log"}}) {
        // The large one is being read when the small one is handed over.
        if (package == small) {
            ASSERT_TRUE(logSays(firstLog, "Opening " + text.string(), 60)) << test::fileText(firstLog);
        }
        ASSERT_NO_FATAL_FAILURE(launch(package, logFile));
        ASSERT_TRUE(program().waitForFinished(60000)) << test::fileText(logFile);
        EXPECT_EQ(program().exitCode(), 0) << test::fileText(logFile);
    }
    ASSERT_TRUE(logSays(firstLog, "Opened " + small.string(), 300)) << test::fileText(firstLog);
    const std::string said = test::fileText(firstLog);
    EXPECT_LT(said.find("Opened " + text.string()), said.find("Opening " + small.string())) << said;
    for (const std::string title : {"small", "text", "open"}) {
        SCOPED_TRACE(title);
        EXPECT_TRUE(closedByWindowManager(title)) << test::fileText(firstLog);
    }
    EXPECT_EQ(first.state(), QProcess::Running) << test::fileText(firstLog);
}

// The signal goes once the program's log says it is opening the composition; the program must
// then end, whether the read had finished or it stopped it. Keyframes sharing their values take
// the program as long to read as keyframes of their own, and a fraction of the time to make.
TEST_F(HugeInputProgramTest, SigtermWhileOpeningEndsTheProgram) {
    const fs::path package = sharedKeyframes("keyframes", 120'000);
    ASSERT_NO_FATAL_FAILURE(launch(package));
    ASSERT_TRUE(logSays("Opening " + package.string())) << test::fileText(log);
    expectEndAfterSigterm();
}

// The signal goes once the composition has been read, while its window is made and first drawn.
TEST_F(HugeInputProgramTest, SigtermWhileTheWindowIsMadeEndsTheProgram) {
    const fs::path package = composition("text", test::hugeInputSize(test::HugeInput::Text));
    ASSERT_NO_FATAL_FAILURE(launch(package));
    ASSERT_TRUE(logSays("Opened " + package.string(), 120)) << test::fileText(log);
    expectEndAfterSigterm();
}

} // namespace
