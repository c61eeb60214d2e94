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
inline constexpr std::string_view kLaunchCount = "launchCount";
inline constexpr std::string_view kVideoSource = "videoSource";
inline constexpr std::string_view kMediaLibraryBookmark = "mediaLibraryBookmark";
inline constexpr std::string_view kLastRecordingName = "lastRecordingName";
inline constexpr std::string_view kEnableRecordDelay = "enableRecordDelay";
inline constexpr std::string_view kRecordDelaySeconds = "recordDelaySeconds";
inline constexpr std::string_view kRecordStealth = "recordStealth";
inline constexpr std::string_view kShowStatusItem = "showStatusItem";
inline constexpr std::string_view kResolutionChangeTriggersRecord = "resolutionChangeTriggersRecord";
inline constexpr std::string_view kEnableRecordDuration = "enableRecordDuration";
inline constexpr std::string_view kRecordDuration = "recordDuration";
inline constexpr std::string_view kEnableRecordDurationHintSound = "enableRecordDurationHintSound";
inline constexpr std::string_view kISightCapture = "iSightCapture";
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
