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
    if (isOpen_) {
        // Registered, so it hears "closed" with the others; the popover does not move.
        if (view && popoverDelegate_) {
            popoverDelegate_->popoverOpenedForView(view);
            announced_.emplace_back(view);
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
    // Shown: alive until closed, whoever else lets go.
    isOpen_ = true;
    keepAlive_ = shared_from_this();
    popoverWillOpen();
    popover_->showRelativeToRect(view->bounds(), view, RectEdge::MaxY);
    if (!popover_->isShown()) {
        isOpen_ = false;
        QTimer::singleShot(0, [keep = std::move(keepAlive_)] {});
        return;
    }
    // Only a popover that shows registers its view: one that cannot would never say "closed".
    if (popoverDelegate_) {
        popoverDelegate_->popoverOpenedForView(view);
        announced_.emplace_back(view);
    }
    popoverDidOpen();
    if (delegate_) delegate_->recordWindowPopoverDidOpen(*this);
}

void BaseRecordWindowPopoverController::close() {
    if (!isOpen_) return;
    const std::shared_ptr<BaseRecordWindowPopoverController> hold = shared_from_this();
    if (popover_->isShown()) popover_->close();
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

void BaseRecordWindowPopoverController::popoverWillClose(Popover&) {
    if (delegate_) delegate_->recordWindowPopoverWillClose(*this);
    popoverWillCloseHook();
}

void BaseRecordWindowPopoverController::popoverDidClose(Popover&) {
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
