// Compiles: the test-support key opens the time setters.
#include "model/CompositionBaseObject.h"
#include "model/CompositionObjectsContainer.h"
#include "objects/CompositionRectangularObject.h"
#include "support/TimeMoveKeyForTests.h"

// Each call passes a key from timeMoveKey() where the planted files pass braces or nothing, so
// this file stops compiling if one of these movers no longer takes it.
void placeForTest(vtl::CompositionBaseObject& object, vtl::CompositionObjectsContainer& container) {
    object.setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 1);
    object.setStartTime(vtl::test::timeMoveKey(), 2);
    object.setEndTime(vtl::test::timeMoveKey(), 3);
    object.moveSnapStartTimeTo(vtl::test::timeMoveKey(), 4);
    object.setSnapStartTime(vtl::test::timeMoveKey(), 5);
    container.moveAllObjectsBeginningAfter(vtl::test::timeMoveKey(), 1, 2);
}

// Apart from placeForTest() because this setter is reached through the rectangular type, not the
// base type.
void stretchEndForTest(vtl::CompositionRectangularObject& object) {
    object.animationStretchModeIgnoringSetEndTime(vtl::test::timeMoveKey(), 4);
}
