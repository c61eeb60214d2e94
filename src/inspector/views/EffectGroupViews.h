#pragma once
// The contents of the effect groups (none, one, two or three sliders over the filter's slider
// range, or the chroma key's colour and two sliders) and of the transition groups (type, start and
// end; each type's parameters). A slider drag is one undo step.

namespace vtl {

class InspectorContentViewRegistry;

void registerEffectAndTransitionContentViews(InspectorContentViewRegistry& registry);

} // namespace vtl
