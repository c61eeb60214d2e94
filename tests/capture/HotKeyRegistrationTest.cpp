// Registration ids and refused grabs, on an X server of the test's own.

#include "capture/PrivateXServer.h"
#include "platform/capture/HotKey.h"

#include <gtest/gtest.h>

namespace vtl {
namespace {

class HotKeyRegistration : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!testing::startPrivateXServer(error)) GTEST_SKIP() << error;
        // Made after the server is up, since the driver needs a display to connect to.
        driver = std::make_unique<testing::XTestDriver>();
        ASSERT_TRUE(driver->ok());
    }
    std::unique_ptr<testing::XTestDriver> driver;
};

// The first registration keeps the id given at construction; each later one differs from the one
// before, even for an unchanged key.
TEST_F(HotKeyRegistration, EveryRegistrationAfterTheFirstTakesANewId) {
    HotKey key("StartCaptureFullscreen", 3, 0x1800);
    const int made = key.hotKeyID();
    ASSERT_TRUE(key.registerHotKey());
    EXPECT_EQ(key.hotKeyID(), made);
    key.unregisterHotKey();
    ASSERT_TRUE(key.registerHotKey());
    const int second = key.hotKeyID();
    EXPECT_NE(second, made);
    key.unregisterHotKey();
    ASSERT_TRUE(key.registerHotKey());
    EXPECT_NE(key.hotKeyID(), second);
}

TEST_F(HotKeyRegistration, AHeldKeyIsMarkedFailedUntilItRegisters) {
    // The driver's connection stands in for another program. X refuses a key grab when another
    // client already holds the same key and modifiers.
    xcb_connection_t* other = driver->connection();
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    const std::uint8_t keycode = driver->keycode(0x70); // p
    // The checked request waits for the server's verdict; null means the grab is in place before
    // the hot key tries.
    ASSERT_EQ(
        xcb_request_check(other, xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1,
                                                      keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)),
        nullptr);
    HotKey key("PauseCapture", 35, 0x1800);
    EXPECT_FALSE(key.registrationFailed());
    EXPECT_FALSE(key.registerHotKey());
    EXPECT_TRUE(key.registrationFailed());
    // Another combination is the user's way out.
    key.setKeyCode(35, 0x1000);
    // The other grab is still held here. This succeeds because 0x1000 has one modifier bit fewer
    // than 0x1800, which makes it a different combination.
    EXPECT_TRUE(key.registerHotKey());
    EXPECT_FALSE(key.registrationFailed());
    xcb_ungrab_key(other, keycode, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
    driver->sync();
}

} // namespace
} // namespace vtl
