// Playing in the real composition window: while playing, frames reach the screen through a window
// of their own over the canvas; whenever playback stops, also right after it began with frames on
// their way, that window goes and the canvas shows the editing frame of the time it stopped at.
#include "support/ProgramSession.h"
#include "support/ProgramTools.h"

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <xcb/xcb.h>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

namespace {

// The window's children that are mapped and viewable: the program's own widgets draw into the
// window itself, so any such child is a frame window over the canvas.
int viewableChildWindows(xcb_window_t window) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    int viewable = 0;
    if (!xcb_connection_has_error(connection)) {
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr), &std::free);
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
                std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
                    xcb_get_window_attributes_reply(
                        connection, xcb_get_window_attributes(connection, children[i]), nullptr),
                    &std::free);
                if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) ++viewable;
            }
        }
    }
    xcb_disconnect(connection);
    return viewable;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class PlaybackOverlayProgramTest : public test::ProgramSession {
protected:
    // Space, and the log saying that the playback started or stopped once more.
    bool pressSpaceAndWaitFor(const std::string& said) {
        const std::size_t before = occurrences(test::fileText(log), said);
        if (!test::pressKeys("space")) return false;
        return processEventsUntil([&] { return occurrences(test::fileText(log), said) > before; }, 30);
    }
};

TEST_F(PlaybackOverlayProgramTest, StoppingLeavesOnlyTheEditingFrameOverTheCanvas) {
    const fs::path recording = home / "clip.vistrelRecord";
    const fs::path composition = home / "movie.vistrelcomposition";
    ASSERT_TRUE(test::makeSyntheticRecording(recording, 20, 30, "1280x720"));
    ASSERT_TRUE(test::makeComposition(recording, composition));
    ASSERT_NO_FATAL_FAILURE(launch(composition));
    ASSERT_TRUE(programOnBus()) << test::fileText(log);
    ASSERT_TRUE(windowOpened(composition, "movie"));
    processEventsFor(0.5);
    EXPECT_EQ(viewableChildWindows(windowXid()), 0);

    // Stops right after the start, with the first frames still being drawn, and later ones.
    for (double playedSeconds : {0.0, 0.1, 0.3, 1.0}) {
        SCOPED_TRACE(playedSeconds);
        ASSERT_TRUE(pressSpaceAndWaitFor("Playing from")) << test::fileText(log);
        if (playedSeconds >= 1.0)
            EXPECT_TRUE(processEventsUntil([&] { return viewableChildWindows(windowXid()) > 0; }, 30))
                << "the frames are shown through a window of their own";
        else
            processEventsFor(playedSeconds);
        ASSERT_TRUE(pressSpaceAndWaitFor("Stopped playing at")) << test::fileText(log);
        EXPECT_TRUE(processEventsUntil([&] { return viewableChildWindows(windowXid()) == 0; }, 30))
            << "a frame window stayed over the canvas";
    }

    const std::string said = test::fileText(log);
    const std::size_t at = said.rfind("Stopped playing at ");
    ASSERT_NE(at, std::string::npos);
    const double stoppedAt = std::atof(said.c_str() + at + std::string("Stopped playing at ").size());
    // The log rounds the time to a hundredth, and a frame of the recording lasts a thirtieth: the
    // time it stopped at lies within half a hundredth either way, which takes in at most two frames.
    const QImage earlier =
        test::renderedPicture(composition, stoppedAt - 0.005, home / "stopped-earlier.png");
    const QImage later = test::renderedPicture(composition, stoppedAt + 0.00499, home / "stopped-later.png");
    ASSERT_FALSE(earlier.isNull());
    ASSERT_FALSE(later.isNull());
    const test::ShownPicture seen = test::waitForCanvasShowingOneOf(windowXid(), {earlier, later});
    EXPECT_TRUE(seen.matches) << "the canvas is not the editing frame at " << stoppedAt
                              << " s; the window is kept in " << test::keptPicture(seen.shown, "after-stop");
}

} // namespace
