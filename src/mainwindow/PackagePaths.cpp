/*
 * Turns a path into the absolute form of an existing package folder, or fails with the reason at
 * the first check that does not hold.
 */
#include "mainwindow/PackagePaths.h"

#include <filesystem>

namespace vtl {

Result<std::string> openablePackagePath(const std::string& path) {
    namespace fs = std::filesystem;
    if (path.empty()) return fail("No file was named.");
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error) return fail("The path cannot be read: " + error.message() + ".");
    absolute = absolute.lexically_normal();
    // A trailing slash leaves an empty file name and so no extension to check:
    // "/a/b.vistrelcomposition/" is cut back to "/a/b.vistrelcomposition".
    if (!absolute.has_filename() && absolute.has_parent_path()) absolute = absolute.parent_path();
    const fs::file_status status = fs::status(absolute, error);
    if (!fs::exists(status)) return fail("There is no such file or folder.");
    const std::string extension = absolute.extension().string();
    if (extension != ".vistrelcomposition" && extension != ".vistrelRecord")
        return fail("It is neither a composition nor a recording package.");
    if (!fs::is_directory(status)) return fail("It is not a package folder.");
    return absolute.string();
}

} // namespace vtl
