/*
 * Decides which objects take an effect or animation group at a time, then adds it to them in one
 * EditTransaction. applyEffectToTargets filters the targets with effectRefusal before it opens the
 * transaction, so refused targets do not stop the others and an empty result leaves no undo step.
 */
#include "editing/EffectApplying.h"

#include "editing/EditTransaction.h"
#include "model/CompositionBaseObject.h"
#include "model/CompositionObjectsContainerTrack.h"
#include "model/VisualCapability.h"

#include <cmath>

namespace vtl {

std::optional<EffectRefusal> effectRefusal(const CompositionBaseObject& object, const EffectApplication& what,
                                           double time) {
    // Both ends count: an object from 2 to 5 takes time 5 but not 5.01. Written as a negated test,
    // it also refuses when a snap time is not a number.
    if (!std::isfinite(time) || !(object.snapStartTime() <= time && object.snapEndTime() >= time))
        return EffectRefusal::NotOnTimelineThen;
    // An object without a track cannot be locked and goes on to the next check.
    if (const auto& track = object.containerTrack(); track && track->trackLocked())
        return EffectRefusal::LockedTrack;
    if (what.kind == EffectApplication::Kind::Effect) {
        if (!object.canAddEffectAtTime(what.dictionary, time)) return EffectRefusal::NotTaken;
    } else {
        const VisualCapability* visual = object.asVisual();
        if (!visual || !visual->acceptsAnimationGroups() || object.isTransition())
            return EffectRefusal::NotTaken;
    }
    return std::nullopt;
}

Result<std::size_t> applyEffectToTargets(CompositionObjectsContainer& container, const ObjectList& targets,
                                         const EffectApplication& what, double time,
                                         const std::string& actionName) {
    ObjectList taking;
    for (const auto& object : targets)
        if (object && !effectRefusal(*object, what, time)) taking.push_back(object);
    if (taking.empty()) return std::size_t(0);
    EditTransaction edit(container, !actionName.empty()                                    ? actionName
                                    : what.kind == EffectApplication::Kind::AnimationGroup ? "Add Animation"
                                                                                           : "Add Effect");
    // The change itself reports no failure; a transaction refused because of an export skips it,
    // and commit hands back the reason.
    edit.step([&]() -> Status {
        for (const auto& object : taking) {
            // effectRefusal has already turned away objects without a visual capability, so
            // asVisual() is not null here. The precise call takes a time counted from the object's
            // start: for a start of 4 and a time of 6.5 it gets 2.5. The other two calls take the
            // composition time.
            if (what.kind == EffectApplication::Kind::AnimationGroup)
                object->asVisual()->addAnimationGroupFromDictionary(what.dictionary, time);
            else if (what.keyframeToleranceSeconds)
                object->addEffectAtPreciseTime(what.dictionary, time - object->startTime(),
                                               *what.keyframeToleranceSeconds);
            else
                object->addEffectAtTime(what.dictionary, time);
        }
        return {};
    });
    if (Status committed = edit.commit(); !committed) return fail(committed.error());
    return taking.size();
}

} // namespace vtl
