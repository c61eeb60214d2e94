/*
 * Applies the changes made in the general preferences to the stored settings, the hot keys and the
 * statistics consent, through services handed in at construction. A library folder is checked,
 * stored and then announced. Hot keys are released before they change and registered again
 * afterwards. The consent checkbox takes effect after a delay, so quick toggling ends in one call.
 */
#include "app/GeneralPreferences.h"

#include "app/AppDefaults.h"
#include "app/AppHotKeys.h"
#include "document/UsageStatistics.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "recordui/VTLRecordingsLibraryController.h"

#include <fstream>

namespace vtl {

namespace {

// Whether a file can be made in the folder: the only sure answer for every kind of file system.
bool folderIsWritable(const std::filesystem::path& folder) {
    const std::filesystem::path probe = folder / ".vistrel-write-probe";
    {
        // The inner scope closes the stream before the probe file is removed.
        std::ofstream file(probe);
        if (!file) return false;
    }
    std::error_code error;
    std::filesystem::remove(probe, error);
    return true;
}

} // namespace

GeneralPreferences::GeneralPreferences(GeneralPreferencesServices services)
    : s_(std::move(services)) {}

GeneralPreferences::~GeneralPreferences() {
    // The timer's action captures this object, so it must not run after destruction.
    if (usageDataTimer_ && s_.timers) s_.timers->cancel(*usageDataTimer_);
}

std::filesystem::path GeneralPreferences::libraryFolder() const {
    // The vtl:: prefix is needed because the member of the same name hides the free function.
    return vtl::libraryFolder(*s_.defaults, s_.videosFolder);
}

Status GeneralPreferences::changeLibraryPath(const std::filesystem::path& folder) {
    std::error_code error;
    if (folder.empty() || !std::filesystem::is_directory(folder, error))
        return fail("The folder \"" + folder.string() + "\" does not exist.");
    if (!folderIsWritable(folder))
        return fail("The folder \"" + folder.string() + "\" cannot be written to.");
    if (s_.statistics) s_.statistics->count("LibraryPathChanged");
    const std::string path = folder.string();
    if (Status stored =
            s_.defaults->set(app_defaults::mediaLibraryBookmark, PlistBytes(path.begin(), path.end()));
        !stored)
        return stored;
    // Posted only once the path is stored, so an observer that asks for the library folder reads
    // the new setting.
    NotificationCenter::defaultCenter().post(libraryPathChangedNotification);
    return {};
}

void GeneralPreferences::beginEditHotKey() {
    // With the start keys released, pressing one while editing does not trigger its action.
    // endEditHotKey registers them again.
    s_.hotKeys->enableStartHotKeys(false);
}

void GeneralPreferences::endEditHotKey(HotKey& key) {
    s_.hotKeys->storeHotKey(key);
    s_.hotKeys->enableStartHotKeys(true);
}

void GeneralPreferences::setDefaultHotkeys() {
    // The four start keys are released before the reset so that they are registered again with
    // their default combinations.
    s_.hotKeys->enableStartHotKeys(false);
    s_.hotKeys->resetAll();
    s_.hotKeys->enableStartHotKeys(true);
}

bool GeneralPreferences::collectingStatsAllowed() const {
    return s_.collectingStatsAllowed && s_.collectingStatsAllowed();
}

void GeneralPreferences::sendUsageDataToggled(bool on) {
    usageDataChecked_ = on;
    // Each toggle restarts the delay and only the last value counts: on, off, on within the delay
    // passes true once.
    if (usageDataTimer_) s_.timers->cancel(*usageDataTimer_);
    usageDataTimer_ = s_.timers->after(usageDataDelaySeconds,
                                       [this] { finallyTakeValuesFromUserDataCollectionCheckbox(); });
}

void GeneralPreferences::finallyTakeValuesFromUserDataCollectionCheckbox() {
    // Does nothing without a pending toggle. Called before the timer fires, it cancels the timer
    // and applies the value at once; clearing the token prevents a second delivery.
    if (!usageDataTimer_) return;
    s_.timers->cancel(*usageDataTimer_);
    usageDataTimer_.reset();
    if (s_.setCollectingStatsAllowed) s_.setCollectingStatsAllowed(usageDataChecked_);
}

} // namespace vtl
