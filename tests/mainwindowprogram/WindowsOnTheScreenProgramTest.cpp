// Every kind of window and popover the composition window opens shows its own picture on the screen
// itself: a capture of the root window, which is what a desktop without a compositing manager
// shows, holds at the window's place what the window holds, and that is not a black box.
#include "support/ProgramSession.h"
#include "support/ProgramTools.h"

#include <QImage>
#include <QSet>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <xcb/xcb.h>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

namespace {

// The ids are sorted as text, because the test looks them up with std::binary_search on the same
// strings; unsorted, those lookups could miss a window that is there. With no match the list is
// empty.
std::vector<std::string> shownProgramWindows() {
    std::istringstream ids(test::commandOutput("xdotool search --onlyvisible --class Vistrel"));
    std::vector<std::string> found;
    for (std::string id; std::getline(ids, id);)
        if (!id.empty()) found.push_back(id);
    std::sort(found.begin(), found.end());
    return found;
}

// The window's rectangle on the screen (root coordinates); nothing when it cannot be read.
std::optional<QRect> screenRect(xcb_window_t window) {
    // xcb_connect returns a connection object even when it fails, so the error is tested
    // separately and xcb_disconnect below runs on both paths.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    std::optional<QRect> rect;
    if (!xcb_connection_has_error(c)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        // A geometry reply gives x and y relative to the parent window, so only its size is used;
        // the position comes from translating the window's own corner (0, 0) to the root.
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
        xcb_translate_coordinates_reply_t* at =
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr);
        if (geometry && at) rect = QRect(at->dst_x, at->dst_y, geometry->width, geometry->height);
        // Replies belong to the caller and are freed here; a failed request leaves a null pointer,
        // which free accepts.
        std::free(geometry);
        std::free(at);
    }
    xcb_disconnect(c);
    return rect;
}

// Returns 0 when the display cannot be reached, which the test asserts against before capturing.
// The id stays usable after the disconnect, as the root belongs to the server.
xcb_window_t rootWindow() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root =
        xcb_connection_has_error(c) ? 0 : xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_disconnect(c);
    return root;
}

// Samples every second pixel of every second row, a quarter of the picture, with alpha masked off.
// A null image has no rows and gives 0.
int distinctColours(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y) & 0xffffffu);
    return int(colours.size());
}

// The share of the window's pixels that the screen shows as the window holds them.
double shareShownAlike(const QImage& own, const QImage& onScreen) {
    // Pictures of different size count as nothing alike, which also keeps the loop from reading
    // outside onScreen.
    if (own.size() != onScreen.size() || own.isNull()) return 0;
    long alike = 0;
    for (int y = 0; y < own.height(); ++y)
        for (int x = 0; x < own.width(); ++x) {
            const QRgb a = own.pixel(x, y), b = onScreen.pixel(x, y);
            // Each channel may differ by up to 8 of 255, and alpha is not compared.
            if (std::abs(qRed(a) - qRed(b)) <= 8 && std::abs(qGreen(a) - qGreen(b)) <= 8 &&
                std::abs(qBlue(a) - qBlue(b)) <= 8)
                ++alike;
        }
    return double(alike) / (double(own.width()) * own.height());
}

// Counts exact black only. A null image counts as wholly black, so it cannot pass the limit of
// 0.5.
double shareBlack(const QImage& image) {
    long black = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xffffffu) == 0) ++black;
    return image.isNull() ? 1 : double(black) / (double(image.width()) * image.height());
}

class WindowsOnTheScreenProgramTest : public test::ProgramSession {};

TEST_F(WindowsOnTheScreenProgramTest, EverySheetAndPopoverShowsItsOwnPictureOnTheScreen) {
    const fs::path recording = home / "clip.vistrelRecord";
    const fs::path composition = home / "movie.vistrelcomposition";
    ASSERT_TRUE(test::makeSyntheticRecording(recording, 3, 30, "1280x720"));
    ASSERT_TRUE(test::makeComposition(recording, composition));
    ASSERT_NO_FATAL_FAILURE(launch(composition));
    ASSERT_TRUE(windowOpened(composition, "movie"));
    processEventsFor(0.5);
    const xcb_window_t root = rootWindow();
    ASSERT_NE(root, 0u);

    struct Kind {
        const char* what;
        const char* keys;
    };
    // Sheets (managed dialogs) and popovers (windows of their own over the composition window).
    const Kind kinds[] = {
        {"canvas resize sheet", "ctrl+alt+k"},
        {"voice-over sheet", "ctrl+shift+r"},
        {"export settings sheet", "ctrl+e"},
        {"objects overview popover", "ctrl+f"},
        {"go-to-time popover", "ctrl+g"},
        {"snippets popover", "ctrl+alt+n"},
        {"video library popover", "ctrl+shift+v"},
        // The effect grids draw the selection's pictures as they arrive.
        {"video effects grid", "ctrl+a ctrl+shift+e"},
        {"animations grid", "ctrl+a ctrl+shift+n"},
    };
    // All kinds run in one program session, so each one has to be closed before the next is
    // opened.
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        ASSERT_TRUE(bringToFront("movie"));
        // Taken just before the keys are pressed: whatever id is missing from this list afterwards
        // is the window they opened.
        const std::vector<std::string> before = shownProgramWindows();
        ASSERT_TRUE(test::pressKeys(kind.keys));
        std::string opened;
        ASSERT_TRUE(processEventsUntil(
            [&] {
                for (const std::string& id : shownProgramWindows())
                    if (!std::binary_search(before.begin(), before.end(), id)) opened = id;
                return !opened.empty();
            },
            30))
            << "nothing opened\n"
            << test::fileText(log);
        // xdotool prints ids in decimal, which is the base std::stoul assumes.
        const auto window = xcb_window_t(std::stoul(opened));
        QImage own, onScreen;
        const bool shown = processEventsUntil(
            [&] {
                // Place, window and screen are read again on each pass, since the window may still
                // be moving or painting. They are read one after another, so a pass that straddles
                // a change fails and is tried again.
                const std::optional<QRect> rect = screenRect(window);
                own = test::captureWindow(window);
                const QImage screen = test::captureWindow(root);
                if (!rect || own.isNull() || screen.isNull()) return false;
                // Any part of the rectangle beyond the screen is filled with zero pixels by
                // QImage::copy, so it counts as black and as a mismatch.
                onScreen = screen.copy(*rect);
                // The colour count is needed beside the comparison: a blank window matches an
                // equally blank screen perfectly.
                return distinctColours(own) >= 8 && shareBlack(onScreen) < 0.5 &&
                       shareShownAlike(own, onScreen) >= 0.9;
            },
            30);
        // The message uses the pictures of the last pass, which is why they are declared outside
        // the lambda. A failure here does not end the test, so Escape still closes the window and
        // the remaining kinds are tried.
        EXPECT_TRUE(shown) << "the screen does not show the window: " << shareShownAlike(own, onScreen)
                           << " of it alike, " << shareBlack(onScreen) << " black; kept in "
                           << test::keptPicture(own, "own") << " and "
                           << test::keptPicture(onScreen, "screen");
        // Escape closes every one of them; the composition window has the keys again afterwards.
        ASSERT_TRUE(test::pressKeys("Escape"));
        EXPECT_TRUE(processEventsUntil(
            [&] {
                const std::vector<std::string> now = shownProgramWindows();
                return !std::binary_search(now.begin(), now.end(), opened);
            },
            30))
            << "still open";
    }
}

} // namespace
