/*
 * Checks moving items to a trash directory, renaming without replacing, and summing up the size
 * and newest change of a tree. The tests work on real files below a temporary directory of their
 * own, and places_ points the trash into it, so moved items land there. A move has two results to
 * compare: the item under files and its record under info, which share a name.
 */
#include "platform/foundation/Trash.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <unistd.h>

using namespace vtl;
namespace fs = std::filesystem;

namespace {

// A file that can't be opened yields an empty string, so a missing file shows up as a failed
// comparison of contents.
std::string readWhole(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class TrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep test processes running side by side out of each
        // other's directories.
        root_ = fs::temp_directory_path() / ("vistrel-trash-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "Library");
        // Not created here: the first move has to make the trash directories itself.
        places_.homeTrash = root_ / "share" / "Trash";
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
    TrashPlaces places_;
};

TEST_F(TrashTest, ItemAndItsInfoGoIntoTheTrash) {
    const fs::path item = root_ / "Library" / "My Clip.vistrelRecord";
    fs::create_directories(item);
    // The temporary stream closes at the end of this statement, so the contents are written out
    // before the item moves.
    std::ofstream(item / "vtldata") << "frames";
    Result<fs::path> moved = moveItemToTrash(item, places_);
    ASSERT_TRUE(moved.ok()) << moved.error();
    EXPECT_EQ(*moved, places_.homeTrash / "files" / "My Clip.vistrelRecord");
    EXPECT_FALSE(fs::exists(item));
    EXPECT_EQ(readWhole(*moved / "vtldata"), "frames");
    const std::string info = readWhole(places_.homeTrash / "info" / "My Clip.vistrelRecord.trashinfo");
    EXPECT_NE(info.find("[Trash Info]\n"), std::string::npos);
    // Only the recorded path is percent-encoded, the space becoming %20; the names under files and
    // info keep it. The directory part is compared as it stands, so it must hold nothing that
    // needs encoding.
    EXPECT_NE(info.find("Path=" + (root_ / "Library").string() + "/My%20Clip.vistrelRecord\n"),
              std::string::npos)
        << info;
    EXPECT_TRUE(
        std::regex_search(info, std::regex("DeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n")))
        << info;
}

TEST_F(TrashTest, TheSameNameTwiceGetsAFreeName) {
    // The passes write 0, 1 and 2 under one name. The first keeps Clip.mov, and the later ones get
    // a number from 2 upwards between stem and extension.
    for (int i = 0; i < 3; ++i) {
        std::ofstream(root_ / "Library" / "Clip.mov") << i;
        ASSERT_TRUE(moveItemToTrash(root_ / "Library" / "Clip.mov", places_).ok());
    }
    for (const char* name : {"Clip.mov", "Clip.2.mov", "Clip.3.mov"}) {
        EXPECT_TRUE(fs::exists(places_.homeTrash / "files" / name)) << name;
        EXPECT_TRUE(fs::exists(places_.homeTrash / "info" / (std::string(name) + ".trashinfo"))) << name;
    }
    EXPECT_EQ(readWhole(places_.homeTrash / "files" / "Clip.mov"), "0") << "the first is not replaced";
}

TEST_F(TrashTest, NothingThereFailsAndAnUnmakeableTrashKeepsTheItem) {
    EXPECT_FALSE(moveItemToTrash(root_ / "Library" / "missing.mov", places_).ok());
    const fs::path item = root_ / "Library" / "Keep.mov";
    std::ofstream(item) << "x";
    std::ofstream(root_ / "blocker") << "a file where the trash would go";
    // A directory can't be made below a regular file, so this fails whatever the permissions of
    // the user running the test.
    places_.homeTrash = root_ / "blocker" / "Trash";
    EXPECT_FALSE(moveItemToTrash(item, places_).ok());
    EXPECT_TRUE(fs::exists(item));
}

TEST_F(TrashTest, RenameNeverReplaces) {
    std::ofstream(root_ / "a") << "a";
    std::ofstream(root_ / "b") << "b";
    EXPECT_FALSE(renameItemWithoutReplacing(root_ / "a", root_ / "b").ok());
    EXPECT_EQ(readWhole(root_ / "b"), "b");
    EXPECT_TRUE(renameItemWithoutReplacing(root_ / "a", root_ / "c").ok());
    EXPECT_EQ(readWhole(root_ / "c"), "a");
    EXPECT_TRUE(itemCreationTime(root_ / "c").has_value());
    EXPECT_FALSE(itemCreationTime(root_ / "a").has_value());
}

TEST_F(TrashTest, TreeSummaryCountsFilesOnceAndFollowsNoLink) {
    const fs::path item = root_ / "Library" / "Clip.vistrelRecord";
    fs::create_directories(item / "inner" / "deeper");
    std::ofstream(item / "vtldata") << std::string(1000, 'x');
    std::ofstream(item / "inner" / "audio") << std::string(200, 'y');
    std::ofstream(item / "inner" / "deeper" / "camera") << std::string(30, 'z');
    // Following these links would show in the sum: root leads to the whole file system, loop back
    // into its own directory, and again would count the 1000 bytes of vtldata twice, giving 2230
    // instead of 1000 + 200 + 30 = 1230.
    fs::create_directory_symlink("/", item / "root");
    fs::create_directory_symlink(".", item / "inner" / "loop");
    fs::create_symlink(item / "vtldata", item / "again");
    const ItemTreeSummary summary = itemTreeSummary(item);
    EXPECT_EQ(summary.bytes, 1230);

    // The newest change anywhere below counts, a link's own time does not.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
    // The links are left out and keep their fresh times. If those counted, quiet would be about
    // now and the comparison below would fail.
    for (const fs::path& path : {item, item / "inner", item / "inner" / "deeper", item / "vtldata",
                                 item / "inner" / "audio", item / "inner" / "deeper" / "camera"})
        fs::last_write_time(path, old);
    const std::int64_t quiet = itemTreeSummary(item).newestModificationNs;
    std::ofstream(item / "inner" / "deeper" / "camera", std::ios::app) << "more";
    // Setting the directories back again leaves the camera file as the one entry with a new time,
    // two levels down.
    fs::last_write_time(item / "inner" / "deeper", old);
    fs::last_write_time(item / "inner", old);
    // The append came about two hours after quiet; asking for more than one hour, in nanoseconds,
    // leaves room for coarse file times.
    EXPECT_GT(itemTreeSummary(item).newestModificationNs, quiet + 3600 * 1000000000LL);

    const ItemTreeSummary file = itemTreeSummary(item / "vtldata");
    EXPECT_EQ(file.bytes, 1000);
    EXPECT_GT(file.newestModificationNs, 0);
    EXPECT_EQ(itemTreeSummary(item / "again").bytes, 0) << "a link is not followed";
    EXPECT_EQ(itemTreeSummary(root_ / "missing").newestModificationNs, 0);
}

} // namespace
