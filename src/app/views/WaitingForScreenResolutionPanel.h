#pragma once
// The sheet on the record window while a full-screen recording waits for the screen's resolution
// to change: what is awaited, a button that starts the recording at once and one that cancels
// the wait. Closing it any other way (Escape, the window's close button) cancels too, so the
// recording state never stays waiting without it. Owned by the application shell; main thread.

#include <QPointer>
#include <functional>

class QDialog;
class QWidget;

namespace vtl {

class WaitingForScreenResolutionPanel {
public:
    WaitingForScreenResolutionPanel(std::function<void()> startNow, std::function<void()> cancel);
    ~WaitingForScreenResolutionPanel();
    WaitingForScreenResolutionPanel(const WaitingForScreenResolutionPanel&) = delete;
    WaitingForScreenResolutionPanel& operator=(const WaitingForScreenResolutionPanel&) = delete;

    // As a sheet of the window that holds `recordWindow`, or on its own without one.
    void show(QWidget* recordWindow);
    void close();

private:
    void build();

    std::function<void()> startNow_, cancel_;
    QPointer<QDialog> panel_;
    // Set while the shell closes the panel, so its own closing is not taken for the user's cancel.
    bool closing_ = false;
};

} // namespace vtl
