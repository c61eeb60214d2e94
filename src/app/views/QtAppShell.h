#pragma once
// The desktop for the application controller: screens, disk, alerts that never block, the record
// window, hot keys and quitting. Owned by the application; main thread.

#include "app/AppShell.h"

#include <functional>
#include <memory>
#include <vector>

namespace vtl {

class AppHotKeys;
class BuiltInAudioPlayer;
class BusRecorderLink;
class RecordWindowPresenter;
class WaitingForScreenResolutionPanel;

class QtAppShell : public AppShell {
public:
    QtAppShell(RecordWindowPresenter& window, AppHotKeys& hotKeys, BusRecorderLink& recorder);
    ~QtAppShell() override;

    std::vector<Rect> screenFrames() override;
    Result<std::uint64_t> freeDiskSpaceBytes(const std::string& path) override;
    void showAlert(const std::string& title, const std::string& message) override;
    void showRecordWindow() override;
    void hideRecordWindow() override;
    void showWaitingForScreenResolutionPanel() override;
    void closeWaitingForScreenResolutionPanel() override;
    // What the waiting panel's buttons do (the controller is made after the shell).
    void setWaitingPanelActions(std::function<void()> startNow, std::function<void()> cancel);
    void hideApplication() override;
    void activateApplication() override;
    void playRecordWillTerminateSound() override;
    void enableStartHotKeys(bool enable) override;
    void holdStopHotKey(bool hold) override;
    RecordingHotKeys recordingHotKeys() override;
    std::string stopHotKeyText() override;
    std::string applicationPath() override;
    Status vend() override;
    void postDidLaunch() override;
    void terminate() override;
    void setExportProgress(double progress, bool show) override;
    void setExportProgressHandler(std::function<void(double, bool)> handler) {
        exportProgress_ = std::move(handler);
    }

    // Screens are read once and again after a display change.
    void forgetScreens() { screens_.clear(); }

private:
    RecordWindowPresenter& window_;
    AppHotKeys& hotKeys_;
    BusRecorderLink& recorder_;
    std::vector<Rect> screens_;
    std::unique_ptr<BuiltInAudioPlayer> hintPlayer_;
    std::function<void(double, bool)> exportProgress_;
    std::function<void()> waitingStartNow_, waitingCancel_;
    std::unique_ptr<WaitingForScreenResolutionPanel> waitingPanel_;
};

} // namespace vtl
