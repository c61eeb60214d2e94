#include "platform/foundation/TemporaryHold.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vtl {

TemporaryHold::~TemporaryHold() {
    release();
}

TemporaryHold::TemporaryHold(TemporaryHold&& other) noexcept
    : descriptor_(other.descriptor_) {
    other.descriptor_ = -1;
}

TemporaryHold& TemporaryHold::operator=(TemporaryHold&& other) noexcept {
    if (this != &other) {
        release();
        descriptor_ = other.descriptor_;
        other.descriptor_ = -1;
    }
    return *this;
}

void TemporaryHold::release() {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
}

bool TemporaryHold::holds(const std::string& path) const {
    struct stat held {
    }, named{};
    if (descriptor_ < 0 || ::fstat(descriptor_, &held) != 0 || ::lstat(path.c_str(), &named) != 0)
        return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

Status TemporaryHold::takeOpen(int descriptor) {
    while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return fail("The temporary is held by another run.");
        return fail(std::string("The temporary cannot be locked (") + std::strerror(errno) + ").");
    }
    return {};
}

Result<TemporaryHold> TemporaryHold::take(const std::string& path) {
    // Non-blocking so that whatever is in the temporary's place cannot stall the open.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return fail("The temporary " + path + " cannot be opened (" + std::strerror(errno) + ").");
    TemporaryHold hold(descriptor);
    if (Status locked = takeOpen(descriptor); !locked) return locked.asFailure();
    return hold;
}

} // namespace vtl
