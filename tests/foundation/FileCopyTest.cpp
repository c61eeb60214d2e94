// Copying one file a step at a time: bytes and permissions arrive whole, what cannot be copied is
// refused without blocking and leaves nothing behind, and a work asked to stop leaves no target,
// also when it was stopped while it waited for a file another holder was about to let go of.

#include "platform/foundation/FileCopy.h"

#include "platform/foundation/WorkStop.h"
#include "support/PollUntil.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vtl {
namespace {

namespace fs = std::filesystem;

std::string fileBytes(const fs::path& path) {
    std::error_code error;
    std::string bytes(fs::file_size(path, error), '\0');
    std::ifstream(path, std::ios::binary).read(bytes.data(), std::streamsize(bytes.size()));
    return bytes;
}

struct FileCopyTest : ::testing::Test {
    fs::path folder;
    void SetUp() override {
        folder = fs::path(::testing::TempDir()) /
                 ("file-copy-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path write(const char* name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return folder / name;
    }
};

TEST_F(FileCopyTest, CopiesBytesAndPermissionsAcrossItsSteps) {
    // Longer than one step, with no two steps alike.
    std::string bytes((std::size_t(33) << 20) + 12345, '\0');
    for (std::size_t i = 0; i < bytes.size(); i += 4096)
        bytes[i] = char(i >> 12);
    const fs::path from = write("long.bin", bytes);
    fs::permissions(from, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::path empty = write("empty.bin", "");
    ASSERT_TRUE(copyRegularFile(from, folder / "long copy.bin"));
    EXPECT_TRUE(fileBytes(folder / "long copy.bin") == bytes);
    EXPECT_EQ(fs::status(folder / "long copy.bin").permissions(), fs::status(from).permissions());
    ASSERT_TRUE(copyRegularFile(empty, folder / "empty copy.bin"));
    EXPECT_EQ(fs::file_size(folder / "empty copy.bin"), 0u);
}

TEST_F(FileCopyTest, WhatCannotBeCopiedIsRefusedAndLeavesNothing) {
    const fs::path source = write("source.bin", "sound");
    write("taken.bin", "kept as it was");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    fs::create_directory(folder / "folder");
    WorkStop stopped;
    stopped.request();
    struct Case {
        const char* name;
        fs::path from;
        const char* to;
        bool stop;
    };
    // A fifo would block an open until a writer came: it is refused at once.
    const Case cases[] = {
        {"missing source", folder / "missing.bin", "copy.bin", false},
        {"fifo", folder / "fifo", "copy.bin", false},
        {"folder", folder / "folder", "copy.bin", false},
        {"target taken", source, "taken.bin", false},
        {"target folder missing", source, "nowhere/copy.bin", false},
        {"stopped before it began", source, "copy.bin", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<WorkStop::Scope> stopping;
        if (c.stop) stopping.emplace(stopped);
        const Status copied = copyRegularFile(c.from, folder / c.to);
        stopping.reset();
        EXPECT_FALSE(copied);
        if (!copied) {
            EXPECT_FALSE(copied.error().empty());
        }
        if (std::string(c.to) == "taken.bin") {
            EXPECT_EQ(fileBytes(folder / c.to), "kept as it was");
        } else {
            EXPECT_FALSE(fs::exists(folder / c.to));
        }
    }
    EXPECT_FALSE(WorkStop::requestedHere()) << "the stop outlived its scope";
}

// The test holds a lease on the source: the copy's open waits (as for a file another program is
// about to let go of) until the lease goes. A stop asked meanwhile is seen as soon as it opens.
TEST_F(FileCopyTest, AStopAskedWhileTheCopyWaitsForItsSourceLeavesNoTarget) {
    std::signal(SIGIO, SIG_IGN);
    const fs::path source = write("held.bin", std::string(4096, 'x'));
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stopped" : "let go");
        const fs::path target = folder / (stop ? "stopped.bin" : "copied.bin");
        const int held = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        if (::fcntl(held, F_SETLEASE, F_WRLCK) != 0) {
            const int error = errno;
            ::close(held);
            GTEST_SKIP() << "the file system gives no leases: " << std::strerror(error);
        }
        WorkStop workStop;
        std::optional<Status> copied;
        std::atomic<bool> ended{false};
        std::thread work([&] {
            WorkStop::Scope stopping(workStop);
            copied = copyRegularFile(source, target);
            ended = true;
        });
        // The copy asks for the file: the lease is being broken.
        EXPECT_TRUE(test::pollUntil([&] { return ::fcntl(held, F_GETLEASE) != F_WRLCK; }, 30));
        EXPECT_FALSE(ended.load());
        if (stop) workStop.request();
        ::fcntl(held, F_SETLEASE, F_UNLCK);
        ::close(held);
        work.join();
        ASSERT_TRUE(copied.has_value());
        EXPECT_EQ(copied->ok(), !stop);
        EXPECT_EQ(fs::exists(target), !stop);
        if (!stop) {
            EXPECT_EQ(fileBytes(target), std::string(4096, 'x'));
        }
    }
}

} // namespace
} // namespace vtl
