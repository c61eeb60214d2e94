// The area selection in the real program: the fixed-area hot key opens it over the screen, a drag
// of the lower-right handle resizes the area with the magnifier beside the pointer and the
// inspector out of the way, and Return records exactly that area.
#include "platform/foundation/Geometry.h"
#include "platform/foundation/UserDefaults.h"
#include "recorder/format/RecordingFormat.h"
#include "support/ProgramSession.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::test::runXdotool;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

namespace {

using vtl::test::fileText;
using vtl::test::windowShown;

class AreaSelectionRoadTest : public test::ProgramSession {
protected:
    std::optional<std::string> storedArea() const {
        UserDefaults defaults(defaultsFile());
        return defaults.stringForKey(stringFromRect(Rect(0, 0, 1920, 1080)) + ".selectedArea");
    }
};

TEST_F(AreaSelectionRoadTest, TheHotKeyADragAndReturnRecordTheChosenArea) {
    ASSERT_NO_FATAL_FAILURE(launchWithRecordWindow());
    ASSERT_TRUE(vtl::test::pressKeys("ctrl+alt+r"));
    ASSERT_TRUE(waitForWindow("Area Selection", 20)) << fileText(log);
    ASSERT_TRUE(waitForWindow("Recording Area", 10)) << fileText(log);
    processEventsFor(1.0);

    // The middle half of the 1920 x 1080 screen: its lower-right corner is at (1440, 810).
    ASSERT_TRUE(runXdotool("mousemove 1440 810"));
    processEventsFor(0.3);
    ASSERT_TRUE(runXdotool("mousedown 1"));
    for (int step = 1; step <= 10; ++step) {
        ASSERT_TRUE(runXdotool("mousemove " + std::to_string(1440 - 20 * step) + " " +
                               std::to_string(810 - 10 * step)));
        processEventsFor(0.05);
    }
    EXPECT_TRUE(waitForWindow("Magnifier", 5)) << "the magnifier shows";
    EXPECT_TRUE(processEventsUntil([] { return !windowShown("Recording Area"); }, 30))
        << "the inspector hides while dragging";
    ASSERT_TRUE(runXdotool("mouseup 1"));
    EXPECT_TRUE(waitForWindow("Recording Area", 5));
    EXPECT_TRUE(processEventsUntil([] { return !windowShown("Magnifier"); }, 30));

    ASSERT_TRUE(vtl::test::pressKeys("Return"));
    ASSERT_TRUE(processEventsUntil([&] { return bus->hasOwner(recorderServiceName); }, 60)) << fileText(log);
    EXPECT_FALSE(windowShown("Area Selection"));
    // The defaults reach their file a moment after they change.
    std::optional<std::string> area;
    ASSERT_TRUE(processEventsUntil([&] { return (area = storedArea()).has_value(); }, 10));
    EXPECT_EQ(parseRect(*area), Rect(480, 370, 760, 440));

    ASSERT_TRUE(skipCountdownUntilFrames());
    stopRecordingWithTheKey();
    const fs::path meta = library / "Recording 1.vistrelRecord" / std::string(metaFileName);
    ASSERT_TRUE(processEventsUntil([&] { return fs::exists(meta); }, 60)) << fileText(log);
    const std::string bytes = fileText(meta);
    Result<RecordingHeader> header =
        parseHeader(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(header) << header.error();
    EXPECT_EQ(header->displaySizeHorizontal, 760u);
    EXPECT_EQ(header->displaySizeVertical, 440u);
}

} // namespace
