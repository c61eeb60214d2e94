#pragma once
// The state's rotation in degrees, its preset value a number; the previous state keeps the smaller
// canvas side away along it. Made by makeSnippetAttributeInspector; owned by the sheet's
// controller.

#include "platform/foundation/Geometry.h"
#include "snippets/SnippetShownValueInspector.h"

#include <memory>

namespace vtl {

class SnippetAttributeInspectorAngle final : public SnippetShownValueInspector {
public:
    SnippetAttributeInspectorAngle(std::shared_ptr<ObservableObject> state, SnippetInspectorHost* host);
    float rotation() const;
    void setRotation(float degrees);

    bool hasConfiguredDataToStore() const override { return true; }
    PropertyList configuredData() const override;
    Status configureWithData(const PropertyList& data) override;

private:
    void rotationChanged();
};

// Where a state at the rotation puts its predecessor: d away to the left at 0°, above at 90°.
Point snippetPreviousOriginForRotation(Point origin, float rotationDegrees, Size canvasSize);

} // namespace vtl
