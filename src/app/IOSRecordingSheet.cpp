/*
 * Keeps one set of control values in step with the events of a device recording and calls the
 * change handler after each handled event, so a view can redraw. begin replaces the whole set;
 * later events alter single values, and setSurfaceID and showFinishingRecord do nothing while the
 * sheet is not visible. Clicks and toggles go out through optional actions. The two preview
 * choices are also written to the user defaults, where the next begin reads them.
 */
#include "app/IOSRecordingSheet.h"

#include "app/StatusMenu.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

namespace vtl {

namespace {

constexpr const char* previewAudioKey = "previewIOSAudio";
constexpr const char* previewVideoKey = "previewIOSVideo";

void storeFlag(UserDefaults& defaults, const char* key, bool value) {
    // A failed store is only logged: the sheet keeps the new value, and the next begin reads
    // whatever the defaults hold.
    if (!defaults.set(key, value)) logMessage(std::string("The setting ") + key + " cannot be stored.");
}

} // namespace

IOSRecordingSheet::IOSRecordingSheet(UserDefaults& defaults, IOSRecordingSheetActions actions)
    : defaults_(defaults)
    , actions_(std::move(actions)) {}

void IOSRecordingSheet::begin(const std::string& deviceName) {
    deviceName_ = deviceName;
    IOSSheetControls c;
    c.audioChecked = defaults_.boolForKey(previewAudioKey);
    c.videoChecked = defaults_.boolForKey(previewVideoKey);
    c.audioCheckboxVisible = c.videoCheckboxVisible = true;
    c.audioCheckboxHintVisible = c.videoCheckboxHintVisible = true;
    c.progressVisible = true;
    c.title = localizedString("iOSRecordSheet_PreparingRecording");
    c.pauseTitle = localizedString("iosRecordSheet_PauseRecord");
    c.status = IOSSheetStatus::Preparing;
    c.visible = true;
    // Starting from a fresh struct drops what an earlier recording left behind, such as its
    // placeholder and disabled hints, and turns stop and pause off until the first setSurfaceID.
    c_ = c;
    changed();
}

void IOSRecordingSheet::setSurfaceID(std::uint32_t surfaceID) {
    if (!c_.visible) return;
    // progressVisible doubles as the mark that no picture has come yet. The first call clears it,
    // even with surface 0, so this block runs once for each begin.
    if (c_.progressVisible) {
        // The first picture: the recording runs.
        c_.progressVisible = false;
        c_.previewVisible = true;
        c_.title = formatLocalized(localizedString("iOSRecordSheet_RecordingDeviceNamed"), {deviceName_});
        c_.stopEnabled = c_.pauseEnabled = true;
        c_.status = IOSSheetStatus::Recording;
    }
    c_.surfaceID = surfaceID;
    // Only a change between zero and nonzero swaps preview and placeholder. With the IDs 7, 0, 0,
    // 9 the first 0 shows the placeholder and the hint, the second changes neither, and 9 brings
    // the preview back. A hint hidden by playVideoToggled therefore stays hidden while zeros
    // repeat.
    if (surfaceID != 0 && c_.placeholderVisible) {
        c_.deactivatedHintVisible = false;
        c_.placeholderVisible = false;
        c_.previewVisible = true;
    } else if (surfaceID == 0 && !c_.placeholderVisible) {
        c_.deactivatedHintVisible = true;
        c_.placeholderVisible = true;
        c_.previewVisible = false;
    }
    changed();
}

void IOSRecordingSheet::setWaitingForUnpause(bool waiting) {
    c_.stopEnabled = c_.pauseEnabled = c_.audioCheckboxEnabled = c_.videoCheckboxEnabled = !waiting;
    changed();
}

void IOSRecordingSheet::setPaused(bool paused) {
    c_.pauseTitle = localizedString(paused ? "iosRecordSheet_ResumeRecord" : "iosRecordSheet_PauseRecord");
    c_.status = paused ? IOSSheetStatus::Paused : IOSSheetStatus::Recording;
    changed();
}

void IOSRecordingSheet::playAudioToggled(bool on) {
    c_.audioChecked = on;
    if (actions_.setPlayIOSAudio) actions_.setPlayIOSAudio(on);
    storeFlag(defaults_, previewAudioKey, on);
    changed();
}

void IOSRecordingSheet::playVideoToggled(bool on) {
    c_.videoChecked = on;
    // Only the hint goes at once; the placeholder stays until setSurfaceID brings a nonzero
    // surface.
    if (on) c_.deactivatedHintVisible = false;
    if (actions_.setPlayIOSVideo) actions_.setPlayIOSVideo(on);
    storeFlag(defaults_, previewVideoKey, on);
    changed();
}

void IOSRecordingSheet::stopClicked() {
    c_.stopEnabled = c_.pauseEnabled = false;
    if (actions_.stop) actions_.stop();
    changed();
}

void IOSRecordingSheet::pauseResumeClicked() {
    // Title and status are left alone here; they change when setPaused is called.
    if (actions_.pauseResume) actions_.pauseResume();
    changed();
}

void IOSRecordingSheet::disableVideoPreviewFromRecorder() {
    c_.videoChecked = false;
    // This swaps the preview for the placeholder, but returns early on a hidden sheet and leaves
    // the hint alone when the placeholder is already up, so the hint is set again below.
    setSurfaceID(0);
    storeFlag(defaults_, previewVideoKey, false);
    c_.deactivatedHintVisible = true;
    c_.videoCheckboxVisible = c_.videoCheckboxHintVisible = false;
    c_.videoDisabledHintVisible = true;
    changed();
}

void IOSRecordingSheet::disableAudioPreviewFromRecorder() {
    c_.audioChecked = false;
    storeFlag(defaults_, previewAudioKey, false);
    c_.audioCheckboxVisible = c_.audioCheckboxHintVisible = false;
    c_.audioDisabledHintVisible = true;
    changed();
}

void IOSRecordingSheet::showFinishingRecord() {
    if (!c_.visible) return;
    c_.status = IOSSheetStatus::Finishing;
    c_.stopEnabled = c_.pauseEnabled = false;
    c_.audioCheckboxVisible = c_.videoCheckboxVisible = false;
    c_.audioCheckboxHintVisible = c_.videoCheckboxHintVisible = false;
    c_.audioDisabledHintVisible = c_.videoDisabledHintVisible = false;
    changed();
}

void IOSRecordingSheet::end() {
    // The other values stay as they were until begin replaces them.
    c_.visible = false;
    c_.surfaceID = 0;
    changed();
}

} // namespace vtl
