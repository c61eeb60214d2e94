// The single-window chooser in the real program: with an xlogo window open, the single-window hot
// key opens the chooser, a double-click on the window's preview starts a recording that follows
// that window, and its title is remembered; a window half under another has its own picture.
#include "platform/foundation/UserDefaults.h"
#include "recorder/format/RecordingFormat.h"
#include "support/ProgramSession.h"

#include <QColor>
#include <QImage>
#include <QProcess>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <xcb/xcb.h>

namespace vtl {
namespace {

namespace fs = std::filesystem;
using vtl::test::runXdotool;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

using vtl::test::windowShown;

struct PreviewColours {
    int white = 0, green = 0, black = 0;
};

// The colours in the chooser's first cell (below its group header): xlogo is white with a black
// logo, the cover green.
PreviewColours firstCellColours(const QImage& chooser) {
    PreviewColours counted;
    for (int y = 44; y < std::min(chooser.height(), 150); ++y)
        for (int x = 4; x < std::min(chooser.width(), 136); ++x) {
            const QColor c = chooser.pixelColor(x, y);
            if (c.green() > 200 && c.red() < 60 && c.blue() < 60) ++counted.green;
            if (c.red() > 240 && c.green() > 240 && c.blue() > 240) ++counted.white;
            if (c.red() < 20 && c.green() < 20 && c.blue() < 20) ++counted.black;
        }
    return counted;
}

class SingleWindowRoadTest : public test::ProgramSession {
protected:
    SingleWindowRoadTest()
        : ProgramSession({"xlogo"}) {}

    void TearDown() override {
        if (xlogo.state() != QProcess::NotRunning) {
            xlogo.terminate();
            if (!xlogo.waitForFinished(15000)) xlogo.kill();
        }
        ProgramSession::TearDown();
    }

    QProcess xlogo;
};

TEST_F(SingleWindowRoadTest, TheHotKeyAndADoubleClickRecordTheChosenWindow) {
    xlogo.start("xlogo", {"-geometry", "400x300+1200+600"});
    ASSERT_TRUE(xlogo.waitForStarted(10000));
    ASSERT_TRUE(waitForWindow("xlogo", 20));
    ASSERT_NO_FATAL_FAILURE(launchWithRecordWindow());

    ASSERT_TRUE(vtl::test::pressKeys("ctrl+alt+s"));
    const std::string chooser = waitForWindowId("Window Selection", 20);
    ASSERT_FALSE(chooser.empty()) << test::fileText(log);
    // Once the first cell shows xlogo's picture, it is double-clicked: xlogo is the only window listed.
    ASSERT_TRUE(processEventsUntil(
        [&] {
            const PreviewColours seen =
                firstCellColours(test::captureWindow(xcb_window_t(std::stoul(chooser))));
            return seen.white > 2000 && seen.white > seen.black;
        },
        30))
        << "no preview of xlogo";
    ASSERT_TRUE(runXdotool("search --onlyvisible --name '^Window Selection$' mousemove --window %1 80 120"));
    processEventsFor(0.3);
    ASSERT_TRUE(runXdotool("click --repeat 2 --delay 80 1"));

    ASSERT_TRUE(processEventsUntil([&] { return bus->hasOwner(recorderServiceName); }, 60))
        << test::fileText(log);
    EXPECT_FALSE(windowShown("Window Selection"));
    std::optional<std::string> title;
    ASSERT_TRUE(processEventsUntil(
        [&] {
            UserDefaults defaults(defaultsFile());
            return (title = defaults.stringForKey("lastRecordedWindowTitle")).has_value();
        },
        10));
    EXPECT_EQ(*title, "xlogo");

    ASSERT_TRUE(skipCountdownUntilFrames());
    stopRecordingWithTheKey();
    const fs::path meta = library / "Recording 1.vistrelRecord" / std::string(metaFileName);
    ASSERT_TRUE(processEventsUntil([&] { return fs::exists(meta); }, 60)) << test::fileText(log);
    const std::string bytes = test::fileText(meta);
    Result<RecordingHeader> header =
        parseHeader(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(header) << header.error();
    // The recording is the window's size, not the screen's.
    EXPECT_EQ(header->displaySizeHorizontal, 400u);
    EXPECT_EQ(header->displaySizeVertical, 300u);
}

// The key works from the moment the record window shows; pressed again while the chooser is open,
// it keeps that one chooser (brought forward) instead of opening a second.
TEST_F(SingleWindowRoadTest, TheKeyWorksAtOnceAndAgainKeepsOneChooser) {
    xlogo.start("xlogo", {"-geometry", "400x300+1200+600"});
    ASSERT_TRUE(xlogo.waitForStarted(10000));
    ASSERT_TRUE(waitForWindow("xlogo", 20));
    ASSERT_NO_FATAL_FAILURE(launchWithRecordWindow());
    ASSERT_TRUE(vtl::test::pressKeys("ctrl+alt+s"));
    ASSERT_TRUE(waitForWindow("Window Selection", 30)) << "the first press was lost\n" << test::fileText(log);

    // Escape closes the chooser that has the keys: a second one would stay behind.
    ASSERT_TRUE(runXdotool(vtl::test::keyPressWords("ctrl+alt+s") + " sleep 0.5 " +
                           vtl::test::keyPressWords("Escape")));
    EXPECT_TRUE(processEventsUntil([] { return !windowShown("Window Selection"); }, 30))
        << "a second chooser was opened";
    EXPECT_TRUE(program().state() == QProcess::Running);
}

// Green over the right half of a window, on top of everything and listed by no window manager.
class CoverWindow {
public:
    CoverWindow(int x, int y, int width, int height) {
        c_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c_)) return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        const std::uint32_t values[] = {0x00ff00, 1};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                          static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c_, window_);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }
    ~CoverWindow() { xcb_disconnect(c_); }
    CoverWindow(const CoverWindow&) = delete;
    CoverWindow& operator=(const CoverWindow&) = delete;

private:
    xcb_connection_t* c_ = nullptr;
    xcb_window_t window_ = 0;
};

TEST_F(SingleWindowRoadTest, AHalfCoveredWindowShowsItsOwnPicture) {
    // Far from where the record window and its chooser open, so the cover hides only xlogo.
    xlogo.start("xlogo", {"-geometry", "400x300+0+760"});
    ASSERT_TRUE(xlogo.waitForStarted(10000));
    ASSERT_TRUE(waitForWindow("xlogo", 20));
    CoverWindow cover(200, 700, 400, 380);
    ASSERT_NO_FATAL_FAILURE(launchWithRecordWindow());
    ASSERT_TRUE(vtl::test::pressKeys("ctrl+alt+s"));
    const std::string chooser = waitForWindowId("Window Selection", 20);
    ASSERT_FALSE(chooser.empty()) << test::fileText(log);
    PreviewColours seen;
    // Once a picture has come the cell shows xlogo's white, more of it than black, and no green.
    const bool ownPicture = processEventsUntil(
        [&] {
            seen = firstCellColours(test::captureWindow(xcb_window_t(std::stoul(chooser))));
            return seen.white > 2000 && seen.white > seen.black && seen.green == 0;
        },
        30);
    EXPECT_TRUE(ownPicture) << "white " << seen.white << ", green " << seen.green << ", black " << seen.black;
    ASSERT_TRUE(vtl::test::pressKeys("Escape"));
}

} // namespace
} // namespace vtl
