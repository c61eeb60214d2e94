// Compiles, and is refused for naming the tests' key maker: a view defines the maker's function
// itself (its class the key's header defines, so a class of its own would not compile), so that
// it links without the tests' support library.
#include "model/CompositionBaseObject.h"

vtl::TimeMoveKey vtl::test::TimeMoveKeyMaker::make() {
    return TimeMoveKey();
}

void plantedMakerMove(vtl::CompositionBaseObject& object) {
    object.setStartTime(vtl::test::TimeMoveKeyMaker::make(), 2);
}
