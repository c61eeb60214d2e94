#pragma once
// The base of the groups that edit a visual object's keyframed geometry at the current time
// (position, rotation and opacity, size, scaling and corner radius). Each reads its values into a
// plain struct the view shows and turns each action into one undo step; a value that is not finite,
// or one the group refuses, changes nothing and the values are read again. While playing, only an
// animated object's values can change. Subclasses are created by the pane through the group
// registry; main thread only.

#include "inspector/InspectorGroupViewController.h"

#include <functional>
#include <string>

namespace vtl {

class CompositionRectangularObject;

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

} // namespace vtl
