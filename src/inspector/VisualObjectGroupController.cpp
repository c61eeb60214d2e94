/*
 * Connects the geometry groups to the shown object: refreshes go through the subclass's
 * readValues, and edits go through the inherited edit with the write passed in as a function.
 */
#include "inspector/VisualObjectGroupController.h"

#include "objects/CompositionRectangularObject.h"

#include <cmath>

namespace vtl {

void VisualObjectGroupController::takeValuesFromObjectIsPlaying(bool playing) {
    auto object = std::dynamic_pointer_cast<CompositionRectangularObject>(currentObject());
    if (!object) return;
    // During playback an object without animation keeps the values already shown, which spares a
    // read per refresh.
    if (playing && !object->isAnimationEnabled()) return;
    readValues(*object, currentTime());
}

Status VisualObjectGroupController::editValue(
    const std::string& actionName, double value,
    const std::function<void(CompositionRectangularObject&, double time)>& change) {
    if (!std::isfinite(value)) {
        // Reading again replaces the rejected input with the object's real value.
        takeValuesFromObject();
        return fail("The value is not a number.");
    }
    const double time = currentTime();
    return edit(actionName, [&](CompositionBaseObject& object) -> Status {
        auto* visual = dynamic_cast<CompositionRectangularObject*>(&object);
        if (!visual) return fail("The object has no such value.");
        change(*visual, time);
        return {};
    });
}

} // namespace vtl
