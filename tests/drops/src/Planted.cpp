#include "Planted.h"

#include <functional>
#include <tuple>

namespace vtl {

// Declarators that spell (void) but cast nothing.
int plantedCount(void);
using PlantedCheck = std::function<Status(void)>;
struct PlantedCallable {
    Status operator()(void) const { return {}; }
};

void plantedDrops(PlantedStore& store, PlantedStore* other, int unusedParameter) {
    (void)store.write();
    (void)other->write();
    if (other) (void)other->write();
    (void)store.write();
    static_cast<void>(store.write());
    std::ignore = store.write();
    for (int i = 0; i < 2; ++i)
        (void)store.writeAt(i);
    if (unusedParameter > 0)
        logIfFailed(store.write(), "The planted store was not written");
    else
        (void)store.write();
}

void plantedKeeps(PlantedStore& store, int unusedParameter, int* counter) {
    (void)unusedParameter;
    (void)counter[0];
    // A comment may say (void)store.write(); and a string too:
    const char* text = "(void)store.write();";
    (void)text;
    if (Status written = store.write(); !written) logIfFailed(written, "The planted store was not written");
    Status later = store.write();
    logIfFailed(later, "The planted store was not written later");
}

} // namespace vtl
