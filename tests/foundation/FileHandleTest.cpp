/*
 * Opens, reads, writes and moves file handles in a fresh folder for each test, then reads the
 * files back through a new handle to see what reached them. Failures are expected as results that
 * carry a text, and several tests check that this text names the path. Two tests hold a lease on a
 * file to make an open wait: the holder, the thread's watch or its stop request then decides how
 * the wait ends. Where the system gives no leases, those tests are skipped.
 */
#include "platform/foundation/FileHandle.h"

#include "platform/foundation/DiskSpace.h"
#include "platform/foundation/HeldFileWatch.h"
#include "platform/foundation/WorkStop.h"
#include "support/LeasedFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vtl {
namespace {

namespace fs = std::filesystem;

struct FileHandleTest : ::testing::Test {
    fs::path folder;
    void SetUp() override {
        // The steady clock's count goes into the name, so that runs and tests do not meet in one
        // folder.
        folder =
            fs::path(::testing::TempDir()) /
            ("file-handle-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    std::string path(const char* name) const { return (folder / name).string(); }
    // A failed read comes back as its error in angle brackets, so a comparison with the expected
    // bytes fails and prints the reason.
    std::string contents(const char* name) const {
        auto bytes = FileHandle::readWholeFile(path(name));
        return bytes ? std::string(bytes->begin(), bytes->end()) : "<" + bytes.error() + ">";
    }
};

TEST_F(FileHandleTest, OpeningRefusesWhatTheModeCannotUse) {
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    fs::create_directory(path("folder"));
    struct Case {
        const char* name;
        FileOpenMode mode;
    };
    // A fifo would block a plain open until a writer came: it is refused at once.
    for (const Case& c : {Case{"missing", FileOpenMode::Read}, Case{"missing", FileOpenMode::ReadWrite},
                          Case{"fifo", FileOpenMode::Read}, Case{"folder", FileOpenMode::Read},
                          Case{"folder/../missing/file", FileOpenMode::CreateTruncate}}) {
        auto file = FileHandle::open(path(c.name), c.mode);
        EXPECT_FALSE(file) << c.name;
        if (!file) {
            // The message must name the path, or a user could not tell which file was refused.
            EXPECT_NE(file.error().find(folder.string()), std::string::npos) << file.error();
        }
    }
}

// A file another program holds a lease on is read once that program lets it go, not refused (a
// save would fail on a media file a file manager happens to hold).
TEST_F(FileHandleTest, AFileAnotherProgramHoldsALeaseOnIsReadOnceItLetsGo) {
    {
        auto file = FileHandle::open(path("leased"), FileOpenMode::CreateTruncate);
        ASSERT_TRUE(file) << file.error();
        ASSERT_TRUE(file->writeAll("leased bytes", 12));
    }
    std::string read;
    const std::optional<bool> waited =
        test::readWaitsForItsLease(path("leased"), [&] { read = contents("leased"); });
    // Three outcomes: an empty result means no lease could be had and skips the test, false means
    // the read went ahead without waiting, and true means it waited.
    if (!waited) GTEST_SKIP() << "the file system gives no leases";
    EXPECT_TRUE(*waited) << "the read did not wait for the lease: " << read;
    EXPECT_EQ(read, "leased bytes");
}

// An open that waits for a file another program holds tells the watch of its thread which file
// once the wait has lasted a moment, and goes on trying: it opens the file once the holder lets go,
// and fails at once when the watch gives the wait up or the thread's work is asked to stop.
TEST_F(FileHandleTest, AnOpenWaitingForAHeldFileTellsItsWatchAndCanBeGivenUp) {
    enum class End { HolderLetsGo, WatchGivesUp, WorkStops };
    struct Case {
        const char* name;
        End end;
    };
    for (const Case& c :
         {Case{"the holder lets go", End::HolderLetsGo}, Case{"the watch gives up", End::WatchGivesUp},
          Case{"the work stops", End::WorkStops}}) {
        SCOPED_TRACE(c.name);
        {
            auto file = FileHandle::open(path("held"), FileOpenMode::CreateTruncate);
            ASSERT_TRUE(file) << file.error();
            ASSERT_TRUE(file->writeAll("held bytes", 10));
        }
        test::HeldLease lease(path("held"));
        if (!lease.held()) GTEST_SKIP() << "the file system gives no leases";
        // Guards the path, which the opening thread writes while this one may already be reading
        // it.
        std::mutex mutex;
        std::string toldPath;
        std::atomic<bool> told{false}, waited{false}, givesUp{false};
        WorkStop stop;
        int descriptor = -1;
        int error = 0;
        std::thread opening([&] {
            // The stop scope and the watch apply to the thread that sets them up, so both are made
            // here, before the open, and not on the test's thread.
            WorkStop::Scope stopping(stop);
            const HeldFileWatch watch({[&](const std::string& heldPath) {
                                           std::lock_guard lock(mutex);
                                           toldPath = heldPath;
                                           told = true;
                                       },
                                       [&] { waited = true; }, [&] { return givesUp.load(); }});
            descriptor = openForReading(path("held"));
            // Copied at once, on the thread that made the call: errno is separate for each thread,
            // and a later call may overwrite it.
            error = errno;
        });
        const bool toldOfTheWait = test::pollUntil([&] { return told.load(); }, 30);
        EXPECT_TRUE(toldOfTheWait) << "the open waited without a word";
        // An open that does not tell would otherwise wait for the system to give up on the holder.
        if (!toldOfTheWait) lease.letGo();
        {
            std::lock_guard lock(mutex);
            EXPECT_EQ(toldPath, path("held"));
        }
        switch (c.end) {
        case End::HolderLetsGo:
            lease.letGo();
            break;
        case End::WatchGivesUp:
            givesUp = true;
            break;
        case End::WorkStops:
            stop.request();
            break;
        }
        // In the last two cases the lease is still held, so this join returns soon only if the
        // open gave up by itself.
        opening.join();
        EXPECT_TRUE(waited) << "the end of the wait was not told";
        if (c.end == End::HolderLetsGo) {
            EXPECT_GE(descriptor, 0) << std::strerror(error);
        } else {
            EXPECT_EQ(descriptor, -1);
            // Giving up and stopping end alike, with ECANCELED, so a caller can tell a wait that
            // was called off from a file that cannot be opened.
            EXPECT_EQ(error, ECANCELED) << std::strerror(error);
        }
        if (descriptor >= 0) ::close(descriptor);
    }
}

TEST_F(FileHandleTest, WritesAppendAtThePositionAndOverwriteAtOffsets) {
    {
        auto file = FileHandle::open(path("data"), FileOpenMode::CreateTruncate);
        ASSERT_TRUE(file) << file.error();
        ASSERT_TRUE(file->writeAll("hello world", 11));
        // A write at an offset must not move the append position: the J replaces the first byte
        // and the next write still lands at the end, which makes 12 bytes.
        ASSERT_TRUE(file->writeAllAt(0, "J", 1));
        ASSERT_TRUE(file->writeAll("!", 1)) << "the offset write left the position at the end";
        EXPECT_EQ(file->size().valueOr(0), 12u);
        // Leaves Jello. The next append must start at byte 5 and not at the old position 12, which
        // would leave a gap of zero bytes; the file ends as Jelloy.
        ASSERT_TRUE(file->truncate(5));
        ASSERT_TRUE(file->writeAll("y", 1)) << "appends continue at the cut";
        ASSERT_TRUE(file->sync());
        ASSERT_TRUE(file->close());
        EXPECT_FALSE(file->isOpen());
        EXPECT_TRUE(file->close()) << "closing twice is harmless";
    }
    EXPECT_EQ(contents("data"), "Jelloy");

    // Creating again empties the file.
    ASSERT_TRUE(FileHandle::open(path("data"), FileOpenMode::CreateTruncate));
    EXPECT_EQ(contents("data"), "");
}

TEST_F(FileHandleTest, ReadsStopAtTheEndAndReadAllRefusesToRunPastIt) {
    {
        auto file = FileHandle::open(path("data"), FileOpenMode::CreateTruncate);
        ASSERT_TRUE(file->writeAll("0123456789", 10));
    }
    auto file = FileHandle::open(path("data"), FileOpenMode::Read);
    ASSERT_TRUE(file) << file.error();
    char buffer[16] = {};
    struct Case {
        std::uint64_t offset;
        std::size_t size;
        std::size_t expected;
    };
    // The file has 10 bytes, so 10 asked for at offset 6 give 4, and reads at or past the end give
    // 0 without an error. In the last case offset plus size wraps round to 2 in 64 bits, so a
    // plain sum would take it for a range inside the file.
    for (const Case& c : {Case{0, 4, 4}, Case{6, 10, 4}, Case{10, 3, 0}, Case{1000, 3, 0},
                          Case{~std::uint64_t{0} - 1, 4, 0}}) {
        auto read = file->readAt(c.offset, buffer, c.size);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(*read, c.expected) << c.offset;
    }
    ASSERT_TRUE(file->readAllAt(2, buffer, 3));
    EXPECT_EQ(std::string(buffer, 3), "234");
    // Bytes 8 to 10 are asked for and the last is 9. The read that wants them all fails where the
    // plain one would return 2.
    EXPECT_FALSE(file->readAllAt(8, buffer, 3));

    auto whole = FileHandle::readWholeFile(path("data"), 9);
    EXPECT_FALSE(whole) << "longer than the limit";
    // This mode keeps the existing bytes, so only the last of the ten changes. The handle is a
    // temporary and is gone before the file is read back.
    ASSERT_TRUE(FileHandle::open(path("data"), FileOpenMode::ReadWrite)->writeAllAt(9, "X", 1));
    EXPECT_EQ(contents("data"), "012345678X");
}

TEST_F(FileHandleTest, AFullDeviceIsAFailureWithItsReason) {
    // On Linux this device opens normally and refuses each write with the error for a full disk,
    // so the failure path runs without filling one.
    auto full = FileHandle::open("/dev/full", FileOpenMode::CreateTruncate);
    if (!full) GTEST_SKIP() << full.error();
    Status written = full->writeAll("x", 1);
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().find("/dev/full"), std::string::npos) << written.error();
}

TEST_F(FileHandleTest, HandlesMoveTheirDescriptor) {
    auto opened = FileHandle::open(path("data"), FileOpenMode::CreateTruncate);
    ASSERT_TRUE(opened);
    FileHandle first = std::move(opened).value();
    FileHandle second = std::move(first);
    // A handle that has been moved from must report itself closed. If both kept the descriptor,
    // one could close it while the other was still using it.
    EXPECT_FALSE(first.isOpen());
    ASSERT_TRUE(second.isOpen());
    EXPECT_TRUE(second.writeAll("ab", 2));
    // Replaces the open handle with an empty one, so that the file is let go of before its
    // contents are checked.
    second = FileHandle();
    EXPECT_EQ(contents("data"), "ab");
}

TEST(DiskSpace, ReportsFreeBytesOrAClearError) {
    auto free = freeDiskSpaceBytes("/tmp");
    ASSERT_TRUE(free);
    EXPECT_GT(*free, 0u);
    auto missing = freeDiskSpaceBytes("/no/such/folder/here");
    EXPECT_FALSE(missing);
    // The error has to name the folder asked about, as the file errors above name theirs.
    EXPECT_NE(missing.error().find("/no/such/folder/here"), std::string::npos);
}

} // namespace
} // namespace vtl
