/*
 * Reads and changes the desktop picture settings and keeps copies of chosen pictures in one
 * folder. chooseDesktopPicture copies the file first and then stores the copy's bare name;
 * desktopControlsState later joins that name to the folder again. The caller must therefore pass
 * the same folder to both. Setters synchronize the defaults after a change, and a failure there is
 * logged, not returned.
 */
#include "recordui/DesktopConfiguration.h"

#include "platform/foundation/Log.h"

#include <algorithm>
#include <system_error>

namespace vtl {

std::filesystem::path desktopBackgroundFolder(const std::filesystem::path& supportFolder) {
    // Pictures already copied are found only under this exact name, so changing the string would
    // cut stored choices off from their files.
    return supportFolder / "DesktopBackgound";
}

DesktopControlsState desktopControlsState(const UserDefaults& defaults, const std::filesystem::path& folder) {
    DesktopControlsState state;
    if (!defaults.boolForKey(hideDesktopBackgroundKey)) return state;
    state.setEnabled = true;
    state.stretchModeEnabled = true;
    state.updateImage = true;
    const std::optional<std::string> name = defaults.stringForKey(desktopBackgroundImageKey);
    // A stored name is only ever a plain file name; anything else is not ours to show.
    if (name && !name->empty() && std::filesystem::path(*name).filename() == *name) {
        state.image = folder / *name;
        state.removeEnabled = true;
    }
    const std::int64_t mode = defaults.integerForKey(desktopImageStretchModeKey);
    // The range is checked at full width before the cast, so a huge stored value cannot be
    // narrowed into a valid mode; 7, for example, becomes 0.
    state.stretchMode = mode >= 0 && mode <= 3 ? static_cast<int>(mode) : 0;
    return state;
}

Result<std::string> copyDesktopPicture(const std::filesystem::path& picture,
                                       const std::filesystem::path& folder) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(picture, ec)) return fail("The picture could not be read.");
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail("The folder for desktop pictures could not be created.");
    const std::string stem = picture.stem().string();
    const std::string extension = picture.extension().string();
    // If "sea.jpg" is taken, "sea 2.jpg" is tried, then "sea 3.jpg", up to 9999.
    for (int n = 1; n < 10000; ++n) {
        const std::string name =
            n == 1 ? picture.filename().string() : stem + " " + std::to_string(n) + extension;
        const std::filesystem::path target = folder / name;
        // skip_existing never replaces: a name taken meanwhile moves on to the next number.
        if (std::filesystem::exists(target, ec)) continue;
        if (std::filesystem::copy_file(picture, target, std::filesystem::copy_options::skip_existing, ec))
            return name;
        // A false result without an error means the target was skipped because it already existed,
        // so the loop goes on. With an error, whatever was left at the target is removed.
        if (ec) {
            std::filesystem::remove(target, ec);
            return fail("The picture could not be copied.");
        }
    }
    return fail("The picture could not be copied: no free name.");
}

Status chooseDesktopPicture(UserDefaults& defaults, const std::filesystem::path& picture,
                            const std::filesystem::path& folder) {
    // Copying before storing means a failed copy leaves the earlier choice in place.
    Result<std::string> name = copyDesktopPicture(picture, folder);
    if (!name) return name.asFailure();
    // The copy is in place: a setting that is not kept is the caller's failure to report.
    if (Status stored = defaults.set(desktopBackgroundImageKey, PropertyList(name.value())); !stored)
        return stored;
    // The new name is already set at this point, so a failed synchronize still counts as success.
    logIfFailed(defaults.synchronize(), "The desktop picture was not saved yet");
    return {};
}

void removeDesktopPicture(UserDefaults& defaults) {
    // Only the setting goes; the copied file stays in the folder.
    defaults.remove(desktopBackgroundImageKey);
    logIfFailed(defaults.synchronize(), "The desktop picture's removal was not saved yet");
}

void setDesktopStretchMode(UserDefaults& defaults, int mode) {
    // Other values are ignored without a log entry, and the stored mode stays. The bounds match
    // those desktopControlsState accepts.
    if (mode < 0 || mode > 3) return;
    logIfFailed(defaults.set(desktopImageStretchModeKey, PropertyList(mode)),
                "The desktop picture's stretch mode was not kept");
    logIfFailed(defaults.synchronize(), "The desktop picture's stretch mode was not saved yet");
}

} // namespace vtl
