// Must not compile: a kind of object of a view's own keeps the key its override is handed, to move
// clips later from anywhere.
#include "model/CompositionBaseObject.h"

#include <optional>

struct PlantedKeyKeeper : vtl::CompositionBaseObject {
    using CompositionBaseObject::CompositionBaseObject;

    void setStartTime(const vtl::TimeMoveKey& key, double startTime) override {
        kept.emplace(key);           // refused
        vtl::TimeMoveKey copy = key; // refused
        CompositionBaseObject::setStartTime(copy, startTime);
    }

    std::optional<vtl::TimeMoveKey> kept;
};

void plantedLaterMove(PlantedKeyKeeper& keeper, vtl::CompositionBaseObject& object) {
    object.setEndTime(*keeper.kept, 3);
}
