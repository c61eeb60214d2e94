/*
 * Keeps one accessory widget at the right end of a section title, placing it again whenever the
 * title's frame or the accessory changes, and hides it on collapse when so configured.
 */
#include "recordui/views/RecordWindowSubtitleAndAccessoryView.h"

#include <cmath>

namespace vtl {

void RecordWindowSubtitleAndAccessoryView::setFrame(const Rect& frame) {
    RecordWindowSubtitleView::setFrame(frame);
    layoutViews();
}

void RecordWindowSubtitleAndAccessoryView::setAccessoryView(QWidget* view) {
    if (view == accessory_) return;
    // Deferred deletion lets the accessory be replaced from within one of its own signal handlers.
    if (accessory_) accessory_->deleteLater();
    accessory_ = view;
    if (accessory_) {
        accessory_->setParent(this);
        accessory_->show();
    }
    layoutViews();
}

void RecordWindowSubtitleAndAccessoryView::setExpandTriangleState(ExpandTriangleState state) {
    RecordWindowSubtitleView::setExpandTriangleState(state);
    if (!accessory_) return;
    accessory_->setVisible(!(state == ExpandTriangleState::Collapsed && hiddenWhenCollapsed_));
}

void RecordWindowSubtitleAndAccessoryView::layoutViews() {
    if (!accessory_) return;
    const int w = accessory_->width();
    // In a title 300 wide, an accessory 24 wide lands at x = 274, which leaves 2 free at the
    // right.
    accessory_->setGeometry(static_cast<int>(std::floor(bounds().maxX() - 2 - w)), 0, w,
                            static_cast<int>(bounds().height()));
}

} // namespace vtl
