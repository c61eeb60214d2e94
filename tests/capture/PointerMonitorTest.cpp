// The pointer as the mouse recorder sees it, on an X server of the test's own driven by XTEST:
// buttons and wheel steps anywhere on the display, positions, and cursor pictures only on change.

#include "platform/capture/PointerMonitor.h"

#include "capture/PrivateXServer.h"
#include "support/PollUntil.h"

#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace vtl {
namespace {

using ButtonKind = PointerButtonEvent::Kind;

// Wheel steps carry button -1 and button events carry zero steps, so comparing all four fields
// also catches a value left in the wrong one.
bool sameEvent(const PointerButtonEvent& a, const PointerButtonEvent& b) {
    return a.kind == b.kind && a.button == b.button && a.wheelX == b.wheelX && a.wheelY == b.wheelY;
}

TEST(PointerButtons, X11ButtonsBecomeTheSystemsButtonsAndWheelSteps) {
    struct Case {
        int x11Button;
        bool pressed;
        std::optional<PointerButtonEvent> expected;
    };
    // X numbers the middle button 2 and the right one 3, and here they trade places. Buttons from
    // 8 up move down by 4, so 8 becomes 4, because X uses 4 to 7 for the wheel. A wheel step is
    // reported on the press alone; its release gives nothing.
    const Case cases[] = {
        {1, true, PointerButtonEvent{ButtonKind::Down, 1, 0, 0}},
        {1, false, PointerButtonEvent{ButtonKind::Up, 1, 0, 0}},
        {3, true, PointerButtonEvent{ButtonKind::Down, 2, 0, 0}},
        {2, false, PointerButtonEvent{ButtonKind::Up, 3, 0, 0}},
        {8, true, PointerButtonEvent{ButtonKind::Down, 4, 0, 0}},
        {9, true, PointerButtonEvent{ButtonKind::Down, 5, 0, 0}},
        {10, true, PointerButtonEvent{ButtonKind::Down, 6, 0, 0}},
        {4, true, PointerButtonEvent{ButtonKind::Wheel, -1, 0, 1}},
        {5, true, PointerButtonEvent{ButtonKind::Wheel, -1, 0, -1}},
        {6, true, PointerButtonEvent{ButtonKind::Wheel, -1, 1, 0}},
        {7, true, PointerButtonEvent{ButtonKind::Wheel, -1, -1, 0}},
        {4, false, std::nullopt},
        {7, false, std::nullopt},
        {0, true, std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<PointerButtonEvent> got = pointerButtonEventFromX11(c.x11Button, c.pressed);
        // Stops at a mismatch, so expected is known to hold a value wherever got does.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << "X button " << c.x11Button;
        if (got) {
            EXPECT_TRUE(sameEvent(*got, *c.expected)) << "X button " << c.x11Button;
        }
    }
}

class PointerMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!testing::startPrivateXServer(error)) GTEST_SKIP() << error;
        driver = std::make_unique<testing::XTestDriver>();
        ASSERT_TRUE(driver->ok());
        auto opened = openPointerMonitor();
        ASSERT_TRUE(opened) << opened.error();
        monitor = std::move(opened).value();
    }

    std::unique_ptr<testing::XTestDriver> driver;
    // Declared after the driver, so it is destroyed first.
    std::unique_ptr<PointerMonitor> monitor;
};

TEST_F(PointerMonitorTest, SeesButtonsAndWheelStepsAndWherePointerIs) {
    ASSERT_TRUE(monitor->reportsButtons());
    std::mutex mutex;
    std::vector<PointerButtonEvent> events;
    monitor->start([&](const PointerButtonEvent& e) {
        // The handler can run while the test thread is polling the size, so both sides take the
        // lock.
        std::lock_guard lock(mutex);
        events.push_back(e);
    });
    driver->moveTo(150, 200);
    EXPECT_EQ(monitor->pointerLocation(), (Point{150, 200}));
    // Five buttons give a press and a release each and four wheel buttons give one step each, 14
    // events in all. The order matters, as the events are compared one by one.
    for (int button : {1, 3, 2, 8, 9, 4, 5, 6, 7})
        driver->click(button);
    const std::vector<PointerButtonEvent> expected = {
        {ButtonKind::Down, 1, 0, 0},   {ButtonKind::Up, 1, 0, 0},      {ButtonKind::Down, 2, 0, 0},
        {ButtonKind::Up, 2, 0, 0},     {ButtonKind::Down, 3, 0, 0},    {ButtonKind::Up, 3, 0, 0},
        {ButtonKind::Down, 4, 0, 0},   {ButtonKind::Up, 4, 0, 0},      {ButtonKind::Down, 5, 0, 0},
        {ButtonKind::Up, 5, 0, 0},     {ButtonKind::Wheel, -1, 0, 1},  {ButtonKind::Wheel, -1, 0, -1},
        {ButtonKind::Wheel, -1, 1, 0}, {ButtonKind::Wheel, -1, -1, 0},
    };
    test::pollUntil(
        [&] {
            std::lock_guard lock(mutex);
            return events.size() >= expected.size();
        },
        30, std::chrono::milliseconds(10));
    // Stopping comes before the unlocked reads below, which rely on the handler no longer running.
    monitor->stop();
    ASSERT_EQ(events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(sameEvent(events[i], expected[i])) << "event " << i;
    // Stopped: nothing more arrives.
    driver->click(1);
    // Gives a stray event time to arrive; without the wait the check could pass too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(events.size(), expected.size());
}

// An unmanaged window with one of the server's font cursors.
class CursorWindow {
public:
    CursorWindow(xcb_connection_t* c, int x, int y, std::uint16_t glyph)
        : c_(c) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_font_t font = xcb_generate_id(c);
        xcb_open_font(c, font, 6, "cursor");
        cursor_ = xcb_generate_id(c);
        // In the cursor font each shape is followed by its mask, hence glyph + 1. The colours are
        // black on white.
        xcb_create_glyph_cursor(c, cursor_, font, font, glyph, static_cast<std::uint16_t>(glyph + 1), 0, 0, 0,
                                65535, 65535, 65535);
        // The cursor stays valid after its font is closed.
        xcb_close_font(c, font);
        window_ = xcb_generate_id(c);
        // The values must follow the order of the mask bits, not the order in which the flags are
        // written: background, override-redirect, cursor. Override-redirect keeps a window manager
        // from moving the window, so the coordinates stay as given.
        std::uint32_t values[] = {screen->white_pixel, 1, cursor_};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, screen->root, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), 200, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_CURSOR,
                          values);
        xcb_map_window(c, window_);
        // Waits until the server has mapped the window, so a pointer move that follows already
        // meets its cursor.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    ~CursorWindow() {
        xcb_destroy_window(c_, window_);
        xcb_free_cursor(c_, cursor_);
        // Nothing here waits for a reply, so the requests have to be pushed out explicitly.
        xcb_flush(c_);
    }

private:
    // Borrowed: the connection must outlive the window. In the test the windows are locals, gone
    // before the fixture's driver.
    xcb_connection_t* c_;
    xcb_window_t window_ = 0;
    xcb_cursor_t cursor_ = 0;
};

std::optional<CursorImage> waitForCursor(PointerMonitor& monitor) {
    std::optional<CursorImage> image;
    // A successful call uses up the change, so the picture is stored within the condition; asking
    // again afterwards would find nothing new.
    test::pollUntil([&] { return (image = monitor.cursorImageIfChanged()).has_value(); }, 30,
                    std::chrono::milliseconds(10));
    return image;
}

TEST_F(PointerMonitorTest, FetchesTheCursorPictureOnlyWhenTheCursorChanged) {
    ASSERT_TRUE(monitor->reportsCursors());
    // The windows cover 300 to 500 and 600 to 800 across, both 300 to 500 down. So (400, 400) lies
    // on the first, (700, 400) on the second and (1000, 900) on neither.
    CursorWindow arrow(driver->connection(), 300, 300, 68); // left_ptr
    CursorWindow beam(driver->connection(), 600, 300, 152); // xterm
    monitor->start([](const PointerButtonEvent&) {});
    // The first call always gives the cursor of the moment.
    driver->moveTo(1000, 900);
    // Takes the initial picture out of the way, so that the next one can only come from moving
    // onto the arrow window.
    ASSERT_TRUE(waitForCursor(*monitor));
    driver->moveTo(400, 400);
    std::optional<CursorImage> first = waitForCursor(*monitor);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->rgba.size(), std::size_t(first->width) * first->height * 4);
    // Nothing changed: no picture is fetched.
    EXPECT_FALSE(monitor->cursorImageIfChanged());
    driver->moveTo(700, 400);
    std::optional<CursorImage> second = waitForCursor(*monitor);
    ASSERT_TRUE(second);
    EXPECT_NE(second->rgba, first->rgba);
    // Back on the first window, at another spot. Returning to an earlier cursor counts as a change
    // again and must give the same pixels and hot spot.
    driver->moveTo(410, 410);
    std::optional<CursorImage> third = waitForCursor(*monitor);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->rgba, first->rgba);
    EXPECT_EQ(third->hotSpot, first->hotSpot);
    monitor->stop();
}

TEST(CursorImage, AnAllTransparentPictureIsAHiddenCursor) {
    // Two pixels of four bytes, with alpha at indexes 3 and 7. The first has colour but zero
    // alpha, so colour alone does not make a cursor visible.
    CursorImage image{2, 1, {}, {10, 20, 30, 0, 0, 0, 0, 0}};
    EXPECT_FALSE(image.isVisible());
    // The smallest non-zero alpha in a single pixel is enough.
    image.rgba[7] = 1;
    EXPECT_TRUE(image.isVisible());
}

} // namespace
} // namespace vtl
