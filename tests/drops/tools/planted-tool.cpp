/*
 * Calls writeAt() once; the comma expression discards its Status and returns 0.
 */
#include "../src/Planted.h"

int main() {
    vtl::PlantedStore store;
    return static_cast<void>(store.writeAt(2)), 0;
}
