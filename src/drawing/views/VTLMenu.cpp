/*
 * Runs a bubble menu: a row of item views inside one menu view, with a pointer on one of its four
 * edges. Adding an item creates its view and lays out the whole row again, so the bubble has its
 * final size before a show method places it. Showing inserts the bubble into a host view,
 * positions it, then animates it in; closing tells the delegate, then fades the bubble out and
 * detaches it. Here y grows upward, so the title lies above the items.
 */
#include "drawing/views/VTLMenu.h"

#include "drawing/views/VTLMenuDelegate.h"
#include "drawing/views/VTLMenuItemView.h"
#include "drawing/views/VTLMenuView.h"

namespace vtl {

namespace {
constexpr double itemSpacing = 6;
constexpr double marginPixels = 16;
// Extra strip along the pointer's edge. PointerLeft and PointerBottom also shift the content by
// it, because their edge is where x or y starts.
constexpr double pointerRoom = 14;
constexpr double showSeconds = 0.3;

// Decides which dimension gets the pointer strip: the width for a pointer at the left or right,
// the height otherwise.
bool pointerOnSide(VTLMenuOrigin origin) {
    return origin == VTLMenuOrigin::PointerLeft || origin == VTLMenuOrigin::PointerRight;
}
} // namespace

VTLMenu::VTLMenu(VTLMenuItemSize itemSize, VTLMenuOrigin origin)
    : menuView_(new VTLMenuView())
    , itemSize_(itemSize)
    , origin_(origin) {
    menuView_->setMenu(this);
}

VTLMenu::~VTLMenu() {
    removeTrackingArea();
    // Items are shared and may outlive the menu, so their back pointers are cleared first.
    for (auto& item : menuItems_)
        item->setMenu(nullptr, {});
    if (VTLMenuView* bubble = menuView_) {
        bubble->setMenu(nullptr);
        // Deferred: the menu may be released from an item's action, inside the bubble's own event.
        bubble->hide();
        bubble->deleteLater();
    }
}

// Empty entries are kept, not skipped, so positions match the stored list.
std::vector<VTLMenuItemView*> VTLMenu::itemViews() const {
    std::vector<VTLMenuItemView*> views;
    for (const auto& view : itemViews_)
        views.push_back(view);
    return views;
}

void VTLMenu::setMenuTitle(std::optional<std::string> title) {
    // Only stores the title. The height for it is reserved by relayout, which addItem runs, so set
    // the title before adding the items.
    menuTitle_ = std::move(title);
}

void VTLMenu::setTrackingAreaView(View* view) {
    trackingAreaView_ = view;
}

View* VTLMenu::trackingAreaView() const {
    return trackingAreaView_;
}

// The returned pointer is borrowed; the menu keeps a shared one. The item also receives alive_,
// the token by which closeMenu notices that the menu was destroyed.
VTLMenuItem* VTLMenu::addItem(const std::string& title, ImageRef image, VTLMenuItem::Action action,
                              const std::string& tooltip, std::any representedObject) {
    auto item = std::make_shared<VTLMenuItem>();
    item->setTitle(title);
    item->setImage(std::move(image));
    item->setAction(std::move(action));
    item->setRepresentedObject(std::move(representedObject));
    item->setMenu(this, alive_);
    menuItems_.push_back(item);
    auto* view = new VTLMenuItemView(item, itemSize_);
    // The tooltip is the view's own; the item's field stays unset.
    if (!tooltip.empty()) view->setToolTip(QString::fromStdString(tooltip));
    item->setMenuItemView(view);
    itemViews_.emplace_back(view);
    if (menuView_) menuView_->addSubview(view);
    relayout();
    return item.get();
}

void VTLMenu::itemWasClicked(VTLMenuItem&) {
    // The menu does not close itself here: without a delegate it stays open after a choice.
    if (closesAfterItemWasChosen_ && delegate_) delegate_->closeMenu(*this);
}

// Must add up the same parts as the height in relayout. Items 40 high with a title and a pointer
// at the bottom need 40 + 32 + 15 + 14 = 101.
float VTLMenu::requiredHeight() const {
    const Size d = VTLMenuItemView::requiredDimensionsForSize(itemSize_);
    double height = d.height + 2 * marginPixels;
    if (hasTitle()) height += d.height * 0.375;
    if (!pointerOnSide(origin_)) height += pointerRoom;
    return static_cast<float>(height);
}

// Spans the full row just above the items. Three 50 × 40 items with PointerLeft give x 30, y 56,
// width 162 and height 15.
Rect VTLMenu::titleRect() const {
    const Size d = VTLMenuItemView::requiredDimensionsForSize(itemSize_);
    const double n = static_cast<double>(menuItems_.size());
    const double x = origin_ == VTLMenuOrigin::PointerLeft ? marginPixels + pointerRoom : marginPixels;
    const double y = d.height + marginPixels + (origin_ == VTLMenuOrigin::PointerBottom ? pointerRoom : 0);
    return Rect(x, y, n * d.width + (n - 1) * itemSpacing, d.height * 0.375);
}

// Sizes the bubble around the row and places each view in it. Three 50 × 40 items without a title
// and with PointerLeft make a bubble 162 + 32 + 14 = 208 wide and 72 high.
void VTLMenu::relayout() {
    const Size d = VTLMenuItemView::requiredDimensionsForSize(itemSize_);
    const double n = static_cast<double>(menuItems_.size());
    float width = static_cast<float>(n * d.width + (n - 1) * itemSpacing + 2 * marginPixels);
    float height = static_cast<float>(d.height + 2 * marginPixels + (hasTitle() ? d.height * 0.375 : 0));
    if (pointerOnSide(origin_))
        width = static_cast<float>(double(width) + pointerRoom);
    else
        height = static_cast<float>(double(height) + pointerRoom);
    const double itemsY = marginPixels + (origin_ == VTLMenuOrigin::PointerBottom ? pointerRoom : 0);
    const double firstX = origin_ == VTLMenuOrigin::PointerLeft ? marginPixels + pointerRoom : marginPixels;
    for (std::size_t i = 0; i < itemViews_.size(); ++i) {
        // A missing view still uses up its index, so the others keep their places.
        if (!itemViews_[i]) continue;
        const double di = static_cast<double>(i);
        // Rounded to whole positions; with 50-wide items and PointerLeft, the first three start at
        // 30, 86 and 142.
        const float x = static_cast<float>(std::round(di * d.width + firstX + di * itemSpacing));
        itemViews_[i]->setFrame(Rect(x, static_cast<float>(itemsY), d.width, d.height));
    }
    if (menuView_) menuView_->setFrameSize(Size{width, height});
}

// Lets the bubble overlap the view by 8 on the pointer's side and centres it along the other axis.
// For a view at x 100, 40 wide, PointerLeft puts the bubble's left edge at 132. The view's frame
// is in its parent's coordinates, so the result fits a bubble that sits in that same parent.
void VTLMenu::positionRelativeToView(const View& view) {
    if (!menuView_) return;
    const Rect v = view.frame();
    const double mw = menuView_->frame().width(), mh = menuView_->frame().height();
    auto single = [](double value) { return static_cast<double>(static_cast<float>(value)); };
    const double sideY = single(v.minY() + v.height() * 0.5 - mh * 0.5);
    const double centreX = single(v.minX() + v.width() * 0.5 - mw * 0.5);
    Point origin;
    switch (origin_) {
    case VTLMenuOrigin::PointerLeft:
        origin = {single(v.minX() + v.width() - 8), sideY};
        break;
    case VTLMenuOrigin::PointerRight:
        origin = {single(v.minX() + 8 - mw), sideY};
        break;
    case VTLMenuOrigin::PointerTop:
        origin = {centreX, single(v.minY() + 8 - mh)};
        break;
    case VTLMenuOrigin::PointerBottom:
        origin = {centreX, single(v.minY() + v.height() - 8)};
        break;
    }
    menuView_->setFrameOrigin(origin);
}

void VTLMenu::animatedShowRelativeToPoint(Point point, View* ofView, View* inView) {
    if (!menuView_ || !inView) return;
    inView->addSubview(menuView_);
    inView->setWindowAcceptsMouseMovedEvents();
    // Converted to the host's coordinates, in which the bubble's origin is set.
    const Point p = inView->convertPointFromView(point, ofView);
    const double mw = menuView_->frame().width(), mh = menuView_->frame().height();
    Point origin;
    // Side pointers overlap the point by 8, while top and bottom ones stand 8 away from it. For a
    // 200 × 80 bubble and the point (300, 200), PointerLeft gives the origin (292, 160) and
    // PointerTop gives (200, 112), with the top edge at 192.
    switch (origin_) {
    case VTLMenuOrigin::PointerLeft:
        origin = {p.x - 8, p.y - mh * 0.5};
        break;
    case VTLMenuOrigin::PointerRight:
        origin = {p.x + 8 - mw, p.y - mh * 0.5};
        break;
    case VTLMenuOrigin::PointerTop:
        origin = {p.x - mw * 0.5, p.y - 8 - mh};
        break;
    case VTLMenuOrigin::PointerBottom:
        origin = {p.x - mw * 0.5, p.y + 8};
        break;
    }
    menuView_->setFrameOrigin(origin);
    doPostAddAnimation();
}

void VTLMenu::animatedShowRelativeToView(View* anchor, View* inView) {
    if (!menuView_ || !inView || !anchor) return;
    inView->addSubview(menuView_);
    inView->setWindowAcceptsMouseMovedEvents();
    positionRelativeToView(*anchor);
    doPostAddAnimation();
}

// Fades and grows the bubble together. It reads the bubble's size for the offsets, so it runs
// after layout and placement.
void VTLMenu::doPostAddAnimation() {
    if (!menuView_) return;
    const double bw = menuView_->bounds().width(), bh = menuView_->bounds().height();
    menuView_->setAlphaValue(0);
    menuView_->animateAlphaValue(1);
    auto grow = [&](const char* keyPath, double from) {
        // One helper serves both kinds: a start of 0 is a scale and runs to 1, any other start is
        // an offset and runs to 0.
        BasicAnimation animation(keyPath, from, from == 0 ? 1 : 0, showSeconds, MediaTimingFunction::EaseOut);
        animation.setRemovedOnCompletion(false);
        menuView_->addAnimation(animation);
    };
    grow("transform.scale.x", 0);
    grow("transform.scale.y", 0);
    // The offsets shrink while the scales grow. For a 200 × 80 bubble with PointerRight, y runs
    // from 40 to 0 and x from 200 to 0.
    if (pointerOnSide(origin_))
        grow("transform.translation.y", bh * 0.5);
    else
        grow("transform.translation.x", bw * 0.5);
    if (origin_ == VTLMenuOrigin::PointerRight) grow("transform.translation.x", bw);
    if (origin_ == VTLMenuOrigin::PointerBottom) grow("transform.translation.y", bh);
}

void VTLMenu::removeTrackingArea() {
    if (menuViewTrackingArea_ && trackingAreaView_)
        trackingAreaView_->removeTrackingArea(menuViewTrackingArea_);
    // Both closeMenu and the destructor come here; after the reset, a second call finds nothing to
    // remove.
    menuViewTrackingArea_.reset();
}

void VTLMenu::closeMenu() {
    if (delegate_) {
        // The delegate may let go of the menu: its destructor then does what is left here.
        const std::weak_ptr<int> alive = alive_;
        delegate_->vtlMenuWillClose(*this);
        if (alive.expired()) return;
    }
    removeTrackingArea();
    if (!menuView_) return;
    // The fade ends after this method returns, when the menu or the bubble may be gone. The
    // callback therefore captures a guarded pointer to the bubble and not the menu.
    QPointer<VTLMenuView> bubble = menuView_;
    menuView_->animateAlphaValue(0, View::defaultAnimationDurationSeconds, [bubble] {
        if (bubble) bubble->removeFromSuperview();
    });
}

} // namespace vtl
