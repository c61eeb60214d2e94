/*
 * Calls write() once and exits with 0 whatever Status comes back.
 */
#include "../src/Planted.h"

int main() {
    vtl::PlantedStore store;
    (void)store.write();
    return 0;
}
