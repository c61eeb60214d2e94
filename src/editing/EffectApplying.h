#pragma once
// Puts an effect or an animation group on objects, wherever the user asks for it (a drop on the
// canvas or the timeline, a picker, a menu, the effect list): one set of checks of what an object
// takes, and one undo step for all the targets. Free functions, main thread.

#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Result.h"

#include <cstddef>
#include <optional>
#include <string>

namespace vtl {

// An effect dictionary ({"name", ...}) or an animation group dictionary, as the library hands it
// over.
struct EffectApplication {
    enum class Kind { Effect, AnimationGroup };
    Kind kind = Kind::Effect;
    PlistDictionary dictionary;
    // With a tolerance, an effect joins the keyframe within that many seconds of the time rather
    // than making one (a drop on the timeline, where a pixel spans time).
    std::optional<double> keyframeToleranceSeconds;
};

enum class EffectRefusal {
    NotOnTimelineThen, // the object does not lie on the timeline at the time
    LockedTrack,
    NotTaken, // the object refuses the effect then (has it, or is of a kind that takes none)
};

// Why the object does not take it at the composition time; nothing when it does.
std::optional<EffectRefusal> effectRefusal(const CompositionBaseObject& object, const EffectApplication& what,
                                           double time);

// Puts it on each target that takes it at the time, all as one undo step named actionName ("Add
// Effect" or "Add Animation" when empty), and no step at all when no target takes it. Answers how many
// took it; fails, changing nothing, when the composition cannot change now.
Result<std::size_t> applyEffectToTargets(CompositionObjectsContainer& container, const ObjectList& targets,
                                         const EffectApplication& what, double time,
                                         const std::string& actionName = {});

} // namespace vtl
