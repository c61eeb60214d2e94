/*
 * Finds which objects a request about the selection concerns, then tests or applies an effect on
 * them, or measures and draws them. The effect calls work on the target list, taken afresh from
 * the window on each call. Size and picture share one union step, which collects the objects drawn
 * in the preview, a time for each, and their joint bounds. The picture then takes two stages: a
 * layout fixes the pixel sizes and the crop, and the rendering draws the whole canvas and cuts the
 * crop out of it. No state is kept here between calls.
 */
#include "mainwindow/SelectionServices.h"

#include "document/CompositionDocument.h"
#include "editing/EffectApplying.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "model/CompositionBaseObject.h"
#include "model/CompositionBaseState.h"
#include "model/VisualCapability.h"
#include "platform/imaging/RasterTarget.h"
#include "render/RasterTargetDrawing.h"
#include "render/VTLObjectsContainerImageGenerator.h"
#include "render/VTLObjectsContainerRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace vtl {

namespace {

// The const_cast is there because document() is a non-const method; nothing is changed through it
// here. Without a document the list is empty.
ObjectList effectTargets(const CompositionMainWindowController& window) {
    const ObjectList& selected = window.editingState().selectedObjects();
    if (!selected.empty()) return selected;
    CompositionDocument* document = const_cast<CompositionMainWindowController&>(window).document();
    return document ? document->objectsContainer()->cachedOnlyObjects() : ObjectList{};
}

// An object that does not draw at the asked time is measured and drawn at the middle of its own
// span instead, so a selected object off the playhead still has a picture. One starting at 4 s and
// lasting 2 s is taken at 5 s.
double selectionTimeFor(const CompositionBaseObject& object, double time) {
    const VisualCapability* visual = object.asVisual();
    if (visual && visual->needsToDrawAtTime(time)) return time;
    return object.snapStartTime() + object.snapDuration() * 0.5;
}

bool drawsInPreview(const CompositionBaseObject& object) {
    const VisualCapability* visual = object.asVisual();
    return visual && visual->drawsInPreviewView();
}

// objects and times run in parallel: times[i] is the moment at which objects[i] was measured, and
// the renderer is later handed both lists.
struct SelectionUnion {
    ObjectList objects;
    std::vector<double> times;
    Rect bounds;
};

SelectionUnion unionOfSelection(const CompositionObjectsContainer& container, const ObjectList& selection,
                                double time) {
    SelectionUnion result;
    const bool whole = selection.empty();
    // For the whole composition the union starts from the canvas, so objects can widen the bounds
    // but not shrink them. For a real selection the bounds start empty and come from the objects
    // alone.
    if (whole) result.bounds = Rect{Point{0, 0}, container.canvasSize()};
    for (const auto& object : whole ? container.transitionsAndObjects() : selection) {
        if (!object || !drawsInPreview(*object)) continue;
        const double at = selectionTimeFor(*object, time);
        const Rect enclosing = object->asVisual()->enclosingRectAtTime(at, RotationHandling::Ignore);
        // The first rectangle replaces empty bounds rather than being joined to them; a union with
        // an empty rectangle at the origin could otherwise pull the result towards 0,0.
        result.bounds = result.bounds.isEmpty() ? enclosing : result.bounds.unionWith(enclosing);
        result.objects.push_back(object);
        result.times.push_back(at);
    }
    return result;
}

const CompositionObjectsContainer* containerOf(const CompositionMainWindowController& window) {
    CompositionDocument* document = const_cast<CompositionMainWindowController&>(window).document();
    return document ? document->objectsContainer().get() : nullptr;
}

} // namespace

// One target that is null or refuses the effect at the current time makes the answer false. With
// no targets std::all_of gives true.
bool selectedObjectsCanAddEffectNamed(const CompositionMainWindowController& window,
                                      const std::string& effectName) {
    const double time = window.currentTime();
    const ObjectList targets = effectTargets(window);
    return std::all_of(targets.begin(), targets.end(), [&](const auto& object) {
        return object && object->canAddEffectNamedAtTime(effectName, time);
    });
}

Result<std::size_t> selectedObjectsAddEffect(CompositionMainWindowController& window,
                                             const std::string& effectName) {
    // Wraps the bare name as a one-entry description, so that both overloads take the same path.
    return selectedObjectsAddEffect(window, EffectEntry{{"name", PropertyList(effectName)}});
}

Result<std::size_t> selectedObjectsAddEffect(CompositionMainWindowController& window,
                                             const PlistDictionary& effect) {
    CompositionDocument* document = window.document();
    if (!document) return fail("There is no composition to change.");
    // Every target is passed on without first asking whether it takes the effect, since the count
    // returned comes from applyEffectToTargets.
    return applyEffectToTargets(*document->objectsContainer(), effectTargets(window),
                                EffectApplication{EffectApplication::Kind::Effect, effect, std::nullopt},
                                window.currentTime());
}

// The size is in canvas units, unscaled and not cut to the canvas. Unlike the picture layout, it
// does not fall back to the canvas size when no selected object draws in the preview.
Size sizeOfSelectionRightNow(const CompositionMainWindowController& window) {
    const CompositionObjectsContainer* container = containerOf(window);
    if (!container) return Size{0, 0};
    return unionOfSelection(*container, window.editingState().selectedObjects(), window.currentTime())
        .bounds.size;
}

SelectionPictureLayout selectionPictureLayout(const CompositionObjectsContainer& container,
                                              const ObjectList& selection, double time, float scale) {
    SelectionUnion selected = unionOfSelection(container, selection, time);
    Rect bounds = selected.bounds;
    // A union without area, as when no selected object draws in the preview, gives way to the
    // canvas size, so the crop does not vanish for that reason.
    if (bounds.isEmpty()) bounds.size = container.canvasSize();
    SelectionPictureLayout layout;
    layout.objects = std::move(selected.objects);
    layout.times = std::move(selected.times);
    const Size canvas = container.canvasSize();
    const double s = scale;
    // Narrowing to float before rounding up drops the tiny excess of a float scale widened to
    // double. A width of 1000 at 0.1f gives about 100.0000015, which would round up to 101; as a
    // float it is 100.
    layout.pictureWidth = int(std::ceil(float(canvas.width * s)));
    layout.pictureHeight = int(std::ceil(float(canvas.height * s)));
    // The union may reach past the canvas: the crop keeps to the picture.
    const double left = std::floor(bounds.origin.x * s);
    const double right = std::ceil((bounds.origin.x + bounds.size.width) * s);
    // Canvas y grows upwards while picture rows count from the top, so the upper edge of the
    // bounds gives the first row. With a 100 high canvas at scale 1, bounds from y 10 to 40 become
    // rows 60 to 90.
    const double top = std::floor(layout.pictureHeight - (bounds.origin.y + bounds.size.height) * s);
    const double bottom = std::ceil(layout.pictureHeight - bounds.origin.y * s);
    const double x0 = std::clamp(left, 0.0, double(layout.pictureWidth));
    const double x1 = std::clamp(right, 0.0, double(layout.pictureWidth));
    const double y0 = std::clamp(top, 0.0, double(layout.pictureHeight));
    const double y1 = std::clamp(bottom, 0.0, double(layout.pictureHeight));
    // A union wholly outside the picture clamps both edges to the same side: 120 to 150 in a width
    // of 100 becomes 100 to 100. The crop then keeps its zeros, which renderSelectionPicture reads
    // as nothing to draw.
    if (x1 > x0 && y1 > y0) {
        layout.cropX = int(x0);
        layout.cropY = int(y0);
        layout.cropWidth = int(x1 - x0);
        layout.cropHeight = int(y1 - y0);
    }
    return layout;
}

Result<BitmapImage> renderSelectionPicture(VTLObjectsContainerRenderer& renderer,
                                           const CompositionObjectsContainer& container,
                                           const SelectionPictureLayout& layout, double time) {
    // An empty crop is a success with an empty image, not a failure, and it returns before any
    // memory is taken.
    if (layout.cropWidth <= 0 || layout.cropHeight <= 0) return BitmapImage();
    // Left uninitialised: the renderer clears it before drawing.
    const std::size_t rowBytes = std::size_t(layout.pictureWidth) * 4;
    // The nothrow form turns a failed allocation into a null pointer, which is reported as a
    // failed result instead of an exception.
    std::shared_ptr<std::uint8_t[]> pixels(new (std::nothrow)
                                               std::uint8_t[rowBytes * std::size_t(layout.pictureHeight)]);
    if (!pixels) return fail("There is not enough memory for the picture.");
    BitmapImage whole(std::size_t(layout.pictureWidth), std::size_t(layout.pictureHeight), rowBytes,
                      std::move(pixels));
    {
        // The inner block ends the drawing's life before the pixels are read and changed below.
        RasterTargetDrawing drawing(RasterTarget::over(whole));
        ContainerDrawingOptions options;
        options.time = time;
        options.forExport = true;
        options.colorSpace = ColorSpace::deviceRGB();
        // The target is the full picture, not the crop, so objects keep their canvas positions.
        // layout.times must stay in the order of layout.objects.
        renderer.drawObjects(layout.objects, {}, drawing,
                             Rect(0, 0, layout.pictureWidth, layout.pictureHeight), container.canvasSize(),
                             options, IncludeBackground::Yes, &layout.times);
    }
    // Drawn without alpha: every pixel comes out opaque (BGRA in memory, alpha the high byte).
    const auto opaqueRow = [](const std::uint8_t* from, std::uint8_t* to, int pixels) {
        for (int x = 0; x < pixels; ++x) {
            std::uint32_t pixel;
            // memcpy reads and writes the pixel without asking for an aligned address. The OR
            // touches the alpha byte alone: 0x00332211 becomes 0xFF332211.
            std::memcpy(&pixel, from + std::size_t(x) * 4, 4);
            pixel |= 0xFF000000u;
            std::memcpy(to + std::size_t(x) * 4, &pixel, 4);
        }
    };
    // When the crop is the full picture the rows are made opaque in place, which saves a second
    // buffer.
    if (layout.cropX == 0 && layout.cropY == 0 && layout.cropWidth == layout.pictureWidth &&
        layout.cropHeight == layout.pictureHeight) {
        for (int y = 0; y < layout.pictureHeight; ++y)
            opaqueRow(whole.rowAt(std::size_t(y)), whole.mutableData() + std::size_t(y) * whole.bytesPerRow(),
                      layout.pictureWidth);
        return whole;
    }
    BitmapImage cropped(std::size_t(layout.cropWidth), std::size_t(layout.cropHeight));
    // Both crop sides are above zero here, so an empty image can only mean that its buffer was not
    // obtained.
    if (cropped.isEmpty()) return fail("There is not enough memory for the picture.");
    // Source and destination advance by their own row lengths, as the cropped image has its own
    // stride. With cropX 10 the copy starts 40 bytes into each source row.
    for (int y = 0; y < layout.cropHeight; ++y)
        opaqueRow(whole.rowAt(std::size_t(layout.cropY + y)) + std::size_t(layout.cropX) * 4,
                  cropped.mutableData() + std::size_t(y) * cropped.bytesPerRow(), layout.cropWidth);
    return cropped;
}

Result<BitmapImage> imageOfSelectedObjectsRightNow(CompositionMainWindowController& window, float scale) {
    CompositionDocument* document = window.document();
    VTLObjectsContainerRenderer* renderer = window.selectionRenderer();
    if (!document || !renderer) return fail("There is no composition to draw.");
    const CompositionObjectsContainer& container = *document->objectsContainer();
    // Layout and rendering get the same window time, and the layout must come from the same
    // container that is drawn.
    const SelectionPictureLayout layout = selectionPictureLayout(
        container, window.editingState().selectedObjects(), window.currentTime(), scale);
    return renderSelectionPicture(*renderer, container, layout, window.currentTime());
}

} // namespace vtl
