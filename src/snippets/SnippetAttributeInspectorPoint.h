#pragma once
// A point on the canvas, chosen on the point drag view, its preset value "{x, y}". Made by
// makeSnippetAttributeInspector; owned by the sheet's controller.
// Made by makeSnippetAttributeInspector; owned by the sheet's controller.

#include "platform/foundation/Geometry.h"
#include "snippets/SnippetShownValueInspector.h"

#include <memory>

namespace vtl {

class SnippetAttributeInspectorPoint final : public SnippetShownValueInspector {
public:
    SnippetAttributeInspectorPoint(std::shared_ptr<ObservableObject> state, SnippetInspectorHost* host);
    void setPoint(Point point) { point_ = point, shownValueChanged(); }
    Point point() const { return point_; }
    bool showPointChooser();
    // The overlay's point, in canvas units.
    void doneSelectingPoint(Point canvasPoint);

    bool hasConfiguredDataToStore() const override { return true; }
    PropertyList configuredData() const override;
    Status configureWithData(const PropertyList& data) override;

private:
    Point point_;
};

} // namespace vtl
