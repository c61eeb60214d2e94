#pragma once
// The line join group of a shape at the current time. Values carry what the view shows and what is
// enabled; each action is one undo step and the values are read again afterwards. Created by the
// pane through the group registry; main thread only.

#include "inspector/VisualObjectGroupController.h"

#include <cstdint>

namespace vtl {

class ShapeLineJoinStylePropertyViewController final : public VisualObjectGroupController {
public:
    struct Values {
        std::uint64_t lineJoinStyle = 0;
        bool enabled = false;
    };
    using VisualObjectGroupController::VisualObjectGroupController;
    const Values& values() const { return values_; }
    Status lineJoinStyleChosen(std::uint64_t style);

private:
    void readValues(const CompositionRectangularObject& object, double time) override;
    Values values_;
};

} // namespace vtl
