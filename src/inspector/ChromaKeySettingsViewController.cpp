/*
 * Reads the colour, threshold and smoothing of the group's effect at the current time and writes
 * each one back through edit(). Both numbers share setNumber(), which narrows them to float.
 * During playback, or without an object, the last values stay and only the enabled flag is
 * renewed.
 */
#include "inspector/ChromaKeySettingsViewController.h"

#include "model/EffectFilterDescriptions.h"
#include "objects/CompositionRectangularObject.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cmath>

namespace vtl {

void ChromaKeySettingsViewController::takeValuesFromObjectIsPlaying(bool playing) {
    std::shared_ptr<CompositionRectangularObject> object = visualObject();
    values_.enabled = object != nullptr;
    if (!object || playing) return;
    const double time = currentTime();
    values_.threshold = object->floatForEffectNamed(effectName(), thresholdKey, time);
    values_.smoothing = object->floatForEffectNamed(effectName(), smoothingKey, time);
    values_.color = object->colorForEffectNamed(effectName(), colorKey, time);
}

Status ChromaKeySettingsViewController::setNumber(const char* attribute, double value) {
    // Infinity and NaN never reach the model. Taking the values anew lets the view return from the
    // bad input to what the object holds.
    if (!std::isfinite(value)) {
        takeValuesFromObject();
        return fail("The value is not a number.");
    }
    // Name and time are fixed before edit() runs, so the write goes to the moment at which the
    // change was asked for.
    const std::string name = effectName();
    const double time = currentTime();
    return edit("Chroma Key", [&](CompositionBaseObject& object) -> Status {
        object.setFloatForEffectNamed(static_cast<float>(value), name, attribute, time);
        return {};
    });
}

Status ChromaKeySettingsViewController::setThreshold(double threshold) {
    return setNumber(thresholdKey, threshold);
}

Status ChromaKeySettingsViewController::setSmoothing(double smoothing) {
    return setNumber(smoothingKey, smoothing);
}

Status ChromaKeySettingsViewController::setColor(const RGBAColor& color) {
    const std::string name = effectName();
    const double time = currentTime();
    return edit("Chroma Key", [&](CompositionBaseObject& object) -> Status {
        object.setColorForEffectNamed(color, name, colorKey, time);
        return {};
    });
}

} // namespace vtl
