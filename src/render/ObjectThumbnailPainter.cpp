#include "render/ObjectThumbnailPainter.h"

#include "model/CanvasLimits.h"
#include "model/CompositionObjectsContainer.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/ObjectThumbnail.h"
#include "render/RasterTargetDrawing.h"
#include "render/VTLObjectsContainerRenderer.h"

namespace vtl {

namespace {

// The object alone at the thumbnail's size: the canvas is placed so that the visible part fills
// the thumbnail, so no canvas-sized picture is made, whatever the canvas, and the object's own
// picture (a text's layout above all) is made at the thumbnail's scale. The pictures are taken
// here, on the thread that reads the model; they are drawn by the returned drawing, on the
// thumbnails' own thread, without the worker pool the preview's frames draw on.
ObjectThumbnail::Drawing planThumbnail(CompositionRectangularObject& object, double time, const Rect& visible,
                                       int width, int height) {
    const CompositionObjectsContainer* container = object.compositionObjectsContainer();
    auto self = std::static_pointer_cast<CompositionBaseObject>(
        std::const_pointer_cast<CompositionUndoObject>(object.weak_from_this().lock()));
    if (!container || !self) return {};
    const Size canvas = container->canvasSize();
    if (!(canvas.width >= 1 && canvas.height >= 1) || !canvasSizeDrawable(canvas) || !(visible.width() > 0) ||
        !(visible.height() > 0) || width < 1 || height < 1)
        return {};
    const double sx = double(width) / visible.width(), sy = double(height) / visible.height();
    VTLObjectsContainerRenderer renderer(nullptr);
    renderer.setClearColor(0);
    ContainerDrawingOptions options;
    options.time = time;
    options.colorSpace = ColorSpace::deviceRGB();
    RenderPlan plan = renderer.planObjects(
        {self}, width, height,
        Rect(-visible.minX() * sx, -visible.minY() * sy, canvas.width * sx, canvas.height * sy), canvas,
        options);
    return [plan = std::move(plan), width, height] {
        BitmapImage thumbnail{std::size_t(width), std::size_t(height)};
        if (thumbnail.isEmpty()) return BitmapImage();
        RasterTargetDrawing drawing(RasterTarget::over(thumbnail), 1);
        drawing.drawPlan(plan);
        drawing.applyPendingClear();
        return thumbnail;
    };
}

} // namespace

void installObjectThumbnailPainter() {
    ObjectThumbnail::setPainter(planThumbnail);
}

} // namespace vtl
