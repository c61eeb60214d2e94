#pragma once
// The position group of a visual object: x and y at the current time. Created by the pane through
// the group registry; main thread only.

#include "inspector/VisualObjectGroupController.h"

namespace vtl {

class TranslationPropertiesViewController final : public VisualObjectGroupController {
public:
    struct Values {
        double x = 0;
        double y = 0;
    };
    using VisualObjectGroupController::VisualObjectGroupController;
    const Values& values() const { return values_; }
    Status xChanged(double x);
    Status yChanged(double y);

private:
    void readValues(const CompositionRectangularObject& object, double time) override;
    Values values_;
};

} // namespace vtl
