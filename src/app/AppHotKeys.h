#pragma once
// The application's five global recording keys: each combination from the user's settings
// ("HotKey_<name>_Keycode" and "_Modifiers") or its default, dispatched to its action. The stop key
// is grabbed here only while a recording is being prepared and its recorder does not hold it: two
// grabs of one key conflict. The preferences change, store and reset the combinations here. Owned
// by the application; main thread.

#include "platform/capture/HotKey.h"
#include "recorder/RecordingSettings.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vtl {

class UserDefaults;

struct AppHotKeyActions {
    std::function<void()> fixedArea;
    std::function<void()> fullScreen;
    std::function<void()> singleWindow;
    std::function<void()> pauseResume;
    std::function<void()> stop;
};

class AppHotKeys {
public:
    static constexpr std::uint32_t defaultModifiers = 0x1800; // Control + Option

    AppHotKeys(UserDefaults& defaults, AppHotKeyActions actions);
    ~AppHotKeys();

    // Registers or unregisters fixed area, full screen, single window and pause/resume, in that
    // order. A key another program holds is logged and left out (registrationFailed tells).
    void enableStartHotKeys(bool enable);
    bool startHotKeysEnabled() const { return startKeysEnabled_; }
    // A stop key another program holds is logged and left out; the next hold tries again.
    void holdStopHotKey(bool hold);

    HotKey& fixedAreaHotKey() { return *fixedArea_; }
    HotKey& fullScreenHotKey() { return *fullScreen_; }
    HotKey& singleWindowHotKey() { return *singleWindow_; }
    HotKey& stopHotKey() { return *stop_; }
    HotKey& pauseResumeHotKey() { return *pauseResume_; }
    RecordingHotKeys recordingHotKeys() const;

    // False when any of the five already has this combination, the one being edited included.
    bool isHotkeyAvailable(std::uint32_t keyCode, std::uint32_t modifiers) const;
    // Runs the action of the hot key registered under this id; an unknown id does nothing.
    void performActionForHotKeyWithId(int hotKeyID);

    void storeHotKey(const HotKey& key);
    // The key's default combination, stored.
    void reset(HotKey& key);
    void resetAll();
    HotKeyRecord defaultCombination(const HotKey& key) const;

private:
    UserDefaults& defaults_;
    std::unique_ptr<HotKey> fixedArea_, fullScreen_, singleWindow_, stop_, pauseResume_;
    HotKey* keys_[5];
    bool startKeysEnabled_ = false;
};

// The stored combination of a hot key, else its default (a stored pair of 0 and 0 included).
HotKeyRecord storedHotKey(const UserDefaults& defaults, const std::string& name, HotKeyRecord fallback);

// Whether a combination may become a global key: one with a modifier, or a lone function key (a
// plain letter would be taken from every program).
bool isAcceptableHotKey(std::uint32_t keyCode, std::uint32_t modifiers);

// The modifier names run together, then the key's text ("CtrlAltR").
std::string hotKeyCodeString(std::uint32_t keyCode, std::uint32_t modifiers);
// Each modifier name followed by " + ", then the key's text ("Ctrl + Alt + R").
std::string hotKeyCodeFullString(std::uint32_t keyCode, std::uint32_t modifiers);

} // namespace vtl
