// The keys' gate on an X server of the test's own, with a window manager: a request of the program
// for the keys made after another program took them, while the word of it still waits to be read
// (the program busy, as with a window it has just shown), leaves them with that program and asks
// for the user instead; with nobody else in between, the same request takes them.

#include "platform/ui/KeyboardFocusGate.h"

#include "capture/PrivateXServer.h"
#include "support/OtherProgram.h"
#include "support/PollUntil.h"
#include "support/ProcessEventsUntil.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <xcb/xcb.h>

namespace vtl {
namespace {

// The application on its own X server, made before any test.
class GateDesktop : public ::testing::Environment {
public:
    void SetUp() override {
        if (!testing::startPrivateXServer(error_)) return;
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        static int argc = 1;
        static char name[] = "keys_gate_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        keepKeysWhereTheUserPutThem();
    }
    void TearDown() override { app_.reset(); }
    static const std::string& error() { return error_; }

private:
    static inline std::string error_;
    std::unique_ptr<QApplication> app_;
};

const auto* desktop = ::testing::AddGlobalTestEnvironment(new GateDesktop);

// The window manager has dealt with every request sent before this call: it answers a request of
// the test's own for a window's frame extents, which it takes in turn with the others.
bool windowManagerCaughtUp() {
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(nullptr, nullptr),
                                                                            &xcb_disconnect);
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c)) return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const xcb_atom_t extents = test::detail::internAtom(c, "_NET_FRAME_EXTENTS");
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = probe;
    request.type = test::detail::internAtom(c, "_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(c, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&request));
    const bool answered = test::pollUntil([&] {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(c, xcb_get_property(c, 0, probe, extents, XCB_ATOM_CARDINAL, 0, 4),
                                   nullptr),
            &std::free);
        return reply && xcb_get_property_value_length(reply.get()) > 0;
    });
    xcb_destroy_window(c, probe);
    return test::detail::carriedOut(c) && answered;
}

xcb_window_t focusedWindow() {
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(nullptr, nullptr),
                                                                            &xcb_disconnect);
    std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> focus(
        xcb_get_input_focus_reply(connection.get(), xcb_get_input_focus(connection.get()), nullptr),
        &std::free);
    return focus ? focus->focus : XCB_NONE;
}

struct GateCase {
    const char* name;
    bool anotherProgramTakesTheKeys;
};

void PrintTo(const GateCase& c, std::ostream* out) {
    *out << c.name;
}

class KeyboardFocusGateTest : public ::testing::TestWithParam<GateCase> {
protected:
    void SetUp() override {
        if (!GateDesktop::error().empty()) GTEST_SKIP() << GateDesktop::error();
    }
};

TEST_P(KeyboardFocusGateTest, ARequestMadeBeforeTheProgramHasReadWhereTheKeysWentLeavesThemThere) {
    const GateCase& c = GetParam();
    // Two windows of the program, the first with the keys, the second shown and waiting.
    QWidget first, second;
    first.setWindowTitle("first");
    second.setWindowTitle("second");
    first.resize(300, 200);
    second.resize(300, 200);
    second.show();
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return second.windowHandle() && second.windowHandle()->isExposed(); }));
    first.show();
    // The user comes to the program (a click in it, as the window manager reports it).
    noteUserInputToApplication();
    first.activateWindow();
    ASSERT_TRUE(test::processEventsUntil([&] {
        return QApplication::activeWindow() == &first && focusedWindow() == xcb_window_t(first.winId());
    })) << "the first window never had the keys";

    std::unique_ptr<test::OtherProgram> other;
    if (c.anotherProgramTakesTheKeys) {
        other = std::make_unique<test::OtherProgram>(test::KeysTaken::ActivatedByTheManager);
        ASSERT_TRUE(other->isShown());
        ASSERT_TRUE(test::runXdotool("windowactivate " + other->xdotoolId()));
        // Waited for at the X server alone: the program reads nothing meanwhile.
        ASSERT_TRUE(test::pollUntil([&] { return other->hasTheKeys(); }))
            << "the other program never had the keys";
    }

    // Before the program has read a thing: as a window it has just shown asks once its map is read.
    second.activateWindow();
    ASSERT_TRUE(windowManagerCaughtUp());
    if (c.anotherProgramTakesTheKeys) {
        EXPECT_TRUE(other->hasTheKeys())
            << "the program took the keys back: " << other->keysHolder() << " has them";
        ASSERT_TRUE(test::processEventsUntil([&] {
            return test::windowDemandsAttention(xcb_window_t(second.winId()));
        })) << "the window did not ask for the user";
        EXPECT_FALSE(applicationMayTakeKeys());
        EXPECT_TRUE(other->hasTheKeys());
    } else {
        EXPECT_TRUE(test::processEventsUntil([&] { return focusedWindow() == xcb_window_t(second.winId()); }))
            << "the program's own request did not move the keys between its windows";
    }
}

INSTANTIATE_TEST_SUITE_P(Gate, KeyboardFocusGateTest,
                         ::testing::Values(GateCase{"AnotherProgramTookTheKeys", true},
                                           GateCase{"TheKeysStayedWithTheProgram", false}),
                         [](const ::testing::TestParamInfo<GateCase>& info) { return info.param.name; });

} // namespace
} // namespace vtl
