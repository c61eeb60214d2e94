// Compiles: the test-support key opens the time setters.
#include "model/CompositionBaseObject.h"
#include "model/CompositionObjectsContainer.h"
#include "support/TimeMoveKeyForTests.h"

void placeForTest(vtl::CompositionBaseObject& object, vtl::CompositionObjectsContainer& container) {
    object.setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 1);
    container.moveAllObjectsBeginningAfter(vtl::test::timeMoveKey(), 1, 2);
}
