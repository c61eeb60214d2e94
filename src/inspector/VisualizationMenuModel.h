#pragma once
// The preset menus as data: a titled list of items (section titles, presets, the no-preset item,
// the edit item, separators) that the views turn into pop-ups. Built from a preset store for an
// object and its composition: the built-ins, the recording's own look, the user's presets and the
// composition's, each section sorted by name and shown with its title even when empty. Plain
// data; the presets are shared with the store and the composition.

#include "model/BaseVisualization.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vtl {

class BaseVisualizationController;
class CompositionBaseObject;
class CompositionObjectsContainer;

struct VisualizationMenuItem {
    enum class Kind { SectionTitle, Preset, NoPreset, EditPresets, Separator };
    Kind kind = Kind::Separator;
    std::string title;
    // Presets only.
    std::shared_ptr<BaseVisualization> visualization;
    int indentation = 0;

    bool isSelectable() const { return kind != Kind::SectionTitle && kind != Kind::Separator; }
};

struct VisualizationMenuModel {
    std::string title;
    std::vector<VisualizationMenuItem> items;

    // The first preset item with that uid.
    std::optional<std::size_t> indexOfUid(const std::string& uid) const;
    // The preset item showing exactly that preset.
    std::optional<std::size_t> indexOfVisualization(const BaseVisualization* v) const;
};

// The look an object brings with it (a recording's recorded mouse style), offered in a section
// of its own and left out of the user's presets.
std::shared_ptr<BaseVisualization> ownVisualizationOfObject(const CompositionBaseObject* object);

// The menu for an object (or none) in a composition (or none).
VisualizationMenuModel visualizationsMenuForObject(const BaseVisualizationController& store,
                                                   const CompositionBaseObject* object,
                                                   CompositionObjectsContainer* document, bool allowNoPreset,
                                                   bool withEditItem);
// The same with the object's own composition.
VisualizationMenuModel visualizationsMenuForObject(const BaseVisualizationController& store,
                                                   const CompositionBaseObject& object, bool allowNoPreset,
                                                   bool withEditItem);
VisualizationMenuModel visualizationsMenuForDocument(const BaseVisualizationController& store,
                                                     CompositionObjectsContainer* document);

} // namespace vtl
