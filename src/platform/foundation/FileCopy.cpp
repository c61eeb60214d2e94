/*
 * Copies a regular file into a newly created one in steps of about 32 MiB, looking for a stop
 * request before each step. A step goes through copy_file_range or, once the kernel has refused,
 * through readWriteStep; both advance the descriptors' own offsets, so the buffer carries on where
 * the kernel left off. Permissions are set after the last byte, and each failure after the
 * target's creation removes it.
 */
#include "platform/foundation/FileCopy.h"

#include "platform/foundation/FileHandle.h"
#include "platform/foundation/WorkStop.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vtl {

namespace {

// Between two looks at the stop: at disk speeds a few dozen milliseconds.
constexpr std::size_t copyStepBytes = std::size_t(32) << 20;
constexpr std::size_t bufferBytes = std::size_t(1) << 20;

// Sole owner of a descriptor, with -1 for none. The destructor drops any error from closing, so a
// caller who needs that error calls close() first.
class Descriptor {
public:
    explicit Descriptor(int descriptor)
        : descriptor_(descriptor) {}
    ~Descriptor() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return descriptor_; }
    // Closes now, answering the error closing reports (0 when none).
    int close() {
        // Cleared in the same step, so the destructor cannot close a number that the system may
        // since have given to another file.
        const int closed = ::close(std::exchange(descriptor_, -1));
        return closed == 0 ? 0 : errno;
    }

private:
    int descriptor_;
};

Failure copyFailure(const std::filesystem::path& from, int errorNumber) {
    return fail("Cannot copy " + from.string() + ": " + std::strerror(errorNumber) + ".");
}

// What one step copied (0 at the end), or -1 with errno.
ssize_t readWriteStep(int in, int out, std::vector<char>& buffer) {
    ssize_t total = 0;
    while (static_cast<std::size_t>(total) < copyStepBytes) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return got < 0 ? -1 : total;
        // A write may take fewer bytes than offered, so the rest is offered again from where it
        // stopped.
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(out, buffer.data() + written, std::size_t(got - written));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return -1;
            written += put;
        }
        total += got;
    }
    return total;
}

} // namespace

Status copyRegularFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (WorkStop::requestedHere()) return fail("The copy of " + from.string() + " was stopped.");
    Descriptor in(openForReading(from.string()));
    if (in.get() < 0) return copyFailure(from, errno);
    struct stat source {};
    if (::fstat(in.get(), &source) != 0) return copyFailure(from, errno);
    if (!S_ISREG(source.st_mode)) return fail("Cannot copy " + from.string() + ": it is not a plain file.");
    int created = -1;
    do {
        // O_EXCL refuses a name that already exists, so removeTarget never unlinks a file that was
        // there before. Mode 0600 keeps other users out until the source's permissions are
        // applied.
        created = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    } while (created < 0 && errno == EINTR);
    Descriptor out(created);
    if (out.get() < 0) return fail("Cannot create " + to.string() + ": " + std::strerror(errno) + ".");
    const auto removeTarget = [&] {
        if (out.get() >= 0) out.close();
        ::unlink(to.c_str());
    };
    // The kernel copies (or shares the blocks, where the file system can) until it cannot; the
    // bytes then go through a buffer.
    bool inKernel = true;
    std::vector<char> buffer;
    std::uint64_t copied = 0;
    for (;;) {
        if (WorkStop::requestedHere()) {
            removeTarget();
            return fail("The copy of " + from.string() + " was stopped.");
        }
        ssize_t step = -1;
        if (inKernel) {
            step = ::copy_file_range(in.get(), nullptr, out.get(), nullptr, copyStepBytes, 0);
            // Some file systems answer an empty copy where they cannot; the buffer then tells.
            const bool refused = step < 0 && (errno == ENOSYS || errno == EXDEV || errno == EINVAL ||
                                              errno == EOPNOTSUPP || errno == EBADF);
            // If st_size is 5000 and the first answer is 0, the buffer takes over; if st_size is
            // 0, the same answer falls through and ends the loop.
            if (refused || (step == 0 && copied == 0 && source.st_size > 0)) {
                inKernel = false;
                continue;
            }
            if (step < 0 && errno == EINTR) continue;
        } else {
            if (buffer.empty()) buffer.resize(bufferBytes);
            step = readWriteStep(in.get(), out.get(), buffer);
        }
        if (step < 0) {
            // Saved first, because closing and unlinking the target may overwrite errno.
            const int error = errno;
            removeTarget();
            return copyFailure(from, error);
        }
        if (step == 0) break;
        copied += static_cast<std::uint64_t>(step);
    }
    // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100644
    // becomes 0644. This comes after the writes, since writing to a file can clear its set-id
    // bits, and fchmod is not subject to the umask.
    int error = ::fchmod(out.get(), source.st_mode & 07777) == 0 ? 0 : errno;
    // Closing can report a write error that was delayed until now, so it counts as a failed copy.
    // An earlier fchmod error takes precedence.
    const int closed = out.close();
    if (error == 0) error = closed;
    if (error != 0) {
        removeTarget();
        return copyFailure(from, error);
    }
    return {};
}

} // namespace vtl
