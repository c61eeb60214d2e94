/*
 * Does the file work of a save so that a target name leads to complete data: bytes are synced
 * under a temporary name, renamed over the target, and the folder is synced last. Writing and
 * exchanging both go through the virtual rename, and syncTree goes through syncFolder, so an
 * override of either also acts inside the larger steps. Type checks use symlink_status, which
 * looks at a link itself and not at its target. The error_code overloads turn file system failures
 * into a Status that names the path.
 */
#include "document/DocumentPackageFiles.h"

#include "model/CompositionBaseObject.h"
#include "platform/foundation/FileHandle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PathExchange.h"

#include <system_error>
#include <vector>

namespace vtl {

namespace fs = std::filesystem;

Status DocumentPackageFiles::writeFileAtomically(const fs::path& path, std::span<const std::uint8_t> bytes) {
    // The temporary stays in the target's own folder because a rename cannot cross file systems.
    // For "composition" the name is ".vistrel-saving-", a unique string, then "-composition".
    const fs::path temporary = path.parent_path() / (packageTemporaryPrefix + makeGloballyUniqueString() +
                                                     "-" + path.filename().string());
    // Cleanup has an error code of its own, so a failed removal cannot hide the failure that led
    // here.
    auto discard = [&](Status failure) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return failure;
    };
    Result<FileHandle> file = FileHandle::open(temporary.string(), FileOpenMode::CreateTruncate);
    if (!file) return file.asFailure();
    if (Status written = file.value().writeAll(bytes.data(), bytes.size()); !written) return discard(written);
    // The sync must come before the rename: otherwise the new name could reach the disk before its
    // bytes, and a power cut would leave a partial file under `path`.
    if (Status synced = file.value().sync(); !synced) return discard(synced);
    if (Status closed = file.value().close(); !closed) return discard(closed);
    if (Status renamed = rename(temporary, path); !renamed) return discard(renamed);
    // By now the new file is in place, so a failure here means only that its name may not be
    // durable yet.
    return syncFolder(path.parent_path());
}

Status DocumentPackageFiles::createFolder(const fs::path& path) {
    std::error_code error;
    // A missing path has a status of neither kind and falls through to create_directory, which
    // sets `error` afresh.
    const fs::file_status status = fs::symlink_status(path, error);
    if (fs::is_directory(status)) return {};
    if (fs::is_symlink(status)) {
        // Removing a link removes the link alone.
        fs::remove(path, error);
        if (error) return fail("The link " + path.string() + " cannot be replaced: " + error.message() + ".");
    }
    fs::create_directory(path, error);
    if (error) return fail("The folder " + path.string() + " cannot be made: " + error.message() + ".");
    return {};
}

Status DocumentPackageFiles::rename(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    if (error)
        return fail("Cannot rename " + from.string() + " to " + to.string() + ": " + error.message() + ".");
    return {};
}

Status DocumentPackageFiles::exchange(const fs::path& from, const fs::path& to) {
    if (exchangePaths(from.string(), to.string())) return {};
    // Without a swap the old one steps aside first; for that moment the name is free.
    const fs::path aside = to.parent_path() / (packageTemporaryPrefix + makeGloballyUniqueString() + "-" +
                                               to.filename().string());
    // If this first step fails, nothing has moved and both names still hold what they held.
    if (Status moved = rename(to, aside); !moved) return moved;
    if (Status placed = rename(from, to); !placed) {
        // The caller gets the failure that stopped the exchange; trouble in moving the old one
        // back is only logged.
        if (Status back = rename(aside, to); !back) logMessage(back.error());
        return placed;
    }
    // The new one is in place: the old one goes where the caller looks for it, or else goes now.
    if (Status moved = rename(aside, from); !moved) {
        // The exchange has already succeeded for `to`, so a leftover under the temporary name is
        // logged and not reported as a failure.
        if (Status removed = removeTree(aside); !removed) logMessage(removed.error());
    }
    return {};
}

Status DocumentPackageFiles::syncFolder(const fs::path& path) {
    // The parent path of a bare file name is empty, which stands for the current folder.
    return FileHandle::syncDirectory(path.empty() ? std::string(".") : path.string());
}

Status DocumentPackageFiles::syncTree(const fs::path& path) {
    // A missing folder, or a link to one, leaves nothing to sync and counts as success.
    if (!isRealFolder(path)) return {};
    std::error_code error;
    // Folders are listed before what they hold, as in root, root/a, root/a/b, so walking the list
    // backwards syncs root/a/b first and root last.
    std::vector<fs::path> folders{path};
    for (fs::recursive_directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
        const fs::file_status status = it->symlink_status(error);
        if (error) break;
        if (fs::is_directory(status)) {
            folders.push_back(it->path());
        } else if (fs::is_regular_file(status)) {
            Result<FileHandle> file = FileHandle::open(it->path().string(), FileOpenMode::Read);
            if (!file) return file.asFailure();
            if (Status synced = file.value().sync(); !synced) return synced;
        }
    }
    // A failed step ends the loop just as the last entry does; only `error` tells a broken walk
    // from a full one.
    if (error) return fail("Cannot go through " + path.string() + ": " + error.message() + ".");
    // Innermost first, so each folder's entries are durable before the folder that names it.
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
        if (Status synced = syncFolder(*folder); !synced) return synced;
    return {};
}

Status DocumentPackageFiles::removePlainFile(const fs::path& path) {
    std::error_code error;
    // A missing file is refused here too, so callers must not expect success for a file already
    // gone.
    if (!fs::is_regular_file(fs::symlink_status(path, error)))
        return fail("Not removing " + path.string() + ": it is not a plain file.");
    fs::remove(path, error);
    if (error) return fail("Cannot remove " + path.string() + ": " + error.message() + ".");
    return {};
}

Status DocumentPackageFiles::removeTree(const fs::path& path) {
    std::error_code error;
    // remove_all deletes links without following them and treats a missing path as success.
    fs::remove_all(path, error);
    if (error) return fail("Cannot remove " + path.string() + ": " + error.message() + ".");
    return {};
}

std::shared_ptr<DocumentPackageFiles> DocumentPackageFiles::standard() {
    static const std::shared_ptr<DocumentPackageFiles> files = std::make_shared<DocumentPackageFiles>();
    return files;
}

bool isRealFolder(const fs::path& path) {
    std::error_code error;
    // A failed lookup gives a status that is not a folder, so a path that cannot be examined
    // answers false.
    return fs::is_directory(fs::symlink_status(path, error));
}

bool isPlainFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(fs::symlink_status(path, error));
}

bool isPlainEntryName(const std::string& name) {
    // A null character is refused because system calls end a path there: a name of "a", null, "b"
    // would reach the file "a".
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

} // namespace vtl
