#pragma once
// Told when a popover's window shows (at once, or at the release of a button held when it was asked
// to show) and when it closes, whether by its owner or by the user. Not owned by the popover: a
// delegate that goes first is forgotten by the popovers it still serves, so a later close tells
// nobody rather than a delegate that is gone. The popover stays alive through each call, whoever
// lets go of it there.

#include <vector>

namespace vtl {

class Popover;

class PopoverDelegate {
public:
    virtual void popoverDidShow(Popover&) {}
    virtual void popoverWillClose(Popover&) {}
    virtual void popoverDidClose(Popover&) {}

protected:
    PopoverDelegate() = default;
    // A copy serves no popover.
    PopoverDelegate(const PopoverDelegate&) {}
    PopoverDelegate& operator=(const PopoverDelegate&) { return *this; }
    ~PopoverDelegate();

private:
    friend class Popover;
    // The popovers whose delegate this is (each removes itself when it goes or changes delegate).
    std::vector<Popover*> served_;
};

} // namespace vtl
