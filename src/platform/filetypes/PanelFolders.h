#pragma once
// What the file panels need to know of folders: which ones are documents (a composition or a
// recording package, shown and chosen as one file, its inside never listed and never written
// into), where a panel starts, and whether a chosen name's folder can take a new file. Free
// functions; those that look at the disk say so.

#include "platform/foundation/Result.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace vtl {

struct DocumentPackageKind {
    std::string_view extension; // with its full stop
    std::string_view name;      // what a panel calls such a document
};

// The kind of document package the last name of `path` makes it, by its extension (a trailing
// separator ignored); none for any other name. Names only: nothing is looked at on disk.
std::optional<DocumentPackageKind> documentPackageKind(const std::filesystem::path& path);

// Whether `path` is a document package: a package's name, and a folder on disk.
bool isDocumentPackage(const std::filesystem::path& path);

// The outermost folder on the way to `path` (the path itself left out) whose name is a package's:
// `path` lies inside that document. None when no folder above it has such a name. Names only.
std::optional<std::filesystem::path> packageEnclosing(const std::filesystem::path& path);

// `folder`, or, when it is a document package or lies inside one, the folder holding that
// package. Names only.
std::filesystem::path folderOutsidePackages(const std::filesystem::path& folder);

// The user's folders as the desktop names them (the XDG user folders), which may not exist.
struct UserFolders {
    std::filesystem::path home;
    std::filesystem::path documents;
    std::filesystem::path movies;
};
// This process's: the desktop's user folders file, else "~/Documents" and "~/Videos".
UserFolders currentUserFolders();

// What a save panel saves, which names the user's folder it starts in when the document has no
// place of its own yet.
enum class SavedKind { Document, Movie };

// Where a save panel starts: beside `document` (the file the user saved it as, when it has one),
// else in the user's documents folder for a document and movies folder for a movie; the home
// folder when that is not there. Never in a package. Looks at the disk.
std::filesystem::path savePanelFolder(const std::optional<std::filesystem::path>& document, SavedKind kind,
                                      const UserFolders& folders);

// Where an open panel starts: the folder the user last opened a document from, while it is there,
// else the documents folder, else the home folder. Never in a package. Looks at the disk.
std::filesystem::path openPanelFolder(const std::optional<std::filesystem::path>& lastFolder,
                                      const UserFolders& folders);

// Whether a new file can be saved as `path`: its folder is there, is a folder, is no document and
// lies in none, and can be written to; else the sentence saying why not. Looks at the disk.
Status checkSaveFolder(const std::filesystem::path& path);

} // namespace vtl
