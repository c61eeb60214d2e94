#pragma once
// The groups of a visual object's effects, one per effect of the state in force: a group without
// values, with one, two or three numbers, or the chroma key. The title bar's buttons (edit centre
// and mask on the canvas, the end marker, move up and down, remove) act on the object; every
// change is one undo step at the current time. Slider ranges are the filter's published slider
// range. Created by the pane's effect pass through the group registry; main thread only.

#include "inspector/InspectorGroupViewController.h"
#include "model/RGBAColor.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vtl {

class CompositionRectangularObject;

class EffectGroupViewController : public InspectorGroupViewController {
public:
    enum class CanvasEdit { Center, Mask };
    // Starts one of the canvas's editing modes for the object's effect (the document's).
    using CanvasEditor = std::function<void(const std::shared_ptr<CompositionBaseObject>& object,
                                            const std::string& effectName, CanvasEdit edit)>;

    explicit EffectGroupViewController(InspectorGroupSpec spec);

    const std::string& effectName() const { return spec().effectName; }
    void setCanvasEditor(CanvasEditor editor) { canvasEditor_ = std::move(editor); }
    // Whether the end marker is set for the effect at the current time.
    bool endMarkerAtCurrentTime() const;

    void editCenter() override;
    void editMask() override;
    // Negates the end marker at the current time.
    void toggleEndMarker() override;
    void removeEffect() override;
    void moveEffectUp() override;
    void moveEffectDown() override;

protected:
    std::shared_ptr<CompositionRectangularObject> visualObject() const;
    std::string groupName() const { return "effect_" + effectName(); }

private:
    void moveEffectBy(int delta);

    CanvasEditor canvasEditor_;
};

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

// The one-, two- and three-value groups: the first `rowCount` numbers of the filter.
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

class SimpleEffectOneValueViewController final : public EffectValuesViewController {
public:
    explicit SimpleEffectOneValueViewController(InspectorGroupSpec spec)
        : EffectValuesViewController(std::move(spec), 1) {}
};

class SimpleEffectTwoValuesViewController final : public EffectValuesViewController {
public:
    explicit SimpleEffectTwoValuesViewController(InspectorGroupSpec spec)
        : EffectValuesViewController(std::move(spec), 2) {}
};

class SimpleEffectThreeValuesViewController final : public EffectValuesViewController {
public:
    explicit SimpleEffectThreeValuesViewController(InspectorGroupSpec spec)
        : EffectValuesViewController(std::move(spec), 3) {}
};

// The chroma key: the key colour, its threshold and its smoothing.
class ChromaKeySettingsViewController final : public EffectGroupViewController {
public:
    struct Values {
        bool enabled = false;
        RGBAColor color;
        double threshold = 0;
        double smoothing = 0;
    };
    static constexpr const char* thresholdKey = "inputThreshold";
    static constexpr const char* smoothingKey = "inputSmoothing";
    static constexpr const char* colorKey = "inputColor";

    using EffectGroupViewController::EffectGroupViewController;

    const Values& values() const { return values_; }
    Status setThreshold(double threshold);
    Status setSmoothing(double smoothing);
    Status setColor(const RGBAColor& color);

protected:
    void takeValuesFromObjectIsPlaying(bool playing) override;

private:
    Status setNumber(const char* attribute, double value);

    Values values_;
};

} // namespace vtl
