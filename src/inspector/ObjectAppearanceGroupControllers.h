#pragma once
// The groups that edit a visual object's look at the current time: frame drawing, shadow, shape
// fill, polygon variant and line join. Values structs carry what the view shows and what is
// enabled; each action is one undo step and the values are read again afterwards. Created by the
// pane through the group registry; main thread only.

#include "inspector/VisualObjectGroupController.h"
#include "model/RGBAColor.h"

#include <cstdint>
#include <optional>

namespace vtl {

class ObjectFrameDrawingPropertiesViewController final : public VisualObjectGroupController {
public:
    struct Values {
        bool drawsFrame = false;
        double thickness = 0;
        // Kept as it was when the object has none.
        std::optional<RGBAColor> color;
        bool thicknessAndColorEnabled = false;
    };
    using VisualObjectGroupController::VisualObjectGroupController;
    const Values& values() const { return values_; }
    Status drawsFrameChanged(bool draws);
    Status frameThicknessChanged(double thickness);
    Status frameColorChanged(const RGBAColor& color);

private:
    void readValues(const CompositionRectangularObject& object, double time) override;
    Values values_;
};

class ObjectFrameShadowPropertiesViewController final : public VisualObjectGroupController {
public:
    struct Values {
        bool drawsShadow = false;
        bool usesGlobalShadow = false;
        std::optional<RGBAColor> color;
        double opacity = 0;
        double radius = 0;
        double distance = 0;
        double angle = 0;
        bool usesGlobalShadowEnabled = false;
        // The colour and the four values.
        bool ownValuesEnabled = false;
    };
    using VisualObjectGroupController::VisualObjectGroupController;
    const Values& values() const { return values_; }
    Status drawsShadowChanged(bool draws);
    Status usesGlobalShadowChanged(bool uses);
    Status shadowColorChanged(const RGBAColor& color);
    Status shadowOpacityChanged(double value);
    Status shadowRadiusChanged(double value);
    Status shadowDistanceChanged(double value);
    Status shadowAngleChanged(double value);

private:
    void readValues(const CompositionRectangularObject& object, double time) override;
    Values values_;
};

class ShapePropertiesViewController final : public VisualObjectGroupController {
public:
    struct Values {
        bool filled = false;
        bool fillsAround = false;
        RGBAColor color;
    };
    using VisualObjectGroupController::VisualObjectGroupController;
    const Values& values() const { return values_; }
    Status filledChanged(bool filled);
    Status fillColorChanged(const RGBAColor& color);
    Status fillAroundChanged(bool fillsAround);

private:
    void readValues(const CompositionRectangularObject& object, double time) override;
    Values values_;
};

class PolygonShapePropertiesViewController final : public VisualObjectGroupController {
public:
    enum class Variant { Polygon = 0, Star = 1, Bubble = 2 };
    struct Values {
        int corners = 0;
        Variant variant = Variant::Polygon;
        double rayInset = 0;
        bool rayInsetEnabled = false;
    };
    static constexpr int minimumCorners = 3;
    using VisualObjectGroupController::VisualObjectGroupController;
    const Values& values() const { return values_; }
    // Fewer than three corners are refused.
    Status numberCornersChanged(double corners);
    // By the pop-up's index; an index that names no variant only refreshes.
    Status variantChanged(int index);
    Status rayInsetChanged(double inset);

private:
    void readValues(const CompositionRectangularObject& object, double time) override;
    Values values_;
};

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
