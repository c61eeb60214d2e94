#pragma once

#include "platform/foundation/Log.h"

namespace vtl {

struct PlantedStore {
    Status write();
    Status writeAt(int index);
};

// A declaration of a function without parameters is no cast.
int plantedWithoutParameters(void);

inline void plantedInHeader(PlantedStore& store) {
    (void)store.writeAt(1);
}

} // namespace vtl
