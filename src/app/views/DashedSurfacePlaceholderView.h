#pragma once
// The empty frame shown where the device's live picture would be: a dashed rounded outline, nothing
// filled. Owned by the sheet it is placed in; main thread.

#include "platform/ui/View.h"

namespace vtl {

class DashedSurfacePlaceholderView : public View {
public:
    explicit DashedSurfacePlaceholderView(const Rect& frame = Rect(0, 0, 240, 400));

    void drawRect(GraphicsContext& context, const Rect& dirtyRect) override;
};

} // namespace vtl
