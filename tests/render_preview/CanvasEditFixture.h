/*
 * Lets a test edit a canvas as a user would, by feeding mouse events to a controller tied to a
 * real document and then looking at the objects' rectangles. A test adds boxes, selects them
 * through the shared editing state and drags between two canvas points, which the current
 * placement turns into view points. The selection must be made before the controller collects the
 * attributes it works from. An undo round trip can be taken over the same document.
 */
#pragma once
// A small composition for the canvas editing tests: a 400 × 200 canvas shown at one view point per
// canvas unit without offset, rectangles with a natural size, and the editing state of the window.

#include "editing/EditingState.h"
#include "model/CompositionObjectsContainerTrack.h"
#include "model/TransitionCapability.h"
#include "model/support/ModelFixture.h"
#include "model/support/UndoRoundTrip.h"
#include "objects/CompositionRectangularObject.h"
#include "render/preview/CanvasEditController.h"
#include "support/TimeMoveKeyForTests.h"

#include <gtest/gtest.h>
#include <memory>
#include <type_traits>

namespace vtl::test {

class CanvasBox : public CompositionRectangularObject {
public:
    using CompositionRectangularObject::CompositionRectangularObject;
    // Answers from a plain field, so a test can change the natural size of a box at any time.
    Size originalSize() const override { return natural; }
    bool wantsNonProportionalResizingByDefault() const override { return freeAspect; }
    Size natural{100, 50};
    bool freeAspect = false;
};

// Stands in for a transition: only what makes it one.
class CanvasTransition : public CompositionRectangularObject, public TransitionCapability {
public:
    using CompositionRectangularObject::CompositionRectangularObject;
    // Returning itself is what marks the object as a transition. Its transition times stay 0
    // whatever span it is given, and there is nothing to set up.
    TransitionCapability* transitionCapability() override { return this; }
    double transitionStartTime() const override { return 0; }
    double transitionEndTime() const override { return 0; }
    double transitionStartTimeInGlobalTime() const override { return 0; }
    double transitionEndTimeInGlobalTime() const override { return 0; }
    double earliestGlobalEndTime() const override { return 0; }
    double latestGlobalStartTime() const override { return 0; }
    void setupTimes() override {}
};

class CanvasEditFixture : public ModelFixture {
protected:
    CanvasEditFixture() {
        container()->setCanvasSize({400, 200});
        controller.setObjectsContainer(document.objectsContainer());
        place(1, 0, 0);
    }

    // Scaling and offset of the canvas in the view; the whole canvas shows.
    void place(float scaling, float offsetX, float offsetY) {
        // The bounds grow with the scaling: at 2 they are 800 × 400. The 400 and 200 repeat the
        // canvas size set in the constructor, and the two must change together.
        CanvasPlacement placement;
        placement.displayScalingX = placement.displayScalingY = scaling;
        placement.offsetX = offsetX;
        placement.offsetY = offsetY;
        placement.representedBoundsSize = Size{400 * scaling, 200 * scaling};
        controller.setPlacement(placement);
    }

    template <typename T = CanvasBox>
    std::shared_ptr<T> addBox(const Rect& rect, double start = 0, double end = 10) {
        auto object = makeModelObject<T>(container());
        // Gives the box its rectangle as natural size, so it starts out unscaled. The check is
        // made at compile time because other types have no such field and would not compile with a
        // plain condition.
        if constexpr (std::is_same_v<T, CanvasBox>) object->natural = rect.size;
        object->setStartTimeEndTime(vtl::test::timeMoveKey(), start, end);
        object->setRect(rect, 0);
        container()->addObject(object);
        return object;
    }

    // View points equal canvas units at scaling 1 without offset.
    Point view(Point canvas) const { return controller.viewPointFromCanvasPoint(canvas); }

    // The whole way is covered in a single drag event. The modifiers go with the press and the
    // drag, while the release takes none.
    void drag(Point from, Point to, CanvasModifiers modifiers = {}) {
        controller.mouseDown(view(from), modifiers);
        controller.mouseDragged(view(to), modifiers);
        controller.mouseUp(view(to));
    }

    UndoRoundTrip roundTrip() { return UndoRoundTrip(undoManager(), document.objectsContainer()); }

    // The controller collects from the selection, so the state is set first; with the order
    // reversed it would work from the previous selection.
    void select(const ObjectList& objects) {
        state.setSelectedObjects(objects);
        controller.collectMouseDownObjectAttributes();
    }

    EditingState state;
    // Built from the state, so it must stay declared after it: the state is then constructed first
    // and destroyed last.
    CanvasEditController controller{state};
};

// Checks the four numbers separately and without stopping, so one failure shows every component
// that is off.
inline void expectRectNear(const Rect& actual, const Rect& expected, double tolerance = 1e-3) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, tolerance);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, tolerance);
    EXPECT_NEAR(actual.size.width, expected.size.width, tolerance);
    EXPECT_NEAR(actual.size.height, expected.size.height, tolerance);
}

} // namespace vtl::test
