#pragma once
// Test support: a file another program holds a lease on, as a file manager or a sync client that is
// about to let it go does. Header-only.

#include "support/PollUntil.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

namespace vtl::test {

// Runs `read` on a thread of its own while the test holds a write lease on `path`, and lets the
// lease go once the read has asked for the file. Answers whether the read was still waiting then
// (it waited for the lease rather than failing at once), or nothing when the file system gives no
// leases.
inline std::optional<bool> readWaitsForItsLease(const std::string& path, const std::function<void()>& read) {
    // The break is told by a signal, which would end the process.
    std::signal(SIGIO, SIG_IGN);
    const int held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (held < 0) return std::nullopt;
    if (::fcntl(held, F_SETLEASE, F_WRLCK) != 0) {
        ::close(held);
        return std::nullopt;
    }
    std::atomic<bool> ended{false};
    std::thread reading([&] {
        read();
        ended = true;
    });
    const bool asked = pollUntil([&] { return ::fcntl(held, F_GETLEASE) != F_WRLCK; }, 30);
    const bool waited = asked && !ended.load();
    ::fcntl(held, F_SETLEASE, F_UNLCK);
    ::close(held);
    reading.join();
    return waited;
}

} // namespace vtl::test
