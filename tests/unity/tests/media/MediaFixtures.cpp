#include "MediaFixtures.h"

namespace {

// The timeline tests compile this file alone, so their makeSpan never meets it.
int makeSpan(int first, int last) {
    return last - first;
}

} // namespace

int mediaSpan() {
    return makeSpan(0, 1);
}
