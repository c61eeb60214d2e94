#pragma once
// The groups that edit a visual object's keyframed geometry at the current time: position,
// rotation and opacity, size, scaling and corner radius. Each reads its values into a plain
// struct the view shows and turns each action into one undo step; a value that is not finite,
// or one the group refuses (a size below 2 points), changes nothing and the values are read
// again. Created by the pane through the group registry; main thread only.

#include "inspector/InspectorGroupViewController.h"

namespace vtl {

class CompositionRectangularObject;

// Shared refresh rule: while playing, only an animated object's values can change.
class VisualObjectGroupController : public InspectorGroupViewController {
public:
    using InspectorGroupViewController::InspectorGroupViewController;

protected:
    void takeValuesFromObjectIsPlaying(bool playing) final;
    virtual void readValues(const CompositionRectangularObject& object, double time) = 0;
    // One undo step on the shown object; refused for values that are not finite.
    Status editValue(const std::string& actionName, double value,
                     const std::function<void(CompositionRectangularObject&, double time)>& change);
};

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

class ObjectFramePropertiesViewController final : public VisualObjectGroupController {
public:
    struct Values {
        double rotationDegrees = 0;
        double opacity = 1;
    };
    using VisualObjectGroupController::VisualObjectGroupController;
    const Values& values() const { return values_; }
    Status rotationChanged(double degrees);
    Status opacityChanged(double opacity);

private:
    void readValues(const CompositionRectangularObject& object, double time) override;
    Values values_;
};

class ObjectFrameRectPropertiesViewController final : public VisualObjectGroupController {
public:
    struct Values {
        double width = 0;
        double height = 0;
    };
    // Smaller sizes are refused.
    static constexpr double minimumSide = 2.0;
    using VisualObjectGroupController::VisualObjectGroupController;
    const Values& values() const { return values_; }
    Status widthChanged(double width);
    Status heightChanged(double height);

private:
    void readValues(const CompositionRectangularObject& object, double time) override;
    Values values_;
};

class ObjectScalingPropertiesViewController final : public VisualObjectGroupController {
public:
    struct Values {
        double scaling = 1;
        double ratio = 1;
    };
    using VisualObjectGroupController::VisualObjectGroupController;
    const Values& values() const { return values_; }
    Status scalingChanged(double factor);
    Status ratioChanged(double ratio);

private:
    void readValues(const CompositionRectangularObject& object, double time) override;
    Values values_;
};

class ObjectCornerRadiusPropertyViewController final : public VisualObjectGroupController {
public:
    struct Values {
        double radius = 0;
    };
    using VisualObjectGroupController::VisualObjectGroupController;
    const Values& values() const { return values_; }
    Status radiusChanged(double radius);

private:
    void readValues(const CompositionRectangularObject& object, double time) override;
    Values values_;
};

// Reverts the object's values at the current time.
class InspectorGroupResetPropertiesViewController final : public InspectorGroupViewController {
public:
    using InspectorGroupViewController::InspectorGroupViewController;
    Status resetProperties();
};

} // namespace vtl
