/*
 * Shows a transition's type and times and applies changes to them. Times are held in values_ as
 * seconds from the snapped start, and setTime adds that start back before writing. A time change
 * goes through edit, while a type change goes through changeGroupsOfObject because it also changes
 * which groups the pane shows.
 */
#include "inspector/TransitionPropertiesViewController.h"

#include "objects/CompositionTransition.h"
#include "platform/foundation/Localization.h"

#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

std::shared_ptr<CompositionTransition> asTransition(const std::shared_ptr<CompositionBaseObject>& object) {
    return std::dynamic_pointer_cast<CompositionTransition>(object);
}

} // namespace

std::vector<std::string> TransitionPropertiesViewController::typeTitles() {
    // The order is the numbering: the entry at 4 is the colour transition, and transitionChosen
    // takes that same number.
    return {localizedString("Transition_Dissolve"),     localizedString("Transition_CopyMachine"),
            localizedString("Transition_PageCurl"),     localizedString("Transition_Ripple"),
            localizedString("Transition_Color"),        localizedString("Transition_BarSwipe"),
            localizedString("Transition_BlurDissolve"), localizedString("Transition_PageCurlWithShadow")};
}

void TransitionPropertiesViewController::takeValuesFromObjectIsPlaying(bool playing) {
    std::shared_ptr<CompositionTransition> transition = asTransition(currentObject());
    values_.enabled = transition != nullptr;
    // Without a transition, or during playback, the last type and times stay in values_.
    if (!transition || playing) return;
    values_.type = transition->transitionType();
    values_.duration = std::max(0.0, transition->duration());
    // Both times are taken from one origin: with a snapped start of 30, a global end of 33 is
    // shown as 3.
    const double origin = transition->snapStartTime();
    values_.start = transition->transitionStartTimeInGlobalTime() - origin;
    values_.end = transition->transitionEndTimeInGlobalTime() - origin;
}

Status TransitionPropertiesViewController::transitionChosen(int type) {
    std::shared_ptr<CompositionTransition> transition = asTransition(currentObject());
    if (!transition) return fail("No transition is shown.");
    // An unknown number is refused before the object is touched, so setTransitionType only gets
    // types that have a description.
    if (!CompositionTransition::descriptionOfType(type)) return fail("There is no such transition.");
    if (type == transition->transitionType()) return {};
    return changeGroupsOfObject(container(), transition, "Transition Type",
                                [type](CompositionBaseObject& object) {
                                    // The pointer form of the cast gives null for another kind of
                                    // object, which becomes a failed Status and not an exception.
                                    auto* changed = dynamic_cast<CompositionTransition*>(&object);
                                    if (!changed) return Status(fail("The object is no transition."));
                                    changed->setTransitionType(type);
                                    return Status();
                                });
}

Status TransitionPropertiesViewController::transitionStartTimeSet(double secondsFromSnappedStart) {
    return setTime(secondsFromSnappedStart, true);
}

Status TransitionPropertiesViewController::transitionEndTimeSet(double secondsFromSnappedStart) {
    return setTime(secondsFromSnappedStart, false);
}

// The entry is held between 0 and the duration, then made global: with a duration of 4 and a
// snapped start of 30, an entry of 6 is written as 34. A missing transition or an entry that is
// not finite changes nothing.
Status TransitionPropertiesViewController::setTime(double secondsFromSnappedStart, bool start) {
    std::shared_ptr<CompositionTransition> transition = asTransition(currentObject());
    if (!transition || !std::isfinite(secondsFromSnappedStart)) {
        takeValuesFromObject();
        return fail("The time is not a number.");
    }
    // The sliders span the transition's own length; a typed value beyond it goes to its end.
    const double relative = std::clamp(secondsFromSnappedStart, 0.0, std::max(0.0, transition->duration()));
    const double time = transition->snapStartTime() + relative;
    // The callback borrows time and start by reference, so it has to run before this method
    // returns.
    return edit(start ? "Transition Start" : "Transition End", [&](CompositionBaseObject& object) -> Status {
        auto* changed = dynamic_cast<CompositionTransition*>(&object);
        if (!changed) return fail("The object is no transition.");
        if (start)
            changed->setTransitionStartTimeInGlobalTime(time);
        else
            changed->setTransitionEndTimeInGlobalTime(time);
        return {};
    });
}

} // namespace vtl
