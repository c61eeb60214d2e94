#include "recordui/views/BaseRecordWindowPopoverController.h"

#include "platform/ui/View.h"

#include <QPalette>
#include <QTimer>
#include <QWidget>

namespace vtl {

BaseRecordWindowPopoverController::BaseRecordWindowPopoverController(RecordWindowController* controller)
    : recordWindowController_(controller)
    , popover_(Popover::create()) {
    popover_->setBehavior(PopoverBehavior::Transient);
    popover_->setDelegate(this);
}

BaseRecordWindowPopoverController::~BaseRecordWindowPopoverController() {
    popover_->setDelegate(nullptr);
}

void BaseRecordWindowPopoverController::openAttachedToView(View* view) {
    // The delegates told here may let go of this controller.
    const std::shared_ptr<BaseRecordWindowPopoverController> hold = shared_from_this();
    if (isOpen_) {
        // Registered, so it hears "closed" with the others; the popover does not move.
        if (view && popoverDelegate_) {
            announced_.emplace_back(view);
            popoverDelegate_->popoverOpenedForView(view);
        }
        return;
    }
    if (!contentCreated_) {
        contentCreated_ = true;
        createContentView();
        if (contentView_) popover_->setContentView(contentView_);
    }
    attached_ = view;
    if (!contentView_ || !view) return;
    // Open from here until closed, alive whoever else lets go: shown at once or, asked for while a
    // button is held, at its release.
    isOpen_ = true;
    keepAlive_ = shared_from_this();
    popoverWillOpen();
    showing_ = true;
    popover_->showRelativeToRect(view->bounds(), view, RectEdge::MaxY);
    showing_ = false;
    const bool shown = popover_->isShown();
    if (!shown && !popover_->isWaitingForRelease()) {
        isOpen_ = false;
        QTimer::singleShot(0, [keep = std::move(keepAlive_)] {});
        return;
    }
    // Only a popover that shows registers its view: one that cannot would never say "closed".
    if (popoverDelegate_) {
        announced_.emplace_back(view);
        popoverDelegate_->popoverOpenedForView(view);
    }
    if (shown && isOpen_) didOpen();
}

void BaseRecordWindowPopoverController::close() {
    if (!isOpen_) return;
    const std::shared_ptr<BaseRecordWindowPopoverController> hold = shared_from_this();
    // Shown or still waiting for a held button's release: its closing settles everything.
    popover_->close();
    if (isOpen_) {
        // The popover was not shown after all: settle as its closing would.
        tellClosed();
        isOpen_ = false;
        keepAlive_.reset();
    }
    attached_ = nullptr;
    // Released once the current event is done.
    QTimer::singleShot(0, [hold] {});
}

void BaseRecordWindowPopoverController::bringToFront() {
    if (!isOpen_ || !popover_->isShown()) return;
    if (QWidget* window = popover_->window()) {
        window->raise();
        window->activateWindow();
    }
}

void BaseRecordWindowPopoverController::didOpen() {
    popoverDidOpen();
    if (delegate_) delegate_->recordWindowPopoverDidOpen(*this);
}

void BaseRecordWindowPopoverController::popoverDidShow(Popover&) {
    // A show put off until a held button's release; the one at once is told by the opening.
    if (showing_ || !isOpen_) return;
    const std::shared_ptr<BaseRecordWindowPopoverController> hold = weak_from_this().lock();
    if (hold) didOpen();
}

void BaseRecordWindowPopoverController::popoverWillClose(Popover&) {
    // The delegate may let go of the last owner of this controller; it stays until the popover's
    // closing is over. None while it is being destroyed.
    const std::shared_ptr<BaseRecordWindowPopoverController> hold = weak_from_this().lock();
    if (!hold) return;
    if (delegate_) delegate_->recordWindowPopoverWillClose(*this);
    popoverWillCloseHook();
}

void BaseRecordWindowPopoverController::popoverDidClose(Popover&) {
    const std::shared_ptr<BaseRecordWindowPopoverController> hold = weak_from_this().lock();
    if (!hold) return;
    tellClosed();
    isOpen_ = false;
    popoverDidCloseHook();
    // Let go from the event loop: this runs inside the popover's own closing.
    QTimer::singleShot(0, [keep = std::move(keepAlive_)] {});
}

void BaseRecordWindowPopoverController::tellClosed() {
    std::vector<QPointer<View>> views = std::move(announced_);
    announced_.clear();
    if (!popoverDelegate_) return;
    for (const QPointer<View>& view : views)
        if (view) popoverDelegate_->popoverClosedForView(view);
}

} // namespace vtl
