#pragma once
// A program this process starts and waits for (a helper tool): started with its arguments, its
// end looked at without blocking, its exit status read. The owner keeps it until it ends; a child
// still running when it is destroyed is killed and reaped, so none is left behind. One thread.

#include "platform/foundation/Result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vtl {

// The folder of the running program's file; empty when it cannot be told.
std::filesystem::path runningProgramDirectory();

class ChildProcess {
public:
    // Starts `executable` with `arguments` (not counting the program name).
    static Result<ChildProcess> start(const std::string& executable,
                                      const std::vector<std::string>& arguments);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // Collects the child when it has ended; true from then on.
    bool poll();
    // Blocks until the child ends.
    void wait();
    // The exit status once ended: the program's status, or 128 + the signal that ended it.
    std::optional<int> exitStatus() const { return status_; }

private:
    explicit ChildProcess(std::int64_t pid)
        : pid_(pid) {}
    void collect(int waitStatus);

    std::int64_t pid_ = -1;
    std::optional<int> status_;
};

} // namespace vtl
