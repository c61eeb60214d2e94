// `vistrel PACKAGE` with a thousand small shapes over each other on one track (all but one covered
// on the timeline): the window opens with them, saves them with Ctrl+S into a package that opens
// again with every shape, and goes with the window manager's close while the program stays. (The
// benchmark opens 5,000; the sanitizer build takes minutes to make, open and save that many.)
#include "document/DocumentOpening.h"
#include "support/HugeCompositions.h"
#include "support/ProgramSession.h"
#include "support/ProgramTools.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xcb.h>

using namespace vtl;
namespace fs = std::filesystem;

namespace {

class ManyObjectsProgramTest : public test::ProgramSession {
protected:
    void TearDown() override {
        expectDesktopReleasedAtEnd();
        endPrograms();
        const std::error_code error = removeHome();
        EXPECT_FALSE(error) << home << ": " << error.message();
    }

    // The close button of the window's frame, as the window manager sends it, until the window
    // goes: one still busy, or not yet taken in by the window manager, may miss the first.
    bool closeUntilGone(const std::string& title) {
        std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c(xcb_connect(nullptr, nullptr),
                                                                       &xcb_disconnect);
        auto atom = [&](const char* name) {
            std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
                xcb_intern_atom_reply(
                    c.get(), xcb_intern_atom(c.get(), 0, std::uint16_t(std::strlen(name)), name), nullptr),
                &std::free);
            return reply ? reply->atom : xcb_atom_t(0);
        };
        const xcb_window_t target = windowXid();
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = target;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        return vtl::testing::processEventsUntil(
            [&] {
                xcb_send_event(c.get(), 0, target, XCB_EVENT_MASK_NO_EVENT,
                               reinterpret_cast<const char*>(&event));
                xcb_flush(c.get());
                return vtl::testing::processEventsUntil(
                    [&] { return !test::runXdotool("search --onlyvisible --name '^" + title + "$'"); }, 10);
            },
            180);
    }
};

TEST_F(ManyObjectsProgramTest, AThousandShapesOverEachOtherOpenSaveAndClose) {
    constexpr std::int32_t shapes = 1000;
    const fs::path package = home / "shapes.vistrelcomposition";
    {
        SharedMediaManager media(home / "TemporaryResources");
        ASSERT_TRUE(test::makeManyObjects(package, test::ManyObjects{shapes}, media).ok());
    }
    ASSERT_NO_FATAL_FAILURE(launch(package));
    ASSERT_TRUE(windowOpened(package, "shapes"));
    ASSERT_TRUE(saveWithCtrlS(package, 120)) << test::fileText(log);
    SharedMediaManager media(home / "Reopened");
    Result<std::unique_ptr<CompositionDocument>> reopened =
        openCompositionPackage(package.string(), media, PackageAccess::ReadOnly);
    ASSERT_TRUE(reopened.ok()) << reopened.error();
    EXPECT_EQ(reopened.value()->objectsContainer()->allObjects().size(), std::size_t(shapes));
    reopened.value()->tearDown();
    EXPECT_TRUE(closeUntilGone("shapes")) << test::fileText(log);
    EXPECT_EQ(program().state(), QProcess::Running) << test::fileText(log);
}

} // namespace
