#pragma once
// The application's user-default keys, their registered values, and the folders they lead to.
// Colours are stored as the "r;g;b;a" text the recorder reads (components 0 to 1), fonts as
// "name;size". Free functions; main thread.

#include "platform/foundation/KeyedArchiveValue.h"
#include "platform/foundation/PropertyList.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vtl {

class UserDefaults;

namespace app_defaults {
inline constexpr std::string_view launchCount = "launchCount";
inline constexpr std::string_view videoSourceKey = "videoSource";
inline constexpr std::string_view mediaLibraryBookmark = "mediaLibraryBookmark";
inline constexpr std::string_view lastRecordingName = "lastRecordingName";
inline constexpr std::string_view enableRecordDelay = "enableRecordDelay";
inline constexpr std::string_view recordDelaySeconds = "recordDelaySeconds";
inline constexpr std::string_view recordStealth = "recordStealth";
inline constexpr std::string_view showStatusItemKey = "showStatusItem";
inline constexpr std::string_view resolutionChangeTriggersRecord = "resolutionChangeTriggersRecord";
inline constexpr std::string_view enableRecordDuration = "enableRecordDuration";
inline constexpr std::string_view recordDuration = "recordDuration";
inline constexpr std::string_view enableRecordDurationHintSound = "enableRecordDurationHintSound";
inline constexpr std::string_view iSightCapture = "iSightCapture";
} // namespace app_defaults

// The 35 registered values, in the registration domain (never stored, never over a user's value).
PlistDictionary registeredDefaultValues();
void registerApplicationDefaults(UserDefaults& defaults);

PlistBytes colorDefaultData(double red, double green, double blue, double alpha);
std::optional<ArchivedColor> colorFromDefaultData(const PlistBytes& data);
PlistBytes fontDefaultData(const std::string& name, double pointSize);
std::optional<ArchivedFont> fontFromDefaultData(const PlistBytes& data);

// The recordings library: the UTF-8 path stored in "mediaLibraryBookmark" when that folder
// exists, else "Vistrel" in `videosFolder`.
std::filesystem::path libraryFolder(const UserDefaults& defaults, const std::filesystem::path& videosFolder);

} // namespace vtl
