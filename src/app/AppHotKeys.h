#pragma once
// The application's five global recording keys: each combination from the user's settings
// ("HotKey_<name>_Keycode" and "_Modifiers") or its default, dispatched to its action. The stop key
// is grabbed here only while a recording is being prepared and its recorder does not hold it: two
// grabs of one key conflict. Owned by the application; main thread.

#include "platform/capture/HotKey.h"
#include "recorder/RecordingSettings.h"

#include <functional>
#include <memory>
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

    AppHotKeys(const UserDefaults& defaults, AppHotKeyActions actions);
    ~AppHotKeys();

    // Registers or unregisters fixed area, full screen, single window and pause/resume, in that
    // order. A key another program holds is logged and left out.
    void enableStartHotKeys(bool enable);
    // A stop key another program holds is logged and left out; the next hold tries again.
    void holdStopHotKey(bool hold);

    HotKey& fixedAreaHotKey() { return *fixedArea_; }
    HotKey& fullScreenHotKey() { return *fullScreen_; }
    HotKey& singleWindowHotKey() { return *singleWindow_; }
    HotKey& stopHotKey() { return *stop_; }
    HotKey& pauseResumeHotKey() { return *pauseResume_; }
    RecordingHotKeys recordingHotKeys() const;

private:
    std::unique_ptr<HotKey> fixedArea_, fullScreen_, singleWindow_, stop_, pauseResume_;
};

// The stored combination of a hot key, else its default (a stored pair of 0 and 0 included).
HotKeyRecord storedHotKey(const UserDefaults& defaults, const std::string& name, HotKeyRecord fallback);

} // namespace vtl
