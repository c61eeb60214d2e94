/*
 * Builds the preset menus as a flat list and finds presets in it again by uid or by identity. One
 * builder does the work, and the other two overloads only choose its object, composition and
 * flags. Sections follow a fixed order with separators between them, so an item's index depends on
 * the flags and on how many presets come before it.
 */
#include "inspector/VisualizationMenuModel.h"

#include "inspector/BaseVisualizationController.h"
#include "model/CompositionBaseObject.h"
#include "model/VisualCapability.h"
#include "objects/MouseVisualization.h"
#include "platform/foundation/Localization.h"
#include "tracks/CompositionTrackObject.h"

namespace vtl {

namespace {

using Item = VisualizationMenuItem;

void addSeparator(VisualizationMenuModel& menu) {
    menu.items.push_back(Item{Item::Kind::Separator, {}, nullptr, 0});
}

// The title is added even when the list is empty, and null entries are skipped, so a Preset item
// made here has a visualization to dereference. Presets are indented by 1 beneath their title at
// 0.
void addSection(VisualizationMenuModel& menu, const char* titleKey, const VisualizationList& presets) {
    menu.items.push_back(Item{Item::Kind::SectionTitle, localizedString(titleKey), nullptr, 0});
    for (const auto& v : presets)
        if (v) menu.items.push_back(Item{Item::Kind::Preset, v->name(), v, 1});
}

} // namespace

std::optional<std::size_t> VisualizationMenuModel::indexOfUid(const std::string& uid) const {
    // The kind is tested first because titles, separators and the two command items carry a null
    // visualization. With a uid present in two sections, the earlier one wins.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].kind == Item::Kind::Preset && items[i].visualization->uid == uid) return i;
    return std::nullopt;
}

std::optional<std::size_t> VisualizationMenuModel::indexOfVisualization(const BaseVisualization* v) const {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].kind == Item::Kind::Preset && items[i].visualization.get() == v) return i;
    return std::nullopt;
}

std::shared_ptr<BaseVisualization> ownVisualizationOfObject(const CompositionBaseObject* object) {
    if (!object) return nullptr;
    // A track is asked for its recorded look before the general visual capability is tried, and
    // that answer is final even when it is null.
    if (const auto* track = dynamic_cast<const CompositionTrackObject*>(object))
        return track->recordMouseVisualization();
    const VisualCapability* visual = object->asVisual();
    return visual && visual->hasOwnVisualization() ? visual->mouseVisualization() : nullptr;
}

// Without the optional items and an own look, two built-ins, one user preset and no document
// preset give eight items: title 0, presets 1 and 2, separator 3, title 4, preset 5, separator 6
// and title 7.
VisualizationMenuModel visualizationsMenuForObject(const BaseVisualizationController& store,
                                                   const CompositionBaseObject* object,
                                                   CompositionObjectsContainer* document, bool allowNoPreset,
                                                   bool withEditItem) {
    VisualizationMenuModel menu;
    menu.title = localizedString("Visualizations");
    if (allowNoPreset) {
        menu.items.push_back(Item{Item::Kind::NoPreset,
                                  localizedString("Vistrel_Visualizations_Dont_Use_Preset"), nullptr, 0});
        addSeparator(menu);
    }
    addSection(menu, "Vistrel_Visualizations", store.visualizationsVistrelOwn());
    addSeparator(menu);
    std::shared_ptr<BaseVisualization> own = ownVisualizationOfObject(object);
    // The recorded look belongs to the recording, so only a look of the store's kind is offered.
    if (own && !store.acceptsVisualization(*own)) own = nullptr;
    if (own) {
        addSection(menu, "Recorded_Visualization", {own});
        addSeparator(menu);
    }
    // An own look that already has its section is excluded here, so it is not listed a second
    // time. One the store did not accept was set to null above and excludes nothing.
    addSection(menu, "User_Visualizations",
               own ? store.visualizationsUserExclude({own}) : store.visualizationsUser());
    addSeparator(menu);
    addSection(menu, "Document_Visualizations", store.visualizationsDocument(document));
    if (withEditItem) {
        addSeparator(menu);
        menu.items.push_back(Item{Item::Kind::EditPresets,
                                  localizedString("Vistrel_Visualizations_Edit_Presets"), nullptr, 0});
    }
    return menu;
}

VisualizationMenuModel visualizationsMenuForObject(const BaseVisualizationController& store,
                                                   const CompositionBaseObject& object, bool allowNoPreset,
                                                   bool withEditItem) {
    return visualizationsMenuForObject(store, &object, object.compositionObjectsContainer(), allowNoPreset,
                                       withEditItem);
}

// With no object there can be no recorded section, and both optional items are off.
VisualizationMenuModel visualizationsMenuForDocument(const BaseVisualizationController& store,
                                                     CompositionObjectsContainer* document) {
    return visualizationsMenuForObject(store, nullptr, document, false, false);
}

} // namespace vtl
