#include "platform/mainloop/ProcessEndWatcher.h"
#include "platform/mainloop/Processes.h"

#include <QCoreApplication>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vtl {
namespace {

struct SpawnedProcessTest : ::testing::Test {
    int argc = 1;
    char name[16] = "mainloop_tests";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
};

// A spawned program runs in its own session, its end is seen, and it is collected: a recorder that
// ends while the application runs on must not stay behind as a zombie.
TEST_F(SpawnedProcessTest, ASpawnedProgramRunsInItsOwnSessionAndLeavesNoZombie) {
    std::string error;
    std::optional<std::int64_t> pid = processes::spawnDetached("/bin/sleep", error);
    ASSERT_TRUE(pid) << error;
    EXPECT_NE(::getsid(static_cast<pid_t>(*pid)), ::getsid(0));
    // sleep without an argument ends at once with a usage message.
    bool ended = false;
    ProcessEndWatcher watcher(*pid, [&] {
        ended = true;
        QCoreApplication::quit();
    });
    QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0) << "the end was never seen";
    EXPECT_TRUE(ended);
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(*pid))) << "left as a zombie";
}

TEST_F(SpawnedProcessTest, AMissingProgramIsRefusedWithItsPath) {
    std::string error;
    EXPECT_FALSE(processes::spawnDetached("/nonexistent/vistrel-recorder", error));
    EXPECT_NE(error.find("/nonexistent/vistrel-recorder"), std::string::npos) << error;
}

} // namespace
} // namespace vtl
