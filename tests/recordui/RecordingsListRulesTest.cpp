#include "recordui/RecordingsLibraryFormat.h"
#include "recordui/RecordingsListLayout.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace vtl;

namespace {

TEST(RecordingsDisplayTexts, DurationsTruncateToWholeSecondsWithoutWrappingHours) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "00:00:00"},       {90.9, "00:01:30"}, {3725.4, "01:02:05"},       {59.999, "00:00:59"},
        {360000, "100:00:00"}, {-3, "00:00:00"},   {std::nan(""), "00:00:00"}, {INFINITY, "00:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recordingDisplayDuration(c.seconds), c.text) << c.seconds;
}

TEST(RecordingsDisplayTexts, SizesAndByteCounts) {
    EXPECT_EQ(recordingDisplaySize(Size{1920.7, 1080.2}), "1920 x 1080");
    EXPECT_EQ(recordingDisplaySize(Size{std::nan(""), 5}), "0 x 5");
    const struct {
        std::int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},      {1, "1 byte"},           {999, "999 bytes"},
        {1000, "1 KB"},      {12'345, "12 KB"},       {999'499, "999 KB"},
        {999'999, "1.0 MB"}, {12'345'678, "12.3 MB"}, {1'260'000'000, "1.3 GB"},
        {-5, "0 bytes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recordingDisplayByteCount(c.bytes), c.text) << c.bytes;
}

TEST(RecordingsDisplayTexts, PreviewImageCountFollowsThePictureShape) {
    const struct {
        Size size;
        int count;
    } cases[] = {
        {Size{1920, 1080}, 3},  {Size{640, 480}, 3}, {Size{1080, 1920}, 8},
        {Size{100, 10000}, 10}, {Size{10000, 1}, 1}, {Size{0, 0}, 3},
        {Size{0, 100}, 3},      {Size{100, 0}, 3},   {Size{std::nan(""), 10}, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recordingPreviewImageCount(c.size), c.count) << c.size.width << " x " << c.size.height;
}

TEST(RecordingsDisplayTexts, PackageExtensionIgnoresCase) {
    EXPECT_TRUE(hasRecordingPackageExtension("/a/Clip.vistrelRecord"));
    EXPECT_TRUE(hasRecordingPackageExtension("/a/Clip.VISTRELRECORD"));
    EXPECT_FALSE(hasRecordingPackageExtension("/a/Clip.vistrelRecords"));
    EXPECT_FALSE(hasRecordingPackageExtension("/a/vistrelRecord"));
}

TEST(RecordingsNames, RefusedNames) {
    const std::string ext = ".vistrelRecord";
    const struct {
        std::string name;
        RecordingNameProblem problem;
    } cases[] = {
        {"Demo", RecordingNameProblem::None},
        {"Demo take 2", RecordingNameProblem::None},
        {"", RecordingNameProblem::Empty},
        {".", RecordingNameProblem::IllegalCharacters},
        {"a.b", RecordingNameProblem::IllegalCharacters},
        {"~home", RecordingNameProblem::IllegalCharacters},
        {"a~", RecordingNameProblem::None},
        {"a/b", RecordingNameProblem::IllegalCharacters},
        {"/", RecordingNameProblem::IllegalCharacters},
        {"tab\there", RecordingNameProblem::IllegalCharacters},
        {"line\nbreak", RecordingNameProblem::IllegalCharacters},
        {std::string(255 - ext.size(), 'a'), RecordingNameProblem::None},
        {std::string(256 - ext.size(), 'a'), RecordingNameProblem::TooLong},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recordingNameProblem(c.name, ext), c.problem) << '"' << c.name << '"';
    EXPECT_FALSE(recordingNameProblemText(RecordingNameProblem::Empty).empty());
}

TEST(RecordingsListLayout, TileSizes) {
    const struct {
        int previewSize;
        int width;
        Size size;
    } cases[] = {
        {0, 480, Size{146, 90}}, {1, 480, Size{225, 105}}, {2, 300, Size{280, 145}}, {2, 640, Size{305, 145}},
        {3, 480, Size{0, 0}},    {-1, 480, Size{0, 0}},    {0, 0, Size{0, 90}},
    };
    for (const auto& c : cases) {
        const Size size = recordingTilePreferredSize(c.previewSize, c.width, 10);
        EXPECT_EQ(size, c.size) << c.previewSize << " at " << c.width;
    }
}

TEST(RecordingsListLayout, GridRowsAndContentHeight) {
    const RecordingsGrid grid = layoutRecordingTiles(4, 0, 480);
    ASSERT_EQ(grid.frames.size(), 4u);
    EXPECT_EQ(grid.frames[0], Rect(10, 10, 146, 90));
    EXPECT_EQ(grid.frames[1], Rect(166, 10, 146, 90));
    EXPECT_EQ(grid.frames[2], Rect(322, 10, 146, 90));
    EXPECT_EQ(grid.frames[3], Rect(10, 110, 146, 90)) << "the fourth starts the second row";
    EXPECT_EQ(grid.contentHeight, 210);

    const RecordingsGrid wide = layoutRecordingTiles(2, 2, 300);
    ASSERT_EQ(wide.frames.size(), 2u);
    EXPECT_EQ(wide.frames[1], Rect(10, 165, 280, 145)) << "one a row";
    EXPECT_EQ(layoutRecordingTiles(0, 1, 480).contentHeight, 10);
}

TEST(RecordingsListLayout, SortOrders) {
    using namespace std::chrono;
    const system_clock::time_point t0{};
    const std::vector<RecordingSortKey> keys = {
        {"b", t0 + seconds(1), 30, 300},
        {"a", t0 + seconds(3), 10, 100},
        {"c", t0 + seconds(2), 20, 200},
    };
    const struct {
        int sorting;
        std::vector<std::size_t> order;
    } cases[] = {
        {0, {1, 0, 2}}, {1, {1, 2, 0}}, {2, {0, 2, 1}}, {3, {0, 2, 1}}, {7, {0, 1, 2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sortedRecordingOrder(keys, c.sorting), c.order) << c.sorting;
}

TEST(RecordingsListLayout, SeparatorFadesInOverFourPoints) {
    EXPECT_DOUBLE_EQ(recordingsSeparatorOpacity(true, 300, 2), 0.05);
    EXPECT_DOUBLE_EQ(recordingsSeparatorOpacity(true, 300, 4), 0.1);
    EXPECT_DOUBLE_EQ(recordingsSeparatorOpacity(true, 300, 40), 0.1);
    EXPECT_DOUBLE_EQ(recordingsSeparatorOpacity(true, 300, -5), 0);
    EXPECT_DOUBLE_EQ(recordingsSeparatorOpacity(true, 0, 3), 0);
    EXPECT_DOUBLE_EQ(recordingsSeparatorOpacity(false, 300, 0), 0.1);
}

TEST(RecordingsListLayout, DurationAndDateLineKeepsTheDateWhole) {
    // Five points a character.
    const auto widthOf = [](const std::string& text) { return 5.0 * static_cast<double>(text.size()); };
    const struct {
        const char* name;
        double room;
        const char* expected;
    } cases[] = {
        {"both fit", 200, "00:00:05, 2026-12-12 18:17"},
        {"exactly both", 130, "00:00:05, 2026-12-12 18:17"},
        {"only the date fits", 129, "2026-12-12 18:17"},
        {"not even the date", 79, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recordingTileDurationAndDate("00:00:05", "2026-12-12 18:17", c.room, widthOf), c.expected)
            << c.name;
    EXPECT_EQ(recordingTileDurationAndDate("00:00:05", "", 200, widthOf), "00:00:05");
}

TEST(RecordingsListLayout, ContextMenus) {
    using A = RecordingMenuAction;
    const auto actions = [](const std::vector<RecordingMenuItem>& items) {
        std::vector<A> out;
        for (const RecordingMenuItem& item : items)
            out.push_back(item.action);
        return out;
    };
    const struct {
        bool broken;
        RecordingKind kind;
        bool used;
        std::vector<A> actions;
    } cases[] = {
        {false,
         RecordingKind::Package,
         false,
         {A::CreateComposition, A::Export, A::Reveal, A::Delete, A::Rename}},
        {false, RecordingKind::Movie, false, {A::CreateComposition, A::Reveal, A::Delete, A::Rename}},
        {true, RecordingKind::Package, false, {A::Reveal, A::Delete}},
        {true, RecordingKind::Unplayable, true, {A::Reveal}},
        {false, RecordingKind::Package, true, {A::CreateComposition, A::Export, A::Reveal}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(actions(recordingContextMenu(c.broken, c.kind, c.used)), c.actions)
            << c.broken << " " << static_cast<int>(c.kind) << " " << c.used;

    const std::vector<RecordingMenuItem> full = recordingContextMenu(false, RecordingKind::Package, false);
    const std::vector<bool> separators = {false, false, true, true, false};
    for (std::size_t i = 0; i < full.size(); ++i)
        EXPECT_EQ(full[i].separatorBefore, separators[i]) << i;
    EXPECT_FALSE(recordingContextMenu(true, RecordingKind::Movie, false).front().separatorBefore);
}

} // namespace
