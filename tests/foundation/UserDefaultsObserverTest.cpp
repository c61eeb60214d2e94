/*
 * Checks when observers of a key are told: a write on the main thread calls the observer before
 * the write returns, one from another thread only once the main loop runs. A single store serves
 * the whole test, so seen grows from step to step and each check counts on the writes before it.
 */
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/foundation/UserDefaults.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace vtl;
namespace fs = std::filesystem;

namespace {

TEST(UserDefaultsObservers, EachWriteOfTheKeyIsToldOnTheMainThreadWhoeverWrites) {
    const fs::path file =
        fs::temp_directory_path() / ("vistrel-observed-" + std::to_string(::getpid()) + ".plist");
    {
        UserDefaults defaults(file);
        std::vector<std::int64_t> seen;
        int others = 0;
        const auto token = defaults.addObserver("RecordingsViewSorting", [&] {
            seen.push_back(defaults.integerForKey("RecordingsViewSorting"));
        });
        defaults.addObserver("RecordingsViewPreviewSize", [&] { ++others; });

        ASSERT_TRUE(defaults.set("RecordingsViewSorting", PropertyList(std::int64_t{2})));
        EXPECT_EQ(seen, (std::vector<std::int64_t>{2})) << "at once on the main thread";
        // The observer reads the value back, and a key with nothing stored reads as 0.
        defaults.remove("RecordingsViewSorting");
        defaults.remove("RecordingsViewSorting"); // nothing to remove: no news
        EXPECT_EQ(seen, (std::vector<std::int64_t>{2, 0}));

        // A write from another thread arrives through the main queue.
        std::thread writer(
            [&] { (void)defaults.set("RecordingsViewSorting", PropertyList(std::int64_t{3})); });
        writer.join();
        // The writer has finished, but the main loop has not run yet, so the third value is still
        // missing.
        EXPECT_EQ(seen.size(), 2u);
        EXPECT_TRUE(runMainLoopUntil([&] { return seen.size() == 3; }, 5));
        EXPECT_EQ(seen.back(), 3);
        EXPECT_EQ(others, 0);

        // Removed while a call is on its way: not called.
        std::thread late([&] { (void)defaults.set("RecordingsViewSorting", PropertyList(std::int64_t{4})); });
        late.join();
        defaults.removeObserver(token);
        // The condition never holds, so the loop gets the full 0.2 seconds to deliver a leftover
        // call.
        runMainLoopUntil([] { return false; }, 0.2);
        EXPECT_EQ(seen.size(), 3u);
    }
    fs::remove(file);
}

} // namespace
