#pragma once
// The copies of media files that a custom snippet keeps in the catalog's "SnippetMedia" folder:
// one per distinct source, named "<identifier>-<n>.<ext>" so that two files with one extension
// stay apart; a recording package (a folder) is copied whole, and a file that needs companions
// beside it (a composition's resources) goes into a folder "<identifier>-<n>" with them. Deleting
// touches only entries of the media folder named for the snippet, whatever its stored mapping
// says. Free functions over the file system: copying may run on any thread.

#include "platform/foundation/Result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vtl {

class SnippetItem;

// A file or package folder that objects of a snippet show.
struct SnippetMediaSource {
    std::filesystem::path path;
    // Files that must lie beside it, under their own names.
    std::vector<std::filesystem::path> companions;
};

struct SnippetMediaCopy {
    SnippetMediaSource source;
    // The copy of the source itself: what the objects are mapped to.
    std::filesystem::path copy;
    // The media folder's entry that holds the copy (the copy, or the folder with its companions).
    std::filesystem::path entry;
    // The objects (by unique identifier) that show this source.
    std::vector<std::string> objectIDs;
};

// Numbered copies in the order the sources are first met; one source shown by several objects is
// copied once.
std::vector<SnippetMediaCopy>
planSnippetMediaCopies(const std::filesystem::path& mediaFolder, const std::string& identifier,
                       const std::vector<std::pair<std::string, SnippetMediaSource>>& sourcesByObjectID);

// Makes the copies (the media folder too); a copy never replaces a file. On the first failure
// what was made goes again and the failure says which file could not be copied.
Status copySnippetMedia(const std::filesystem::path& mediaFolder, const std::vector<SnippetMediaCopy>& plan);
// Takes back what a plan made (failures are logged).
void removeSnippetMediaCopies(const std::vector<SnippetMediaCopy>& plan);

// The media folder's entry for a path inside it whose top-level name is the snippet's identifier,
// alone or followed by "-" or "."; none for any other path (outside the folder, climbing out with
// "..", another snippet's, the folder itself).
std::optional<std::filesystem::path> snippetMediaEntryForPath(const std::filesystem::path& mediaFolder,
                                                              const std::string& identifier,
                                                              const std::filesystem::path& path);
// Deletes the copies the item's mapping names, each only where it is one of the snippet's own
// entries; others are left alone with a log line. Errors are logged, never fatal.
void deleteSnippetMediaCopies(SnippetItem& item, const std::filesystem::path& mediaFolder);

} // namespace vtl
