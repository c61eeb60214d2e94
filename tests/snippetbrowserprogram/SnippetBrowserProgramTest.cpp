// `vistrel PACKAGE` end to end with the snippet browser: a custom snippet that the document tool
// made beforehand of a recording (so it carries a copy of the package) is found by typing its name
// after Ctrl+Alt+N; a click on its tile opens the insert popover, Return lays it over the
// composition at the playhead, and Ctrl+S saves the composition with the copy in its package.
#include "support/ProgramSession.h"
#include "support/ProgramTools.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <sstream>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

namespace {

struct WindowPlace {
    int x = 0, y = 0, width = 0, height = 0;
};

// The visible windows and where they are.
std::vector<WindowPlace> visibleWindows() {
    std::vector<WindowPlace> places;
    std::istringstream ids(test::commandOutput("xdotool search --onlyvisible --name '.*'"));
    std::string id;
    static const std::regex shell(R"(X=(-?\d+)\s+Y=(-?\d+)\s+WIDTH=(\d+)\s+HEIGHT=(\d+))");
    while (ids >> id) {
        std::string geometry = test::commandOutput("xdotool getwindowgeometry --shell " + id);
        std::replace(geometry.begin(), geometry.end(), '\n', ' ');
        std::smatch match;
        if (std::regex_search(geometry, match, shell))
            places.push_back(
                {std::stoi(match[1]), std::stoi(match[2]), std::stoi(match[3]), std::stoi(match[4])});
    }
    return places;
}

// The snippet browser's popover: a window of its size.
std::optional<WindowPlace> browserPopover() {
    for (const WindowPlace& place : visibleWindows())
        if (place.width == 820 && place.height == 560) return place;
    return std::nullopt;
}

class SnippetBrowserProgramTest : public test::ProgramSession {
protected:
    std::string environment() const {
        return "HOME='" + home.string() + "' XDG_CONFIG_HOME='" + (home / ".config").string() +
               "' XDG_DATA_HOME='" + (home / ".local/share").string() + "' ";
    }
};

TEST_F(SnippetBrowserProgramTest, ACustomSnippetIsFoundInsertedAndSavedWithItsCopy) {
    const fs::path recording = home / "screen.vistrelRecord";
    const fs::path composition = home / "Demo.vistrelcomposition";
    ASSERT_TRUE(test::makeSyntheticRecording(recording, 3, 10, "320x240"));
    ASSERT_TRUE(test::makeComposition(recording, composition));
    const std::string made = test::commandOutput(environment() + VISTREL_DOCUMENT_TOOL + " '" +
                                                 recording.string() + "' --generate-snippet 'Screen Demo'");
    ASSERT_EQ(made.rfind("snippet ", 0), 0u) << made;
    const std::string summaryBefore = test::documentSummary(composition);
    ASSERT_NE(summaryBefore.find("objects 1\n"), std::string::npos) << summaryBefore;

    ASSERT_NO_FATAL_FAILURE(launch(composition, home / "program.log"));
    ASSERT_TRUE(logSays("Opened " + composition.string())) << test::fileText(log);
    ASSERT_TRUE(bringToFront("Demo")) << test::fileText(log);
    processEventsFor(0.5);

    // The browser opens with the keys in its search field. Pressed once: a second press while
    // the first is still on its way would close it again.
    std::optional<WindowPlace> popover;
    ASSERT_TRUE(test::pressKeys("ctrl+alt+n"));
    ASSERT_TRUE(processEventsUntil([&] { return (popover = browserPopover()).has_value(); }, 60))
        << "Ctrl+Alt+N opens no browser\n"
        << test::fileText(log);
    ASSERT_TRUE(test::runXdotool("type --delay 60 'screen demo'"));
    processEventsFor(1.0);

    // The only tile left is the first of the grid; a click on it opens the insert popover.
    const std::size_t windowsBefore = visibleWindows().size();
    ASSERT_TRUE(test::runXdotool("mousemove " + std::to_string(popover->x + 140) + " " +
                                 std::to_string(popover->y + 160) + " click 1"));
    ASSERT_TRUE(processEventsUntil([&] { return visibleWindows().size() > windowsBefore; }, 30))
        << "no insert popover";
    processEventsFor(0.5);
    pressKeys("Return");
    ASSERT_TRUE(processEventsUntil([&] { return !browserPopover(); }, 30))
        << "the browser stays after inserting";

    ASSERT_TRUE(bringToFront("Demo"));
    ASSERT_TRUE(saveWithCtrlS(composition, 60)) << test::fileText(log);
    processEventsFor(0.5);
    const std::string summary = test::documentSummary(composition);
    EXPECT_NE(summary.find("objects 2\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("media 2\n"), std::string::npos) << "the snippet's copy is in the package\n"
                                                            << summary;
    EXPECT_EQ(summary.find("(missing)"), std::string::npos) << summary;
    std::size_t packaged = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(composition / "media"))
        ++packaged;
    EXPECT_EQ(packaged, 2u);
}

} // namespace
