#include "mainwindow/views/CompositionPopoverPresenter.h"

#include "mainwindow/CompositionMainWindowController.h"
#include "mainwindow/views/PopoverContentView.h"
#include "platform/ui/Popover.h"
#include "platform/ui/View.h"

#include <QTimer>
#include <QWidget>

namespace vtl {

namespace {

// A hidden view over the anchor widget: popovers place themselves by a view, in top-down
// coordinates, so the top edge is MinY and the bottom edge MaxY.
class PopoverAnchorView : public View {
public:
    bool isFlipped() const override { return true; }
};

View* anchorViewFor(QWidget* widget, bool topStrip) {
    PopoverAnchorView* anchor = nullptr;
    for (QObject* child : widget->children())
        if ((anchor = dynamic_cast<PopoverAnchorView*>(child))) break;
    if (!anchor) {
        anchor = new PopoverAnchorView;
        anchor->setParent(widget);
        anchor->setAttribute(Qt::WA_TransparentForMouseEvents);
        anchor->hide();
    }
    // The anchor's frame counts y up from the bottom of the plain widget it sits in.
    const double width = widget->width(), height = widget->height();
    anchor->setFrame(topStrip ? Rect(0, height - 1, width, 1) : Rect(0, 0, width, height));
    return anchor;
}

} // namespace

CompositionPopoverPresenter::CompositionPopoverPresenter(CompositionMainWindowController& controller,
                                                         QWidget* fallbackAnchor)
    : controller_(controller)
    , fallbackAnchor_(fallbackAnchor) {}

CompositionPopoverPresenter::~CompositionPopoverPresenter() {
    dismissPopover();
}

bool CompositionPopoverPresenter::presentPopover(CompositionViewController& content, const void* anchor,
                                                 PopoverEdge edge, PopoverClosing closing) {
    // The click that closed the popover outside it reaches its sender next: that is a toggle.
    constexpr qint64 sameClickMs = 400;
    if (anchor && anchor == closedAnchor_ && std::type_index(typeid(content)) == closedType_ &&
        sinceUserClosed_.isValid() && sinceUserClosed_.elapsed() < sameClickMs) {
        closedAnchor_ = nullptr;
        return false;
    }
    auto* contentView = dynamic_cast<PopoverContentView*>(&content);
    QWidget* view = contentView ? contentView->popoverView() : nullptr;
    auto* sender = static_cast<QWidget*>(const_cast<void*>(anchor));
    const bool fallback = !sender;
    if (fallback) sender = fallbackAnchor_;
    if (!view || !sender) return false;
    dismissPopover();
    popover_ = Popover::create();
    popover_->setContentView(view);
    popover_->setBehavior(closing == PopoverClosing::Transient ? PopoverBehavior::Transient
                                                               : PopoverBehavior::Semitransient);
    View* anchorView = anchorViewFor(sender, fallback);
    // Without a sender the popover hangs from the top of the fallback pane.
    const RectEdge shownEdge = fallback ? RectEdge::MaxY : static_cast<RectEdge>(static_cast<int>(edge));
    popover_->showRelativeToRect(anchorView->bounds(), anchorView, shownEdge);
    if (QWidget* shown = popover_->window()) shown->setMouseTracking(true);
    popover_->setDelegate(this);
    shownAnchor_ = anchor;
    shownType_ = typeid(content);
    return true;
}

void CompositionPopoverPresenter::retire(std::unique_ptr<CompositionViewController> content) {
    if (!content) return;
    retired_.push_back(std::move(content));
    if (retired_.size() > 1) return;
    QTimer::singleShot(0, &lifetime_, [this] {
        // Taken out first: a content that goes may close another popover.
        std::vector<std::unique_ptr<CompositionViewController>> gone = std::move(retired_);
        retired_.clear();
    });
}

void CompositionPopoverPresenter::dismissPopover() {
    std::shared_ptr<Popover> popover = std::move(popover_);
    if (!popover) return;
    popover->setDelegate(nullptr);
    popover->close();
}

bool CompositionPopoverPresenter::windowHasAttachedSheet() const {
    return controller_.numberOfSheetsCurrentlyAttached() > 0;
}

void CompositionPopoverPresenter::popoverDidClose(Popover& popover) {
    if (popover_.get() != &popover) return;
    // Only a click outside can reach the sender next; after Escape the sender opens it again.
    closedAnchor_ = popover.wasClosedByKey() ? nullptr : shownAnchor_;
    closedType_ = shownType_;
    sinceUserClosed_.start();
    popover_->setDelegate(nullptr);
    popover_.reset();
    controller_.popovers().popoverDidClose();
}

QWidget* CompositionPopoverPresenter::popoverWindow() const {
    return popover_ ? popover_->window() : nullptr;
}

} // namespace vtl
