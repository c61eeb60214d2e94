#pragma once
// The pictures library's one media source: the user's Pictures folder, as the desktop's user
// folders name it, scanned into groups (the folder's own files first, then one group per
// subfolder, nested as on disk) of pictures and movies. The scan runs on a worker and looks only
// at what it can read without waiting: no hidden entries, plain files only, no folder links,
// eight levels at most. Free functions; the scan is safe from any thread.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace vtl {

// Media kinds of the library: what a double click adds.
enum class LibraryMediaType { Image = 2, Movie = 4 };

struct LibraryMediaObject {
    std::string name; // the file's name, shown and searched
    std::string path;
    LibraryMediaType mediaType = LibraryMediaType::Image;
};

struct LibraryMediaGroup {
    std::string name;
    std::string path;
    std::vector<LibraryMediaObject> mediaObjects;
    std::vector<LibraryMediaGroup> childGroups;
};

struct UserFolderEnvironment {
    std::filesystem::path home;
    // $XDG_CONFIG_HOME, or empty for "~/.config".
    std::filesystem::path configHome;
    // The process's own: $HOME and $XDG_CONFIG_HOME.
    static UserFolderEnvironment current();
};

// XDG_PICTURES_DIR of user-dirs.dirs ("$HOME/…" or absolute); "~/Pictures" when it is not set,
// cannot be read, or names the home itself.
std::filesystem::path picturesFolder(const UserFolderEnvironment& environment);

struct PicturesScanLimits {
    // Levels of subfolders below the folder itself.
    int maximumDepth = 8;
};

// The root group is the folder; its first child holds the folder's own files, the others are its
// subfolders, each holding its own files and its subfolders. Names sort case-folded, digit runs by
// value. Stops early, with what it has, once `cancelled` is set.
LibraryMediaGroup scanPicturesFolder(const std::filesystem::path& folder, const std::atomic<bool>& cancelled,
                                     const PicturesScanLimits& limits = {});

// Counts the media objects of the group and everything below it.
std::size_t libraryMediaObjectCount(const LibraryMediaGroup& group);

} // namespace vtl
