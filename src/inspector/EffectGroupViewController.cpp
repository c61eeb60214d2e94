/*
 * Carries out the title bar actions that every effect group shares. The marker, move and remove
 * actions run inside edit(), where the object is checked again and a refusal comes back as a
 * failed Status. The buttons have no return value, so that Status ends up in the log. The two
 * canvas actions only pass the object on and change nothing themselves.
 */
#include "inspector/EffectGroupViewController.h"

#include "model/EffectFilterDescriptions.h"
#include "objects/CompositionRectangularObject.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cmath>

namespace vtl {

EffectGroupViewController::EffectGroupViewController(InspectorGroupSpec spec)
    : InspectorGroupViewController(std::move(spec)) {}

// The cast gives null for a missing object as well as for one of another kind, so
// endMarkerAtCurrentTime() answers false in both cases.
std::shared_ptr<CompositionRectangularObject> EffectGroupViewController::visualObject() const {
    return std::dynamic_pointer_cast<CompositionRectangularObject>(currentObject());
}

bool EffectGroupViewController::endMarkerAtCurrentTime() const {
    std::shared_ptr<CompositionRectangularObject> object = visualObject();
    return object && object->endMarkerForEffectNamed(effectName(), currentTime());
}

void EffectGroupViewController::editCenter() {
    if (std::shared_ptr<CompositionBaseObject> object = currentObject(); object && canvasEditor_)
        canvasEditor_(object, effectName(), CanvasEdit::Center);
}

void EffectGroupViewController::editMask() {
    if (std::shared_ptr<CompositionBaseObject> object = currentObject(); object && canvasEditor_)
        canvasEditor_(object, effectName(), CanvasEdit::Mask);
}

void EffectGroupViewController::toggleEndMarker() {
    // Taken before the edit so that reading the old marker and writing its opposite use the same
    // effect and time.
    const std::string name = effectName();
    const double time = currentTime();
    const Status marked = edit("End Marker", [&](CompositionBaseObject& object) -> Status {
        auto* visual = dynamic_cast<CompositionRectangularObject*>(&object);
        if (!visual) return fail("The object has no effects.");
        visual->setEndMarker(!visual->endMarkerForEffectNamed(name, time), name, time);
        return {};
    });
    logIfFailed(marked, "The end marker was not changed");
}

void EffectGroupViewController::removeEffect() {
    // Copied out of the group, which may be dropped while the edit runs.
    const std::string group = groupName();
    // The pane drops this group while the effect goes; edit() keeps clear of it afterwards.
    const Status removed = edit("Remove Effect", [&](CompositionBaseObject& object) -> Status {
        object.removeEffect(group);
        return {};
    });
    // Uses the local Status and none of the group's fields, for the same reason.
    logIfFailed(removed, "The effect was not removed");
}

void EffectGroupViewController::moveEffectUp() {
    moveEffectBy(-1);
}

void EffectGroupViewController::moveEffectDown() {
    moveEffectBy(+1);
}

void EffectGroupViewController::moveEffectBy(int delta) {
    const std::string group = groupName();
    const Status moved = edit("Move Effect", [&](CompositionBaseObject& object) -> Status {
        auto* visual = dynamic_cast<CompositionRectangularObject*>(&object);
        if (!visual) return fail("The object has no effects.");
        const auto& names = visual->namesOfAllUsedEffects();
        // Looked up inside the edit, so the position is the one the object has now and not the one
        // last shown.
        const auto found = std::find(names.begin(), names.end(), group);
        if (found == names.end()) return fail("The effect is no longer on the object.");
        const long index = long(found - names.begin()) + delta;
        // Of three effects, index 2 moved by +1 gives 3 and index 0 moved by -1 gives -1. Both
        // stop here, so moveEffectBy() on the object gets only steps that stay in the list.
        if (index < 0 || index >= long(names.size())) return fail("The effect is already at that end.");
        visual->moveEffectBy(group, delta);
        return {};
    });
    logIfFailed(moved, "The effect was not moved");
}

} // namespace vtl
