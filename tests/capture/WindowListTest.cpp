// The window list, window pictures and icons on an X server of the test's own, and monitor names.

#include "platform/capture/WindowList.h"

#include "capture/PrivateXServer.h"
#include "platform/capture/Screens.h"
#include "support/PollUntil.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>

namespace vtl {
namespace {

// An EDID base block is 128 bytes with 18-byte descriptors, here the ones at 72 and 90. Byte 3 of
// a descriptor is its tag, 0xff for a serial number and 0xfc for a name, and the text fills bytes
// 5 to 17.
TEST(MonitorName, ReadFromTheNameDescriptor) {
    std::vector<std::uint8_t> edid(128, 0);
    const std::uint8_t header[] = {0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};
    std::memcpy(edid.data(), header, sizeof header);
    // A valid header with no name descriptor gives no name.
    EXPECT_EQ(monitorNameFromEdid(edid.data(), edid.size()), std::nullopt);
    // A serial-number descriptor first, then the name, ended by a line feed and padded.
    edid[72 + 3] = 0xff;
    std::memcpy(&edid[72 + 5], "12345\n", 6);
    edid[90 + 3] = 0xfc;
    // Thirteen bytes fill the text field exactly; the line feed and the space after it must not
    // reach the result.
    std::memcpy(&edid[90 + 5], "DELL U2720Q\n ", 13);
    EXPECT_EQ(monitorNameFromEdid(edid.data(), edid.size()), "DELL U2720Q");
    // The name descriptor runs to byte 108, so a length of 100 cuts it off, and the block is short
    // of 128 bytes as well.
    EXPECT_EQ(monitorNameFromEdid(edid.data(), 100), std::nullopt);
    // Breaks the fixed header pattern while the name stays in place, so the header alone causes
    // the refusal.
    edid[1] = 0;
    EXPECT_EQ(monitorNameFromEdid(edid.data(), edid.size()), std::nullopt);
}

// Acts as a separate X client: the fixture makes and changes windows over its own connection,
// while the code under test looks at them from outside. Requests on different connections have no
// fixed order between them, so tests either poll or make a round trip on c before they look.
class WindowListTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // The skip returns from here before c is set, which is why TearDown tests it for null.
        if (!testing::startPrivateXServer(error)) GTEST_SKIP() << error;
        c = xcb_connect(nullptr, nullptr);
        ASSERT_FALSE(xcb_connection_has_error(c));
        // Points into the setup data that the connection owns, so it is valid only until the
        // disconnect.
        screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    }
    void TearDown() override {
        // Closing the connection also makes the server destroy windows this client left behind,
        // for example after a failed assertion.
        if (c) xcb_disconnect(c);
    }
    xcb_atom_t atom(const char* name) {
        // The 0 asks the server to create the atom if it does not exist yet. Each call waits for a
        // reply, and a failed one gives 0, the "none" atom.
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        xcb_atom_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    }
    // Creates a 200 by 100 window with the properties the list reads, and asks for it to be
    // mapped. It returns once the requests are sent, not once the window is visible, so callers
    // wait with listed() or a poll.
    xcb_window_t window(const std::string& title, std::uint32_t pid, const char* type) {
        xcb_window_t w = xcb_generate_id(c);
        std::uint32_t values[] = {0xff0000};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 50, 60, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                            static_cast<std::uint32_t>(title.size()), title.data());
        // WM_CLASS holds two strings, each ended by a null. sizeof counts the last null too,
        // giving 14 bytes; the second string is what the tests expect as the owner name.
        const char wmClass[] = "editor\0Editor";
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            sizeof wmClass, wmClass);
        // A pid of 0 leaves the property off, so the test can see what a window without one
        // reports.
        if (pid)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                                &pid);
        const xcb_atom_t typeAtom = atom(type);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                            &typeAtom);
        // Two icons: the larger one is taken.
        std::vector<std::uint32_t> icon = {1, 1, 0xff00ff00, 2, 2};
        icon.insert(icon.end(), 4, 0x80ff0000);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 32,
                            static_cast<std::uint32_t>(icon.size()), icon.data());
        xcb_map_window(c, w);
        // xcb queues requests on the client side; without the flush the server might not see the
        // window while the caller polls over another connection.
        xcb_flush(c);
        return w;
    }
    // Until it is listed: a loaded machine's X server may take seconds to map it.
    std::optional<WindowDescription> listed(std::uint32_t w) {
        std::optional<WindowDescription> found;
        test::pollUntil(
            [&] {
                auto windows = listWindows();
                if (!windows) return true; // a list that fails will not list it later
                for (const WindowDescription& d : *windows)
                    if (d.windowID == w) found = d;
                return found.has_value();
            },
            30, std::chrono::milliseconds(10));
        return found;
    }

    bool serverHasComposite() {
        const char name[] = "Composite";
        // The length leaves out the terminating null, as the protocol wants the bare name.
        xcb_query_extension_reply_t* reply =
            xcb_query_extension_reply(c, xcb_query_extension(c, sizeof name - 1, name), nullptr);
        const bool present = reply && reply->present;
        std::free(reply);
        return present;
    }

    xcb_connection_t* c = nullptr;
    xcb_screen_t* screen = nullptr;
};

TEST_F(WindowListTest, PropertiesPicturesAndIconsAndAWindowThatGoes) {
    // The back window is listed before the front one is created, and X puts a new window on top of
    // its siblings, which fixes the order checked below.
    const xcb_window_t back = window("Back \u00e9", 4242, "_NET_WM_WINDOW_TYPE_DIALOG");
    ASSERT_TRUE(listed(back));
    const xcb_window_t front = window("Front", 0, "_NET_WM_WINDOW_TYPE_DOCK");
    const auto d = listed(front);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->title, "Front");
    EXPECT_EQ(d->ownerName, "Editor");
    EXPECT_EQ(d->ownerPID, 0);
    EXPECT_EQ(d->type, WindowDescription::Type::Dock);
    EXPECT_EQ(d->opacity, 1.0);
    EXPECT_EQ(d->x11Frame.width(), 200);
    EXPECT_EQ(d->x11Frame.height(), 100);

    const auto all = listWindows();
    ASSERT_TRUE(all);
    std::vector<std::uint32_t> order;
    // Other windows may be listed too, so only the order of these two is compared.
    for (const WindowDescription& w : *all)
        if (w.windowID == back || w.windowID == front) order.push_back(w.windowID);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{front, back})) << "front first";
    const auto backEntry = listed(back);
    EXPECT_EQ(backEntry->title, "Back \u00e9");
    EXPECT_EQ(backEntry->ownerPID, 4242);
    EXPECT_EQ(backEntry->type, WindowDescription::Type::Dialog);

    const auto picture = windowImage(front);
    ASSERT_TRUE(picture) << picture.error();
    EXPECT_EQ(picture->width, 200);
    EXPECT_EQ(picture->height, 100);
    // Pixels are B, G, R, A bytes, so index 2 is red and index 3 alpha.
    EXPECT_EQ(picture->bgra[2], 0xff); // red
    EXPECT_EQ(picture->bgra[3], 0xff);
    const auto icon = windowIcon(front);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 2);
    // The source pixel 0x80ff0000 has red 0xff and alpha 0x80; 0xff * 0x80 / 0xff gives 0x80.
    EXPECT_EQ(icon->bgra[2], 0x80); // premultiplied red at half alpha
    EXPECT_EQ(icon->bgra[3], 0x80);

    xcb_destroy_window(c, front);
    // The reply is of no interest. Waiting for it proves the server has handled the destroy before
    // the next calls ask about the window over another connection.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    EXPECT_FALSE(windowImage(front));
    EXPECT_FALSE(windowIcon(front));
    // Together: the gone window gets nothing, the other its picture.
    const auto pictures = windowImages({front, back});
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_FALSE(pictures[0]);
    ASSERT_TRUE(pictures[1]);
    const auto alone = windowImage(back);
    ASSERT_TRUE(alone);
    EXPECT_EQ(pictures[1]->width, alone->width);
    EXPECT_EQ(pictures[1]->bgra.size(), alone->bgra.size());
    const auto desktop = desktopSnapshot();
    ASSERT_TRUE(desktop) << desktop.error();
    EXPECT_FALSE(desktop->screens.empty());
    EXPECT_TRUE(std::any_of(desktop->windows.begin(), desktop->windows.end(),
                            [&](const WindowDescription& w) { return w.windowID == back; }));
    EXPECT_FALSE(std::any_of(desktop->windows.begin(), desktop->windows.end(),
                             [&](const WindowDescription& w) { return w.windowID == front; }));
    xcb_destroy_window(c, back);
    xcb_flush(c);
}

// The reader kept between passes must see what changed without reading every property again.
TEST_F(WindowListTest, AKeptReaderFollowsChangesAndReadsOnlyTheOnScreenPart) {
    // Opened before the window exists, so the window has to reach the reader as a change and not
    // through its first look.
    Result<std::unique_ptr<WindowListReader>> opened = WindowListReader::open();
    ASSERT_TRUE(opened) << opened.error();
    WindowListReader& reader = **opened;
    // Empty when the window is absent and also when the listing fails, so conditions test d before
    // they use it.
    const auto find = [&](std::uint32_t w) -> std::optional<WindowDescription> {
        Result<std::vector<WindowDescription>> windows = reader.listWindows();
        if (!windows) return std::nullopt;
        for (const WindowDescription& d : *windows)
            if (d.windowID == w) return d;
        return std::nullopt;
    };
    // Changes reach the reader as events, some passes later at most.
    const auto eventually = [&](std::uint32_t w, const auto& holds) {
        // Makes the server finish the changes sent on c before the first poll; each poll then runs
        // a new listing pass.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        return test::pollUntil([&] { return holds(find(w)); }, 30, std::chrono::milliseconds(10));
    };
    const xcb_window_t w = window("Before", 7, "_NET_WM_WINDOW_TYPE_NORMAL");
    ASSERT_TRUE(eventually(w, [](const auto& d) { return d && d->title == "Before"; }));

    const std::string title = "After";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                        static_cast<std::uint32_t>(title.size()), title.data());
    // Only the title was rewritten; the pid must survive the update.
    EXPECT_TRUE(eventually(w, [](const auto& d) { return d && d->title == "After" && d->ownerPID == 7; }));

    // X reads the values in ascending order of the mask bits, so they must stay as x, y, width,
    // height.
    const std::uint32_t place[] = {300, 200, 120, 90};
    xcb_configure_window(
        c, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
        place);
    EXPECT_TRUE(eventually(w, [](const auto& d) {
        return d && d->x11Frame.width() == 120 && d->x11Frame.height() == 90 && d->x11Frame.minX() >= 300;
    }));

    WindowPixels picture;
    // The first read of a window may find its kept picture not yet drawn.
    const auto read = [&](std::uint32_t window) {
        return test::pollUntil([&] { return static_cast<bool>(reader.windowImage(window, picture)); }, 30,
                               std::chrono::milliseconds(10));
    };
    ASSERT_TRUE(read(w));
    EXPECT_EQ(picture.width, 120);
    EXPECT_EQ(picture.height, 90);
    EXPECT_EQ(picture.bgra[2], 0xff); // red
    EXPECT_EQ(picture.bgra[3], 0xff);

    // Half off the left edge: a one-off read takes only what is on the screen; the kept reader has
    // the whole window where the server keeps its picture off the screen.
    const std::int32_t left[] = {-60};
    xcb_configure_window(c, w, XCB_CONFIG_WINDOW_X, left);
    ASSERT_TRUE(eventually(w, [](const auto& d) { return d && d->x11Frame.minX() < 0; }));
    // The part from x 0 to the right edge. At x -60 with width 120 this is 60, and the one-off
    // picture then has 60 * 90 * 4 = 21600 bytes. It is taken from the listed frame in case the
    // window was placed elsewhere.
    const int visible = static_cast<int>(find(w)->x11Frame.maxX());
    ASSERT_TRUE(read(w));
    EXPECT_EQ(picture.width, serverHasComposite() ? 120 : visible);
    const auto oneOff = windowImage(w);
    ASSERT_TRUE(oneOff) << oneOff.error();
    EXPECT_EQ(oneOff->width, visible);
    EXPECT_EQ(oneOff->bgra.size(), std::size_t(visible) * 90 * 4);

    // Unmapping takes the window off the list without destroying it; mapped again, it must come
    // back with its latest title.
    xcb_unmap_window(c, w);
    EXPECT_TRUE(eventually(w, [](const auto& d) { return !d; }));
    xcb_map_window(c, w);
    EXPECT_TRUE(eventually(w, [](const auto& d) { return d && d->title == "After"; }));
    xcb_destroy_window(c, w);
    EXPECT_TRUE(eventually(w, [](const auto& d) { return !d; }));
    // The picture still holds pixels from the earlier read, so the returned result, not the
    // buffer, tells that the window is gone.
    EXPECT_FALSE(reader.windowImage(w, picture));
}

// A window half under another: the kept reader gives its own pixels there, not the cover's.
TEST_F(WindowListTest, AKeptReaderReadsTheCoveredHalfOfAWindow) {
    // Without Composite the server need not keep pixels that another window hides, so there would
    // be nothing to compare.
    if (!serverHasComposite()) GTEST_SKIP() << "the X server keeps no pictures off the screen";
    Result<std::unique_ptr<WindowListReader>> opened = WindowListReader::open();
    ASSERT_TRUE(opened) << opened.error();
    WindowListReader& reader = **opened;
    const xcb_window_t covered = window("Covered", 0, "_NET_WM_WINDOW_TYPE_NORMAL"); // red
    const std::optional<WindowDescription> listedCovered = listed(covered);
    ASSERT_TRUE(listedCovered);
    const Rect frame = listedCovered->x11Frame;
    // Blue over the right half; override-redirect, so no window manager moves it.
    const xcb_window_t cover = xcb_generate_id(c);
    const std::uint32_t values[] = {0x0000ff, 1};
    // Starts at the middle of the covered window and has the same size, so it hides the right half
    // and runs past the edge. For a frame from x 50 to 250 it spans 150 to 350.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, cover, screen->root, static_cast<std::int16_t>(frame.midX()),
                      static_cast<std::int16_t>(frame.minY()), static_cast<std::uint16_t>(frame.width()),
                      static_cast<std::uint16_t>(frame.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, cover);
    // Makes sure the cover is mapped before a picture is taken.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    const auto pixelAt = [](const WindowPixels& p, int x, int y) {
        // Rows are packed with no padding. In a 200 wide picture, x 150 and y 50 give (50 * 200 +
        // 150) * 4 = 40600. Alpha is left out of the comparison.
        const std::size_t at = (std::size_t(y) * std::size_t(p.width) + std::size_t(x)) * 4;
        return std::array<std::uint8_t, 3>{p.bgra[at], p.bgra[at + 1], p.bgra[at + 2]};
    };
    const std::array<std::uint8_t, 3> red{0, 0, 0xff};
    // What the screen shows there is the cover: a one-off read sees it.
    const auto onScreen = windowImage(covered);
    ASSERT_TRUE(onScreen) << onScreen.error();
    EXPECT_NE(pixelAt(*onScreen, onScreen->width * 3 / 4, onScreen->height / 2), red);

    WindowPixels picture;
    ASSERT_TRUE(test::pollUntil([&] { return static_cast<bool>(reader.windowImage(covered, picture)); }, 30,
                                std::chrono::milliseconds(10)));
    ASSERT_EQ(picture.width, static_cast<int>(frame.width()));
    // At width 200 these are x 50, 150 and 199: one in the open half and two under the cover, the
    // last at the very edge.
    for (const int x : {picture.width / 4, picture.width * 3 / 4, picture.width - 1})
        EXPECT_EQ(pixelAt(picture, x, picture.height / 2), red) << "at x " << x;
    xcb_destroy_window(c, cover);
    xcb_destroy_window(c, covered);
    xcb_flush(c);
}

TEST_F(WindowListTest, VirtualScreensHaveNoProductName) {
    // Checks the absence of a name for each screen the server lists, then for an ID made up here.
    auto screens = listScreens();
    ASSERT_TRUE(screens);
    for (const ScreenDescription& s : *screens)
        EXPECT_EQ(screenNameForDisplay(s.displayID), std::nullopt);
    EXPECT_EQ(screenNameForDisplay(0xdead), std::nullopt);
}

} // namespace
} // namespace vtl
