#pragma once
// The state's rect, chosen on the rect overlay, its preset value "{{x, y}, {w, h}}"; in none-state
// mode a rect of its own that a layouter reads. Made by makeSnippetAttributeInspector; owned by the
// sheet's controller.
// Made by makeSnippetAttributeInspector; owned by the sheet's controller.

#include "platform/foundation/Geometry.h"
#include "snippets/SnippetShownValueInspector.h"

#include <memory>

namespace vtl {

class CompositionRectangularState;

class SnippetAttributeInspectorFrame final : public SnippetShownValueInspector {
public:
    SnippetAttributeInspectorFrame(std::shared_ptr<ObservableObject> state, SnippetInspectorHost* host);
    void setOnlyMovable(bool only) { onlyMovable_ = only; }
    bool onlyMovable() const { return onlyMovable_; }
    void setComputesPreviousRectFromAngle(bool computes) { computesPreviousRectFromAngle_ = computes; }
    void setSetsNextStateToSameRect(bool sets) { setsNextStateToSameRect_ = sets; }
    void setNoneStateRepresentingMode(bool on) override;
    void setFrame(const Rect& rect);
    Rect rect() const;
    // Begins the on-canvas choice; false when the sheet refuses (another choice runs).
    bool showFrameChooser();
    void doneSelectingFrame();
    void performOKAction() override;

    bool hasConfiguredDataToStore() const override { return true; }
    PropertyList configuredData() const override;
    Status configureWithData(const PropertyList& data) override;

private:
    CompositionRectangularState* rectState() const;
    void rectChanged();
    void updateNeighbours();

    bool onlyMovable_ = false;
    bool computesPreviousRectFromAngle_ = false;
    bool setsNextStateToSameRect_ = false;
    Rect ownRect_;
};

} // namespace vtl
