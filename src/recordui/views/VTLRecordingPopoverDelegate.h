#pragma once
// Told which views have a record window popover attached: "opened" once a popover shows at a
// view, "closed" for every view that was told "opened". Not owned by the popovers.

namespace vtl {

class View;

class VTLRecordingPopoverDelegate {
public:
    virtual void popoverOpenedForView(View* view) = 0;
    virtual void popoverClosedForView(View* view) = 0;

protected:
    ~VTLRecordingPopoverDelegate() = default;
};

// Optional news of a popover's opening and closing, for whoever made it.
class BaseRecordWindowPopoverController;
class BaseRecordWindowPopoverControllerDelegate {
public:
    virtual void recordWindowPopoverDidOpen(BaseRecordWindowPopoverController&) {}
    virtual void recordWindowPopoverWillClose(BaseRecordWindowPopoverController&) {}

protected:
    ~BaseRecordWindowPopoverControllerDelegate() = default;
};

} // namespace vtl
