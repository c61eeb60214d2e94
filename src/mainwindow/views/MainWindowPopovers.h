#pragma once
// Registers the window's own popover contents (objects overview, chapter-mark overview, go to
// time) with the popover registry. Idempotent; the window calls it before it first shows one.

namespace vtl {

void registerMainWindowPopovers();

} // namespace vtl
