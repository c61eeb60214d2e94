/*
 * Copies the composition's two background colours and its gradient kind into values_, and writes
 * each of them back through editComposition(), whose callback receives the objects container.
 */
#include "inspector/CompositionBackgroundPropertiesViewController.h"

#include "model/CompositionObjectsContainer.h"

namespace vtl {

void CompositionBackgroundPropertiesViewController::takeValuesFromObjectIsPlaying(bool playing) {
    // During playback or without a container the values last taken stay.
    if (playing || !container()) return;
    // The kind travels as a number: the enum is cast to int here, and backgroundKindFromNumber()
    // turns the index back in backgroundKindChanged().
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

Status CompositionBackgroundPropertiesViewController::backgroundKindChanged(int index) {
    return editComposition("Background", [&](CompositionObjectsContainer& c) -> Status {
        c.setBackgroundKind(backgroundKindFromNumber(index));
        return {};
    });
}

} // namespace vtl
