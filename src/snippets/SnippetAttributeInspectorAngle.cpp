/*
 * Ties an angle to the rotation of a rectangular state and moves the previous state to match. A
 * change seen on the "rotation" path is reported to the host, then places the previous state, then
 * updates what is shown. Presets go through the same setter as edits.
 */
#include "snippets/SnippetAttributeInspectorAngle.h"

#include "model/CompositionRectangularState.h"
#include "platform/foundation/SinglePrecision.h"
#include "snippets/SnippetInspectorValues.h"

#include <cmath>
#include <numbers>

namespace vtl {

using detail::finiteNumber;

// With a 1920 by 1080 canvas d is 1080, so an origin of (100, 200) gives (-980, 200) at 0° and
// about (100, 1280) at 90°.
Point snippetPreviousOriginForRotation(Point origin, float rotationDegrees, Size canvasSize) {
    const float d = static_cast<float>(std::min(canvasSize.width, canvasSize.height));
    const float theta = rotationDegrees * std::numbers::pi_v<float> / 180.0f;
    return Point{static_cast<float>(origin.x) - d * std::cos(theta),
                 static_cast<float>(origin.y) + d * std::sin(theta)};
}

SnippetAttributeInspectorAngle::SnippetAttributeInspectorAngle(std::shared_ptr<ObservableObject> state,
                                                               SnippetInspectorHost* host)
    : SnippetShownValueInspector(snippetInspectorClassName(SnippetAttributeKind::Angle), std::move(state),
                                 host) {
    // Tests the member, since the parameter has been moved into the base.
    if (state_) follow(state_, "rotation", [this] { rotationChanged(); });
}

// A missing state, or one that isn't rectangular, reads as 0.
float SnippetAttributeInspectorAngle::rotation() const {
    const auto* state = dynamic_cast<const CompositionRectangularState*>(state_.get());
    return state ? state->rotation() : 0.0f;
}

void SnippetAttributeInspectorAngle::setRotation(float degrees) {
    // NaN and infinities are dropped and the old rotation stays.
    if (auto* state = dynamic_cast<CompositionRectangularState*>(state_.get());
        state && std::isfinite(degrees))
        state->setRotation(degrees);
}

void SnippetAttributeInspectorAngle::rotationChanged() {
    reportChange();
    const auto* state = dynamic_cast<const CompositionRectangularState*>(state_.get());
    auto* previous = dynamic_cast<CompositionRectangularState*>(previousState_.get());
    if (state && previous) {
        // Works on a copy of the whole rectangle so that the previous state keeps its size.
        Rect rect = previous->rect();
        rect.origin = snippetPreviousOriginForRotation(state->rect().origin, state->rotation(), canvasSize());
        previous->setRect(rect);
    }
    shownValueChanged();
}

PropertyList SnippetAttributeInspectorAngle::configuredData() const {
    return PropertyList(rotation());
}

Status SnippetAttributeInspectorAngle::configureWithData(const PropertyList& data) {
    const std::optional<double> degrees = finiteNumber(data);
    // Fails before the state is touched.
    if (!degrees) return fail("An angle is stored as a number of degrees.");
    setRotation(static_cast<float>(*degrees));
    return {};
}

} // namespace vtl
