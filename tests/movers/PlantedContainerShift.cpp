// Must not compile: a shift of later clips behind the model.
#include "model/CompositionObjectsContainer.h"

void plantedShift(vtl::CompositionObjectsContainer& container) {
    container.moveAllObjectsBeginningAfter({}, 1, 2); // refused
}
