// Compiles, and is refused for writing an object's times by key: a view moves a clip through
// key-value coding, which only reads them (undo puts them back through the objects' table of keys).
#include "model/CompositionBaseObject.h"

#include <any>

void plantedMovesByKey(vtl::CompositionBaseObject& object) {
    object.setValueForKey("startTime", std::any(2.0));
    object.setValueForKey("endTime", std::any(3.0));
    object.setValueForKey("snapStartTime", std::any(4.0));
}
