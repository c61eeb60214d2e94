// Must not compile: a mover outside the model makes the key itself.
#include "model/CompositionBaseObject.h"

void plantedMover(vtl::CompositionBaseObject& object) {
    object.setStartTimeEndTime(vtl::TimeMoveKey(), 0, 1); // refused
}
