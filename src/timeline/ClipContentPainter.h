#pragma once
// Paints the body of a clip: the top bar, the body background, the media preview (thumbnails or a
// waveform, drawn by the object itself for the seconds in the painted rectangle only), the edge
// lines and the selection tint. It draws on any graphics context (over an item's painter, or a
// bitmap) in the body's unflipped coordinates, whose x counts from the clip's start. Painting never
// decodes or waits: objects whose previews are not ready show none, and are asked for them at the
// height drawn (so only clips that are drawn get previews made). Stateless; main thread.

#include "platform/foundation/Geometry.h"
#include "platform/graphics/Color.h"
#include "timeline/ClipPreviewSource.h"

namespace vtl {

class GraphicsContext;

struct ClipPaintRequest {
    Rect bounds; // the body's bounds
    Rect rect;   // the part to paint, full height, x from the clip's start
    bool selected = false;
    double pixelsPerSecond = 60;
    double thumbScrubTime = 0; // 0: not scrubbing
    Color selectedControlColor = Color::deviceRGB(0, 0.36, 0.85);
};

class ClipContentPainter {
public:
    static constexpr double topBarHeight = 16;
    static constexpr double selectionTintAlpha = 0.4;

    static void paint(GraphicsContext& context, const ClipPaintRequest& request,
                      const ClipPreviewSource& source);
};

} // namespace vtl
