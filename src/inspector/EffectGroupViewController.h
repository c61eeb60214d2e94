#pragma once
// The base of the groups of a visual object's effects, one per effect of the state in force. The
// title bar's buttons (edit centre and mask on the canvas, the end marker, move up and down,
// remove) act on the object; every change is one undo step at the current time. Created by the
// pane's effect pass through the group registry; main thread only.

#include "inspector/InspectorGroupViewController.h"

#include <functional>
#include <memory>
#include <string>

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

} // namespace vtl
