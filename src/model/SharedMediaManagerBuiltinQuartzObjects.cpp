// SharedMediaManager: the folder of built-in compositions in the user's data home.

#include "model/SharedMediaManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Resources.h"

namespace vtl {

// Stops at the first item that fails and keeps those already copied; a later call goes on with the
// names still absent.
Status SharedMediaManager::installBuiltinQuartzObjects(const std::filesystem::path& from,
                                                       const std::filesystem::path& to) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(to, error);
    if (error) return fail("The folder " + to.string() + " cannot be made: " + error.message() + ".");
    fs::directory_iterator items(from, error);
    if (error) return fail("The built-in compositions cannot be read from " + from.string() + ".");
    for (const fs::directory_entry& item : items) {
        const fs::path target = to / item.path().filename();
        // Looks at the link itself, not its target, so even a link that leads nowhere counts as
        // present and is kept. Only the name decides; contents are not compared.
        if (fs::exists(fs::symlink_status(target, error))) continue;
        // An item may be a folder, and recursive brings its subfolders along.
        fs::copy(item.path(), target, fs::copy_options::recursive, error);
        if (error)
            return fail("The built-in composition " + item.path().filename().string() + " cannot be copied.");
    }
    return {};
}

std::filesystem::path SharedMediaManager::pathForBuiltinQuartzObjects() {
    const std::filesystem::path folder = defaultTemporaryResourcesFolder().parent_path() / "QuartzObjects";
    // A failed installation is only logged; the caller gets the path either way and must not
    // assume the folder is complete.
    if (Status installed = installBuiltinQuartzObjects(resourcesDirectory() / "QuartzObjects", folder);
        !installed)
        logMessage(installed.error());
    return folder;
}

} // namespace vtl
