/*
 * Creates the popover for a configuration button or the screen chooser, opens it attached to a
 * view, and reports its opening and closing to the RecordWindowController. Both entry points, open
 * and openScreenChooser, end in show(), which notes the button the view stands for and makes this
 * object the popover's delegate. When the popover calls back with its view, buttons_ translates
 * that view into the button the controller is told about.
 */
#include "recordui/views/RecordWindowConfigurationPopovers.h"

#include "recordui/DesktopConfiguration.h"
#include "recordui/RecordWindowController.h"
#include "recordui/views/AudioConfigurationRecordWindowPopoverController.h"
#include "recordui/views/DesktopConfigurationRecordWindowPopoverController.h"
#include "recordui/views/MouseConfigurationRecordWindowPopoverController.h"
#include "recordui/views/RecordFullscreenRecordWindowPopoverController.h"
#include "recordui/views/TimerConfigurationRecordWindowPopoverController.h"
#include "recordui/views/VideoConfigurationRecordWindowPopoverController.h"
#include "recordui/views/iSightConfigurationRecordWindowPopoverController.h"

namespace vtl {

RecordWindowConfigurationPopovers::RecordWindowConfigurationPopovers(
    RecordWindowController& controller, UserDefaults& defaults, ArchivedStyleCodec codec,
    std::filesystem::path supportFolder, std::function<void(const std::string&)> countStatistic)
    : controller_(controller)
    , defaults_(defaults)
    , codec_(std::move(codec))
    , supportFolder_(std::move(supportFolder))
    , countStatistic_(std::move(countStatistic)) {}

// A popover still held elsewhere can outlive this object; clearing its delegate keeps it from
// calling back into a destroyed one. Those already gone fail to lock and are passed over.
RecordWindowConfigurationPopovers::~RecordWindowConfigurationPopovers() {
    for (const auto& weak : shown_)
        if (std::shared_ptr<BaseRecordWindowPopoverController> popover = weak.lock())
            popover->setPopoverDelegate(nullptr);
}

void RecordWindowConfigurationPopovers::show(
    const std::shared_ptr<BaseRecordWindowPopoverController>& popover, RecordWindowButton button, View* at) {
    // The mapping and the delegate are set before the popover opens, so a callback made during
    // opening already finds its button. Without a view nothing is mapped.
    if (at) buttons_[at] = button;
    popover->setPopoverDelegate(this);
    // Entries of popovers that no longer exist are dropped at each showing, so the list does not
    // grow with every one opened.
    std::erase_if(shown_, [](const auto& weak) { return weak.expired(); });
    shown_.push_back(popover);
    current_ = popover;
    popover->openAttachedToView(at);
}

// Returns true once a popover has been handed to show(). A button without a configuration popover,
// such as FullScreen, gives false and leaves all state unchanged.
bool RecordWindowConfigurationPopovers::open(RecordWindowButton button, View* at) {
    using Base = BaseRecordWindowPopoverController;
    std::shared_ptr<Base> popover;
    switch (button) {
    case RecordWindowButton::VideoConfiguration:
        popover = Base::create<VideoConfigurationRecordWindowPopoverController>(defaults_, &controller_);
        break;
    case RecordWindowButton::DesktopConfiguration:
        popover = Base::create<DesktopConfigurationRecordWindowPopoverController>(
            defaults_, desktopBackgroundFolder(supportFolder_), codec_, &controller_);
        break;
    case RecordWindowButton::AudioConfiguration:
        popover = Base::create<AudioConfigurationRecordWindowPopoverController>(defaults_, &controller_);
        break;
    case RecordWindowButton::CameraConfiguration:
        popover = Base::create<iSightConfigurationRecordWindowPopoverController>(defaults_, &controller_);
        break;
    case RecordWindowButton::MouseConfiguration:
        popover =
            Base::create<MouseConfigurationRecordWindowPopoverController>(defaults_, codec_, &controller_);
        break;
    case RecordWindowButton::TimerConfiguration:
        popover = Base::create<TimerConfigurationRecordWindowPopoverController>(defaults_, &controller_);
        break;
    default:
        return false;
    }
    show(popover, button, at);
    return true;
}

void RecordWindowConfigurationPopovers::openScreenChooser(int source, View* at) {
    auto chooser = BaseRecordWindowPopoverController::create<RecordFullscreenRecordWindowPopoverController>(
        &controller_);
    // The source and the statistics callback are set before show(), so the chooser has them by the
    // time it opens.
    chooser->setSource(source);
    chooser->setCountStatistic(countStatistic_);
    show(chooser, RecordWindowButton::FullScreen, at);
}

// A view that show() never recorded is ignored, and the controller hears nothing.
void RecordWindowConfigurationPopovers::popoverOpenedForView(View* view) {
    if (auto found = buttons_.find(view); found != buttons_.end())
        controller_.popoverOpenedForView(found->second);
}

void RecordWindowConfigurationPopovers::popoverClosedForView(View* view) {
    if (auto found = buttons_.find(view); found != buttons_.end())
        controller_.popoverClosedForView(found->second);
}

} // namespace vtl
