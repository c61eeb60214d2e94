#pragma once
// The running application: user defaults, the document controller, the recorder on the bus, the
// hot keys, the record window and the application controller, wired together; quitting goes
// through the controller (Ctrl+Q, SIGTERM, SIGINT). Made by main() after the QApplication;
// main thread.

#include "app/CountdownPresenter.h"
#include "app/views/RecordWindowPresenter.h"

#include <memory>

namespace vtl {

class VistrelApplication {
public:
    // `makeCountdown`: empty for a countdown that ends at once (and says so in the log).
    VistrelApplication(CountdownFactory makeCountdown, RecordWindowFactory makeRecordWindow);
    ~VistrelApplication();
    VistrelApplication(const VistrelApplication&) = delete;
    VistrelApplication& operator=(const VistrelApplication&) = delete;

    // Starts up, runs the event loop, returns its exit status.
    int run();

    // The preferences' statistics checkbox.
    bool collectingStatsAllowed() const;
    void setCollectingStatsAllowed(bool allowed);
    // The newsletter command: the form, window-modal on the record window.
    void subscribeToNewsletter();
    // The export progress (0 … 1, clamped) on the tray icon, the launcher entry and the composition
    // windows' titles; `show` NO puts the plain icon and titles back.
    void setExportProgress(double progress, bool show);
    void showPreferencesWindow();

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

} // namespace vtl
