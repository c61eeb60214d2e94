// Must not compile: a timeline view moves a clip by the setters of one time, without the key.
#include "model/CompositionBaseObject.h"

void plantedKeylessMoves(vtl::CompositionBaseObject& object) {
    object.setStartTime(2);        // refused
    object.setEndTime(3);          // refused
    object.moveSnapStartTimeTo(4); // refused
    object.setSnapStartTime(5);    // refused
}
