#pragma once
// Registers the video effects, audio effects and animations popovers with the composition
// window's popover registry under their class names. Idempotent; the program calls it before the
// first window opens.

namespace vtl {

void registerLibraryEffectPopovers();

} // namespace vtl
