// Must not compile: a view defines the tests' key function itself, to move a clip with it.
#include "model/CompositionBaseObject.h"

namespace vtl::test {
TimeMoveKey timeMoveKey() {
    return TimeMoveKey(); // refused
}
} // namespace vtl::test

void plantedViewMove(vtl::CompositionBaseObject& object) {
    object.setStartTime(vtl::test::timeMoveKey(), 2);
}
