#include "inspector/CanvasSizePropertiesViewController.h"

#include "model/CompositionObjectsContainer.h"

namespace vtl {

void CanvasSizePropertiesViewController::takeValuesFromObjectIsPlaying(bool playing) {
    if (playing || !container()) return;
    const Size size = container()->canvasSize();
    sizeText_ = std::to_string(static_cast<long long>(size.width)) + " x " +
                std::to_string(static_cast<long long>(size.height));
}

void CanvasSizePropertiesViewController::installObjectObservers() {
    // A resize made elsewhere (the sheet, a drop that grows the canvas) shows at once.
    observeComposition("canvasSize", [this] { takeValuesFromObject(); });
}

void CanvasSizePropertiesViewController::changeCanvasSize() {
    if (openResizeSheet_) openResizeSheet_();
}

} // namespace vtl
