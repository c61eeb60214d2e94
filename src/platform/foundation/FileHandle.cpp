/*
 * Wraps a file descriptor and its path, and turns system errors into failures that name the action
 * and the path. Reads and writes repeat interrupted calls and carry on after partial transfers.
 * readAt and writeAllAt take explicit offsets and leave the descriptor's position alone, whereas
 * writeAll moves it and truncate resets it. Opening for reading goes through openForReading, which
 * waits for a leased file in short sleeps so that a stop request can end the wait.
 */
#include "platform/foundation/FileHandle.h"

#include "platform/foundation/HeldFileWatch.h"
#include "platform/foundation/MonotonicClock.h"
#include "platform/foundation/WorkStop.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vtl {

namespace {

constexpr std::uint64_t maximumOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

// Subtracts rather than adds, so the sum cannot wrap: at ten bytes below the maximum offset a size
// of 10 fits and 11 does not.
bool offsetFits(std::uint64_t offsetBytes, std::size_t sizeBytes) {
    return offsetBytes <= maximumOffset && sizeBytes <= maximumOffset - offsetBytes;
}

// Between two tries of an open that a file's holder refuses: soon after it lets go, at little cost.
constexpr std::chrono::milliseconds heldFileRetryInterval{20};

} // namespace

// Returns a descriptor, or -1 with errno set; ECANCELED means that the wait was stopped or given
// up. O_NONBLOCK makes the open of a fifo return at once instead of waiting for a writer, and it
// stays set on the descriptor returned.
int openForReading(const std::string& path, int flags) {
    flags |= O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
    const auto tryOpen = [&] {
        int descriptor = -1;
        do {
            descriptor = ::open(path.c_str(), flags);
        } while (descriptor < 0 && errno == EINTR);
        return descriptor;
    };
    int descriptor = tryOpen();
    // Only a lease answers so to a read-only open. Its holder has been told to let go, and mostly
    // does at once; the open is tried again until it has (or the system has stopped waiting for
    // it). A blocking open would wait just as long, but without a word and beyond anyone's stop.
    if (descriptor >= 0 || errno != EWOULDBLOCK) return descriptor;
    const HeldFileWatch* watch = HeldFileWatch::here();
    const double began = monotonicSeconds();
    bool told = false;
    for (;;) {
        // Looked at before each sleep, so a request is noticed after about one retry interval.
        if (WorkStop::requestedHere() || (watch && watch->givesUp())) {
            descriptor = -1;
            errno = ECANCELED;
            break;
        }
        // A short wait passes without a word. Once the notice has been given, told ensures that it
        // is not repeated and that waited() follows it however the loop ends.
        if (watch && !told && monotonicSeconds() - began >= HeldFileWatch::noticeSeconds) {
            told = true;
            watch->waiting(path);
        }
        std::this_thread::sleep_for(heldFileRetryInterval);
        descriptor = tryOpen();
        if (descriptor >= 0 || errno != EWOULDBLOCK) break;
    }
    if (told) {
        // The caller reads errno after a failure, and waited() might change it.
        const int error = errno;
        watch->waited();
        errno = error;
    }
    return descriptor;
}

FileHandle::~FileHandle() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

FileHandle::FileHandle(FileHandle&& other) noexcept
    : descriptor_(other.descriptor_)
    , path_(std::move(other.path_)) {
    // Leaves the source without a descriptor, so that its destructor closes nothing.
    other.descriptor_ = -1;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    // Without this test a self-assignment would close the very descriptor it goes on to keep.
    if (this != &other) {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = other.descriptor_;
        path_ = std::move(other.path_);
        other.descriptor_ = -1;
    }
    return *this;
}

Failure FileHandle::failure(const char* action, int errorNumber) const {
    return fail(std::string(action) + " \"" + path_ + "\" failed: " + std::strerror(errorNumber) + ".");
}

Result<FileHandle> FileHandle::open(const std::string& path, FileOpenMode mode) {
    int flags = O_CLOEXEC;
    const char* action = "Opening";
    switch (mode) {
    case FileOpenMode::Read:
        // Reads of the regular files kept are not affected by a non-blocking descriptor.
        break;
    // An existing file is emptied rather than refused.
    case FileOpenMode::CreateTruncate:
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        action = "Creating";
        break;
    // Without O_CREAT the file must already exist, and the mode 0644 passed to open has no effect.
    case FileOpenMode::ReadWrite:
        flags |= O_RDWR | O_NOCTTY;
        break;
    }
    const int descriptor =
        mode == FileOpenMode::Read ? openForReading(path) : ::open(path.c_str(), flags, 0644);
    // Built before the checks, so that failure() can name the path and each early return closes
    // the descriptor.
    FileHandle handle(descriptor, path);
    if (descriptor < 0) return handle.failure(action, errno);
    if (mode != FileOpenMode::CreateTruncate) {
        // Asks the open descriptor rather than the path, so the file checked is the file used even
        // if the name is replaced meanwhile.
        struct stat info {};
        if (::fstat(descriptor, &info) != 0) return handle.failure(action, errno);
        if (!S_ISREG(info.st_mode)) return fail("\"" + path + "\" is not a regular file.");
    }
    return handle;
}

Result<std::vector<std::uint8_t>> FileHandle::readWholeFile(const std::string& path,
                                                            std::uint64_t limitBytes) {
    auto file = open(path, FileOpenMode::Read);
    if (!file) return file.asFailure();
    auto size = file->size();
    if (!size) return size.asFailure();
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (*size > limitBytes) return fail("\"" + path + "\" is too large to be read whole.");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(*size));
    auto read = file->readAt(0, bytes.data(), bytes.size());
    if (!read) return read.asFailure();
    bytes.resize(*read); // the file shrank meanwhile
    return bytes;
}

Result<std::uint64_t> FileHandle::size() const {
    struct stat info {};
    if (::fstat(descriptor_, &info) != 0) return failure("Reading the size of", errno);
    return info.st_size < 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(info.st_size);
}

// Reads until the range is filled or the file ends, and returns the count. A short count can also
// mean an error after some bytes had been read, so callers who need every byte use readAllAt.
Result<std::size_t> FileHandle::readAt(std::uint64_t offsetBytes, void* destination,
                                       std::size_t sizeBytes) const {
    auto* out = static_cast<std::uint8_t*>(destination);
    std::size_t done = 0;
    // Beyond the largest offset there is nothing to read.
    if (offsetBytes > maximumOffset) return done;
    // Keeps offsetBytes + done within off_t throughout the loop.
    sizeBytes = static_cast<std::size_t>(std::min<std::uint64_t>(sizeBytes, maximumOffset - offsetBytes));
    while (done < sizeBytes) {
        const ssize_t got =
            ::pread(descriptor_, out + done, sizeBytes - done, static_cast<off_t>(offsetBytes + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            // What was read before the failure still counts.
            if (done > 0) break;
            return failure("Reading", errno);
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

Status FileHandle::readAllAt(std::uint64_t offsetBytes, void* destination, std::size_t sizeBytes) const {
    auto read = readAt(offsetBytes, destination, sizeBytes);
    if (!read) return read.asFailure();
    // Asking for 100 bytes at offset 950 of a 1000-byte file reads 50 and fails here, with those
    // 50 already in the destination.
    if (*read != sizeBytes) return fail("\"" + path_ + "\" ends before the bytes asked for.");
    return {};
}

// Writes at the descriptor's current position. After a failure part of the data may already be in
// the file and the position has moved past it.
Status FileHandle::writeAll(const void* data, std::size_t sizeBytes) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (sizeBytes > 0) {
        const ssize_t written = ::write(descriptor_, bytes, sizeBytes);
        if (written < 0) {
            if (errno == EINTR) continue;
            return failure("Writing", errno);
        }
        // No progress and no error: the device is full.
        if (written == 0) return failure("Writing", ENOSPC);
        bytes += written;
        sizeBytes -= static_cast<std::size_t>(written);
    }
    return {};
}

Status FileHandle::writeAllAt(std::uint64_t offsetBytes, const void* data, std::size_t sizeBytes) {
    // The whole range is checked up front, so one that is too large fails before any byte is
    // written.
    if (!offsetFits(offsetBytes, sizeBytes)) return failure("Writing", EFBIG);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (sizeBytes > 0) {
        const ssize_t written = ::pwrite(descriptor_, bytes, sizeBytes, static_cast<off_t>(offsetBytes));
        if (written < 0) {
            if (errno == EINTR) continue;
            return failure("Writing", errno);
        }
        if (written == 0) return failure("Writing", ENOSPC);
        bytes += written;
        offsetBytes += static_cast<std::uint64_t>(written);
        sizeBytes -= static_cast<std::size_t>(written);
    }
    return {};
}

Status FileHandle::truncate(std::uint64_t sizeBytes) {
    if (sizeBytes > maximumOffset) return failure("Truncating", EFBIG);
    // ftruncate leaves the position where it was. Without the seek, a writeAll after shrinking
    // from 1000 bytes to 100 could start at 1000 and leave a gap of zeros.
    if (::ftruncate(descriptor_, static_cast<off_t>(sizeBytes)) != 0 ||
        ::lseek(descriptor_, static_cast<off_t>(sizeBytes), SEEK_SET) < 0)
        return failure("Truncating", errno);
    return {};
}

Status FileHandle::sync() {
    // EINVAL and EROFS mean that the descriptor does not support syncing, which counts as success
    // here.
    if (::fsync(descriptor_) != 0 && errno != EINVAL && errno != EROFS) return failure("Saving", errno);
    return {};
}

// Syncing a file does not guarantee that its entry in the folder reaches the disk; after creating
// or renaming a file, the folder needs its own sync.
Status FileHandle::syncDirectory(const std::string& path) {
    int descriptor;
    do {
        descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    // This temporary handle exists for its error text; with -1 it has nothing to close.
    if (descriptor < 0) return FileHandle(-1, path).failure("Opening the folder", errno);
    FileHandle folder(descriptor, path);
    return folder.sync();
}

// A second call does nothing and succeeds.
Status FileHandle::close() {
    if (descriptor_ < 0) return {};
    const int descriptor = descriptor_;
    // Cleared before closing because Linux releases the number even when close reports an error; a
    // second attempt could close a file opened since by another thread. For the same reason EINTR
    // counts as closed.
    descriptor_ = -1;
    if (::close(descriptor) != 0 && errno != EINTR) return failure("Closing", errno);
    return {};
}

} // namespace vtl
