// The leftover clean-up takes what a finished or killed run left, and never a temporary that a
// live run holds, however long that run has left it untouched.

#include "platform/foundation/StaleTemporaries.h"

#include "platform/foundation/TemporaryHold.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vtl {
namespace {

namespace fs = std::filesystem;

constexpr const char* stalePrefix = ".test-temporary-";

// A process that locks the path as a writing run does, until it is let go or killed.
class HoldingProcess {
public:
    // Returns only once the child has reported, so `held()` is final from then on. The child
    // reports through `ready` and then waits on `release_`.
    explicit HoldingProcess(const fs::path& path) {
        int ready[2] = {-1, -1};
        if (::pipe(ready) != 0 || ::pipe(release_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release_[1]);
            // The child opens the path itself, so the lock belongs to its own open file and ends
            // when the child does.
            const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            // Waits for the lock if another has it. 'n' reports that the open or the lock failed.
            const char held = descriptor >= 0 && ::flock(descriptor, LOCK_EX) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &held, 1);
            char ignored;
            (void)!::read(release_[0], &ignored, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release_[0]);
        // Stays 'n' if the fork failed or the child ended without reporting, so `held_` cannot
        // become true by mistake.
        char held = 'n';
        if (pid_ > 0 && ::read(ready[0], &held, 1) == 1) held_ = held == 'y';
        ::close(ready[0]);
    }
    ~HoldingProcess() { end(SIGTERM); }
    bool held() const { return held_; }
    void kill() { end(SIGKILL); }

private:
    // Ends the child and waits for it, so its lock is gone on return. Without the wait a clean-up
    // straight afterwards might still find the file locked.
    void end(int signal) {
        // Makes a second call do nothing: after `kill()` the destructor must not close the pipe
        // again or signal a process id that may belong to another process.
        if (pid_ <= 0) return;
        ::close(release_[1]);
        ::kill(pid_, signal);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    pid_t pid_ = -1;
    // The parent keeps the write end. The child closes its own copy of it, or its read would never
    // see the pipe close.
    int release_[2] = {-1, -1};
    bool held_ = false;
};

struct StaleTemporariesTest : ::testing::Test {
    fs::path folder;
    void SetUp() override {
        // The clock reading gives each test a new folder, so the counts of removed temporaries
        // include nothing from another test.
        folder = fs::path(::testing::TempDir()) /
                 ("stale-temporaries-" +
                  std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // A temporary a run wrote an hour before this program started: a leftover by its age.
    fs::path oldTemporary(const std::string& name, bool isFolder) {
        const fs::path path = folder / (stalePrefix + name);
        const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
        if (isFolder) {
            fs::create_directories(path / "media");
            std::ofstream(path / "media" / "copy.bin") << "half a copy";
            // The times are set after all the writing, because creating an entry renews the time
            // of the folder that holds it. The temporary itself is dated last.
            for (const fs::path& inside : {path / "media" / "copy.bin", path / "media"})
                fs::last_write_time(inside, past);
        } else {
            // The stream closes at the end of the statement; a later flush would renew the time
            // set below.
            std::ofstream(path) << "half a movie";
        }
        fs::last_write_time(path, past);
        return path;
    }
};

TEST_F(StaleTemporariesTest, WhatALiveRunHoldsSurvivesWhatNoneHoldsGoes) {
    enum class Holder { None, ThisProcess, OtherProcess, KilledProcess };
    struct Case {
        const char* name;
        bool isFolder;
        Holder holder;
        bool survives;
    };
    const Case cases[] = {
        {"file-unheld", false, Holder::None, false},
        {"folder-unheld", true, Holder::None, false},
        // Another open of the same file in this process conflicts as another process does.
        {"file-held-here", false, Holder::ThisProcess, true},
        {"folder-held-here", true, Holder::ThisProcess, true},
        {"file-held-elsewhere", false, Holder::OtherProcess, true},
        {"folder-held-elsewhere", true, Holder::OtherProcess, true},
        // The lock dies with its process: what a killed run left still goes.
        {"file-of-killed-run", false, Holder::KilledProcess, false},
        {"folder-of-killed-run", true, Holder::KilledProcess, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = oldTemporary(c.name, c.isFolder);
        // Declared outside the branches so that the lock lasts through the clean-up below and can
        // be let go at a chosen moment.
        std::optional<TemporaryHold> hold;
        std::optional<HoldingProcess> process;
        if (c.holder == Holder::ThisProcess) {
            Result<TemporaryHold> taken = TemporaryHold::take(path.string());
            ASSERT_TRUE(taken) << taken.error();
            hold = std::move(taken).value();
        } else if (c.holder != Holder::None) {
            process.emplace(path);
            ASSERT_TRUE(process->held());
            // Returns after the child is gone, so the clean-up finds a file that nobody locks.
            if (c.holder == Holder::KilledProcess) process->kill();
        }
        // The folder holds just this case's temporary, so the number removed is 1 or 0.
        EXPECT_EQ(removeStaleTemporaries(folder, stalePrefix), c.survives ? 0u : 1u);
        EXPECT_EQ(fs::exists(path), c.survives);
        if (c.survives) {
            EXPECT_FALSE(TemporaryHold::take(path.string())) << "a held temporary cannot be taken twice";
            // Once its run lets go it is a leftover like any other.
            hold.reset();
            // Only one of the two holders is set, and resetting the empty one does nothing.
            // Destroying the process waits for its end, so the lock is free before the next
            // clean-up.
            process.reset();
            EXPECT_EQ(removeStaleTemporaries(folder, stalePrefix), 1u);
            EXPECT_FALSE(fs::exists(path));
        }
    }
}

TEST_F(StaleTemporariesTest, TheAgeRuleStillKeepsWhatChangedSinceTheStartAndLinksGoAlone) {
    const fs::path recent = folder / (std::string(stalePrefix) + "recent");
    // Nobody holds this file; its recent time alone must keep it.
    std::ofstream(recent) << "written just now";
    const fs::path outside = folder / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "kept.txt") << "not ours";
    const fs::path link = folder / (std::string(stalePrefix) + "link");
    fs::create_directory_symlink(outside, link);

    // The one removal is the link.
    EXPECT_EQ(removeStaleTemporaries(folder, stalePrefix), 1u);
    EXPECT_TRUE(fs::exists(recent));
    // `symlink_status` looks at the link itself, where `exists(link)` would follow it to the
    // folder.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_TRUE(fs::exists(outside / "kept.txt"));
}

TEST_F(StaleTemporariesTest, AHoldIsOfWhatThePathNamedWhenTaken) {
    const fs::path path = oldTemporary("moved", false);
    Result<TemporaryHold> hold = TemporaryHold::take(path.string());
    ASSERT_TRUE(hold) << hold.error();
    EXPECT_TRUE(hold->holds(path.string()));
    // The lock stays with the file under its new name. The file written next at the old path is a
    // different one, so the hold must no longer claim that path.
    fs::rename(path, folder / "finished.mov");
    std::ofstream(path) << "another run's temporary under the same name";
    EXPECT_FALSE(hold->holds(path.string()));
    // Taking a hold needs an existing file and must not create one.
    EXPECT_FALSE(TemporaryHold::take((folder / "missing").string()));
}

} // namespace
} // namespace vtl
