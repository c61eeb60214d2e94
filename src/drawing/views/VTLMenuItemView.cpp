/*
 * Lays out, draws and tracks one entry of a pop-up menu. The item size alone fixes the geometry:
 * the image takes the upper half of the cell and the label the lower half, in y-up coordinates.
 * Mouse events set two flags, inside and pressed, which drawing turns into dimming and shadow. A
 * release while the inside flag is set passes control to the item, which runs its action and then
 * informs the menu.
 */
#include "drawing/views/VTLMenuItemView.h"

#include "drawing/views/VTLMenuItem.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Text.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

namespace vtl {

VTLMenuItemView::VTLMenuItemView(std::shared_ptr<VTLMenuItem> item, VTLMenuItemSize size)
    : View(Rect())
    , menuItem_(std::move(item))
    , itemSize_(size) {}

VTLMenuItemView::~VTLMenuItemView() = default;

Size VTLMenuItemView::requiredDimensionsForSize(VTLMenuItemSize size) {
    switch (size) {
    case VTLMenuItemSize::Small:
        return {60, 64};
    case VTLMenuItemSize::Medium:
        return {72, 80};
    case VTLMenuItemSize::Large:
        return {96, 112};
    }
    VTL_ASSERT(false, "invalid size");
    return {0, 0};
}

TextAttributes VTLMenuItemView::fontAttributesForSize(VTLMenuItemSize size) {
    // An unknown size falls through to 10 points here, without the assertion that the dimensions
    // raise.
    const double points = size == VTLMenuItemSize::Medium ? 12 : size == VTLMenuItemSize::Large ? 14 : 10;
    TextAttributes attributes;
    attributes.font = Font::systemFont(points);
    attributes.foregroundColor = Color::black();
    attributes.paragraphStyle = ParagraphStyle{TextAlignment::Center, LineBreakMode::WordWrapping, 0};
    return attributes;
}

Rect VTLMenuItemView::imageRect() const {
    const Size d = requiredDimensionsForSize(itemSize_);
    const double side = d.height * 0.5;
    // The image is a square of half the cell's height, centred across the width. Medium, 72 by 80,
    // gives a side of 40 at x = (72 - 40) / 2 = 16 and y = 40.
    if (d.width > side) return Rect(std::round((d.width - side) * 0.5), std::round(side), side, side);
    return Rect(0, std::round(side), d.width, side);
}

Rect VTLMenuItemView::textRect() const {
    const Size d = requiredDimensionsForSize(itemSize_);
    return Rect(0, 0, d.width, d.height * 0.5).integral();
}

void VTLMenuItemView::setFrame(const Rect& frame) {
    View::setFrame(frame);
    // The area was built from the old bounds, so it is taken out before one for the new bounds
    // goes in. Until the first call of setFrame there is none.
    if (trackingArea_) removeTrackingArea(trackingArea_);
    trackingArea_ =
        std::make_shared<TrackingArea>(bounds(), TrackingMouseEnteredAndExited | TrackingActiveAlways, this);
    addTrackingArea(trackingArea_);
}

void VTLMenuItemView::drawRect(GraphicsContext& context, const Rect&) {
    context.saveGState();
    if (!mouseIsInside_) context.setAlpha(0.8);
    if (mouseIsDown_) context.setShadow(Size{0, 0}, 2.0, Color::grayColor().withAlpha(0.7));
    if (menuItem_ && menuItem_->image())
        menuItem_->image()->drawInRect(context, imageRect(), Rect(), BlendMode::SourceOver,
                                       mouseIsInside_ ? 1.0 : 0.8);
    if (menuItem_ && !menuItem_->title().empty()) {
        const TextAttributes attributes = fontAttributesForSize(itemSize_);
        const Rect text = textRect();
        const Rect measured = boundingRectForString(menuItem_->title(), text.size, attributes,
                                                    StringDrawingUsesLineFragmentOrigin);
        // Limiting the label to the text area keeps the origin below from going negative. In a
        // Small cell the area is 60 by 32, so a 40 by 12 label lands at (10, 10).
        const Size label{std::min(measured.width(), text.width()),
                         std::min(measured.height(), text.height())};
        const Point origin{std::round((text.width() - label.width) * 0.5),
                           std::round((text.height() - label.height) * 0.5)};
        drawString(context, menuItem_->title(), Rect(origin, label), attributes,
                   StringDrawingUsesLineFragmentOrigin);
    }
    context.restoreGState();
}

void VTLMenuItemView::mouseEntered(const MouseEvent&) {
    mouseIsInside_ = true;
    setNeedsDisplay();
}

void VTLMenuItemView::mouseExited(const MouseEvent&) {
    mouseIsInside_ = false;
    setNeedsDisplay();
}

void VTLMenuItemView::mouseDown(const MouseEvent&) {
    mouseIsDown_ = true;
    // A press counts as inside even when no enter event came before it.
    mouseIsInside_ = true;
    setNeedsDisplay();
}

void VTLMenuItemView::mouseDragged(const MouseEvent&) {}

void VTLMenuItemView::mouseUp(const MouseEvent&) {
    // Reset before the action, because the view may not outlast it.
    mouseIsDown_ = false;
    setNeedsDisplay();
    if (mouseIsInside_ && menuItem_) {
        const std::shared_ptr<VTLMenuItem> item = menuItem_;
        item->performAction(); // may release the menu and with it this view (later)
    }
}

} // namespace vtl
