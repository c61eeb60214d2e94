#include "../src/Planted.h"

// Tests may drop a result on purpose; they are not checked.
void plantedTest(vtl::PlantedStore& store) {
    (void)store.write();
}
