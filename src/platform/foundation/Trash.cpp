/*
 * Moves items into a trash on their own file system and answers questions about files that need
 * direct system calls. moveItemToTrash compares device numbers to choose between the home trash
 * and one at the top of the item's mount, has its folders made, and leaves the naming and the move
 * to moveInto. The move is a rename, never a copy, which is why the trash must share the item's
 * device. Links are mostly taken as themselves, so a link goes to the trash without its target;
 * folderIdentity is the exception and follows them.
 */
#include "platform/foundation/Trash.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vtl {

namespace {

namespace fs = std::filesystem;

std::string errnoText() {
    return std::strerror(errno);
}

std::optional<dev_t> deviceOf(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return info.st_dev;
}

// The device of the path or, for a trash not made yet, of its nearest existing ancestor.
std::optional<dev_t> deviceOfNearest(fs::path path) {
    for (;;) {
        if (std::optional<dev_t> device = deviceOf(path)) return device;
        // Stops at the root, whose parent is itself, or where a relative path runs out of parents.
        if (!path.has_parent_path() || path.parent_path() == path) return std::nullopt;
        path = path.parent_path();
    }
}

fs::path defaultHomeTrash() {
    // A relative XDG_DATA_HOME is ignored as if unset; it would put the trash wherever the program
    // happens to run.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return fs::path(data) / "Trash";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/") / ".local" / "share" / "Trash";
}

// The mount point holding the item: the last ancestor on the same device.
fs::path topDirectoryOf(const fs::path& item, dev_t device) {
    // Climbs while the parent stays on the same device. With a disk mounted at /mnt/usb, the item
    // /mnt/usb/a/b.mov starts at /mnt/usb/a, moves up to /mnt/usb and stops there, because /mnt is
    // on another device.
    fs::path top = item.parent_path();
    while (top.has_parent_path() && top.parent_path() != top) {
        const std::optional<dev_t> parent = deviceOf(top.parent_path());
        if (!parent || *parent != device) break;
        top = top.parent_path();
    }
    return top;
}

bool makePrivateFolder(const fs::path& folder) {
    // Making first and looking only on EEXIST leaves no gap in which another process could make
    // the folder unnoticed. An existing one must be a real folder: lstat reports a link as a link,
    // so a link to a folder is refused.
    if (::mkdir(folder.c_str(), 0700) == 0) return true;
    struct stat info {};
    return errno == EEXIST && ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool prepareTrash(const fs::path& trash, bool makeParents) {
    if (makeParents) {
        std::error_code error;
        // The error is not looked at here: if the parents are missing, the mkdir that follows
        // fails and its errno serves the message.
        fs::create_directories(trash.parent_path(), error);
    }
    return makePrivateFolder(trash) && makePrivateFolder(trash / "files") &&
           makePrivateFolder(trash / "info");
}

std::string percentEncoded(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Bytes are taken as unsigned: a negative char would be invalid for isalnum and would index
    // outside the hex digits. A space, 32 or 0x20, becomes "%20" from hex[2] and hex[0]; slashes
    // stay, so the path keeps its separators.
    for (const unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string localDeletionDate() {
    const std::time_t now = std::time(nullptr);
    // localtime_r fills this local value, where localtime would share one buffer between threads.
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// Reserves a free name by creating its info file exclusively, then moves the item in.
Result<fs::path> moveInto(const fs::path& trash, const fs::path& item, const std::string& recordedPath) {
    const std::string name = item.filename().string();
    const std::string stem = item.stem().string();
    const std::string extension = item.extension().string();
    const std::string info =
        "[Trash Info]\nPath=" + percentEncoded(recordedPath) + "\nDeletionDate=" + localDeletionDate() + "\n";
    for (int attempt = 1; attempt < 10000; ++attempt) {
        // The number goes before the extension, so a second "clip.mov" becomes "clip.2.mov" and
        // still opens as the same type. A name such as ".notes" is all stem and becomes
        // ".notes.2".
        const std::string candidate = attempt == 1
                                          ? name
                                          : (stem.empty() ? name : stem) + "." + std::to_string(attempt) +
                                                (stem.empty() ? "" : extension);
        const fs::path infoPath = trash / "info" / (candidate + ".trashinfo");
        // O_EXCL makes the creation itself the reservation: of two runs wanting the same name, one
        // gets the file and the other sees EEXIST and takes the next number.
        const int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return fail("The trash cannot take " + name + ": " + errnoText());
        }
        const bool written = ::write(fd, info.data(), info.size()) == static_cast<ssize_t>(info.size());
        const bool closed = ::close(fd) == 0;
        const fs::path target = trash / "files" / candidate;
        struct stat existing {};
        // rename would replace a file already at the target, so the place is looked at before the
        // item moves.
        if (::lstat(target.c_str(), &existing) == 0) {
            // A leftover without its info file: keep it and take another name.
            ::unlink(infoPath.c_str());
            continue;
        }
        if (!written || !closed) {
            const std::string reason = errnoText();
            ::unlink(infoPath.c_str());
            return fail("The trash cannot take " + name + ": " + reason);
        }
        if (::rename(item.c_str(), target.c_str()) != 0) {
            // Copied before unlink, which may overwrite errno. Removing the info file gives the
            // name back and leaves no record of an item that never arrived.
            const std::string reason = errnoText();
            ::unlink(infoPath.c_str());
            return fail("The trash cannot take " + name + ": " + reason);
        }
        return target;
    }
    return fail("The trash has no free name for " + name + ".");
}

std::int64_t nanosecondsOf(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// Folders deeper than this are left out: each level holds a descriptor open.
constexpr int deepestTreeLevel = 64;

// Adds what lies in the open folder `folder` (which it closes) to the summary. Reads the
// entries straight into a buffer: a package holds a handful of files, and the calls a listing
// stream adds would cost as much as looking at them.
void summarizeFolder(int folder, int level, ItemTreeSummary& summary) {
    // The entries are read in place through a dirent64 pointer, so the buffer needs that type's
    // alignment.
    alignas(dirent64) char buffer[8192];
    for (;;) {
        const ssize_t length = ::getdents64(folder, buffer, sizeof buffer);
        // Zero is the end of the folder and a negative value an error; both end the walk and keep
        // what was summed so far.
        if (length <= 0) break;
        for (ssize_t offset = 0; offset < length;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
            // Entries differ in length. Stepping forward before any of the checks lets each
            // continue below go on to the next entry.
            offset += entry->d_reclen;
            const char* name = entry->d_name;
            // Skips exactly "." and "..", which would lead the walk back into this folder and its
            // parent; other names starting with a dot are counted.
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            // Links are neither followed nor counted, so they need no look at all.
            if (entry->d_type == DT_LNK) continue;
            struct stat info {};
            // The mode is tested again because some file systems leave d_type unknown, so a link
            // can get past the test above.
            if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(info.st_mode)) continue;
            summary.newestModificationNs =
                std::max(summary.newestModificationNs, nanosecondsOf(info.st_mtim));
            if (S_ISREG(info.st_mode)) {
                summary.bytes += static_cast<std::int64_t>(info.st_size);
            } else if (S_ISDIR(info.st_mode) && level < deepestTreeLevel) {
                // O_NOFOLLOW refuses a link that took the folder's place since fstatat. The item
                // itself is level 1, so a folder inside level 64 adds its own modification time
                // but is not entered.
                const int inner = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (inner >= 0) summarizeFolder(inner, level + 1, summary);
            }
        }
    }
    ::close(folder);
}

} // namespace

ItemTreeSummary itemTreeSummary(const fs::path& item) {
    ItemTreeSummary summary;
    struct stat info {};
    // Most items are packages: open first, and look at a file only when that fails.
    const int folder = ::open(item.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0) {
        if (::fstat(folder, &info) == 0) summary.newestModificationNs = nanosecondsOf(info.st_mtim);
        summarizeFolder(folder, 1, summary);
        return summary;
    }
    // A link, a device or a folder that could not be opened gives the zeros of an empty summary.
    if (::lstat(item.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return summary;
    summary.newestModificationNs = nanosecondsOf(info.st_mtim);
    summary.bytes = static_cast<std::int64_t>(info.st_size);
    return summary;
}

Result<fs::path> moveItemToTrash(const fs::path& itemPath, const TrashPlaces& places) {
    std::error_code error;
    // Normalized by text alone: "/a/./b/../c" becomes "/a/c" and links are not resolved. A path
    // ending in a slash has an empty file name and is refused below.
    const fs::path item = fs::absolute(itemPath, error).lexically_normal();
    if (error || item.filename().empty())
        return fail("There is nothing to move to the trash at " + itemPath.string() + ".");
    const std::optional<dev_t> device = deviceOf(item);
    if (!device) return fail("There is nothing to move to the trash at " + item.string() + ".");

    const fs::path homeTrash = places.homeTrash.empty() ? defaultHomeTrash() : places.homeTrash;
    if (deviceOfNearest(homeTrash) == device) {
        if (!prepareTrash(homeTrash, true))
            return fail("The trash " + homeTrash.string() + " cannot be made: " + errnoText());
        return moveInto(homeTrash, item, item.string());
    }

    // Another file system: its own trash at its top, paths in it relative to that top.
    const fs::path top = topDirectoryOf(item, *device);
    // For a disk mounted at /mnt/usb, /mnt/usb/a/b.mov is recorded as "a/b.mov", which stays right
    // when the disk is mounted elsewhere.
    const std::string relative = item.lexically_relative(top).string();
    const std::string uid = std::to_string(::getuid());
    const fs::path shared = top / ".Trash";
    struct stat sharedInfo {};
    // The shared folder counts only as a real folder with the sticky bit, which keeps users from
    // removing each other's entries. If it is unfit, or the move into it fails, the user's own
    // trash at the top is tried next.
    if (::lstat(shared.c_str(), &sharedInfo) == 0 && S_ISDIR(sharedInfo.st_mode) &&
        (sharedInfo.st_mode & S_ISVTX)) {
        const fs::path mine = shared / uid;
        if (prepareTrash(mine, false)) {
            Result<fs::path> moved = moveInto(mine, item, relative);
            if (moved) return moved;
        }
    }
    const fs::path own = top / (".Trash-" + uid);
    if (!prepareTrash(own, false))
        return fail("No trash can take " + item.filename().string() + " on its disk.");
    return moveInto(own, item, relative);
}

Status renameItemWithoutReplacing(const fs::path& from, const fs::path& to) {
    // The kernel checks and renames in one step, so nothing can appear at the target in between.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno == EEXIST) return fail("An item named " + to.filename().string() + " already exists.");
    if (errno != EINVAL && errno != ENOSYS) return fail("The item cannot be renamed: " + errnoText());
    // A file system without the flag: check first, the best it allows.
    struct stat existing {};
    if (::lstat(to.c_str(), &existing) == 0)
        return fail("An item named " + to.filename().string() + " already exists.");
    if (::rename(from.c_str(), to.c_str()) != 0) return fail("The item cannot be renamed: " + errnoText());
    return {};
}

std::optional<std::chrono::system_clock::time_point> itemCreationTime(const fs::path& item) {
    struct statx info {};
    if (::statx(AT_FDCWD, item.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &info) != 0)
        return std::nullopt;
    // statx reports in stx_mask what it really filled in; without the birth time bit, stx_btime
    // means nothing.
    const statx_timestamp stamp = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> folderIdentity(const fs::path& folder) {
    struct stat info {};
    // stat follows links, so a link to a folder answers with the identity of the folder it leads
    // to.
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    return std::make_pair(static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino));
}

} // namespace vtl
