#pragma once
// The record window as the application shell drives it: opened through its controller, hidden,
// brought front, and the parent of the shell's alerts. The window is another subsystem's view:
// the program hands the shell a factory for it. Owned by the application; main thread.

#include "platform/foundation/Result.h"
#include "recordui/RecordWindowApplication.h"

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace vtl {

// What the window's menu bar does; the shell fills it in.
struct RecordWindowMenuActions {
    std::function<void()> recordFullScreen;
    std::function<void()> pauseResume;
    std::function<void()> stop;
    std::function<void()> quit;
    // The window's close button.
    std::function<void()> closeRequested;
    std::function<bool()> isIdle;
    std::function<bool()> isPaused;
    // Counts a usage statistic ("Record_FixedArea_HotKey", ...), or adds a value to one's average.
    std::function<void(const std::string&)> countStatistic;
    std::function<void(const std::string&, double)> averageStatistic;
    // A library recording becomes a new untitled composition; the error says why not.
    std::function<Status(const std::string& path)> createCompositionForRecording;
    // Whether a composition with unsaved changes uses the file.
    std::function<bool(const std::string& path)> recordingIsUsedByUnsavedDocument;
};

class RecordWindowPresenter {
public:
    virtual ~RecordWindowPresenter() = default;
    // Shows it, applying the saved height.
    virtual void open() = 0;
    virtual void hide() = 0;
    virtual void activate() = 0;
    virtual QWidget* widget() = 0;
    // The fixed-area hot key: opens the area selection where the window has one.
    virtual void recordAreaFromHotKey() {}
    // The single-window chooser; `source` 1 the window, 2 the status menu, 3 the hot key.
    virtual void recordSingleWindow(int /*source*/) {}
};

// `application` outlives the window.
using RecordWindowFactory = std::function<std::unique_ptr<RecordWindowPresenter>(
    RecordWindowApplication& application, RecordWindowMenuActions actions)>;

} // namespace vtl
