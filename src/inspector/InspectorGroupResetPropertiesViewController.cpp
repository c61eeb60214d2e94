/*
 * Reverts the shown object at the group's current time, running the change through the base
 * class's edit.
 */
#include "inspector/InspectorGroupResetPropertiesViewController.h"

#include "model/CompositionBaseObject.h"

namespace vtl {

Status InspectorGroupResetPropertiesViewController::resetProperties() {
    const double time = currentTime();
    return edit("Reset", [time](CompositionBaseObject& object) -> Status {
        object.revertAtTime(time);
        return {};
    });
}

} // namespace vtl
