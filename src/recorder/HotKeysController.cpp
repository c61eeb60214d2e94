/*
 * Wires two hot keys to one dispatcher. Each key's target passes its own id to
 * performActionForHotKeyWithId, which compares ids and runs the stop callback for the stop key
 * alone. Registration and unregistration touch only the stop key.
 */
#include "recorder/HotKeysController.h"

#include "platform/foundation/Log.h"

namespace vtl {

namespace {

// A missing preset is replaced as a whole record, so key code and modifiers come from the same
// source: no stop preset gives 8 with 6144.
HotKeyRecord orDefault(const std::optional<HotKeyRecord>& record) {
    return record.value_or(
        HotKeyRecord{HotKeysController::defaultKeyCode, HotKeysController::defaultModifiers});
}

} // namespace

HotKeysController::HotKeysController(const RecordingHotKeys& presets, std::function<void()> stopRecord,
                                     std::function<void()> pauseResumeRecord)
    : stopHotKey_("StopCapture", orDefault(presets.stop).keyCode, orDefault(presets.stop).modifiers)
    , pauseResumeHotKey_("PauseResumeCapture", orDefault(presets.pauseResume).keyCode,
                         orDefault(presets.pauseResume).modifiers)
    , stopRecord_(std::move(stopRecord))
    , pauseResumeRecord_(std::move(pauseResumeRecord)) {
    int stopID = stopHotKey_.hotKeyID();
    // The target captures this, so the controller must stay at its address while a key can fire.
    stopHotKey_.setTarget([this, stopID] { performActionForHotKeyWithId(stopID); });
    int pauseID = pauseResumeHotKey_.hotKeyID();
    pauseResumeHotKey_.setTarget([this, pauseID] { performActionForHotKeyWithId(pauseID); });
}

Status HotKeysController::registerHotkeys(const char* displayName) {
    Status registered = stopHotKey_.registerHotKey(displayName);
    if (!registered)
        logMessage(registered.error() + " Stop the recording from Vistrel or the recorder's status item.");
    return registered;
}

void HotKeysController::unregisterHotkeys() {
    stopHotKey_.unregisterHotKey();
}

// An id other than the stop key's, or an empty stop callback, does nothing.
void HotKeysController::performActionForHotKeyWithId(int hotKeyID) {
    // Only the stop key acts; the pause key is never registered.
    if (hotKeyID == stopHotKey_.hotKeyID() && stopRecord_) stopRecord_();
}

} // namespace vtl
