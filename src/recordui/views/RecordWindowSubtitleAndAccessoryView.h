#pragma once
// A section title with a control at its right end (the recordings list's options button), hidden
// while the section is collapsed. Owned by its section container; main thread.

#include "recordui/views/RecordWindowSubtitleView.h"

#include <QPointer>

namespace vtl {

class RecordWindowSubtitleAndAccessoryView : public RecordWindowSubtitleView {
public:
    void setFrame(const Rect& frame) override;
    QWidget* accessoryView() const { return accessory_; }
    // The view becomes a child of the title.
    void setAccessoryView(QWidget* view);
    bool accessoryViewHiddenWhenCollapsed() const { return hiddenWhenCollapsed_; }
    void setAccessoryViewHiddenWhenCollapsed(bool hidden) { hiddenWhenCollapsed_ = hidden; }
    void setExpandTriangleState(ExpandTriangleState state) override;
    void layoutViews();

private:
    QPointer<QWidget> accessory_;
    bool hiddenWhenCollapsed_ = true;
};

} // namespace vtl
