#pragma once
// The base of every panel the record window opens at one of its buttons: a transient popover that
// builds its content once, keeps its controller alive while open (the opener may let go at once),
// whether it shows at once or at the release of a button held when it was opened, and reports
// opening and closing; a delegate told of either may let go of the controller. Shared through
// std::shared_ptr; create with BaseRecordWindowPopoverController::create<T>(...). Main thread.

#include "platform/ui/Popover.h"
#include "platform/ui/PopoverDelegate.h"
#include "platform/ui/View.h"
#include "recordui/views/VTLRecordingPopoverDelegate.h"

#include <QPointer>
#include <memory>
#include <vector>

namespace vtl {

class RecordWindowController;

class BaseRecordWindowPopoverController
    : public std::enable_shared_from_this<BaseRecordWindowPopoverController>,
      public PopoverDelegate {
public:
    template <class T, class... Args> static std::shared_ptr<T> create(Args&&... args) {
        return std::shared_ptr<T>(new T(std::forward<Args>(args)...));
    }
    virtual ~BaseRecordWindowPopoverController();
    BaseRecordWindowPopoverController(const BaseRecordWindowPopoverController&) = delete;
    BaseRecordWindowPopoverController& operator=(const BaseRecordWindowPopoverController&) = delete;

    // Shows the popover under the view. Already open: the view is told "opened" as well, but the
    // popover stays where it is.
    void openAttachedToView(View* view);
    // Closes it if open.
    void close();
    // An open popover is raised above the other windows and takes the keys.
    void bringToFront();
    bool isOpen() const { return isOpen_; }
    View* currentAttachedView() const { return attached_; }
    Popover& popover() const { return *popover_; }
    RecordWindowController* recordWindowController() const { return recordWindowController_; }

    void setDelegate(BaseRecordWindowPopoverControllerDelegate* delegate) { delegate_ = delegate; }
    void setPopoverDelegate(VTLRecordingPopoverDelegate* delegate) { popoverDelegate_ = delegate; }

    // PopoverDelegate.
    void popoverDidShow(Popover&) override;
    void popoverWillClose(Popover&) override;
    void popoverDidClose(Popover&) override;

protected:
    explicit BaseRecordWindowPopoverController(RecordWindowController* controller = nullptr);

    // Must leave a view in contentView_ (null: the popover cannot show).
    virtual void createContentView() {}
    virtual void popoverWillOpen() {}
    virtual void popoverDidOpen() {}
    virtual void popoverWillCloseHook() {}
    virtual void popoverDidCloseHook() {}

    QPointer<QWidget> contentView_;

private:
    void didOpen();
    void tellClosed();

    RecordWindowController* recordWindowController_ = nullptr;
    std::shared_ptr<Popover> popover_;
    QPointer<View> attached_;
    // Every view told "opened" for the current showing.
    std::vector<QPointer<View>> announced_;
    std::shared_ptr<BaseRecordWindowPopoverController> keepAlive_;
    BaseRecordWindowPopoverControllerDelegate* delegate_ = nullptr;
    VTLRecordingPopoverDelegate* popoverDelegate_ = nullptr;
    bool isOpen_ = false;
    bool contentCreated_ = false;
    // Inside the popover's show of an opening: its "shown" is told by the opening itself.
    bool showing_ = false;
};

} // namespace vtl
