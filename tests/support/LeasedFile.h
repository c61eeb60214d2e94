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
#include <utility>

namespace vtl::test {

// A write lease the test holds on a file until it lets go (or the holder goes): another program's
// open of the file waits meanwhile, up to the system's break time. Only where the file system gives
// leases: held() says whether it did. The file must be open nowhere else when the lease is taken.
class HeldLease {
public:
    explicit HeldLease(const std::string& path) {
        // The break is told by a signal, which would end the process.
        std::signal(SIGIO, SIG_IGN);
        descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor_ >= 0 && ::fcntl(descriptor_, F_SETLEASE, F_WRLCK) != 0) {
            ::close(descriptor_);
            descriptor_ = -1;
        }
    }
    ~HeldLease() { letGo(); }
    HeldLease(const HeldLease&) = delete;
    HeldLease& operator=(const HeldLease&) = delete;

    bool held() const { return descriptor_ >= 0; }
    // Whether an open of the file has asked the holder to let go.
    bool askedToLetGo() const { return held() && ::fcntl(descriptor_, F_GETLEASE) != F_WRLCK; }
    void letGo() {
        if (descriptor_ < 0) return;
        ::fcntl(descriptor_, F_SETLEASE, F_UNLCK);
        ::close(std::exchange(descriptor_, -1));
    }

private:
    int descriptor_ = -1;
};

// Runs `read` on a thread of its own while the test holds a write lease on `path`, and lets the
// lease go once the read has asked for the file. Answers whether the read was still waiting then
// (it waited for the lease rather than failing at once), or nothing when the file system gives no
// leases.
inline std::optional<bool> readWaitsForItsLease(const std::string& path, const std::function<void()>& read) {
    HeldLease lease(path);
    if (!lease.held()) return std::nullopt;
    std::atomic<bool> ended{false};
    std::thread reading([&] {
        read();
        ended = true;
    });
    const bool asked = pollUntil([&] { return lease.askedToLetGo(); }, 30);
    const bool waited = asked && !ended.load();
    lease.letGo();
    reading.join();
    return waited;
}

} // namespace vtl::test
