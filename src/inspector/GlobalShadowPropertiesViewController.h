#pragma once
// The shared shadow group, shown with nothing selected: colour, opacity, blur, distance and angle
// of the shadow objects may share. Its subject is the objects container; each action is one undo
// step. Created by the pane through the group registry; main thread only.

#include "inspector/InspectorGroupViewController.h"
#include "model/RGBAColor.h"

#include <functional>

namespace vtl {

class GlobalShadowPropertiesViewController final : public InspectorGroupViewController {
public:
    struct Values {
        RGBAColor color;
        double opacity = 0;
        double radius = 0;
        double distance = 0;
        double angle = 0;
    };
    using InspectorGroupViewController::InspectorGroupViewController;
    const Values& values() const { return values_; }
    Status shadowColorChanged(const RGBAColor& color);
    Status shadowOpacityChanged(double value);
    Status shadowRadiusChanged(double value);
    Status shadowDistanceChanged(double value);
    Status shadowAngleChanged(double value);

protected:
    void takeValuesFromObjectIsPlaying(bool playing) override;

private:
    Status editShadow(double value, const std::function<void(CompositionObjectsContainer&, float)>& change);
    Values values_;
};

} // namespace vtl
