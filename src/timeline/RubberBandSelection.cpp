/*
 * Builds the selection afresh on each drag step from what was selected before the band, so an
 * object the band has moved away from drops out without being tracked. Just the band's rectangle
 * is kept from one step to the next; the outcome is handed back for the caller to apply.
 */
#include "timeline/RubberBandSelection.h"

#include "drawing/GeometryFunctions.h"
#include "model/CompositionBaseObject.h"
#include "timeline/SequencerGeometry.h"

#include <algorithm>
#include <utility>

namespace vtl {

namespace {

bool listHolds(const ObjectList& list, const CompositionBaseObject* object) {
    return std::any_of(list.begin(), list.end(),
                       [object](const auto& entry) { return entry.get() == object; });
}

} // namespace

RubberBandSelection::RubberBandSelection(Point mouseDown, ObjectList selectedBefore)
    : mouseDown_(mouseDown)
    , rect_{mouseDown.x, mouseDown.y, 1, 1}
    , selectedBefore_(std::move(selectedBefore)) {}

RubberBandSelection::Outcome RubberBandSelection::dragTo(Point p,
                                                         const CompositionObjectsContainer& container,
                                                         const SequencerGeometry& geometry,
                                                         const ObjectList& currentSelection) {
    rect_ = rectEnclosingPoints(mouseDown_, p);
    Outcome outcome;
    outcome.selection = selectedBefore_;
    for (const auto& object : container.objects()) {
        // Selected before and met again: listed once, so the selection never holds it twice.
        if (!object || listHolds(outcome.selection, object.get())) continue;
        // An empty body, as a very low row gives, can't be picked even when the band covers it.
        const Rect body = geometry.rectForObject(container, *object, ClipRectPart::BodyOnly);
        if (!body.isEmpty() && body.intersects(rect_)) outcome.selection.push_back(object);
    }
    // The comparison is with the selection as it is now, so an object the band keeps holding gives
    // a key on the step that adds it and no more, provided the caller applies each outcome before
    // the next step.
    for (const auto& object : outcome.selection) {
        if (!listHolds(currentSelection, object.get()))
            outcome.usageKeys.push_back("Recording_Clip_Select" + object->className() + "_Composition");
    }
    outcome.changed = outcome.selection != currentSelection;
    return outcome;
}

} // namespace vtl
