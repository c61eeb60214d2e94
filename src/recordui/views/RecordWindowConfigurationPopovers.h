#pragma once
// Opens the record window's configuration popovers and the screen chooser at their buttons, and
// tells the record window controller which buttons have a popover open. Owned by the record
// window; main thread.

#include "recordui/ArchivedStyleCodec.h"
#include "recordui/RecordWindowHost.h"
#include "recordui/views/VTLRecordingPopoverDelegate.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vtl {

class BaseRecordWindowPopoverController;
class RecordWindowController;
class UserDefaults;

class RecordWindowConfigurationPopovers final : public VTLRecordingPopoverDelegate {
public:
    RecordWindowConfigurationPopovers(RecordWindowController& controller, UserDefaults& defaults,
                                      ArchivedStyleCodec codec, std::filesystem::path supportFolder,
                                      std::function<void(const std::string&)> countStatistic);
    // The popovers it opened that are still about stop telling it of their views.
    ~RecordWindowConfigurationPopovers();
    RecordWindowConfigurationPopovers(const RecordWindowConfigurationPopovers&) = delete;
    RecordWindowConfigurationPopovers& operator=(const RecordWindowConfigurationPopovers&) = delete;

    // The popover of a configuration button; false for a button without one.
    bool open(RecordWindowButton button, View* at);
    // The screen chooser at the full-screen button; `source` as in the usage counters.
    void openScreenChooser(int source, View* at);
    // The popover last opened (tests).
    std::shared_ptr<BaseRecordWindowPopoverController> current() const { return current_.lock(); }

    void popoverOpenedForView(View* view) override;
    void popoverClosedForView(View* view) override;

private:
    void show(const std::shared_ptr<BaseRecordWindowPopoverController>& popover, RecordWindowButton button,
              View* at);

    RecordWindowController& controller_;
    UserDefaults& defaults_;
    ArchivedStyleCodec codec_;
    std::filesystem::path supportFolder_;
    std::function<void(const std::string&)> countStatistic_;
    std::map<View*, RecordWindowButton> buttons_;
    std::weak_ptr<BaseRecordWindowPopoverController> current_;
    // Every popover it is the delegate of (an open one keeps itself alive).
    std::vector<std::weak_ptr<BaseRecordWindowPopoverController>> shown_;
};

} // namespace vtl
