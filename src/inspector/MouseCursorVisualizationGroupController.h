#pragma once
// The group that sets how a recording shows its pointer: whether the cursor is drawn and in which
// kind, whether clicks are shown and with which preset, and whether clicks are heard. Switches are
// written at the playhead, each as one undo step, as is choosing a preset. The preset editor is
// opened by the group's view; the group closes it first when its object goes, or the group ends.
// Created by the pane through the group registry; main thread only.

#include "inspector/InspectorGroupViewController.h"
#include "inspector/VisualizationMenuModel.h"
#include "model/CompositionTrackState.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vtl {

class CompositionTrackObject;
class MouseVisualizationController;

// One item of the cursor-kind pop-up; the kind travels with the item, so reading and writing
// agree whether or not the recorded cursor is offered.
struct MouseCursorKindItem {
    std::string title;
    MouseCursorKind kind;
};
// The kinds offered: without recorded cursor images the recorded cursor is not among them.
std::vector<MouseCursorKindItem> mouseCursorKindItems(bool hasRecordedCursorImages);

class MouseCursorVisualizationPropertiesViewController final : public InspectorGroupViewController {
public:
    struct Values {
        bool enabled = false;
        bool visualizesMouseCursor = false;
        std::vector<MouseCursorKindItem> kinds;
        // The item of the kind at the playhead; none when that kind is not offered.
        std::optional<std::size_t> kindIndex;
        bool visualizesMouseEvents = false;
        bool audiblizesMouseClicks = false;
        VisualizationMenuModel presetMenu;
        std::optional<std::size_t> presetIndex;
    };

    // The store is the shared one unless a test hands its own.
    explicit MouseCursorVisualizationPropertiesViewController(InspectorGroupSpec spec,
                                                              MouseVisualizationController* store = nullptr);
    ~MouseCursorVisualizationPropertiesViewController() override;

    const Values& values() const { return values_; }
    MouseVisualizationController& store() const { return *store_; }
    std::shared_ptr<CompositionTrackObject> track() const;

    Status setVisualizesMouseCursor(bool flag);
    Status setMouseCursorKindAtIndex(std::size_t index);
    // A kind not offered for the object (the recorded cursor without its images) is refused.
    Status setMouseCursorKind(MouseCursorKind kind);
    Status setVisualizesMouseEvents(bool flag);
    Status setAudiblizesMouseClicks(bool flag);
    // A preset item applies its preset; the edit item opens the editor.
    Status chooseMenuItem(std::size_t index);
    // Applies the preset to the track as one undo step.
    Status setMouseVisualization(const std::shared_ptr<BaseVisualization>& v);

    // The view opens the editor for the group; the closer it hands back ends that editor.
    void setPresetEditorOpener(std::function<void()> opener) { openEditor_ = std::move(opener); }
    void setPresetEditorCloser(std::function<void()> closer) { closeEditor_ = std::move(closer); }
    void editPresets();
    // Expires with the group, for callbacks that may outlive it (the editor's popover closing).
    std::weak_ptr<const void> lifetime() const { return alive_; }
    // Rebuilds the preset menu (the store or a preset's name changed).
    void rebuildVisualizationsPopup();

    void tearDown() override;

protected:
    void currentObjectChanged() override;
    void takeValuesFromObjectIsPlaying(bool playing) override;
    void installObjectObservers() override;

private:
    void closeEditor();

    MouseVisualizationController* store_;
    Values values_;
    std::function<void()> openEditor_;
    std::function<void()> closeEditor_;
    ObservableObject::Token storeToken_ = 0;
    std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
};

} // namespace vtl
