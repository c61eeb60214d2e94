/*
 * Runs a group of numbers from a table of bindings. A read fills numbers_, a cache that shares its
 * indexes with the table; an edit finds its binding, checks the lower bound and passes the write
 * to editValue, which makes the undo step.
 */
#include "inspector/VisualNumbersGroupController.h"

#include "objects/CompositionRectangularObject.h"

#include <cmath>

namespace vtl {

VisualNumbersGroupController::VisualNumbersGroupController(InspectorGroupSpec spec,
                                                           std::span<const VisualNumberBinding> bindings)
    : VisualObjectGroupController(std::move(spec))
    , bindings_(bindings) {
    // One slot per binding is made here because readValues assigns by index and never grows the
    // vector.
    for (const VisualNumberBinding& binding : bindings_)
        numbers_.push_back(binding.initial);
}

double VisualNumbersGroupController::number(std::size_t index) const {
    return index < numbers_.size() ? numbers_[index] : 0;
}

void VisualNumbersGroupController::readValues(const CompositionRectangularObject& object, double time) {
    for (std::size_t i = 0; i < bindings_.size(); ++i)
        numbers_[i] = bindings_[i].read(object, time);
}

Status VisualNumbersGroupController::numberChanged(std::size_t index, double value) {
    if (index >= bindings_.size()) return fail("The group has no such value.");
    const VisualNumberBinding& binding = bindings_[index];
    // Non-finite input, negative infinity included, skips this test so that editValue refuses it
    // with its own message.
    if (std::isfinite(value) && value < binding.smallestAccepted) {
        takeValuesFromObject();
        return fail(binding.tooSmallMessage);
    }
    return editValue(binding.undoName, value,
                     [&binding, value](CompositionRectangularObject& object, double time) {
                         binding.write(object, value, time);
                     });
}

} // namespace vtl
