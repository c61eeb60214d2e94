#pragma once
// What the groups of a visual object's look share: the shape their shape groups show, and the
// bound that a flag or a choice passes through the numeric edit.

#include "objects/CompositionRectangularObject.h"
#include "objects/CompositionShapeObject.h"

namespace vtl::detail {

// The groups of a shape only ever show shapes; anything else is a wrong registration.
inline CompositionShapeObject* asShape(CompositionRectangularObject& object) {
    return dynamic_cast<CompositionShapeObject*>(&object);
}
inline const CompositionShapeObject* asShape(const CompositionRectangularObject& object) {
    return dynamic_cast<const CompositionShapeObject*>(&object);
}

// A flag or a choice has no bad values; one undo step through the numeric path.
inline constexpr double anyFiniteValue = 0;

} // namespace vtl::detail
