#pragma once
// A section of the record window: painted white 0.95 (there is no system material here) with the
// style's light tint and optional hairlines at top and bottom, under its subtitle and contents.
// Owned by the record window's content view; main thread.

#include "platform/ui/View.h"

namespace vtl {

class RecordWindowContainerView : public View {
public:
    // Styles: 0 record modes, 1 recordings, 2 configuration, 3 unused, 4 title strip.
    explicit RecordWindowContainerView(int style);

    bool isFlipped() const override { return true; }
    int style() const { return style_; }
    bool hasLineAtTop() const { return hasLineAtTop_; }
    void setHasLineAtTop(bool line);
    bool hasLineAtBottom() const { return hasLineAtBottom_; }
    void setHasLineAtBottom(bool line);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const int style_;
    bool hasLineAtTop_ = false;
    bool hasLineAtBottom_ = false;
};

} // namespace vtl
