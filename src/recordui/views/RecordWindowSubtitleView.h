#pragma once
// A section title of the record window: centred grey text, an optional count in parentheses, an
// optional disclosure triangle, and a click action. Owned by its section container; main thread.

#include "platform/ui/View.h"
#include "recordui/RecordWindowLayout.h"

#include <QFont>
#include <functional>
#include <string>

namespace vtl {

class RecordWindowSubtitleView : public View {
public:
    RecordWindowSubtitleView();

    bool isFlipped() const override { return true; }
    const std::string& text() const { return text_; }
    void setText(std::string text);
    // −1: no count.
    std::int64_t displayCount() const { return displayCount_; }
    void setDisplayCount(std::int64_t count);
    ExpandTriangleState expandTriangleState() const { return triangle_; }
    virtual void setExpandTriangleState(ExpandTriangleState state);
    void setAction(std::function<void()> action) { action_ = std::move(action); }

    // What is drawn: the text with its count.
    std::string displayedString() const;
    bool mouseIsDown() const { return mouseIsDown_; }

    void mouseDown(const MouseEvent& event) override;
    void mouseDragged(const MouseEvent&) override {}
    void mouseUp(const MouseEvent& event) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string text_;
    std::int64_t displayCount_ = -1;
    ExpandTriangleState triangle_ = ExpandTriangleState::None;
    std::function<void()> action_;
    bool mouseIsDown_ = false;
    QFont font_;
};

} // namespace vtl
