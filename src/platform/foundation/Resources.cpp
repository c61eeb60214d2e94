#include "platform/foundation/Resources.h"

#include "platform/foundation/Log.h"

#include <cstdlib>
#include <system_error>

namespace vtl {

namespace {

std::filesystem::path findResourcesDirectory() {
    if (const char* env = std::getenv("VISTREL_RESOURCES"); env && *env) return env;
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // An installed program keeps them beside its folder; one run from its build folder
        // (build/<kind>/bin) finds the tree's even when the tree was moved after building.
        for (const std::filesystem::path& candidate :
             {exe.parent_path().parent_path() / "resources",
              exe.parent_path().parent_path().parent_path().parent_path() / "resources"}) {
            if (std::filesystem::is_directory(candidate / "strings", ec)) return candidate;
        }
    }
    const std::filesystem::path built = VISTREL_SOURCE_RESOURCES;
    if (!std::filesystem::is_directory(built, ec)) {
        logMessage("The program's resources are not found beside it nor at " + built.string() +
                   "; set VISTREL_RESOURCES to their folder.");
    }
    return built;
}

} // namespace

// Found once: the answer cannot change while the program runs.
std::filesystem::path resourcesDirectory() {
    static const std::filesystem::path found = findResourcesDirectory();
    return found;
}

} // namespace vtl
