#pragma once
// The desktop popover's rules without its widgets: which picture controls are enabled, which
// picture shows, and taking a chosen picture into the program's own folder of desktop pictures
// (under a free name, so a different picture of the same name never shows the old one). The
// recorder covers the desktop from these settings. Main thread.

#include "platform/foundation/Result.h"
#include "platform/foundation/UserDefaults.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vtl {

inline constexpr const char* desktopBackgroundImageKey = "desktopBackgroundImage";
inline constexpr const char* desktopImageStretchModeKey = "desktopImageStretchMode";
inline constexpr const char* hideDesktopBackgroundKey = "hideDesktopBackground";

// The folder of copied desktop pictures inside the program's data folder.
std::filesystem::path desktopBackgroundFolder(const std::filesystem::path& supportFolder);

struct DesktopControlsState {
    bool setEnabled = false;
    bool removeEnabled = false;
    bool stretchModeEnabled = false;
    // Off: the image view keeps what it shows. On: the picture to show (empty: clear it).
    bool updateImage = false;
    std::filesystem::path image;
    int stretchMode = 0; // 0 fill, 1 fit, 2 stretch, 3 centred unscaled
};

DesktopControlsState desktopControlsState(const UserDefaults& defaults, const std::filesystem::path& folder);

// Copies the picture into `folder` (made when missing) under its own name, or under a numbered
// variant when that name is taken, and answers the name used. Nothing is stored here.
Result<std::string> copyDesktopPicture(const std::filesystem::path& picture,
                                       const std::filesystem::path& folder);

// Copies the picture and stores its name; a failed copy stores nothing.
Status chooseDesktopPicture(UserDefaults& defaults, const std::filesystem::path& picture,
                            const std::filesystem::path& folder);
// Forgets the picture (its copy stays); the stretch mode stays.
void removeDesktopPicture(UserDefaults& defaults);
// 0 … 3; other values are refused.
void setDesktopStretchMode(UserDefaults& defaults, int mode);

} // namespace vtl
