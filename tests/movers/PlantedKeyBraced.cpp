// Must not compile: a mover outside the model makes the key from braces.
#include "model/CompositionBaseObject.h"

void plantedBracedMover(vtl::CompositionBaseObject& object) {
    object.moveSnapStartTimeByTimeValue({}, 2); // refused
}
