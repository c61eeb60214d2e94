#pragma once
// The one-, two- and three-value effect groups: the first `rowCount` numbers of the filter, each
// change one undo step at the current time. Slider ranges are the filter's published slider range.
// Subclasses are created by the pane's effect pass through the group registry; main thread only.

#include "inspector/EffectGroupViewController.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace vtl {

// One number of an effect as a row shows it.
struct EffectValueRow {
    std::string attribute;
    std::string label;
    double minimum = 0;
    double maximum = 1;
    double value = 0;
};

// The slider range of a number of a filter: its published slider range, else its range, else 0 … 1.
std::pair<double, double> effectSliderRange(const std::string& effectName, const std::string& attribute);

class EffectValuesViewController : public EffectGroupViewController {
public:
    struct Values {
        bool enabled = false;
        std::vector<EffectValueRow> rows;
    };

    EffectValuesViewController(InspectorGroupSpec spec, std::size_t rowCount);

    const Values& values() const { return values_; }
    // How many rows the group's layout has (more than the filter has numbers leaves some empty).
    std::size_t rowCount() const { return rowCount_; }
    // The number of a row at the current time, as one undo step.
    Status valueChanged(std::size_t row, double value);

protected:
    void takeValuesFromObjectIsPlaying(bool playing) override;

private:
    std::size_t rowCount_;
    Values values_;
};

} // namespace vtl
