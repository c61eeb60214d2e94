/*
 * Locates the user's Pictures folder and turns it into a tree of media groups. picturesFolder
 * reads the folder's name from the desktop's user-dirs.dirs and falls back to Pictures under the
 * home. scanPicturesFolder walks a folder recursively, keeps the files whose type is an image or a
 * movie, and sorts each level by name once it has been read to the end. The steps share no state
 * but the caller's cancel flag, which is looked at before each entry.
 */
#include "library/PicturesFolder.h"

#include "library/FileNameOrder.h"
#include "platform/filetypes/FileTypes.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>

namespace vtl {

namespace fs = std::filesystem;

namespace {

// The value of KEY="…" in user-dirs.dirs, with "$HOME" expanded; none when the line is missing
// or not of a form the desktop writes.
std::optional<fs::path> userDirsValue(const fs::path& file, const std::string& key, const fs::path& home) {
    // A missing or unreadable file makes the first getline fail, so the result is none and the
    // caller takes its fallback.
    std::ifstream in(file);
    std::string line;
    std::optional<fs::path> value;
    while (std::getline(in, line)) {
        std::size_t at = line.find_first_not_of(" \t");
        if (at == std::string::npos || line[at] == '#') continue;
        // This matches only a prefix; the check for '=' right behind the key is what turns down a
        // longer key such as XDG_PICTURES_DIR_OLD.
        if (line.compare(at, key.size(), key) != 0) continue;
        at += key.size();
        if (at >= line.size() || line[at] != '=') continue;
        std::string text = line.substr(at + 1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
            text.pop_back();
        // The size test comes first because a lone quote is both front and back, and the length
        // size - 2 below would wrap around.
        if (text.size() < 2 || text.front() != '"' || text.back() != '"') continue;
        text = text.substr(1, text.size() - 2);
        // Shell escapes the desktop writes for quotes, dollars and backslashes.
        std::string unescaped;
        // A backslash is dropped and the character after it kept, so a\"b becomes a"b; a backslash
        // at the very end stays as it is.
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\\' && i + 1 < text.size()) ++i;
            unescaped += text[i];
        }
        // The six characters cut off include the slash: appending a path that begins with '/'
        // would replace the home instead of extending it. Relative values are skipped and leave an
        // earlier good value standing.
        if (unescaped == "$HOME")
            value = home;
        else if (unescaped.rfind("$HOME/", 0) == 0)
            value = home / unescaped.substr(6);
        else if (!unescaped.empty() && unescaped.front() == '/')
            value = fs::path(unescaped);
        else
            continue;
        // The last assignment wins, as the shell would have it.
    }
    return value;
}

// Appending an empty component gives both paths a trailing separator, so /home/a and /home/a/
// compare equal. Only the text is compared; links are not resolved.
bool sameFolder(const fs::path& a, const fs::path& b) {
    return a.lexically_normal() / "" == b.lexically_normal() / "";
}

std::optional<LibraryMediaType> mediaTypeOf(const fs::path& path) {
    const std::optional<FileType> type = fileTypeAtPath(path.string());
    if (!type) return std::nullopt;
    if (type->conformsTo(imageFileType)) return LibraryMediaType::Image;
    if (type->conformsTo(movieFileType)) return LibraryMediaType::Movie;
    return std::nullopt;
}

// The folder's own files and its subfolders, not looking past `depth` levels.
void scanFolderInto(LibraryMediaGroup& files, std::vector<LibraryMediaGroup>& subfolders,
                    const fs::path& folder, int depth, const std::atomic<bool>& cancelled,
                    const PicturesScanLimits& limits) {
    std::error_code error;
    fs::directory_iterator entries(folder, fs::directory_options::none, error);
    if (error) return;
    for (const fs::directory_entry& entry : entries) {
        // A cancelled scan returns before the sorting below, so this level keeps the order in
        // which the disk gave its entries.
        if (cancelled) return;
        const fs::path path = entry.path();
        const std::string name = path.filename().string();
        if (name.empty() || name.front() == '.') continue;
        // The entry itself: a link, to a folder or a file, is never followed.
        const fs::file_status status = entry.symlink_status(error);
        if (error) continue;
        if (fs::is_directory(status)) {
            // The root is scanned at depth 0, so with a limit of 8 the files of a folder eight
            // levels down are still listed, while its subfolders are left out.
            if (depth >= limits.maximumDepth) continue;
            LibraryMediaGroup group;
            group.name = name;
            group.path = path.string();
            // Below the root, one group takes both its own files and its subfolders; only the root
            // keeps them apart.
            scanFolderInto(group, group.childGroups, path, depth + 1, cancelled, limits);
            subfolders.push_back(std::move(group));
        } else if (fs::is_regular_file(status)) {
            if (std::optional<LibraryMediaType> type = mediaTypeOf(path))
                files.mediaObjects.push_back({name, path.string(), *type});
        }
    }
    std::sort(files.mediaObjects.begin(), files.mediaObjects.end(),
              [](const LibraryMediaObject& a, const LibraryMediaObject& b) {
                  return fileNameLess(a.name, b.name);
              });
    std::sort(
        subfolders.begin(), subfolders.end(),
        [](const LibraryMediaGroup& a, const LibraryMediaGroup& b) { return fileNameLess(a.name, b.name); });
}

} // namespace

UserFolderEnvironment UserFolderEnvironment::current() {
    UserFolderEnvironment environment;
    if (const char* home = std::getenv("HOME"); home && *home) environment.home = home;
    // A relative value is ignored, as the XDG base directory rules ask.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        environment.configHome = config;
    return environment;
}

fs::path picturesFolder(const UserFolderEnvironment& environment) {
    const fs::path home = environment.home;
    const fs::path config = environment.configHome.empty() ? home / ".config" : environment.configHome;
    const fs::path fallback = home / "Pictures";
    std::optional<fs::path> named = userDirsValue(config / "user-dirs.dirs", "XDG_PICTURES_DIR", home);
    if (!named || sameFolder(*named, home)) return fallback;
    return named->lexically_normal();
}

LibraryMediaGroup scanPicturesFolder(const fs::path& folder, const std::atomic<bool>& cancelled,
                                     const PicturesScanLimits& limits) {
    LibraryMediaGroup root;
    // A path with a trailing slash has an empty filename: for /home/a/Pictures/ the name comes
    // from the parent path, /home/a/Pictures.
    root.name =
        folder.filename().empty() ? folder.parent_path().filename().string() : folder.filename().string();
    root.path = folder.string();
    LibraryMediaGroup own;
    own.name = root.name;
    own.path = root.path;
    std::vector<LibraryMediaGroup> subfolders;
    std::error_code error;
    // The folder may itself be a link the user made; only links below it are not followed.
    if (fs::is_directory(folder, error)) scanFolderInto(own, subfolders, folder, 0, cancelled, limits);
    // Added even when empty or when the folder is missing, so the first child is always the
    // folder's own files.
    root.childGroups.push_back(std::move(own));
    for (LibraryMediaGroup& group : subfolders)
        root.childGroups.push_back(std::move(group));
    return root;
}

std::size_t libraryMediaObjectCount(const LibraryMediaGroup& group) {
    std::size_t count = group.mediaObjects.size();
    for (const LibraryMediaGroup& child : group.childGroups)
        count += libraryMediaObjectCount(child);
    return count;
}

} // namespace vtl
