#pragma once
// The movie and sound libraries are loaded the first time a movie or sound file is opened or
// written, not when the program starts: loading them takes a while, which a program that never
// touches a movie should not pay. A program that will soon need them loads them ahead of time on
// a thread of its own, while it does other work.

namespace vtl {

// Starts loading them on a thread of their own and returns at once; nothing when they are loaded
// or being loaded already. A movie opened meanwhile waits for the load; the program's end waits
// for it too.
void loadMediaLibrariesInBackground();

} // namespace vtl
