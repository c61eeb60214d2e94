/*
 * Supplies the mouse-specific parts of a preset store whose loading and list keeping lie in the
 * base class: which type it accepts, how a new preset and the built-in ones are made, and which
 * values are sane. The shared instance also registers itself as the source of the first preset for
 * recording tracks.
 */
#include "inspector/MouseVisualizationController.h"

#include "inspector/VisualizationValueChecks.h"
#include "model/CompositionObjectsContainer.h"
#include "objects/MouseClickImage.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/foundation/UserDefaults.h"
#include "tracks/CompositionVistrelTrack.h"

#include <cmath>

namespace vtl {

MouseVisualizationController::MouseVisualizationController(UserDefaults& defaults)
    : BaseVisualizationController(defaults, userDefaultsKey) {
    // The classes are registered before the load, because decoding the stored archive needs them.
    registerVisualObjectClasses();
    MouseVisualization::registerClasses();
    loadStoredVisualizations();
}

MouseVisualizationController& MouseVisualizationController::sharedInstance() {
    // The instance is never deleted, so the pointer captured by the provider stays valid until the
    // program ends. The provider uses that pointer and not sharedInstance(), which must not be
    // entered again while this static is being initialised.
    static MouseVisualizationController* const instance = [] {
        auto* made = new MouseVisualizationController(UserDefaults::standard());
        CompositionVistrelTrack::setMouseVisualizationProvider(
            [made] { return made->mouseVisualizationAtIndex(0); });
        return made;
    }();
    return *instance;
}

MouseVisualizationController::StyleList MouseVisualizationController::standardVisualizations() {
    auto first = makeModelObject<MouseVisualization>();
    first->setName("Vistrel 1");
    first->vistrelOwn = true;
    first->size = 34;
    first->strength = 2;
    first->duration = 0.75;
    auto second = makeModelObject<MouseVisualization>();
    second->setName("Vistrel 2");
    second->vistrelOwn = true;
    second->filled = true;
    second->duration = 2.0;
    second->strength = 4;
    return {first, second};
}

VisualizationList
MouseVisualizationController::visualizationsDocument(CompositionObjectsContainer* document) const {
    if (!document) return {};
    // The project's list is a cache, so it is refreshed before it is read.
    document->recacheVisualizations();
    return document->projectMouseVisualizations();
}

bool MouseVisualizationController::acceptsVisualization(const BaseVisualization& v) const {
    return dynamic_cast<const MouseVisualization*>(&v) != nullptr;
}

std::shared_ptr<BaseVisualization> MouseVisualizationController::makeVisualization() const {
    return makeModelObject<MouseVisualization>();
}

VisualizationList MouseVisualizationController::makeStandardVisualizations() const {
    StyleList shipped = standardVisualizations();
    return VisualizationList(shipped.begin(), shipped.end());
}

bool MouseVisualizationController::hasSaneValues(const BaseVisualization& v) const {
    // The cast is unchecked: the preset must already be known to be a MouseVisualization.
    const auto& m = static_cast<const MouseVisualization&>(v);
    // Zero is refused for duration and size but allowed for strength. A duration of 60 passes; 0,
    // 60.1 and infinity do not.
    return std::isfinite(m.duration) && m.duration > 0 && m.duration <= 60 && m.strength >= 0 &&
           m.strength <= maximumMouseClickStrength && std::isfinite(m.size) && m.size > 0 &&
           m.size <= maximumMouseClickSize && saneColor(m.leftClickColor) && saneColor(m.rightClickColor) &&
           saneColor(m.clickFontColor) && sanePointSize(m.clickFont.pointSize) &&
           saneLength(m.clickBumpWidth) && saneLength(m.clickBumpExtent);
}

} // namespace vtl
