#pragma once
// The groups of a transition: the general group (type, and start and end within the overlap it
// spans, relative to its snapped start and bounded by its duration) and, per type, the group of
// its filter's parameters. Choosing another type changes which groups the transition has: the
// pane is emptied and filled around the change. Every change is one undo step. Created by the
// pane through the group registry; main thread only.

#include "inspector/InspectorGroupViewController.h"
#include "model/RGBAColor.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vtl {

class CompositionTransition;

class TransitionPropertiesViewController final : public InspectorGroupViewController {
public:
    struct Values {
        bool enabled = false;
        int type = 0;
        // Both sliders span 0 … duration; the times are counted from the snapped start.
        double duration = 0;
        double start = 0;
        double end = 0;
    };

    using InspectorGroupViewController::InspectorGroupViewController;

    // The type pop-up's titles, by type number.
    static std::vector<std::string> typeTitles();

    const Values& values() const { return values_; }
    // The pane rebuilds on the way: the caller must not touch the group afterwards.
    Status transitionChosen(int type);
    Status transitionStartTimeSet(double secondsFromSnappedStart);
    Status transitionEndTimeSet(double secondsFromSnappedStart);

protected:
    void takeValuesFromObjectIsPlaying(bool playing) override;

private:
    Status setTime(double secondsFromSnappedStart, bool start);

    Values values_;
};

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

class CopyMachineTransitionPropertiesViewController final : public TransitionParametersViewController {
public:
    explicit CopyMachineTransitionPropertiesViewController(InspectorGroupSpec spec);
};

class CurlTransitionPropertiesViewController : public TransitionParametersViewController {
public:
    explicit CurlTransitionPropertiesViewController(InspectorGroupSpec spec);

protected:
    CurlTransitionPropertiesViewController(InspectorGroupSpec spec, std::vector<Key> keys);
};

class CurlWithShadowTransitionPropertiesViewController final : public CurlTransitionPropertiesViewController {
public:
    explicit CurlWithShadowTransitionPropertiesViewController(InspectorGroupSpec spec);
};

class RippleTransitionPropertiesViewController final : public TransitionParametersViewController {
public:
    explicit RippleTransitionPropertiesViewController(InspectorGroupSpec spec);
};

class BarSwipeTransitionPropertiesViewController final : public TransitionParametersViewController {
public:
    explicit BarSwipeTransitionPropertiesViewController(InspectorGroupSpec spec);
};

class BlurDissolveTransitionPropertiesViewController final : public TransitionParametersViewController {
public:
    explicit BlurDissolveTransitionPropertiesViewController(InspectorGroupSpec spec);
};

// The colour of colour transitions.
class ColorTransitionSettingsViewController final : public TransitionParametersViewController {
public:
    explicit ColorTransitionSettingsViewController(InspectorGroupSpec spec);
};

} // namespace vtl
