/*
 * Holds one program-wide set of hooks, empty until set, read by reference.
 */
#include "mainwindow/views/CompositionWindowHooks.h"

#include <utility>

namespace vtl {

namespace {

CompositionWindowHooks& installedWindowHooks() {
    static CompositionWindowHooks hooks;
    return hooks;
}

} // namespace

void setCompositionWindowHooks(CompositionWindowHooks hooks) {
    // Replaces the whole set in place: references handed out earlier see the new hooks.
    installedWindowHooks() = std::move(hooks);
}

const CompositionWindowHooks& compositionWindowHooks() {
    return installedWindowHooks();
}

} // namespace vtl
