/*
 * Checks how a list of recordings becomes visible rows: sorted by an index, filtered by search
 * words, then given title, date and info text and a poster. The row tests write real files,
 * because the date order comes from each file's creation date, and pass lowerKey() in as the
 * function that makes comparison keys. The last two tests need no files and cover the word
 * splitter, the name matcher and the rule that places a split view's divider.
 */
#include "library/VideoLibraryRows.h"

#include "LibraryTestSupport.h"
#include "library/LibrarySearch.h"
#include "library/LibrarySplitRules.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <thread>

using namespace vtl;
namespace fs = std::filesystem;

namespace {

// Works byte by byte, which is enough for the plain ASCII names used here.
std::string lowerKey(const std::string& text) {
    std::string key = text;
    // The lambda takes unsigned char because std::tolower has undefined behaviour for negative
    // values, which a plain char can hold.
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return key;
}

std::vector<std::string> rowNamesOf(const std::vector<std::shared_ptr<LibraryRecording>>& rows) {
    std::vector<std::string> names;
    for (const auto& row : rows)
        names.push_back(row->displayName());
    return names;
}

} // namespace

TEST(VideoLibraryRowsTest, SortIndexesAndSearchWordsPickTheRows) {
    test::LibraryScratch scratch("video-rows");
    // Made in this order, so oldest first is c, b, a; the names sort the other way.
    std::vector<std::shared_ptr<LibraryRecording>> recordings;
    for (const char* name : {"charlie demo.mov", "Bravo.mov", "alpha demo.mov"}) {
        // The file system's clock is coarse: a file is made again until it is younger than the last.
        for (int attempt = 0; attempt < 1000; ++attempt) {
            // Removing first makes a new file; writing over the old one could keep its creation
            // date, and no attempt would then be younger.
            fs::remove(scratch.root() / name);
            test::writeFile(scratch.root() / name, "movie");
            auto recording = std::make_shared<LibraryRecording>(scratch.root() / name, true);
            // Strictly younger, since equal dates would leave the expected date order undecided.
            if (recordings.empty() || recording->creationDate() > recordings.back()->creationDate()) {
                recordings.push_back(std::move(recording));
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // A name that never got a younger date in 1000 attempts was not pushed, and the test stops
    // here.
    ASSERT_EQ(recordings.size(), 3u);
    struct Case {
        std::optional<std::int64_t> index;
        std::vector<std::string> expected;
    };
    // Sorted by key, not by raw bytes: 'B' (66) comes before 'a' (97), so a byte sort would put
    // Bravo first.
    const std::vector<std::string> byName = {"alpha demo", "Bravo", "charlie demo"};
    const std::vector<std::string> oldest = {"charlie demo", "Bravo", "alpha demo"};
    const std::vector<std::string> newest = {"alpha demo", "Bravo", "charlie demo"};
    // 0, 1 and 2 choose a sort; 7, -1 and no index at all fall back to the sort by name.
    const Case cases[] = {{0, byName}, {1, oldest},  {2, newest},
                          {7, byName}, {-1, byName}, {std::nullopt, byName}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index.value_or(-99));
        EXPECT_EQ(rowNamesOf(videoLibraryRows(recordings, {}, videoLibrarySort(c.index), lowerKey)),
                  c.expected);
    }
    // Both words must occur, whatever their case: "alpha demo" has "demo" but no "c", so one row
    // is left.
    EXPECT_EQ(rowNamesOf(videoLibraryRows(recordings, librarySearchWords("DEMO  c"), VideoLibrarySort::ByName,
                                          lowerKey)),
              (std::vector<std::string>{"charlie demo"}));
    // Spaces alone give no words, and no words keep the whole list, still sorted.
    EXPECT_EQ(rowNamesOf(videoLibraryRows(recordings, librarySearchWords("   "),
                                          VideoLibrarySort::NewestFirst, lowerKey)),
              newest);
    EXPECT_TRUE(videoLibraryRows(recordings, {"zulu"}, VideoLibrarySort::ByName, lowerKey).empty());
}

TEST(VideoLibraryRowsTest, CellTextAndPoster) {
    test::LibraryScratch scratch("video-cell");
    test::writeFile(scratch.root() / "Talk.mov", "movie");
    const LibraryRecording recording(scratch.root() / "Talk.mov", true);
    const VideoLibraryCellText text = videoLibraryCellText(recording);
    EXPECT_EQ(text.title, "Talk");
    EXPECT_FALSE(text.date.empty());
    EXPECT_NE(text.info.find(" / "), std::string::npos);

    RecordingQueriedData data;
    EXPECT_FALSE(videoLibraryPoster(data));
    data.previewImages = {BitmapImage(2, 2)};
    EXPECT_FALSE(videoLibraryPoster(data)) << "one preview image shows no poster";
    data.previewImages.push_back(BitmapImage(3, 3));
    // With two preview images the second is the poster, hence the width 3 and not 2.
    ASSERT_TRUE(videoLibraryPoster(data));
    EXPECT_EQ(videoLibraryPoster(data)->width(), 3u);
}

TEST(LibrarySearchTest, WordsAreSplitAtSingleSpaces) {
    EXPECT_EQ(librarySearchWords("a  b c"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(librarySearchWords("   ").empty());
    EXPECT_TRUE(librarySearchWords("").empty());
    // Words may come in another order than in the name and match parts of it: "holi" is found in
    // "holiday".
    EXPECT_TRUE(libraryNameMatches("holiday beach", {"beach", "holi"}));
    EXPECT_FALSE(libraryNameMatches("holiday beach", {"beach", "snow"}));
    EXPECT_TRUE(libraryNameMatches("anything", {}));
}

TEST(LibrarySplitRulesTest, DividerKeepsBothPanesOrCentres) {
    struct Case {
        double proposed, height, expected;
    };
    // Each pane keeps at least 150: 500 in 600 becomes 600 - 150 = 450. Below 300 both minimums
    // cannot fit, so the divider goes to the middle whatever was proposed: 120 gives 60. Results
    // are whole numbers: 600.4 - 150 = 450.4 gives 450, and 299 / 2 = 149.5 gives 150.
    const Case cases[] = {
        {100, 600, 150},     {300, 600, 300}, {500, 600, 450},
        {460.6, 600.4, 450}, {100, 299, 150}, {10, 120, 60},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(constrainLibrarySplitPosition(c.proposed, c.height), c.expected)
            << c.proposed << " in " << c.height;
}
