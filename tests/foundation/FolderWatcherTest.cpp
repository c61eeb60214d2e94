/*
 * Checks against real files that a watcher counts entries whose names begin with its prefix,
 * gathers a burst into one callback, and stays silent once destroyed. The fixture gives each test
 * an empty folder. The tests change it and then run the main loop themselves, since the callback
 * is told there.
 */
#include "platform/foundation/FolderWatcher.h"

#include "platform/foundation/DispatchMainLoop.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace vtl;
namespace fs = std::filesystem;

namespace {

class FolderWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at once apart; a folder left by an earlier
        // process with the same id is cleared below.
        folder = fs::temp_directory_path() / ("vistrel-folderwatcher-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    void touch(const std::string& name) { std::ofstream(folder / name) << "x"; }

    fs::path folder;
};

TEST_F(FolderWatcherTest, ABurstOfMatchingChangesIsToldOnceOnTheMainQueue) {
    // A delay far longer than the burst takes, however busy the machine: the five changes all fall
    // within it.
    constexpr double delay = 1.0;
    int changes = 0;
    auto watcher = FolderWatcher::watch(
        folder, "video", [&] { ++changes; }, delay);
    ASSERT_TRUE(watcher) << watcher.error();

    touch("other");
    // The condition is never true, so the loop runs for the whole 1.3 seconds and a late callback
    // would still be counted.
    runMainLoopUntil([] { return false; }, delay + 0.3);
    EXPECT_EQ(changes, 0) << "names without the prefix do not count";

    for (int i = 0; i < 5; ++i)
        touch("video" + std::to_string(i));
    EXPECT_TRUE(runMainLoopUntil([&] { return changes > 0; }, 30));
    runMainLoopUntil([] { return false; }, delay + 0.3);
    EXPECT_EQ(changes, 1);

    fs::remove(folder / "video3");
    EXPECT_TRUE(runMainLoopUntil([&] { return changes == 2; }, 30)) << "a removal counts";

    // Gone before its delay ends: the callback never runs.
    touch("video9");
    watcher.value().reset();
    runMainLoopUntil([] { return false; }, delay + 0.3);
    EXPECT_EQ(changes, 2);
}

TEST_F(FolderWatcherTest, AMissingFolderIsAnError) {
    auto watcher = FolderWatcher::watch(folder / "missing", "", [] {});
    ASSERT_FALSE(watcher);
    EXPECT_NE(watcher.error().find("cannot be watched"), std::string::npos);
}

} // namespace
