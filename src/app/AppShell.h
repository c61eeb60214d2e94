#pragma once
// What the application controller asks of the desktop around it: screens, free disk space,
// alerts, the record window, the global hot keys, hiding and quitting. The program implements it
// with Qt; tests with a recording fake. Not owned by the controller; main thread.

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Result.h"
#include "recorder/RecordingSettings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vtl {

class AppShell {
public:
    virtual ~AppShell() = default;

    // Screen frames in global points (y up), primary first.
    virtual std::vector<Rect> screenFrames() = 0;
    virtual Result<std::uint64_t> freeDiskSpaceBytes(const std::string& path) = 0;
    // Texts are already localized.
    virtual void showAlert(const std::string& title, const std::string& message) = 0;

    virtual void showRecordWindow() = 0;
    virtual void hideRecordWindow() = 0;
    // The sheet on the record window that says a full-screen recording waits for the screen's
    // resolution to change, with its start-now and cancel buttons. Showing it shows the window.
    virtual void showWaitingForScreenResolutionPanel() = 0;
    virtual void closeWaitingForScreenResolutionPanel() = 0;
    virtual void hideApplication() = 0;
    virtual void activateApplication() = 0;

    // The end-of-recording hint, 15 seconds before a maximum duration runs out.
    virtual void playRecordWillTerminateSound() = 0;

    virtual void enableStartHotKeys(bool enable) = 0;
    // Grabs or releases the stop key for the application itself. Releasing returns only once the
    // display has let the key go, so a recorder told afterwards can grab it.
    virtual void holdStopHotKey(bool hold) = 0;
    virtual RecordingHotKeys recordingHotKeys() = 0;
    // The readable stop key ("Ctrl+Alt+C").
    virtual std::string stopHotKeyText() = 0;

    // The executable the recorder relaunches after a stealth recording.
    virtual std::string applicationPath() = 0;
    // Serves the recorder's calls and the open-last-recording request.
    virtual Status vend() = 0;
    virtual void postDidLaunch() = 0;
    // Ends the event loop; the controller has already cleaned up.
    virtual void terminate() = 0;
    // The export progress on the application's icon (0 … 1); hidden puts the plain icon back.
    virtual void setExportProgress(double progress, bool show) {
        (void)progress;
        (void)show;
    }
};

} // namespace vtl
