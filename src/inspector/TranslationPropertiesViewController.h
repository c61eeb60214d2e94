#pragma once
// The position group of a visual object: x and y at the current time. Created by the pane through
// the group registry; main thread only.

#include "inspector/VisualNumbersGroupController.h"

namespace vtl {

class TranslationPropertiesViewController final : public VisualNumbersGroupController {
public:
    struct Values {
        double x = 0;
        double y = 0;
    };
    explicit TranslationPropertiesViewController(InspectorGroupSpec spec);
    Values values() const { return {number(0), number(1)}; }
    Status xChanged(double value) { return numberChanged(0, value); }
    Status yChanged(double value) { return numberChanged(1, value); }
};

} // namespace vtl
