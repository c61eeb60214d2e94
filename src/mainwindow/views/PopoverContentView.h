#pragma once
// What a popover content controller of the window's views offers the presenter: its view, made on
// first request. The popover takes the view and deletes it when it goes, so the controller keeps
// it only weakly.

class QWidget;

namespace vtl {

class PopoverContentView {
public:
    virtual QWidget* popoverView() = 0;

protected:
    ~PopoverContentView() = default;
};

} // namespace vtl
