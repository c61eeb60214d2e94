/*
 * Decides containment by resolving both paths to canonical form and walking their components side
 * by side. The first function also judges paths that do not exist yet; the second requires an
 * existing target and hands its canonical path to the first.
 */
#include "platform/foundation/PackagePaths.h"

#include <system_error>

namespace vtl {

namespace fs = std::filesystem;

bool pathIsInsideFolder(const fs::path& path, const fs::path& folder) {
    std::error_code error;
    const fs::path canonicalPath = fs::weakly_canonical(path, error);
    if (error) return false;
    const fs::path canonicalFolder = fs::weakly_canonical(folder, error);
    if (error || canonicalFolder.empty()) return false;
    auto p = canonicalPath.begin();
    for (auto f = canonicalFolder.begin(); f != canonicalFolder.end(); ++f, ++p) {
        // A trailing separator leaves an empty last component.
        if (f->empty() && std::next(f) == canonicalFolder.end()) break;
        // A path that ends early is a parent of the folder, not inside it.
        if (p == canonicalPath.end() || *p != *f) return false;
    }
    // At least one named component must remain, which rules out the folder itself.
    return p != canonicalPath.end() && !p->empty();
}

std::optional<fs::path> resolvedInsideFolder(const fs::path& path, const fs::path& folder) {
    std::error_code error;
    const fs::path realFolder = fs::canonical(folder, error);
    if (error) return std::nullopt;
    const fs::path real = fs::canonical(path, error);
    if (error) return std::nullopt;
    // Asks about the type without opening anything.
    const fs::file_status status = fs::status(real, error);
    if (error || !(fs::is_regular_file(status) || fs::is_directory(status))) return std::nullopt;
    if (!pathIsInsideFolder(real, realFolder)) return std::nullopt;
    return real;
}

} // namespace vtl
