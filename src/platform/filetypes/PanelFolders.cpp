/*
 * Chooses the folders in which save and open panels start, and checks a save target before
 * anything is written. Document packages are directories on disk but count as files here, so paths
 * are led out of them by name. The panel functions pass their candidates, best first, to
 * firstFolderThere, while checkSaveFolder refuses a target inside a package.
 */
#include "platform/filetypes/PanelFolders.h"

#include "platform/foundation/DiskSpace.h"

#include <QStandardPaths>
#include <QString>
#include <array>
#include <initializer_list>

namespace vtl {

namespace fs = std::filesystem;

namespace {

constexpr std::array<DocumentPackageKind, 2> documentPackageKinds = {{
    {".vistrelcomposition", "Vistrel Composition"},
    {".vistrelRecord", "Vistrel Recording"},
}};

// The path without "." and ".." steps and without a trailing separator, whose last name is then
// the one it names ("a/b/" names "b").
fs::path cleanPath(const fs::path& path) {
    // Works on the text alone, without resolving links: "a/./b/../c/" becomes "a/c/" and then
    // "a/c". The root and the empty path have no relative part and stay as they are.
    fs::path clean = path.lexically_normal();
    if (!clean.has_filename() && clean.has_relative_path()) clean = clean.parent_path();
    return clean;
}

bool isFolder(const fs::path& path) {
    std::error_code error;
    // The error code keeps a missing or unreadable path from throwing; it simply counts as no
    // folder.
    return !path.empty() && fs::is_directory(path, error);
}

// The first of the folders that is there, the file system's root at the end.
fs::path firstFolderThere(std::initializer_list<fs::path> candidates) {
    for (const fs::path& candidate : candidates) {
        // A candidate inside a package is replaced by the folder around that package before the
        // test; an empty one fails isFolder and is passed over.
        const fs::path folder = candidate.empty() ? candidate : folderOutsidePackages(candidate);
        if (isFolder(folder)) return folder;
    }
    return fs::path("/");
}

} // namespace

// Goes by the name alone, in exact case, so it also answers for paths not yet on disk;
// isDocumentPackage adds the disk test.
std::optional<DocumentPackageKind> documentPackageKind(const fs::path& path) {
    const std::string extension = cleanPath(path).extension().string();
    for (const DocumentPackageKind& kind : documentPackageKinds)
        if (extension == kind.extension) return kind;
    return std::nullopt;
}

bool isDocumentPackage(const fs::path& path) {
    return documentPackageKind(path) && isFolder(path);
}

std::optional<fs::path> packageEnclosing(const fs::path& path) {
    const fs::path clean = cleanPath(path);
    const fs::path parent = clean.parent_path();
    if (parent == clean) return std::nullopt;
    fs::path walked;
    // Walks from the outermost name inwards, so of nested packages the outer one is returned.
    // "/a/X.vistrelRecord/b/c" gives "/a/X.vistrelRecord"; the last name, "c", is not examined, so
    // a package does not enclose itself.
    for (const fs::path& name : parent) {
        walked /= name;
        if (name.has_extension() && documentPackageKind(name)) return walked;
    }
    return std::nullopt;
}

fs::path folderOutsidePackages(const fs::path& folder) {
    const fs::path clean = cleanPath(folder);
    if (std::optional<fs::path> package = packageEnclosing(clean)) return package->parent_path();
    if (documentPackageKind(clean) && clean.has_parent_path()) return clean.parent_path();
    return clean;
}

UserFolders currentUserFolders() {
    const auto location = [](QStandardPaths::StandardLocation kind) {
        return fs::path(QStandardPaths::writableLocation(kind).toStdString());
    };
    return UserFolders{location(QStandardPaths::HomeLocation), location(QStandardPaths::DocumentsLocation),
                       location(QStandardPaths::MoviesLocation)};
}

fs::path savePanelFolder(const std::optional<fs::path>& document, SavedKind kind,
                         const UserFolders& folders) {
    const fs::path own = kind == SavedKind::Document ? folders.documents : folders.movies;
    // For "/w/Talk.vistrelRecord" this is "/w". Without a document it stays empty, and the folder
    // for the kind is tried next.
    const fs::path beside = document && !document->empty() ? cleanPath(*document).parent_path() : fs::path();
    return firstFolderThere({beside, own, folders.home});
}

fs::path openPanelFolder(const std::optional<fs::path>& lastFolder, const UserFolders& folders) {
    return firstFolderThere({lastFolder.value_or(fs::path()), folders.documents, folders.home});
}

Status checkSaveFolder(const fs::path& path) {
    const fs::path file = cleanPath(path);
    // Must come before the folder tests, which a package would pass, being a directory. Saving a
    // package itself is accepted, since its own name is not among the enclosing ones.
    if (std::optional<fs::path> package = packageEnclosing(file))
        return fail("\"" + package->filename().string() +
                    "\" is a document, not a folder: nothing can be saved inside it.");
    std::error_code error;
    // A bare file name is checked against the current directory; if that cannot be had, the empty
    // path fails the existence test below.
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::current_path(error);
    const fs::file_status status = fs::status(folder, error);
    if (!fs::exists(status)) return fail("There is no folder " + folder.string() + ".");
    if (!fs::is_directory(status)) return fail(folder.string() + " is a file, not a folder.");
    return checkFolderWritable(folder.string());
}

} // namespace vtl
