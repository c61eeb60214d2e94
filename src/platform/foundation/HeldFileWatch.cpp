/*
 * Keeps a thread's watches as a stack linked through previous_, so they must be destroyed on that
 * thread in reverse order of construction.
 */
#include "platform/foundation/HeldFileWatch.h"

#include <utility>

namespace vtl {

namespace {

thread_local const HeldFileWatch* currentHeldFileWatch = nullptr;

} // namespace

HeldFileWatch::HeldFileWatch(Calls calls)
    : calls_(std::move(calls))
    , previous_(currentHeldFileWatch) {
    currentHeldFileWatch = this;
}

HeldFileWatch::~HeldFileWatch() {
    currentHeldFileWatch = previous_;
}

const HeldFileWatch* HeldFileWatch::here() {
    return currentHeldFileWatch;
}

} // namespace vtl
