/*
 * Keeps the current thread's innermost stop in a thread-local pointer; each scope sets it and puts
 * the previous one back.
 */
#include "platform/foundation/WorkStop.h"

namespace vtl {

namespace {

thread_local const WorkStop* currentWorkStop = nullptr;

} // namespace

WorkStop::Scope::Scope(const WorkStop& stop)
    : previous_(currentWorkStop) {
    currentWorkStop = &stop;
}

WorkStop::Scope::~Scope() {
    currentWorkStop = previous_;
}

bool WorkStop::requestedHere() {
    return currentWorkStop && currentWorkStop->requested();
}

} // namespace vtl
