// Go to Time in `vistrel PACKAGE` end to end: Ctrl+G, the three fields typed each followed by a
// Tab, Return; the clip split there with Ctrl+B and saved shows where the playhead went.
#include "support/ProgramSession.h"
#include "support/ProgramTools.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <utility>
#include <vector>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::testing::processEventsUntil;

namespace {

// The start and end of each object the document tool lists, in its order.
std::vector<std::pair<double, double>> listedSpans(const std::string& summary) {
    std::vector<std::pair<double, double>> spans;
    static const std::regex span(R"( from (-?[0-9.]+) to (-?[0-9.]+))");
    for (auto it = std::sregex_iterator(summary.begin(), summary.end(), span); it != std::sregex_iterator();
         ++it)
        spans.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    return spans;
}

class GoToTimeProgramTest : public test::ProgramSession {};

TEST_F(GoToTimeProgramTest, ATabAfterEachFullFieldLandsOnTheTypedTime) {
    const fs::path recording = home / "clip.vistrelRecord";
    const fs::path composition = home / "movie.vistrelcomposition";
    ASSERT_TRUE(test::makeSyntheticRecording(recording, 10, 10, "320x240"));
    ASSERT_TRUE(test::makeComposition(recording, composition));
    ASSERT_NO_FATAL_FAILURE(launch(composition));
    ASSERT_TRUE(programOnBus()) << test::fileText(log);
    ASSERT_TRUE(windowOpened(composition, "movie"));

    pressKeys("ctrl+a");
    ASSERT_TRUE(test::pressKeys("ctrl+g"));
    ASSERT_TRUE(waitForPopup()) << "Ctrl+G opens no popover\n" << test::fileText(log);
    pressKeys("0 0 Tab 0 0 Tab 0 3 Return");
    ASSERT_TRUE(processEventsUntil([&] { return shownPopups().empty(); }, 30)) << "the popover stays";

    pressKeys("ctrl+b");
    ASSERT_TRUE(saveWithCtrlS(composition)) << test::fileText(log);
    const std::string summary = test::documentSummary(composition);
    const std::vector<std::pair<double, double>> spans = listedSpans(summary);
    ASSERT_EQ(spans.size(), 2u) << "the clip is not split at 3 s\n" << summary;
    EXPECT_NEAR(spans[0].second, 3.0, 1e-3) << summary;
    EXPECT_NEAR(spans[1].first, 3.0, 1e-3) << summary;
    EXPECT_TRUE(desktopReleased());

    // Saved: the quit asks nothing.
    ASSERT_TRUE(test::pressKeys("ctrl+q"));
    ASSERT_TRUE(program().waitForFinished(60000)) << test::fileText(log);
    EXPECT_EQ(program().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program().exitCode(), 0) << test::fileText(log);
}

} // namespace
