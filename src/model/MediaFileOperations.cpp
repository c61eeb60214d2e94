/*
 * Carries out file operations on the real disk through the error_code forms of std::filesystem, so
 * that failures come back as a Status or a neutral answer. A copy builds a temporary sibling,
 * walking folders recursively, and renames it once complete; a move tries a plain rename first and
 * falls back on that copy. The operations share no state with each other.
 */
#include "model/MediaFileOperations.h"

#include "model/CompositionBaseObject.h"
#include "platform/foundation/FileCopy.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PackagePaths.h"
#include "platform/foundation/WorkStop.h"

#include <optional>
#include <system_error>

namespace vtl {

namespace fs = std::filesystem;

// A path that cannot be examined counts as absent, and so does a link whose target is gone.
bool MediaFileOperations::exists(const fs::path& path) const {
    std::error_code error;
    return fs::exists(path, error);
}

bool MediaFileOperations::existsAs(const fs::path& path, MediaForm form) const {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error) return false;
    return form == MediaForm::Folder ? fs::is_directory(status) : fs::is_regular_file(status);
}

namespace {

// A folder's plain files and folders, those of the folders inside it too. A link is followed only
// to a plain file inside `root` (a package from someone else may link to the user's own files);
// links that leave it or lead to folders, fifos and devices are left out, and said so. A work
// asked to stop ends between two files, or within one.
Status copyFolderContents(const fs::path& from, const fs::path& to, const fs::path& root) {
    std::error_code error;
    fs::create_directory(to, error);
    if (error) return fail("Cannot create the folder " + to.string() + ": " + error.message() + ".");
    // A failure to open or advance the iterator ends the loop through the same error variable,
    // which is examined after it; the steps inside use other variables so as not to disturb it.
    for (fs::directory_iterator it(from, error), end; !error && it != end; it.increment(error)) {
        if (WorkStop::requestedHere()) return fail("The copy of " + root.string() + " was stopped.");
        const fs::path source = it->path();
        const fs::path target = to / source.filename();
        std::error_code statusError;
        // Looks at the link itself, not its target. Following it here would make a linked folder
        // look like a real one, and the recursion could leave the package or run in circles.
        const fs::file_status status = fs::symlink_status(source, statusError);
        Status copied;
        if (fs::is_directory(status)) {
            copied = copyFolderContents(source, target, root);
        } else if (fs::is_regular_file(status)) {
            copied = copyRegularFile(source, target);
        } else if (const auto real =
                       fs::is_symlink(status) ? resolvedInsideFolder(source, root) : std::nullopt;
                   real && fs::is_regular_file(fs::status(*real, statusError))) {
            // Copies the resolved file under the link's own name, so the copy does not depend on
            // the link. The check is against the top folder, not the current one: a link in a/ to
            // ../b/x is still inside the package.
            copied = copyRegularFile(*real, target);
        } else {
            // Leaving an item out is no failure; copied stays ok and the walk goes on.
            logMessage("Not copied: " + source.string() +
                       (fs::is_symlink(status) ? " is a link to no plain file inside its package."
                                               : " is not a plain file."));
        }
        // The first failure ends the whole walk, at every depth. What was already written is
        // removed by copy().
        if (!copied) return copied;
    }
    if (error) return fail("Cannot read the folder " + from.string() + ": " + error.message() + ".");
    return {};
}

} // namespace

Status MediaFileOperations::copy(const fs::path& from, const fs::path& to) {
    std::error_code error;
    if (!fs::exists(from, error)) return fail("The file " + from.string() + " does not exist.");
    if (fs::exists(to, error)) return fail("The file " + to.string() + " exists already.");
    // The temporary item sits beside the target so that the final rename stays in one folder, and
    // the unique part of its name keeps simultaneous copies to the same target apart.
    const fs::path partial =
        to.parent_path() / (".partial-" + makeGloballyUniqueString() + "-" + to.filename().string());
    Status copied = fs::is_directory(from, error) ? copyFolderContents(from, partial, from)
                                                  : copyRegularFile(from, partial);
    if (copied) {
        fs::rename(partial, to, error);
        if (error)
            copied =
                fail("Cannot copy " + from.string() + " to " + to.string() + ": " + error.message() + ".");
    }
    if (!copied) {
        std::error_code ignored;
        // The clean-up has its own error code and its outcome is dropped, so the caller gets the
        // reason the copy failed.
        fs::remove_all(partial, ignored);
        return copied;
    }
    return {};
}

// Any failed rename leads to the copy, not just one across volumes. If the copy fails the source
// is untouched; if only the removal fails, that is reported and both source and target remain.
Status MediaFileOperations::move(const fs::path& from, const fs::path& to) {
    std::error_code error;
    if (!fs::exists(from, error)) return fail("The file " + from.string() + " does not exist.");
    if (fs::exists(to, error)) return fail("The file " + to.string() + " exists already.");
    fs::rename(from, to, error);
    if (!error) return {};
    // Across volumes: copy whole, then remove the source.
    if (Status copied = copy(from, to); !copied) return copied;
    return remove(from);
}

Status MediaFileOperations::remove(const fs::path& path) {
    std::error_code error;
    // A path that does not exist is no error for remove_all, so removing it succeeds.
    fs::remove_all(path, error);
    if (error) return fail("Cannot remove " + path.string() + ": " + error.message() + ".");
    return {};
}

Status MediaFileOperations::createDirectories(const fs::path& path) {
    std::error_code error;
    fs::create_directories(path, error);
    if (error) return fail("Cannot create the folder " + path.string() + ": " + error.message() + ".");
    return {};
}

uint64_t MediaFileOperations::sizeOfResourceAtPath(const fs::path& path) const {
    std::error_code error;
    // For a folder the lengths of the regular files at every depth are added: files of 300 and 700
    // bytes give 1000.
    if (fs::is_directory(path, error)) {
        uint64_t total = 0;
        for (fs::recursive_directory_iterator it(path, error), end; !error && it != end;
             it.increment(error)) {
            if (it->is_regular_file(error)) total += it->file_size(error);
        }
        return total;
    }
    const uintmax_t size = fs::file_size(path, error);
    // On failure file_size returns the largest possible value, so a missing file is reported as 0
    // instead.
    return error ? 0 : static_cast<uint64_t>(size);
}

std::optional<uint64_t> MediaFileOperations::freeBytesOfVolume(const fs::path& path) const {
    std::error_code error;
    fs::path probe = path;
    // Climbs to something that exists, because space() fails on a path not yet created: for
    // /media/new/clip with only /media present, it asks about /media.
    while (!probe.empty() && !fs::exists(probe, error))
        probe = probe.parent_path();
    if (probe.empty()) probe = "/";
    const fs::space_info space = fs::space(probe, error);
    if (error) return std::nullopt;
    // Takes available rather than free, which may include blocks reserved for privileged
    // processes.
    return static_cast<uint64_t>(space.available);
}

// Made on the first call and shared by all later ones; the language makes that initialization
// thread-safe.
std::shared_ptr<MediaFileOperations> MediaFileOperations::standard() {
    static const std::shared_ptr<MediaFileOperations> operations = std::make_shared<MediaFileOperations>();
    return operations;
}

} // namespace vtl
