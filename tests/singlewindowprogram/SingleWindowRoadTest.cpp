// The single-window chooser in the real program: with an xlogo window open, the single-window hot
// key opens the chooser, a double-click on the window's preview starts a recording that follows
// that window, and its title is remembered.
#include "platform/foundation/UserDefaults.h"
#include "recorder/format/RecordingFormat.h"
#include "support/ProgramSession.h"

#include <QProcess>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

namespace vtl {
namespace {

namespace fs = std::filesystem;
using vtl::test::runXdotool;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

using vtl::test::windowShown;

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
    processEventsFor(1.0);

    ASSERT_TRUE(runXdotool("key ctrl+alt+s"));
    ASSERT_TRUE(waitForWindow("Window Selection", 20)) << test::fileText(log);
    // Let a preview arrive, then double-click the first cell: xlogo is the only window listed.
    processEventsFor(1.0);
    ASSERT_TRUE(runXdotool("search --onlyvisible --name '^Window Selection$' mousemove --window %1 80 120"));
    processEventsFor(0.3);
    ASSERT_TRUE(runXdotool("click --repeat 2 --delay 80 1"));

    ASSERT_TRUE(processEventsUntil([&] { return bus->hasOwner(kRecorderServiceName); }, 60))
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

    processEventsFor(1.5);
    runXdotool("key Return"); // skips the countdown
    processEventsFor(2.0);
    stopRecordingWithTheKey();
    const fs::path meta = library / "Recording 1.vistrelRecord" / std::string(kMetaFileName);
    ASSERT_TRUE(processEventsUntil([&] { return fs::exists(meta); }, 60)) << test::fileText(log);
    const std::string bytes = test::fileText(meta);
    Result<RecordingHeader> header =
        parseHeader(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(header) << header.error();
    // The recording is the window's size, not the screen's.
    EXPECT_EQ(header->displaySizeHorizontal, 400u);
    EXPECT_EQ(header->displaySizeVertical, 300u);
}

} // namespace
} // namespace vtl
