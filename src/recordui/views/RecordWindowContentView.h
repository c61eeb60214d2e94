#pragma once
// The record window's content: flipped, and a press on its background moves the window. Owned
// by the RecordWindow; main thread.

#include "platform/ui/View.h"

#include <functional>

namespace vtl {

class RecordWindowContentView : public View {
public:
    explicit RecordWindowContentView(std::function<void()> didResize);

    bool isFlipped() const override { return true; }
    void mouseDown(const MouseEvent& event) override;
    void mouseUp(const MouseEvent& event) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::function<void()> didResize_;
    // A move of the window asked of the window manager by the last press.
    bool moveAsked_ = false;
};

} // namespace vtl
