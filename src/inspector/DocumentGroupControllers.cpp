/*
 * Shows and edits values that belong to the whole composition instead of one object. The refresh
 * methods copy from the container into values_ or sizeText_; the change methods write to the model
 * through editComposition() and leave the shown copy to a refresh. The four shadow numbers share
 * one checked path, editShadow(), while the colours and the background kind go straight to their
 * setters.
 */
#include "inspector/DocumentGroupControllers.h"

#include "model/CompositionObjectsContainer.h"

#include <cmath>

namespace vtl {

// --- Background

void CompositionBackgroundPropertiesViewController::takeValuesFromObjectIsPlaying(bool playing) {
    // Returning early keeps the last values on show, both during playback and when there is no
    // container.
    if (playing || !container()) return;
    values_ = {container()->backgroundColor1(), container()->backgroundColor2(),
               static_cast<int>(container()->backgroundKind())};
}

Status CompositionBackgroundPropertiesViewController::backgroundColor1Changed(const RGBAColor& color) {
    return editComposition("Background", [&](CompositionObjectsContainer& c) -> Status {
        c.setBackgroundColor1(color);
        return {};
    });
}

Status CompositionBackgroundPropertiesViewController::backgroundColor2Changed(const RGBAColor& color) {
    return editComposition("Background", [&](CompositionObjectsContainer& c) -> Status {
        c.setBackgroundColor2(color);
        return {};
    });
}

// The index is the number of the kind itself, the same one the refresh casts into kindIndex, so
// whatever offers the choices must number them alike.
Status CompositionBackgroundPropertiesViewController::backgroundKindChanged(int index) {
    return editComposition("Background", [&](CompositionObjectsContainer& c) -> Status {
        c.setBackgroundKind(backgroundKindFromNumber(index));
        return {};
    });
}

// --- Metadata

void CompositionMetaDataPropertiesViewController::takeValuesFromObjectIsPlaying(bool) {
    if (container()) values_ = container()->metaData();
}

// --- Canvas size

void CanvasSizePropertiesViewController::takeValuesFromObjectIsPlaying(bool playing) {
    if (playing || !container()) return;
    const Size size = container()->canvasSize();
    // The casts drop the fraction and do not round: a height of 1080.9 shows as 1080.
    sizeText_ = std::to_string(static_cast<long long>(size.width)) + " x " +
                std::to_string(static_cast<long long>(size.height));
}

void CanvasSizePropertiesViewController::installObjectObservers() {
    // A resize made elsewhere (the sheet, a drop that grows the canvas) shows at once.
    observeComposition("canvasSize", [this] { takeValuesFromObject(); });
}

// Changes nothing itself. The size text follows later through the canvasSize observer, once the
// sheet has altered the model.
void CanvasSizePropertiesViewController::changeCanvasSize() {
    if (openResizeSheet_) openResizeSheet_();
}

// --- Global shadow

void GlobalShadowPropertiesViewController::takeValuesFromObjectIsPlaying(bool) {
    // Read also while playing: the values cannot change over time, and reading costs nothing.
    if (!container()) return;
    const CompositionObjectsContainer& c = *container();
    // The order must match the fields of Values. The last four are all doubles, so a swapped pair
    // would still compile and show under the wrong label.
    values_ = {c.globalShadowColor(), c.globalShadowOpacity(), c.globalShadowRadius(),
               c.globalShadowDistance(), c.globalShadowAngle()};
}

Status GlobalShadowPropertiesViewController::editShadow(
    double value, const std::function<void(CompositionObjectsContainer&, float)>& change) {
    // NaN and infinity are stopped before an undo step begins. The refresh is there to put the
    // stored numbers back in place of the rejected one.
    if (!std::isfinite(value)) {
        takeValuesFromObject();
        return fail("The value is not a number.");
    }
    // The lambda holds value and change by reference, so it has to run before editComposition()
    // returns.
    return editComposition("Global Shadow", [&](CompositionObjectsContainer& c) -> Status {
        change(c, static_cast<float>(value));
        return {};
    });
}

Status GlobalShadowPropertiesViewController::shadowColorChanged(const RGBAColor& color) {
    return editComposition("Global Shadow", [&](CompositionObjectsContainer& c) -> Status {
        c.setGlobalShadowColor(color);
        return {};
    });
}

Status GlobalShadowPropertiesViewController::shadowOpacityChanged(double value) {
    return editShadow(value, [](CompositionObjectsContainer& c, float v) { c.setGlobalShadowOpacity(v); });
}

Status GlobalShadowPropertiesViewController::shadowRadiusChanged(double value) {
    return editShadow(value, [](CompositionObjectsContainer& c, float v) { c.setGlobalShadowRadius(v); });
}

Status GlobalShadowPropertiesViewController::shadowDistanceChanged(double value) {
    return editShadow(value, [](CompositionObjectsContainer& c, float v) { c.setGlobalShadowDistance(v); });
}

Status GlobalShadowPropertiesViewController::shadowAngleChanged(double value) {
    return editShadow(value, [](CompositionObjectsContainer& c, float v) { c.setGlobalShadowAngle(v); });
}

} // namespace vtl
