#pragma once
// Installs the painter that still objects build their timeline thumbnails with: the object alone,
// planned by a renderer of its own without the background, its visible part scaled into the
// thumbnail, and drawn later beside the main thread. Called once at start-up (and by tests).

namespace vtl {

void installObjectThumbnailPainter();

} // namespace vtl
