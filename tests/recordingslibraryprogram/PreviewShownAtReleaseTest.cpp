// A tile's click, then, within the tile's delay before its preview opens, the left button pressed
// elsewhere in the record window and held: the preview shows at the release. Held on the list's
// empty part or on the next tile, and closed by Escape or by a click elsewhere in the window, the
// program keeps running, and Ctrl+Q ends it with status 0.
#include "RecordingsLibrarySession.h"

#include <QPoint>
#include <QProcess>
#include <gtest/gtest.h>
#include <string>

namespace vtl {
namespace {

using vtl::test::fileText;
using vtl::test::runXdotool;
using vtl::testing::processEventsUntil;

class PreviewShownAtReleaseTest : public test::RecordingsLibrarySession {};

TEST_F(PreviewShownAtReleaseTest, ClosingItKeepsTheProgramRunning) {
    for (const char* name : {"Alpha", "Beta", "Gamma"})
        test::writeSmallLibraryPackage(library / (std::string(name) + ".vistrelRecord"));
    EXPECT_GT(openExpandedRecordWindow(), 0);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(tilesShown({0, 1, 2})) << fileText(log);

    // Three tiles fill the first row: the second row's places are the list's empty part.
    constexpr int emptyPlace = 3;
    constexpr int elsewhere = 4;
    struct Case {
        const char* name;
        int heldOn;
        bool byEscape;
    };
    const Case cases[] = {
        {"held on the list's empty part, closed by Escape", emptyPlace, true},
        {"held on the list's empty part, closed by a click", emptyPlace, false},
        {"held on the next tile, closed by Escape", 1, true},
        {"held on the next tile, closed by a click", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(activateWhenShown("Vistrel 3"));
        // The press comes a few milliseconds after the click's release, well within the delay.
        ASSERT_TRUE(runXdotool(test::pointerTo(window, tileCentre(0)) + " sleep 0.2 click 1 " +
                               test::pointerTo(window, tileCentre(c.heldOn)) +
                               " mousedown 1 sleep 1.5 mouseup 1"));
        // A release on the next tile is that tile's click too: its own preview follows the first.
        const std::size_t shown = c.heldOn == emptyPlace ? 1 : 2;
        ASSERT_TRUE(processEventsUntil([&] { return shownPopups().size() == shown; }, 30))
            << "the previews did not show (the program "
            << (program().state() == QProcess::Running ? "runs" : "has ended") << ")\n"
            << fileText(log);
        for (std::size_t open = shown; open > 0; --open) {
            if (c.byEscape) {
                ASSERT_TRUE(vtl::test::pressKeys("Escape"));
            } else {
                ASSERT_TRUE(test::clickInWindow(window, tileCentre(elsewhere)));
            }
            ASSERT_TRUE(processEventsUntil(
                [&] { return shownPopups().size() < open || program().state() != QProcess::Running; }, 30))
                << "the preview stays";
            ASSERT_EQ(program().state(), QProcess::Running) << fileText(log);
        }
        // A fault in the closing may take a moment to end the program: its report is in the log.
        ASSERT_EQ(fileText(log).find("Sanitizer"), std::string::npos) << fileText(log);
    }

    ASSERT_TRUE(activateWhenShown("Vistrel 3"));
    EXPECT_TRUE(desktopReleased());
    ASSERT_TRUE(vtl::test::pressKeys("ctrl+q"));
    ASSERT_TRUE(processEventsUntil([&] { return program().state() == QProcess::NotRunning; }, 60))
        << fileText(log);
    EXPECT_EQ(program().exitStatus(), QProcess::NormalExit) << fileText(log);
    EXPECT_EQ(program().exitCode(), 0) << fileText(log);
    EXPECT_EQ(fileText(log).find("Sanitizer"), std::string::npos) << fileText(log);
}

} // namespace
} // namespace vtl
