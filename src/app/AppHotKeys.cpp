#include "app/AppHotKeys.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

namespace vtl {

HotKeyRecord storedHotKey(const UserDefaults& defaults, const std::string& name, HotKeyRecord fallback) {
    const std::int64_t code = defaults.integerForKey("HotKey_" + name + "_Keycode");
    const std::int64_t modifiers = defaults.integerForKey("HotKey_" + name + "_Modifiers");
    const auto fits = [](std::int64_t v) { return v >= 0 && v <= 0xffffffffLL; };
    if ((code == 0 && modifiers == 0) || !fits(code) || !fits(modifiers)) return fallback;
    return {static_cast<std::uint32_t>(code), static_cast<std::uint32_t>(modifiers)};
}

namespace {
std::unique_ptr<HotKey> makeAppHotKey(const UserDefaults& defaults, const char* name,
                                      std::uint32_t defaultCode, std::function<void()> action) {
    const HotKeyRecord key = storedHotKey(defaults, name, {defaultCode, AppHotKeys::defaultModifiers});
    auto hotKey = std::make_unique<HotKey>(name, key.keyCode, key.modifiers);
    hotKey->setTarget(std::move(action));
    return hotKey;
}
} // namespace

AppHotKeys::AppHotKeys(const UserDefaults& defaults, AppHotKeyActions actions)
    : fixedArea_(makeAppHotKey(defaults, "StartCaptureInFixedRect", 15, std::move(actions.fixedArea)))
    , fullScreen_(makeAppHotKey(defaults, "StartCaptureFullscreen", 3, std::move(actions.fullScreen)))
    , singleWindow_(makeAppHotKey(defaults, "StartCaptureSingle", 1, std::move(actions.singleWindow)))
    , stop_(makeAppHotKey(defaults, "StopCapture", 8, std::move(actions.stop)))
    , pauseResume_(makeAppHotKey(defaults, "PauseCapture", 35, std::move(actions.pauseResume))) {}

AppHotKeys::~AppHotKeys() = default;

void AppHotKeys::enableStartHotKeys(bool enable) {
    for (HotKey* key : {fixedArea_.get(), fullScreen_.get(), singleWindow_.get(), pauseResume_.get()}) {
        if (!enable) {
            key->unregisterHotKey();
            continue;
        }
        if (key->isRegistered()) continue;
        if (Status registered = key->registerHotKey(); !registered)
            logMessage("Can't register hotkey " + key->name() + ": " + registered.error());
    }
}

void AppHotKeys::holdStopHotKey(bool hold) {
    if (!hold) {
        stop_->unregisterHotKey();
        return;
    }
    if (stop_->isRegistered()) return;
    if (Status registered = stop_->registerHotKey(); !registered)
        logMessage("Can't register hotkey " + stop_->name() + ": " + registered.error());
}

RecordingHotKeys AppHotKeys::recordingHotKeys() const {
    return {HotKeyRecord{stop_->keyCode(), stop_->modifiers()},
            HotKeyRecord{pauseResume_->keyCode(), pauseResume_->modifiers()}};
}

} // namespace vtl
