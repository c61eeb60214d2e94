/*
 * Gathers ways in which the Status or Result of a call can be dropped, kept or bound to a name.
 * The functions are grouped by outcome: results thrown away, results used beside casts that touch
 * no call, names left unread, and names that are read. The shape of each statement matters here,
 * not what the store does.
 */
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
    // static_cast<void> and std::ignore discard the value just as the C-style cast does.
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
    // The name lives only as long as the if statement, but it is tested and logged there, so the
    // result counts as used.
    if (Status written = store.write(); !written) logIfFailed(written, "The planted store was not written");
    Status later = store.write();
    logIfFailed(later, "The planted store was not written later");
}

struct [[nodiscard]] PlantedReply {
    bool ok = false;
};
PlantedReply plantedAsk();
Result<int> plantedCountOf(PlantedStore& store);

// Failure results bound to a name that nothing reads.
void plantedUnreadBindings(PlantedStore& store) {
    Status unused = store.write();
    // maybe_unused only silences the compiler's warning about the name; the Status is still not
    // looked at.
    [[maybe_unused]] auto ignored = store.writeAt(3);
    [[maybe_unused]] const Status kept{store.write()};
    Result<int> counted = plantedCountOf(store);
    PlantedReply reply = plantedAsk();
    vtl::Status qualified = store.write();
}

// Bindings that are read, or hold no call's result, pass.
Status plantedReadBindings(PlantedStore& store, bool again) {
    Status first = store.write();
    if (!first) return first;
    Result<int> counted = plantedCountOf(store);
    logIfFailed(counted, "The planted store was not counted");
    auto plain = store.write();
    Status empty = {};
    [[maybe_unused]] const int size = plantedCount();
    if (Status written = store.write(); written && again) return written;
    PlantedReply reply = plantedAsk();
    return reply.ok ? Status{} : fail("No reply.");
}

} // namespace vtl
