#pragma once
// A geometry group whose values are all numbers of the visual object, each given by a binding:
// how it is read and written at the current time, the name of its undo step, and how the view
// offers it (label, decimals, a slider over a range). The view makes one row per binding. Each
// change is one undo step; a value that is not finite, or one below the binding's smallest,
// changes nothing and the values are read again. Subclasses hold the tables; created by the pane
// through the group registry; main thread only.

#include "inspector/VisualObjectGroupController.h"

#include <cstddef>
#include <limits>
#include <span>
#include <vector>

namespace vtl {

// One number a group edits. Plain constant data in the subclasses' tables.
struct VisualNumberBinding {
    // The label's key in the string table.
    const char* labelKey = "";
    const char* undoName = "";
    double (*read)(const CompositionRectangularObject& object, double time) = nullptr;
    void (*write)(CompositionRectangularObject& object, double value, double time) = nullptr;
    int decimals = 1;
    // With a slider the view offers the range beside the field.
    bool hasSlider = false;
    double minimum = 0;
    double maximum = 1;
    // Shown until an object's value is read.
    double initial = 0;
    // Finite values below it are refused with the message.
    double smallestAccepted = -std::numeric_limits<double>::infinity();
    const char* tooSmallMessage = "";
};

class VisualNumbersGroupController : public VisualObjectGroupController {
public:
    std::span<const VisualNumberBinding> numberBindings() const { return bindings_; }
    // The shown value of a binding; 0 for an index that names none.
    double number(std::size_t index) const;
    Status numberChanged(std::size_t index, double value);

protected:
    VisualNumbersGroupController(InspectorGroupSpec spec, std::span<const VisualNumberBinding> bindings);

private:
    void readValues(const CompositionRectangularObject& object, double time) final;

    std::span<const VisualNumberBinding> bindings_;
    std::vector<double> numbers_;
};

} // namespace vtl
