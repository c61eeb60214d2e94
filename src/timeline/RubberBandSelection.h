#pragma once
// The area selection of the timeline: the selection that a rubber band between the mouse-down
// point and the pointer makes, on top of what was selected when the band began. Owned by the
// sequencer view controller for the length of one band.

#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/Geometry.h"

#include <string>
#include <vector>

namespace vtl {

class SequencerGeometry;

class RubberBandSelection {
public:
    // The band starts as a 1 × 1 square at the mouse-down point.
    RubberBandSelection(Point mouseDown, ObjectList selectedBefore);

    Rect rect() const { return rect_; }
    const ObjectList& selectedBefore() const { return selectedBefore_; }

    struct Outcome {
        ObjectList selection;
        // One usage key for each object the band newly selects.
        std::vector<std::string> usageKeys;
        // The selection differs from the current one as an ordered list.
        bool changed = false;
    };
    // The pointer moved to p: the band spans the mouse-down point and p; the selection is what was
    // selected before followed by each object whose clip body (without its top bar) meets the band.
    Outcome dragTo(Point p, const CompositionObjectsContainer& container, const SequencerGeometry& geometry,
                   const ObjectList& currentSelection);

private:
    Point mouseDown_;
    Rect rect_;
    ObjectList selectedBefore_;
};

} // namespace vtl
