/*
 * Claims temporaries with a non-blocking exclusive flock that lasts as long as the descriptor it
 * was taken through. Locking an existing path takes three steps in order: open, lock, then check
 * that the name still leads to the locked inode, since another run may have removed it in between.
 * New files avoid that gap where the system can make them unnamed, being locked before they are
 * linked into the folder; otherwise they go through the same check and are made again when it
 * fails.
 */
#include "platform/foundation/TemporaryHold.h"

#include "platform/foundation/Log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vtl {

namespace {

// Names tried before giving up on a folder where every name is taken or taken away at once.
constexpr int maximumNameAttempts = 100;

enum class LockOutcome { Taken, HeldElsewhere, Unsupported };

struct Locking {
    LockOutcome outcome;
    int error;
};

Locking lockExclusively(int descriptor) {
    // LOCK_NB makes a lock held by another run answer at once instead of stalling; only a signal's
    // interruption is tried again.
    while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        return {errno == EWOULDBLOCK ? LockOutcome::HeldElsewhere : LockOutcome::Unsupported, errno};
    }
    return {LockOutcome::Taken, 0};
}

// Compares device and inode, which together identify a file whatever it is called. lstat looks at
// a link itself, so a link put in the temporary's place does not match even when it points to the
// held file. A descriptor of -1 (nothing held) matches nothing.
bool namesDescriptor(int descriptor, const std::string& path) {
    struct stat held {
    }, named{};
    if (descriptor < 0 || ::fstat(descriptor, &held) != 0 || ::lstat(path.c_str(), &named) != 0) return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

std::string randomCharacters() {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 generator{std::random_device{}()};
    // The bounds are inclusive: 62 characters and the closing NUL make sizeof 63, so the last
    // index is 61 and the NUL is never picked.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::string characters(6, ' ');
    for (char& c : characters)
        c = alphabet[pick(generator)];
    return characters;
}

} // namespace

TemporaryHold::~TemporaryHold() {
    release();
}

TemporaryHold::TemporaryHold(TemporaryHold&& other) noexcept
    : descriptor_(other.descriptor_) {
    // The source forgets the descriptor; otherwise both destructors would close it, the second
    // perhaps hitting an unrelated file that was given the same number.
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
    return namesDescriptor(descriptor_, path);
}

Result<TemporaryHold> TemporaryHold::take(const std::string& path) {
    Result<std::optional<TemporaryHold>> taken = takeNew(path);
    if (!taken) return taken.asFailure();
    // An empty optional means the file system cannot lock. takeNew lets its caller go on unheld,
    // while here it is a failure, because the caller asked for a hold.
    if (!*taken) return fail("The temporary " + path + " cannot be locked on its file system.");
    return std::move(**taken);
}

Result<std::optional<TemporaryHold>> TemporaryHold::takeNew(const std::string& path) {
    // Non-blocking so that whatever is in the temporary's place cannot stall the open.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return fail("The temporary " + path + " cannot be opened (" + std::strerror(errno) + ").");
    TemporaryHold hold(descriptor);
    const Locking locking = lockExclusively(descriptor);
    if (locking.outcome == LockOutcome::HeldElsewhere) return fail("The temporary is held by another run.");
    // Removed (and maybe made again) between the open and the lock: the lock is on nothing that
    // the name still reaches.
    if (!hold.holds(path)) return fail("The temporary " + path + " was taken away before it was held.");
    // Tested after the name check, so an answer of "no hold" still means that the temporary was
    // there. The local hold closes the descriptor on the way out.
    if (locking.outcome == LockOutcome::Unsupported) return std::optional<TemporaryHold>{};
    return std::optional<TemporaryHold>(std::move(hold));
}

Result<TemporaryHold::NewFile> TemporaryHold::createFile(const std::string& folder, const std::string& prefix,
                                                         const std::string& suffix, const std::string& what) {
    const auto notHeld = [&](const std::string& path, int error) {
        logMessage("The " + what + " temporary " + path + " is not held: it cannot be locked (" +
                   std::strerror(error) + ").");
    };
    const std::string start = (folder.empty() || folder.back() == '/' ? folder : folder + "/") + prefix;
    // An unnamed file is locked first and named afterwards.
    const int unnamed = ::open(folder.empty() ? "/" : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
    if (unnamed >= 0) {
        ::fchmod(unnamed, 0644);
        const Locking locking = lockExclusively(unnamed);
        const std::string source = "/proc/self/fd/" + std::to_string(unnamed);
        for (int attempt = 0; attempt < maximumNameAttempts; ++attempt) {
            std::string path = start + randomCharacters() + suffix;
            // The /proc entry is a link to the open file, and AT_SYMLINK_FOLLOW makes linkat name
            // that file rather than the entry. linkat never replaces: a taken name gives EEXIST
            // and another is tried, while other errors lead to the named way below.
            if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                if (locking.outcome != LockOutcome::Taken) notHeld(path, locking.error);
                return NewFile{unnamed, std::move(path)};
            }
            if (errno != EEXIST) break;
        }
        ::close(unnamed);
    }
    // Where files cannot be made unnamed (or named from /proc), the name comes first: the hold is
    // taken right after, and should a clean-up take the file away in between, another is made.
    for (int attempt = 0; attempt < maximumNameAttempts; ++attempt) {
        // mkstemps writes the chosen characters over the six X's, so the template is built afresh
        // for each attempt.
        std::string path = start + "XXXXXX" + suffix;
        const int descriptor = ::mkstemps(path.data(), static_cast<int>(suffix.size()));
        if (descriptor < 0) {
            // Copied at once, since building the message may change errno.
            const int error = errno;
            if (error == EACCES || error == EROFS || error == EPERM)
                return fail("The folder for the " + what + " cannot be written to.");
            return fail("The " + what + " file could not be created (" + std::strerror(error) + ").");
        }
        ::fchmod(descriptor, 0644);
        const Locking locking = lockExclusively(descriptor);
        // A clean-up can lock the file, or remove its name, between mkstemps and the lock. Either
        // case drops this file and starts over; a file system without locks passes as long as the
        // name is still there.
        if (locking.outcome != LockOutcome::HeldElsewhere && namesDescriptor(descriptor, path)) {
            if (locking.outcome == LockOutcome::Unsupported) notHeld(path, locking.error);
            return NewFile{descriptor, std::move(path)};
        }
        ::close(descriptor);
    }
    return fail("The " + what + " file could not be created: its name kept being taken away.");
}

} // namespace vtl
