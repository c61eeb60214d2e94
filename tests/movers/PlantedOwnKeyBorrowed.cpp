// Compiles, and is refused for naming the objects' own key: a view derives a kind of object of its
// own only to hand that key out and move a clip with it.
#include "model/CompositionBaseObject.h"

struct PlantedKeyLender : vtl::CompositionBaseObject {
    static vtl::TimeMoveKey lend() { return ownTimeMoveKey(); }
};

void plantedLentMove(vtl::CompositionBaseObject& object) {
    object.setStartTime(PlantedKeyLender::lend(), 2);
}
