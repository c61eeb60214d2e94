// A full-screen recording that waits for the screen's resolution to change, in the real program:
// the wait shows its panel on the record window, the panel's cancel gives every start key back,
// its start-now starts at once, and a real change of the X server's screen mode starts it.
#include "platform/foundation/UserDefaults.h"
#include "support/ProgramSession.h"
#include "support/RecordingProbes.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <xcb/randr.h>
#include <xcb/xcb.h>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::testing::processEventsUntil;

namespace {

using vtl::test::runXdotool;

constexpr const char* waitingPanelTitle = "Waiting for a screen change";

// Sets the first output of the test's X server to a mode of the size, making the mode when the
// server has none. The screen is resized around the output: grown before, shrunk after.
bool setScreenMode(std::uint16_t width, std::uint16_t height) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    bool done = false;
    xcb_randr_get_screen_resources_reply_t* resources =
        xcb_randr_get_screen_resources_reply(c, xcb_randr_get_screen_resources(c, screen->root), nullptr);
    if (resources && xcb_randr_get_screen_resources_outputs_length(resources) > 0 &&
        xcb_randr_get_screen_resources_crtcs_length(resources) > 0) {
        const xcb_randr_output_t output = xcb_randr_get_screen_resources_outputs(resources)[0];
        const xcb_randr_crtc_t crtc = xcb_randr_get_screen_resources_crtcs(resources)[0];
        xcb_randr_mode_t mode = XCB_NONE;
        const xcb_randr_mode_info_t* modes = xcb_randr_get_screen_resources_modes(resources);
        for (int i = 0; i < xcb_randr_get_screen_resources_modes_length(resources); ++i)
            if (modes[i].width == width && modes[i].height == height) mode = modes[i].id;
        if (mode == XCB_NONE) {
            const std::string name = std::to_string(width) + "x" + std::to_string(height);
            xcb_randr_mode_info_t info{};
            info.width = width;
            info.height = height;
            info.htotal = width;
            info.vtotal = height;
            info.dot_clock = std::uint32_t(width) * height * 60;
            info.name_len = static_cast<std::uint16_t>(name.size());
            xcb_randr_create_mode_reply_t* made = xcb_randr_create_mode_reply(
                c,
                xcb_randr_create_mode(c, screen->root, info, static_cast<std::uint32_t>(name.size()),
                                      name.data()),
                nullptr);
            if (made) mode = made->mode;
            std::free(made);
            if (mode != XCB_NONE)
                std::free(xcb_request_check(c, xcb_randr_add_output_mode_checked(c, output, mode)));
        }
        const auto millimetres = [](std::uint16_t pixels) { return std::uint32_t(pixels * 254 / 960); };
        const auto resizeScreen = [&] {
            xcb_generic_error_t* error = xcb_request_check(
                c, xcb_randr_set_screen_size_checked(c, screen->root, width, height, millimetres(width),
                                                     millimetres(height)));
            std::free(error);
            return error == nullptr;
        };
        const bool grows = width > screen->width_in_pixels || height > screen->height_in_pixels;
        if (mode != XCB_NONE && (!grows || resizeScreen())) {
            xcb_randr_set_crtc_config_reply_t* set = xcb_randr_set_crtc_config_reply(
                c,
                xcb_randr_set_crtc_config(c, crtc, XCB_CURRENT_TIME, resources->config_timestamp, 0, 0, mode,
                                          XCB_RANDR_ROTATION_ROTATE_0, 1, &output),
                nullptr);
            done = set && set->status == XCB_RANDR_SET_CONFIG_SUCCESS && (grows || resizeScreen());
            std::free(set);
        }
    }
    std::free(resources);
    xcb_disconnect(c);
    return done;
}

class WaitingForResolutionTest : public test::ProgramSession {
protected:
    void TearDown() override {
        ProgramSession::TearDown();
        // The next test of this process finds the server as it was.
        if (screenChanged_) {
            EXPECT_TRUE(setScreenMode(1920, 1080));
        }
    }

    bool panelShown(double seconds = 30) { return waitForWindow(waitingPanelTitle, seconds); }
    bool panelGone(double seconds = 30) {
        return processEventsUntil([&] { return !test::windowShown(waitingPanelTitle); }, seconds);
    }
    // The panel's keys: Escape is its cancel, Return its default button (start now).
    bool pressInPanel(const std::string& key) {
        return activateWhenShown(waitingPanelTitle) && vtl::test::pressKeys(key);
    }

    bool screenChanged_ = false;
};

TEST_F(WaitingForResolutionTest, PanelCancelsStartsNowAndAScreenChangeStartsTheRecording) {
    {
        UserDefaults defaults(defaultsFile());
        ASSERT_TRUE(defaults.set("resolutionChangeTriggersRecord", true));
        // Both on can only be written here (the timer options exclude each other): a countdown
        // then shows that the start went through.
        ASSERT_TRUE(defaults.set("enableRecordDelay", true));
        ASSERT_TRUE(defaults.set("recordDelaySeconds", std::int64_t{30}));
        ASSERT_TRUE(defaults.synchronize());
    }
    ASSERT_NO_FATAL_FAILURE(launchWithRecordWindow());

    // The key waits, and says so.
    ASSERT_TRUE(vtl::test::pressKeys("ctrl+alt+f"));
    ASSERT_TRUE(panelShown()) << test::fileText(log);
    EXPECT_FALSE(bus->hasOwner(recorderServiceName));

    // Its cancel leaves nothing waiting: the same key works again.
    ASSERT_TRUE(pressInPanel("Escape"));
    ASSERT_TRUE(panelGone()) << test::fileText(log);
    EXPECT_TRUE(test::windowShown("Vistrel 3"));
    ASSERT_TRUE(vtl::test::pressKeys("ctrl+alt+f"));
    ASSERT_TRUE(panelShown()) << "the full-screen key stayed dead after the cancel\n" << test::fileText(log);

    // Start now: the countdown follows, and the stop key cancels it back to idle.
    ASSERT_TRUE(pressInPanel("Return"));
    ASSERT_TRUE(waitForWindow("Countdown", 60)) << test::fileText(log);
    EXPECT_TRUE(panelGone());
    ASSERT_TRUE(processEventsUntil([&] { return bus->hasOwner(recorderServiceName); }, 60))
        << test::fileText(log);
    ASSERT_TRUE(stopRecordingWithTheKey()) << test::fileText(log);
    ASSERT_TRUE(waitForWindow("Vistrel 3", 60)) << test::fileText(log);

    // Waiting again, a real change of the screen's mode starts the recording.
    ASSERT_TRUE(vtl::test::pressKeys("ctrl+alt+f"));
    ASSERT_TRUE(panelShown()) << test::fileText(log);
    screenChanged_ = true;
    ASSERT_TRUE(setScreenMode(1600, 900)) << "the X server refused the mode";
    ASSERT_TRUE(processEventsUntil([&] { return bus->hasOwner(recorderServiceName); }, 60))
        << test::fileText(log);
    EXPECT_TRUE(panelGone());
    ASSERT_TRUE(waitForWindow("Countdown", 60)) << test::fileText(log);
    vtl::test::pressKeys("Return"); // skips the countdown
    ASSERT_TRUE(
        processEventsUntil([&] { return test::recordingHasFrames(library / ".currentRecordings"); }, 60))
        << test::fileText(log);
    ASSERT_TRUE(stopRecordingWithTheKey()) << test::fileText(log);
    EXPECT_TRUE(processEventsUntil(
        [&] {
            std::error_code error;
            for (fs::directory_iterator it(library, error), end; !error && it != end; it.increment(error))
                if (it->path().extension() == ".vistrelRecord") return true;
            return false;
        },
        60))
        << test::fileText(log);
}

} // namespace
