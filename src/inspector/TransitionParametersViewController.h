#pragma once
// The group of a transition's filter parameters, one kind per transition type: each lists its
// filter keys, and the values are read and written by key. Every change is one undo step. The
// subclasses name the keys; created by the pane through the group registry; main thread only.

#include "inspector/InspectorGroupViewController.h"
#include "model/RGBAColor.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vtl {

class CompositionTransition;

// One parameter of a transition's filter (or of its helper filter) as a control shows it.
struct TransitionParameter {
    enum class Kind { Number, Color };
    std::string key;
    std::string label;
    Kind kind = Kind::Number;
    // The blur dissolve's amount lives in its helper filter.
    bool helper = false;
    double minimum = 0;
    double maximum = 1;
    double value = 0;
    RGBAColor color;
};

// The parameter groups: each lists its filter keys; the values are read and written by key.
class TransitionParametersViewController : public InspectorGroupViewController {
public:
    struct Values {
        bool enabled = false;
        std::vector<TransitionParameter> parameters;
    };

    const Values& values() const { return values_; }
    Status parameterChanged(std::size_t index, double value);
    Status colorChanged(std::size_t index, const RGBAColor& color);

protected:
    struct Key {
        const char* key;
        const char* labelKey;
        TransitionParameter::Kind kind = TransitionParameter::Kind::Number;
        bool helper = false;
    };
    TransitionParametersViewController(InspectorGroupSpec spec, std::vector<Key> keys);
    void takeValuesFromObjectIsPlaying(bool playing) override;

private:
    std::shared_ptr<CompositionTransition> transition() const;
    Status store(std::size_t index, const std::string& storedValue, double number, bool isNumber);

    Values values_;
};

} // namespace vtl
