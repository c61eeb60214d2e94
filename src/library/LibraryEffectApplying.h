#pragma once
// How the effect and animation popovers hand their choice to the composition: each apply is one
// undo step on the window's selection at its current time, and adds nothing (and records no step)
// where no object takes it. Also the drag types and payloads they write. Free functions, main
// thread.

#include "library/VideoEffectCatalog.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vtl {

class CompositionBaseObject;
class CompositionMainWindowController;

inline constexpr const char* videoEffectDragType = "com.morlune.vistrel.VideoEffect";
inline constexpr const char* audioEffectDragType = "com.morlune.vistrel.AudioEffect";
inline constexpr const char* animationGroupDragType = "dragType_AnimationGroup";

// The payload of a drag: the dictionary as a binary property list.
std::vector<std::uint8_t> libraryDragPayload(const PlistDictionary& dictionary);

// The picker's effects that the selection (every object, with nothing selected) takes now, in
// order: an effect an object already uses is left out.
std::vector<VideoEffectEntry> videoEffectsForSelection(const CompositionMainWindowController& window);
// The video effect {"name", "displayName"} on every selected object (every object with nothing
// selected). Fails when the composition cannot change now.
Status applyVideoEffect(CompositionMainWindowController& window, const PlistDictionary& effect);

// The audio effect on each selected object that takes it now; answers how many did.
Result<std::size_t> applyAudioEffect(CompositionMainWindowController& window, const PlistDictionary& effect);

// Whether an animation group may go on the object at the time: it takes groups (audio, speech and
// transitions do not) and lies on the timeline then.
bool objectTakesAnimationGroupAtTime(const CompositionBaseObject& object, double time);
// Whether any selected object would take a group now (the Apply button).
bool selectionTakesAnimationGroup(const CompositionMainWindowController& window);
// The group on each selected object that takes it now; answers how many did.
Result<std::size_t> applyAnimationGroup(CompositionMainWindowController& window,
                                        const PlistDictionary& group);

} // namespace vtl
