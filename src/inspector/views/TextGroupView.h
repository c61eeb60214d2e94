#pragma once
// The content of the text group: the text entry (Return is a line break; typing commits when the
// entry loses the focus or the pane commits), the resize switch, and the look: the preset pop-up
// with its edit item, or the object's own font, colour and alignment, swapped with an animation
// that moves the groups below at every step. The font dialog is the group's and closes with it.

namespace vtl {

class InspectorContentViewRegistry;

void registerTextGroupContentView(InspectorContentViewRegistry& registry);

} // namespace vtl
