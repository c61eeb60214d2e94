#pragma once
// Shows the composition window's one popover on a platform popover, anchored at the widget that
// sent it (or at the top of the preview when a menu sent it), and tells the manager when the user
// closes it. Owned by the window; the manager is the window controller's.

#include "mainwindow/PopoverManager.h"
#include "platform/ui/PopoverDelegate.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <typeindex>
#include <vector>

namespace vtl {

class CompositionMainWindowController;
class Popover;

class CompositionPopoverPresenter : public PopoverPresenter, public PopoverDelegate {
public:
    // fallbackAnchor: where popovers without a sender show.
    CompositionPopoverPresenter(CompositionMainWindowController& controller, QWidget* fallbackAnchor);
    ~CompositionPopoverPresenter() override;

    bool presentPopover(CompositionViewController& content, const void* anchor, PopoverEdge edge,
                        PopoverClosing closing) override;
    void dismissPopover() override;
    bool windowHasAttachedSheet() const override;
    void retire(std::unique_ptr<CompositionViewController> content) override;
    void popoverDidClose(Popover& popover) override;

    // The shown popover's window (null when none), for tests and the window.
    QWidget* popoverWindow() const;

private:
    // The context of the call that lets retired contents go (none after the presenter).
    QObject lifetime_;
    CompositionMainWindowController& controller_;
    QPointer<QWidget> fallbackAnchor_;
    std::shared_ptr<Popover> popover_;
    // What is shown, and what the user closed last: a click on the popover's own sender closes
    // the popover before the sender sees the click, which must not open it again.
    const void* shownAnchor_ = nullptr;
    std::type_index shownType_ = typeid(void);
    const void* closedAnchor_ = nullptr;
    std::type_index closedType_ = typeid(void);
    QElapsedTimer sinceUserClosed_;
    // Contents of closed popovers, until the event that closed them is over.
    std::vector<std::unique_ptr<CompositionViewController>> retired_;
};

} // namespace vtl
