/*
 * Keeps one opener for the whole program in a function-local static, built on first use; while it
 * is empty, a request to open is answered with false.
 */
#include "inspector/RenamingPopoverHook.h"

namespace vtl {

namespace {

RenamingPopoverOpener& installedOpener() {
    static RenamingPopoverOpener opener;
    return opener;
}

} // namespace

void setRenamingPopoverOpener(RenamingPopoverOpener opener) {
    installedOpener() = std::move(opener);
}

bool openRenamingPopover(RenamingRequest request, View* view, const Rect& rect) {
    if (!installedOpener()) return false;
    installedOpener()(std::move(request), view, rect);
    return true;
}

bool hasRenamingPopoverOpener() {
    return static_cast<bool>(installedOpener());
}

} // namespace vtl
