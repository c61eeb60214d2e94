#pragma once
// The desktop's shared trash, and the file operations the recordings library needs beyond
// std::filesystem: a rename that never replaces, an item's creation time, and one pass over an
// item's tree for its bytes and newest change. Free functions, safe from any thread.

#include "platform/foundation/Result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace vtl {

struct TrashPlaces {
    // Where the home trash lives ("$XDG_DATA_HOME/Trash", else "~/.local/share/Trash"); empty
    // takes it from the environment.
    std::filesystem::path homeTrash;
};

// Moves the item into the trash of its file system (the home trash when it shares the home's
// file system, else "$topdir/.Trash/$uid" or "$topdir/.Trash-$uid") under a free name, with its
// ".trashinfo" beside it. Answers where the item now is. Fails, keeping the item where it was,
// when no trash can take it.
Result<std::filesystem::path> moveItemToTrash(const std::filesystem::path& item,
                                              const TrashPlaces& places = {});

// Renames `from` to `to`, failing when something already is at `to`.
Status renameItemWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// The item's birth time where the file system keeps one, else its modification time; the link
// itself for a symbolic link. None when nothing is there.
std::optional<std::chrono::system_clock::time_point> itemCreationTime(const std::filesystem::path& item);

struct ItemTreeSummary {
    // The regular files' sizes summed (the item's own size for a file).
    std::int64_t bytes = 0;
    // The newest modification time of the item and of everything below it, in nanoseconds since
    // 1970; links count as nothing. 0 when nothing is there.
    std::int64_t newestModificationNs = 0;
};
// One pass over the item and, for a folder, everything below it, never following a link (a link
// to "/" or a loop costs nothing). Unreadable parts count as nothing.
ItemTreeSummary itemTreeSummary(const std::filesystem::path& item);

// The folder's device and inode (links followed), which change when it is removed and made again
// or replaced; none when no folder is there.
std::optional<std::pair<std::uint64_t, std::uint64_t>> folderIdentity(const std::filesystem::path& folder);

} // namespace vtl
