#include "recordui/SingleWindowSelection.h"

#include "platform/foundation/UserDefaults.h"
#include "recordui/SingleWindowGrid.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vtl {
namespace {

struct WindowStartRecorder : RecordWindowApplication {
    void startRecordFullscreen(int) override {}
    void startRecordFixedArea(const Rect&, int, bool) override {}
    void startRecordSingleWindow(std::uint32_t windowID, const Rect& rect, std::int64_t ownerPID,
                                 int screenIndex) override {
        starts.push_back({windowID, rect, ownerPID, screenIndex});
    }
    void setAreaSelectionCurrentlyOpen(bool) override {}
    std::filesystem::path storePath() const override { return {}; }
    bool recordingStateIsIdle() const override { return true; }

    struct Start {
        std::uint32_t windowID;
        Rect rect;
        std::int64_t pid;
        int screen;
    };
    std::vector<Start> starts;
};

WindowDescription chooserWindow(std::uint32_t id, const char* owner, const char* title, Rect frame) {
    WindowDescription w;
    w.windowID = id;
    w.ownerName = owner;
    w.title = title;
    w.frame = frame;
    w.ownerPID = 40 + id;
    return w;
}

class SingleWindowSelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder =
            std::filesystem::temp_directory_path() / ("vistrel-singlewindow-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        defaults = std::make_unique<UserDefaults>(folder / "defaults.plist");
        selection = std::make_unique<SingleWindowSelection>(application, *defaults, 1);
    }
    void TearDown() override {
        selection.reset();
        defaults.reset();
        std::filesystem::remove_all(folder);
    }

    const std::vector<Rect> screens = {Rect(0, 0, 1440, 900), Rect(1440, 0, 1920, 1080)};
    std::filesystem::path folder;
    WindowStartRecorder application;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<SingleWindowSelection> selection;
};

TEST_F(SingleWindowSelectionTest, RecordsTheWindowOnTheScreenHoldingMostOfIt) {
    selection->rebuild({chooserWindow(7, "xlogo", "xlogo", Rect(1340, 100, 400, 300)),
                        chooserWindow(8, "far", "away", Rect(9000, 9000, 100, 100))});
    ASSERT_EQ(selection->model().count(), 2u);
    // Row 0 is "far" (sorted by application name): on no screen, refused with a reason.
    EXPECT_TRUE(selection->refusal(0, screens));
    EXPECT_FALSE(selection->record(0, screens));
    EXPECT_TRUE(selection->refusal(5, screens)) << "nothing selected";
    EXPECT_TRUE(application.starts.empty());
    EXPECT_FALSE(defaults->stringForKey("lastRecordedWindowTitle"));

    ASSERT_TRUE(selection->record(1, screens));
    ASSERT_EQ(application.starts.size(), 1u);
    EXPECT_EQ(application.starts[0].windowID, 7u);
    EXPECT_EQ(application.starts[0].screen, 1);
    EXPECT_EQ(application.starts[0].rect, Rect(-100, 100, 400, 300));
    EXPECT_EQ(application.starts[0].pid, 47);
    EXPECT_EQ(defaults->stringForKey("lastRecordedWindowTitle"), "xlogo");
}

TEST_F(SingleWindowSelectionTest, NothingChangesOnceClosed) {
    const std::vector<WindowDescription> windows = {chooserWindow(7, "a", "t", Rect(0, 0, 300, 300))};
    selection->rebuild(windows);
    ASSERT_EQ(selection->nextPreviewWindow(), 7u);
    selection->close();
    // A capture that finishes after the close is dropped, and no further step is handed out.
    EXPECT_FALSE(selection->previewFinished(7, WindowPixels{1, 1, std::vector<std::uint8_t>(4)}));
    EXPECT_EQ(selection->model().row(0).imageVersion, 0);
    EXPECT_EQ(selection->nextPreviewWindow(), std::nullopt);
    EXPECT_FALSE(selection->update({}).any());
    EXPECT_EQ(selection->model().count(), 1u);
}

TEST(SingleWindowGrid, GroupsStartOnTheirOwnRowUnderTheirHeader) {
    // 3 columns fit in 12 + 3 * 128 + 2 * 12 + 12 = 432.
    const SingleWindowGridLayout layout = layoutSingleWindowGrid({4, 1}, 432);
    ASSERT_EQ(layout.headers.size(), 2u);
    ASSERT_EQ(layout.cells.size(), 5u);
    EXPECT_EQ(layout.headers[0], Rect(12, 12, 408, 40));
    EXPECT_EQ(layout.cells[0], Rect(12, 52, 128, 128));
    EXPECT_EQ(layout.cells[2], Rect(292, 52, 128, 128));
    EXPECT_EQ(layout.cells[3], Rect(12, 192, 128, 128)) << "the fourth wraps";
    EXPECT_EQ(layout.headers[1].minY(), 332);
    EXPECT_EQ(layout.cells[4], Rect(12, 372, 128, 128));
    EXPECT_EQ(layout.height, 524);

    EXPECT_EQ(singleWindowCellAt(layout, Point{20, 60}), 0u);
    EXPECT_EQ(singleWindowCellAt(layout, Point{20, 380}), 4u);
    EXPECT_EQ(singleWindowCellAt(layout, Point{20, 20}), std::nullopt) << "on a header";
    EXPECT_EQ(singleWindowCellAt(layout, Point{145, 60}), std::nullopt) << "between cells";

    EXPECT_EQ(layoutSingleWindowGrid({2}, 50).cells[1].minX(), 12) << "too narrow: still one column";
}

TEST(SingleWindowGrid, PictureFitsAboveTheTitle) {
    const Rect cell(0, 0, 128, 128);
    EXPECT_EQ(singleWindowPictureRect(cell, Size{1920, 1080}), Rect(4, 4 + (100 - 67.5) / 2, 120, 67.5));
    EXPECT_EQ(singleWindowPictureRect(cell, Size{100, 400}), Rect(51.5, 4, 25, 100));
    EXPECT_EQ(singleWindowPictureRect(cell, Size{0, 10}), Rect());
}

} // namespace
} // namespace vtl
