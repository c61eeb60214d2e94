/*
 * Builds the five hot keys from stored or default combinations, then registers, looks up, stores
 * and resets them. The constructor makes no registration call; that is left to enableStartHotKeys
 * and holdStopHotKey. Four keys are switched together, while the stop key is switched on its own.
 * Combinations come in through storedHotKey and go out through storeHotKey, so both must build the
 * same setting names.
 */
#include "app/AppHotKeys.h"

#include "platform/capture/KeyCodes.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

namespace vtl {

namespace {

struct HotKeyDefault {
    const char* name;
    std::uint32_t keyCode;
};

constexpr HotKeyDefault hotKeyDefaults[] = {
    {"StartCaptureInFixedRect", 15},
    {"StartCaptureFullscreen", 3},
    {"StartCaptureSingle", 1},
    {"StopCapture", 8},
    {"PauseCapture", 35},
};

// The name must be in the table above. The assertion points out a key that was added without a row
// there.
std::uint32_t defaultKeyCodeFor(const std::string& name) {
    for (const HotKeyDefault& d : hotKeyDefaults)
        if (name == d.name) return d.keyCode;
    VTL_ASSERT(false, "a hot key without a default");
    return 0;
}

std::unique_ptr<HotKey> makeAppHotKey(const UserDefaults& defaults, const char* name,
                                      std::function<void()> action) {
    const HotKeyRecord key =
        storedHotKey(defaults, name, {defaultKeyCodeFor(name), AppHotKeys::defaultModifiers});
    auto hotKey = std::make_unique<HotKey>(name, key.keyCode, key.modifiers);
    hotKey->setTarget(std::move(action));
    return hotKey;
}

// The names this desktop gives the modifier keys, in the order they are read.
struct ModifierName {
    std::uint32_t mask;
    const char* name;
};

// The order of the rows is the order in the text: Shift with Super gives "ShiftSuper" whatever the
// mask values are.
constexpr ModifierName modifierNames[] = {
    {shiftKeyMask, "Shift"}, {controlKeyMask, "Ctrl"}, {optionKeyMask, "Alt"}, {commandKeyMask, "Super"}};

std::string keyTextOf(std::uint32_t keyCode) {
    return NSStringFromKeyCode(keyCode).value_or(std::string());
}

void registerLogged(HotKey& key) {
    // Makes repeated enabling harmless: a key that is already registered is not grabbed a second
    // time.
    if (key.isRegistered()) return;
    if (Status registered = key.registerHotKey(); !registered)
        logMessage("Can't register hotkey " + key.name() + ": " + registered.error());
}

} // namespace

HotKeyRecord storedHotKey(const UserDefaults& defaults, const std::string& name, HotKeyRecord fallback) {
    const std::int64_t code = defaults.integerForKey("HotKey_" + name + "_Keycode");
    const std::int64_t modifiers = defaults.integerForKey("HotKey_" + name + "_Modifiers");
    const auto fits = [](std::int64_t v) { return v >= 0 && v <= 0xffffffffLL; };
    // A pair of zeros counts as nothing stored, but key code 0 with modifiers 0x1800 is kept. One
    // half outside 32 bits rejects both, since the cast below would wrap: 4294967296 would become
    // 0.
    if ((code == 0 && modifiers == 0) || !fits(code) || !fits(modifiers)) return fallback;
    return {static_cast<std::uint32_t>(code), static_cast<std::uint32_t>(modifiers)};
}

bool isAcceptableHotKey(std::uint32_t keyCode, std::uint32_t modifiers) {
    constexpr std::uint32_t any = shiftKeyMask | controlKeyMask | optionKeyMask | commandKeyMask;
    // Bits outside the four masks do not count as a modifier, so a plain letter carrying only such
    // bits is still refused.
    return (modifiers & any) != 0 || isFunctionKeyCode(keyCode);
}

std::string hotKeyCodeString(std::uint32_t keyCode, std::uint32_t modifiers) {
    std::string text;
    for (const ModifierName& m : modifierNames)
        if (modifiers & m.mask) text += m.name;
    return text + keyTextOf(keyCode);
}

std::string hotKeyCodeFullString(std::uint32_t keyCode, std::uint32_t modifiers) {
    std::string text;
    for (const ModifierName& m : modifierNames)
        if (modifiers & m.mask) text += std::string(m.name) + " + ";
    return text + keyTextOf(keyCode);
}

// keys_ is declared after the five owning pointers and is therefore initialised after them.
// Declaring it earlier in the class would make it read pointers that are not yet set.
AppHotKeys::AppHotKeys(UserDefaults& defaults, AppHotKeyActions actions)
    : defaults_(defaults)
    , fixedArea_(makeAppHotKey(defaults, "StartCaptureInFixedRect", std::move(actions.fixedArea)))
    , fullScreen_(makeAppHotKey(defaults, "StartCaptureFullscreen", std::move(actions.fullScreen)))
    , singleWindow_(makeAppHotKey(defaults, "StartCaptureSingle", std::move(actions.singleWindow)))
    , stop_(makeAppHotKey(defaults, "StopCapture", std::move(actions.stop)))
    , pauseResume_(makeAppHotKey(defaults, "PauseCapture", std::move(actions.pauseResume)))
    , keys_{fixedArea_.get(), fullScreen_.get(), singleWindow_.get(), stop_.get(), pauseResume_.get()} {}

AppHotKeys::~AppHotKeys() = default;

void AppHotKeys::enableStartHotKeys(bool enable) {
    // Remembers what was asked for, not whether each registration succeeded.
    startKeysEnabled_ = enable;
    for (HotKey* key : {fixedArea_.get(), fullScreen_.get(), singleWindow_.get(), pauseResume_.get()}) {
        if (enable)
            registerLogged(*key);
        else
            key->unregisterHotKey();
    }
}

void AppHotKeys::holdStopHotKey(bool hold) {
    if (hold)
        registerLogged(*stop_);
    else
        stop_->unregisterHotKey();
}

RecordingHotKeys AppHotKeys::recordingHotKeys() const {
    return {HotKeyRecord{stop_->keyCode(), stop_->modifiers()},
            HotKeyRecord{pauseResume_->keyCode(), pauseResume_->modifiers()}};
}

bool AppHotKeys::isHotkeyAvailable(std::uint32_t keyCode, std::uint32_t modifiers) const {
    for (const HotKey* key : keys_)
        if (key->equals(keyCode, modifiers)) return false;
    return true;
}

void AppHotKeys::performActionForHotKeyWithId(int hotKeyID) {
    for (HotKey* key : keys_)
        if (key->hotKeyID() == hotKeyID) {
            // A key without an action is skipped, because calling an empty std::function would
            // throw. The search ends at the first matching id either way.
            if (key->target()) key->target()();
            return;
        }
}

HotKeyRecord AppHotKeys::defaultCombination(const HotKey& key) const {
    return {defaultKeyCodeFor(key.name()), defaultModifiers};
}

void AppHotKeys::storeHotKey(const HotKey& key) {
    // Both halves are written even if the first fails. A failure is only logged, and the key
    // object keeps its combination.
    const Status code = defaults_.set("HotKey_" + key.name() + "_Keycode", std::int64_t{key.keyCode()});
    const Status modifiers =
        defaults_.set("HotKey_" + key.name() + "_Modifiers", std::int64_t{key.modifiers()});
    if (!code || !modifiers) logMessage("The hot key " + key.name() + " cannot be stored.");
}

void AppHotKeys::reset(HotKey& key) {
    const HotKeyRecord d = defaultCombination(key);
    // The key is changed before it is stored because storeHotKey reads the combination from the
    // key itself.
    key.setKeyCode(d.keyCode, d.modifiers);
    storeHotKey(key);
}

void AppHotKeys::resetAll() {
    for (HotKey* key : keys_)
        reset(*key);
}

} // namespace vtl
