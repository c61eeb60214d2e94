#pragma once
// The countdown before a recording: a window over the middle of the display being recorded that
// counts down, ticks, says how to cancel, skip and stop, and tells its owner when to prepare the
// recording and whether to record. Created, targeted, shown and run by the application's
// controller for each recording with a countdown, which hides and releases it at the end; it owns
// its window and view.

#include "platform/foundation/Geometry.h" // vtl::Rect: x, y, width, height in Qt's global screen coordinates

#include <functional>
#include <memory>
#include <string>

class QScreen;
class QWidget;

namespace vtl {

class DelayAnimationView;
class DelayAnimationWindow;

class DelayAnimation {
public:
    // seconds 0 means 5. cancelHotKeyFullString is the readable stop hot key shown in the hint
    // ("Ctrl+Alt+C"); cancelHotKeyString is the short one (kept, not shown). screen may be null.
    DelayAnimation(const Rect& displayArea, unsigned seconds, std::string cancelHotKeyFullString,
                   std::string cancelHotKeyString, QScreen* screen);
    ~DelayAnimation();
    DelayAnimation(const DelayAnimation&) = delete;
    DelayAnimation& operator=(const DelayAnimation&) = delete;

    // finished(true) = record, finished(false) = cancelled; delivered on the main thread after the key or
    // timer event that ended it has returned (queued). prepare() comes one second before the end (never for 1
    // second).
    void setTarget(std::function<void(bool record)> finished, std::function<void()> prepare);
    void showAll();           // key window, in front of everything, holds the keyboard
    void runDelayAnimation(); // starts ticking
    void hideAll();           // hidden at once
    QWidget* window() const;

    // Sent by the view.
    void prepareForRecording();
    void stopDelayAnimation(bool record);

    DelayAnimationView* view() const { return delayAnimationView_; }
    const std::string& cancelHotKeyString() const { return cancelHotKeyString_; }

private:
    std::unique_ptr<DelayAnimationWindow> delayAnimationWindow_;
    DelayAnimationView* delayAnimationView_ = nullptr; // owned by the window
    std::string cancelHotKeyString_;
    std::function<void(bool)> finished_;
    std::function<void()> prepare_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vtl
