/*
 * Copies the recording settings and a few facts about the desktop into a statistics object under
 * fixed keys, and supplies the controller's idle check and export progress. Settings are read at
 * the moment of the call. A duration or delay is added only while its switch is on, so unused
 * values do not enter the averages.
 */
#include "app/AppController.h"
#include "app/AppDefaults.h"
#include "app/stats/MorluneStats.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <cmath>

namespace vtl {

std::optional<bool> AppController::isUserQuestAllowedNow() {
    // The area selection, once it exists, is a state other than idle here as well.
    return state_ == VistrelState::Idle;
}

void AppController::updateStatisticValuesBeforeFinishedForStats(MorluneStats& stats) {
    const UserDefaults& defaults = *s_.defaults;
    stats.addAverageStatisticValue(defaults.doubleForKey("maximumRecordingFrameRate"),
                                   "RecordingSettings_MaximumFrameRate");
    switch (defaults.integerForKey("recordQuality")) {
    case 1:
        stats.setString(std::string("Highest"), "RecordingSettings_VideoQuality");
        break;
    case 2:
        stats.setString(std::string("High"), "RecordingSettings_VideoQuality");
        break;
    case 3:
        stats.setString(std::string("Medium"), "RecordingSettings_VideoQuality");
        break;
    // A quality outside 1 to 3 sends no text at all.
    default:
        break;
    }
    const bool durationEnabled = defaults.boolForKey(app_defaults::enableRecordDuration);
    stats.setBoolValue(durationEnabled, "RecordingSettings_MaximumRecordDurationEnabled");
    if (durationEnabled)
        stats.addAverageStatisticValue(
            static_cast<float>(defaults.doubleForKey(app_defaults::recordDuration)),
            "RecordingSettings_MaximumRecordDuration");
    const bool delayEnabled = defaults.boolForKey(app_defaults::enableRecordDelay);
    stats.setBoolValue(delayEnabled, "RecordingSettings_RecordDelayedEnabled");
    // The fraction is dropped: a stored 2.7 is reported as 2.
    if (delayEnabled)
        stats.addAverageStatisticValue(std::trunc(defaults.doubleForKey(app_defaults::recordDelaySeconds)),
                                       "RecordingSettings_RecordDelayTime");
    stats.addAverageStatisticValue(static_cast<double>(s_.shell->screenFrames().size()),
                                   "SystemInfo_DisplayCount");
    // The callback is optional: calling an empty std::function would throw, so an unset one
    // reports false.
    stats.setBoolValue(s_.systemAudioInstalled && s_.systemAudioInstalled(),
                       "SystemInfo_SoundflowerInstalled");
    stats.setBoolValue(defaults.boolForKey(app_defaults::recordStealth), "RecordingSettings_RecordStealth");
}

void AppController::setExportProgress(double progress, bool show) {
    // NaN is handled first because std::clamp would return it unchanged; 1.2 becomes 1.0 and -0.5
    // becomes 0.0.
    s_.shell->setExportProgress(std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0), show);
}

} // namespace vtl
