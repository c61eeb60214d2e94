#pragma once
// The logic of the two preset editors (text looks, mouse clicks): which preset is chosen, its
// menu, adding, duplicating, removing and renaming presets, and handing the chosen preset to the
// group that opened the editor. Editing a preset is no document edit and leaves no undo step;
// applying it to the object is the group's one undo step. The editor observes the chosen
// preset's name (a typed name rebuilds the menu) until it closes; close() ends every observation
// and writes the store out, so each object that shows the preset has redrawn by then. Owned by
// the editor's view; main thread only.

#include "inspector/VisualizationMenuModel.h"
#include "platform/foundation/ObservableObject.h"
#include "platform/foundation/Result.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vtl {

class BaseVisualizationController;
class CompositionBaseObject;
class CompositionObjectsContainer;
struct ArchivedFont;

class VisualizationPresetEditor {
public:
    enum class Kind { Text, Mouse };
    using ApplyHandler = std::function<void(const std::shared_ptr<BaseVisualization>&)>;

    VisualizationPresetEditor(BaseVisualizationController& store, Kind kind);
    ~VisualizationPresetEditor();
    VisualizationPresetEditor(const VisualizationPresetEditor&) = delete;
    VisualizationPresetEditor& operator=(const VisualizationPresetEditor&) = delete;

    BaseVisualizationController& visualizationsController() const { return store_; }
    Kind kind() const { return kind_; }

    // The group applies the chosen preset to its object here.
    void setApplyHandler(ApplyHandler apply) { apply_ = std::move(apply); }
    // The view hears here whenever the preset, its name or the menu changed.
    void setChangedHandler(std::function<void()> changed) { changed_ = std::move(changed); }
    // The group hears here of every change of the chosen text look's values other than its name
    // (the object shows them at once).
    void setChangeObserver(std::function<void()> observer) { changeObserver_ = std::move(observer); }

    // Opens on the preset for the object (mouse) or none (text) in the composition.
    void setVisualization(const std::shared_ptr<BaseVisualization>& v,
                          const std::shared_ptr<CompositionBaseObject>& object,
                          CompositionObjectsContainer* document);

    const std::shared_ptr<BaseVisualization>& currentlySelectedVisualization() const { return current_; }
    // Keeps v, tells the group and observes v's name (null: ends the observation only).
    void setCurrentlySelectedVisualization(const std::shared_ptr<BaseVisualization>& v);

    const VisualizationMenuModel& menu() const { return menu_; }
    // The menu item of the chosen preset.
    std::optional<std::size_t> selectedIndex() const;
    // A preset item chooses its preset; other items do nothing.
    void chooseMenuItem(std::size_t index);

    // Built-in presets keep their name and font.
    bool isEditable() const;

    std::shared_ptr<BaseVisualization> addNewVisualization();
    std::shared_ptr<BaseVisualization> duplicateCurrentVisualization();
    // Removes the chosen preset and chooses the store's first (none when the store is empty).
    void removeVisualization();
    // A typed name: refused for built-ins and for names empty after trimming.
    Status rename(const std::string& typed);
    // The font of a user preset (the text's font, the click label's font).
    Status setFont(const ArchivedFont& font);
    std::optional<ArchivedFont> font() const;

    // Ends the observations and writes the store out. Safe to call more than once.
    void close();
    bool isClosed() const { return closed_; }

private:
    void rebuildMenu();
    void changed();
    void stopObserving();

    BaseVisualizationController& store_;
    Kind kind_;
    ApplyHandler apply_;
    std::function<void()> changed_;
    std::shared_ptr<BaseVisualization> current_;
    std::weak_ptr<CompositionBaseObject> object_;
    CompositionObjectsContainer* document_ = nullptr;
    VisualizationMenuModel menu_;
    ObservableObject::Token nameToken_ = 0;
    // The look's own values and those of its state (a key path "state.x" is observed on the state).
    std::vector<std::pair<std::shared_ptr<ObservableObject>, ObservableObject::Token>> valueTokens_;
    std::function<void()> changeObserver_;
    bool closed_ = false;
};

// "%@ %d pt.": the font's name and its size in whole points.
std::string fontNameDescription(const ArchivedFont& font);
// The same for a font kept as a keyed archive; none when the data holds no font.
std::optional<std::string> fontDataNameDescription(const std::vector<std::uint8_t>& data);

// Both editors' name for a copy: the copy format of the kind applied to the original's name.
std::string copiedVisualizationName(VisualizationPresetEditor::Kind kind, const std::string& original);

} // namespace vtl
