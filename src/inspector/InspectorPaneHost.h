#pragma once
// What the inspector pane's view does for the pane's logic (CompositionObjectPropertiesViewController):
// commit typing, report and set the scroll position, make and drop the groups' views, lay them out
// and move the focus. Implemented by the pane view, which outlives the logic it hands itself to;
// main thread only.

#include <cstddef>

namespace vtl {

class InspectorPaneHost {
public:
    virtual ~InspectorPaneHost() = default;
    // A field being typed into commits its value now.
    virtual void commitEditing() = 0;
    // The height of the visible part of the pane.
    virtual double visibleHeight() const = 0;
    // The top of the visible part, 0 being the top of the first group.
    virtual double scrollOffset() const = 0;
    virtual void scrollToOffset(double y) = 0;
    // Groups are about to go: their views must let go of them first.
    virtual void groupsWillBeRemoved() = 0;
    // The list of groups was replaced: make their views.
    virtual void groupsReplaced() = 0;
    // Places or sizes changed.
    virtual void layoutChanged() = 0;
    // Moves the keyboard focus into a group (the control with the tag, or the group's first).
    virtual void focusGroup(std::size_t index, int tag) = 0;
};

} // namespace vtl
