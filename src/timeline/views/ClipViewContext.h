#pragma once
// What a clip's views ask of the window around it: the timeline's scale, its menus and popovers,
// the clip interaction and the strips' requests. Filled by the sequencer pane and copied into
// each clip's views; an empty function means the window offers none of that.

#include "timeline/ClipEditingContext.h"
#include "timeline/ClipMenuSpec.h"

#include <QPoint>
#include <QPointer>
#include <QRectF>
#include <functional>
#include <memory>
#include <string>

namespace vtl {

class ClipActionMenuLayer;
class CompositionBaseObject;
class CompositionBaseState;
class CompositionBaseTriggeredState;
class VTLClipBaseContentView;

struct ClipViewContext {
    std::function<double()> pixelsPerSecond;
    std::function<void()> takeValuesFromInspector;
    // Whether an effect of that name exists; drops of others are refused.
    std::function<bool(const std::string&)> isKnownEffect;
    // The timeline's message that the effect cannot be added to the object.
    std::function<void(const std::string& effectName, const CompositionBaseObject& object)>
        showEffectCannotBeAdded;
    // Where the hover action menus open; none: clips show no action menu.
    QPointer<ClipActionMenuLayer> actionMenuLayer;
    // A double click on the name label: the rename popover at the label. None: it goes to the body.
    std::function<void(VTLClipBaseContentView& body)> renameObject;
    // The contextual menu of a right click (for the selection) or of the menu button (for the clip
    // alone), and the dependency menu of a dependent clip's mark, at a global position. None: the
    // clips show none.
    std::function<void(VTLClipBaseContentView& body, ClipMenuOrigin origin, QPoint globalPosition)>
        showClipMenu;
    std::function<void(VTLClipBaseContentView& body, QPoint globalPosition)> showDependencyMenu;
    // Whether recordings' labels show their frame rates.
    std::function<bool()> showsFrameRates;
    // The clip interaction: a body's mouse events and those of its trim handles, in timeline
    // coordinates. Without it bodies take no presses (those start area selections) and handles
    // only show while held.
    std::function<void(VTLClipBaseContentView& body, ClipMousePhase phase, const GestureEvent& pointer)>
        bodyMouse;
    std::function<void(VTLClipBaseContentView& body, bool beginning, ClipMousePhase phase,
                       const GestureEvent& pointer)>
        trimMouse;
    // The strips' requests: a strip click expands or collapses the clip's track; markers move the
    // playhead and select their state.
    std::function<void(CompositionBaseObject& object)> toggleStripExpansion;
    std::function<void(double globalSeconds)> setCurrentTime;
    std::function<void(const std::shared_ptr<CompositionBaseState>& state)> selectState;
    std::function<void(const std::shared_ptr<CompositionBaseTriggeredState>& state)> selectTriggeredState;
    // A double click on a bar: the state's inspection popover below that rectangle of the scene.
    std::function<void(const std::shared_ptr<CompositionBaseObject>& object,
                       const std::shared_ptr<CompositionBaseTriggeredState>& state, const QRectF& sceneRect)>
        showTriggeredStateInspector;
};

} // namespace vtl
