#pragma once
// The content of the mouse cursor group: the pointer and click switches, the pointer-kind pop-up
// (each item carries its kind), the click preset pop-up with its edit item, and the click sound
// switch; the edit item opens the mouse preset editor beside the pop-up.

namespace vtl {

class InspectorContentViewRegistry;

void registerMouseVisualizationContentView(InspectorContentViewRegistry& registry);

} // namespace vtl
